/*
 * Trims, splits and compares text by its ASCII bytes. The trimming and splitting functions return
 * views into the caller's text, which must outlive them, while AsciiLower returns a string of its
 * own. AsciiLower and EqualsNoCase share LowerOf, so they agree on what case means.
 */
#include "text/Strings.h"

namespace zemra {

namespace {

char LowerOf(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string_view Trim(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    // With nothing left to keep, the result is an empty view at the text's end.
    if (first == std::string_view::npos)
        return text.substr(text.size());
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string_view TrimControl(std::string_view text) {
    // Without the cast, bytes above 127 would be negative where char is signed and be trimmed as
    // blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        // Without a further separator `at` is npos, and substr takes the whole rest; "a,"
        // therefore ends with an empty piece.
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
            ++i;
        // White space at the end of the text leaves an empty run here, which is not a field.
        if (i > start)
            fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = LowerOf(c);
    return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerOf(a[i]) != LowerOf(b[i]))
            return false;
    return true;
}

} // namespace zemra
