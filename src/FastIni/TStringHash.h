#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

struct THashItem {
    std::unique_ptr<THashItem> Next;
    std::string Key;
    std::int32_t Value = 0;
};

// A chained hash table from text to integer. Equal keys may be added more than once; the most
// recently added one is found.
class TStringHash {
public:
    explicit TStringHash(std::size_t size = 256);
    virtual ~TStringHash();
    TStringHash(const TStringHash&) = delete;
    TStringHash& operator=(const TStringHash&) = delete;

    void Add(std::string_view key, std::int32_t value);
    void Clear();
    // -1 when the key is not in the table.
    std::int32_t ValueOf(std::string_view key) const;

    // Hashes the character codes of the key, one code unit at a time.
    virtual std::uint32_t HashOf(std::string_view key) const;

private:
    const std::unique_ptr<THashItem>* Find(std::string_view key) const;
    std::size_t BucketOf(std::string_view key) const { return HashOf(key) % Buckets.size(); }

    std::vector<std::unique_ptr<THashItem>> Buckets;
};

} // namespace zemra
