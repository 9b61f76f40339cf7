#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zemra {

// The tool's arguments after the program name, as 8-bit text in the system's code page, which the
// tools hand on as file names (see FileNames.h). On Windows they are read as wide text from the
// command line: the C runtime's narrow arguments put look-alikes in for characters the code page
// lacks, so that "--out-dir Łukasz" would write into "Lukasz". An argument the code page cannot hold
// is refused: nullopt, after `tool` has said which one to `err`.
std::optional<std::vector<std::string>> CommandArguments(int argc, char** argv, const char* tool, std::FILE* err);

} // namespace zemra
