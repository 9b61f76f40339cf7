#include "MatchCommand.h"

#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
    try {
        return zemra::RunMatch(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zemra-match: not enough memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zemra-match: %s\n", e.what());
    }
    return 2;
}
