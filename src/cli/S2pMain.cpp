/*
 * Runs the S2P command with its files listed on stdout; unreadable arguments and exceptions both
 * exit with 2.
 */
#include "cli/S2pCommand.h"
#include "cli/ToolMain.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return zemra::RunTool(
        argc, argv, "zemra-s2p",
        [](const std::vector<std::string>& arguments) { return zemra::RunS2p(arguments, stdout); },
        zemra::ToolBadInput);
}
