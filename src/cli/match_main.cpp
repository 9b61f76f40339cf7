/*
 * Runs the match command on the arguments; unreadable arguments and exceptions exit with 2, an
 * exception's text going to stderr.
 */
#include "cli/CommandLine.h"
#include "cli/MatchCommand.h"

#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
    const auto arguments = zemra::CommandArguments(argc, argv, "zemra-match", stderr);
    if (!arguments)
        return 2;
    try {
        return zemra::RunMatch(*arguments, stdout, stderr);
    } catch (const std::bad_alloc&) {
        // A fixed text, so no string has to be built when memory is short.
        std::fprintf(stderr, "zemra-match: not enough memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zemra-match: %s\n", e.what());
    }
    return 2;
}
