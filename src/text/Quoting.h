#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zemra {

// Text from outside (a name, an argument, a token of a file) as messages show it: on one line, and
// sending nothing to a terminal. Control characters are the codes below 32 and 127; every other byte
// is kept.

// The text with each control character written as an escape (\n, \r, \t, \xNN).
std::string EscapeControlCharacters(std::string_view text);

// The text escaped as above, cut after `longest` bytes with "...", in double quotes.
std::string Quoted(std::string_view text, std::size_t longest = 60);

// The text with each control character replaced by "?", cut after `longest` bytes with "...", as
// the readers of files name what they found.
std::string SanitizedText(std::string_view text, std::size_t longest = 40);

} // namespace zemra
