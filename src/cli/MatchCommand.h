#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemra {

// Bad input, or a model file that could not be read or written: the message says what is wrong, in
// one line.
struct MatchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

extern const char* const MatchUsage;

// Exit status of `zemra-match` when --write was asked for but the topology has no solution.
inline constexpr int MatchNothingToWrite = 1;

// Runs `zemra-match` with the arguments after the program name: validates every argument and file
// first, prints the solutions as a tab-separated table on `out` and, with --write, stores the best
// snapped solution in the model file. Returns the exit status; throws MatchError on bad input,
// before anything is written.
int RunMatch(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

} // namespace zemra
