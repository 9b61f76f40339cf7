#pragma once

#include "fileio/FileReplacement.h"
#include "settings/ModelFile.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemra {

// Bad input, or a file that could not be written: the message says what is wrong, in one line.
struct S2pError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

extern const char* const S2pUsage;

// The most frequencies without --max-points: the analyzer's largest point count.
inline constexpr std::size_t DefaultMaxPoints = 100003;

// What a run writes: the chosen ports, the frequencies and the model, each port's file, and whether it
// waits for the files to reach the disk.
struct S2pPlan {
    std::vector<int> Ports;
    std::vector<double> Frequencies;
    LoadedState Model;
    std::vector<std::filesystem::path> Targets;
    Durability FileDurability = Durability::Cached;
    // Each port's elements beyond their values, its part files read; nullptr for a port without.
    std::vector<std::shared_ptr<const ElementModels>> Elements;
};

// Validates every argument, the model file, the frequencies and the output directory, and writes
// nothing; a warning about a model key goes to `err`. Throws S2pError.
S2pPlan PlanS2p(const std::vector<std::string>& arguments, std::FILE* err = stderr);

// Runs `zemra-s2p` with the arguments after the program name: plans the run as PlanS2p does before
// it writes the first file, then writes one Touchstone file per port and prints each path on `out`.
// Returns the exit status; throws S2pError.
int RunS2p(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err = stderr);

} // namespace zemra
