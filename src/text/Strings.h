#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// Text is 8-bit text here; every rule below looks at ASCII bytes only and keeps all others, whatever
// the locale (Qt sets one at start-up, under which std::isspace and std::tolower change meaning).

// ASCII white space: space, tab, line feed, vertical tab, form feed and carriage return.
inline constexpr std::string_view Whitespace = " \t\n\v\f\r";
// Inline: readers ask it of every byte of a file.
constexpr bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// A control character: a code below 32, or 127.
constexpr bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// The text without the `characters` at its start and end.
std::string_view Trim(std::string_view text, std::string_view characters = Whitespace);
// The text without space and the control codes below it (codes 0 to 32) at its start and end, as
// INI lines are read.
std::string_view TrimControl(std::string_view text);

// The pieces between the separators, empty ones included: "a,,b" gives "a", "", "b", and an empty
// text one empty piece.
std::vector<std::string_view> Split(std::string_view text, char separator);
// The runs of text between white space; none for a text of white space only.
std::vector<std::string_view> Fields(std::string_view text);

// A-Z as a-z; every other byte as it is.
std::string AsciiLower(std::string_view text);
// Whether the texts are equal with A-Z and a-z taken as the same.
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace zemra
