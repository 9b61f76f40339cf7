#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// The tool's arguments after the program name, as 8-bit text in the system's code page, which the
// tools hand on as file names (see FileNames.h). On Windows they are read as wide text from the
// command line: the C runtime's narrow arguments put look-alikes in for characters the code page
// lacks, so that "--out-dir Łukasz" would write into "Lukasz". An argument the code page cannot hold
// is refused: nullopt, with `problem` saying which one.
std::optional<std::vector<std::string>> CommandArguments(int argc, char** argv, std::string& problem);

// The directory of this program's file with its trailing separator, 8-bit text in the system code
// page; empty when unknown or when the code page cannot name it (the narrow call would answer with
// '?' in place of a character). The tools look for the driver there first.
std::string ProgramDirectory();

// Writes `text`, 8-bit text in the system's code page as the tools hold names, to `stream`. A Windows
// console shows its own code page, not that one ("Jürgen" would come out as "Jⁿrgen"), so there the
// text goes through the console's wide API. Files and pipes get the bytes as they are.
void WriteText(std::FILE* stream, std::string_view text);

} // namespace zemra
