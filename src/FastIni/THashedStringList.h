#pragma once

#include "FastIni/TStringHash.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// An ordered list of text lines, each of which may own one object (another list), with two lookup
// indexes: whole line -> index and name (text before the first "=") -> index. Both indexes are
// built on first use and dropped by every change of the list.
class THashedStringList {
public:
    THashedStringList();
    ~THashedStringList();
    THashedStringList(const THashedStringList&) = delete;
    THashedStringList& operator=(const THashedStringList&) = delete;

    int Count() const { return static_cast<int>(Lines.size()); }
    const std::string& Strings(int index) const { return Lines.at(static_cast<std::size_t>(index)).Text; }
    THashedStringList* Objects(int index) const {
        return Lines.at(static_cast<std::size_t>(index)).Object.get();
    }

    int Add(std::string text);
    int AddObject(std::string text, std::unique_ptr<THashedStringList> object);
    void Insert(int index, std::string text);
    void Put(int index, std::string text);
    void Delete(int index);
    void Clear();

    // The index of the last line equal to text, or -1.
    int IndexOf(std::string_view text) const;
    // The index of the last line whose name equals name, or -1. Lines without "=" have no name.
    int IndexOfName(std::string_view name) const;

    // The text before the first "=", or empty when the line has none.
    static std::string_view NameOf(std::string_view line);

private:
    struct Line {
        std::string Text;
        std::unique_ptr<THashedStringList> Object;
    };

    void Changed();
    void UpdateValueHash() const;
    void UpdateNameHash() const;

    std::vector<Line> Lines;
    mutable std::unique_ptr<TStringHash> FValueHash;
    mutable std::unique_ptr<TStringHash> FNameHash;
    mutable bool FValueHashValid = false;
    mutable bool FNameHashValid = false;
};

} // namespace zemra
