#include "FastIni/THashedStringList.h"

#include <stdexcept>

namespace zemra {

THashedStringList::THashedStringList() = default;
THashedStringList::~THashedStringList() = default;

int THashedStringList::Add(std::string text) {
    return AddObject(std::move(text), nullptr);
}

int THashedStringList::AddObject(std::string text, std::unique_ptr<THashedStringList> object) {
    Lines.push_back(Line{std::move(text), std::move(object)});
    Changed();
    return Count() - 1;
}

void THashedStringList::Insert(int index, std::string text) {
    if (index < 0 || index > Count())
        throw std::out_of_range("THashedStringList::Insert: index out of range");
    Lines.insert(Lines.begin() + index, Line{std::move(text), nullptr});
    Changed();
}

void THashedStringList::Put(int index, std::string text) {
    // Only the text is replaced; an object owned by the line stays with it.
    Lines.at(static_cast<std::size_t>(index)).Text = std::move(text);
    Changed();
}

void THashedStringList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("THashedStringList::Delete: index out of range");
    Lines.erase(Lines.begin() + index);
    Changed();
}

void THashedStringList::Clear() {
    Lines.clear();
    Changed();
}

// Must follow every change of Lines: the tables hold line positions, and an insertion or deletion
// shifts those behind it.
void THashedStringList::Changed() {
    FValueHashValid = false;
    FNameHashValid = false;
}

std::string_view THashedStringList::NameOf(std::string_view line) {
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : line.substr(0, eq);
}

void THashedStringList::UpdateValueHash() const {
    if (FValueHashValid)
        return;
    if (FValueHash)
        FValueHash->Clear();
    else
        FValueHash = std::make_unique<TStringHash>(256);
    // Ascending order matters: the table finds the key added last, so of equal lines at 0 and 3
    // the lookup gives 3.
    for (int i = 0; i < Count(); ++i)
        FValueHash->Add(Strings(i), i);
    FValueHashValid = true;
}

void THashedStringList::UpdateNameHash() const {
    if (FNameHashValid)
        return;
    if (FNameHash)
        FNameHash->Clear();
    else
        FNameHash = std::make_unique<TStringHash>(256);
    for (int i = 0; i < Count(); ++i) {
        const std::string_view line = Strings(i);
        const auto eq = line.find('=');
        // A line such as "=x" is entered under the empty name; a line without "=" is left out.
        if (eq != std::string_view::npos)
            FNameHash->Add(line.substr(0, eq), i);
    }
    FNameHashValid = true;
}

int THashedStringList::IndexOf(std::string_view text) const {
    UpdateValueHash();
    return FValueHash->ValueOf(text);
}

int THashedStringList::IndexOfName(std::string_view name) const {
    UpdateNameHash();
    return FNameHash->ValueOf(name);
}

} // namespace zemra
