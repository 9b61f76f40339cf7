#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// The tool's arguments after the program name. On Windows they are read as wide text from the
// command line and held as UTF-8, which keeps every character: the C runtime's narrow arguments put
// look-alikes in for characters the code page lacks, so that "--out-dir Łukasz" would write into
// "Lukasz". Elsewhere they are the bytes given. Text that is not UTF-16 at all (a surrogate without
// its partner) is refused: nullopt, with `problem` saying which argument.
std::optional<std::vector<std::string>> CommandArguments(int argc, char** argv, std::string& problem);

// An argument as a file name, every character kept.
std::filesystem::path PathFromArgument(const std::string& argument);
// An argument as the 8-bit text in the system's code page that the tools read and print, or nullopt
// where the code page cannot hold it exactly.
std::optional<std::string> TextFromArgument(const std::string& argument);
// An argument for a message; on Windows, characters the code page cannot hold become '?'.
std::string ShownArgument(const std::string& argument);
// Why an argument the code page cannot hold is not used as text, to follow its name.
std::string UnheldArgumentText();

// The directory of this program's file with its trailing separator, 8-bit text in the system code
// page; empty when unknown or when the code page cannot name it (the narrow call would answer with
// '?' in place of a character). The tools look for the driver there first.
std::string ProgramDirectory();

// Writes `text`, 8-bit text in the system's code page as the tools hold names, to `stream`. A Windows
// console shows its own code page, not that one ("Jürgen" would come out as "Jⁿrgen"), so there the
// text goes through the console's wide API. Files and pipes get the bytes as they are.
void WriteText(std::FILE* stream, std::string_view text);
// Writes a path on a line of its own, control characters escaped (\n, \x01). A Windows console gets
// it whole through its wide API; files and pipes get it as WriteText writes, in the system's code
// page, where a character the code page cannot hold becomes '?'.
void WritePathLine(std::FILE* stream, const std::filesystem::path& path);

} // namespace zemra
