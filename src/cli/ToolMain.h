#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// The exit status of every tool when its command line cannot be read.
inline constexpr int ToolBadInput = 2;

// A tool's work: the arguments after the program name in, the exit status out. What it throws is
// its failure (see RunTool).
using ToolRun = int (*)(const std::vector<std::string>& arguments);

// The whole main() of a command-line tool named `tool`: sets the date format to the user's (the
// Touchstone date comment follows it, as in the window), makes an interrupt (SIGINT, SIGTERM, Ctrl+C,
// closing the console) remove the temporary file of a replacement under way, reads the arguments
// (on Windows as wide text, see CommandArguments), and runs `run` with them. A command line that
// cannot be read gives ToolBadInput; an exception out of `run` is printed and gives `failedStatus`.
int RunTool(int argc, char** argv, const char* tool, ToolRun run, int failedStatus);

// Prints what stopped a tool on `err`, each line of the message after the tool's name:
// "zemra-s2p: <message>".
void PrintToolError(std::FILE* err, std::string_view tool, std::string_view message);

} // namespace zemra
