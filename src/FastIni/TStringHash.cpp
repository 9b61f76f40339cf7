#include "FastIni/TStringHash.h"

namespace zemra {

// At least one bucket, because BucketOf divides by the bucket count.
TStringHash::TStringHash(std::size_t size) : Buckets(size == 0 ? 1 : size) {}

TStringHash::~TStringHash() {
    Clear();
}

void TStringHash::Add(std::string_view key, std::int32_t value) {
    auto item = std::make_unique<THashItem>();
    item->Key = key;
    item->Value = value;
    auto& head = Buckets[BucketOf(key)];
    item->Next = std::move(head);
    head = std::move(item);
}

void TStringHash::Clear() {
    // Unlinks each chain item by item: a long chain must not free itself recursively.
    for (auto& head : Buckets) {
        while (head)
            head = std::move(head->Next);
    }
}

// Returns the link that holds the item, or the empty link at the end of the chain, so the result
// itself is never null.
const std::unique_ptr<THashItem>* TStringHash::Find(std::string_view key) const {
    const std::unique_ptr<THashItem>* link = &Buckets[BucketOf(key)];
    while (*link && (*link)->Key != key)
        link = &(*link)->Next;
    return link;
}

std::int32_t TStringHash::ValueOf(std::string_view key) const {
    const auto& item = *Find(key);
    return item ? item->Value : -1;
}

std::uint32_t TStringHash::HashOf(std::string_view key) const {
    std::uint32_t h = 0;
    for (unsigned char c : key) {
        h = (h + 0x13A29653u) * c;
        h += h >> 16;
    }
    return h;
}

} // namespace zemra
