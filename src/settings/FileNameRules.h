#pragma once

#include <string>
#include <string_view>

namespace zemra {

// The rules for the names that settings and model files carry and that become file names: the
// file-name prefix and the output directory. Each returns why the name is refused, or an empty text
// when it can be used. The names are 8-bit text as the files hold them.

// A prefix is a plain part of a file name: no path separator of any system (model files travel
// between them), no control character, NUL included. On Windows also none of <>:"|?* (so no drive
// like "Z:"), and no reserved device name (CON, NUL, COM1, ...) before a "." in it.
std::string PrefixProblem(std::string_view prefix);

// An output directory holds no control character: the settings file stores it on one line, and the
// tools print it.
std::string DirectoryProblem(std::string_view directory);

} // namespace zemra
