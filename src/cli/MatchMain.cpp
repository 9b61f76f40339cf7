/*
 * Starts zemra-match: main hands RunTool a lambda that calls RunMatch with the standard streams,
 * plus ToolBadInput.
 */
#include "cli/MatchCommand.h"
#include "cli/ToolMain.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return zemra::RunTool(
        argc, argv, "zemra-match",
        [](const std::vector<std::string>& arguments) { return zemra::RunMatch(arguments, stdout, stderr); },
        zemra::ToolBadInput);
}
