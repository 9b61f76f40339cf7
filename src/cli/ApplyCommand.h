#pragma once

#include "analyzer/AnalyzerEdition.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zemra {

extern const char* const ApplyUsage;

// Exit statuses of zemra-apply.
inline constexpr int ApplySucceeded = 0;
inline constexpr int ApplyBadInput = 2;
inline constexpr int ApplyDriverFailed = 3;

// Runs `zemra-apply` with the arguments after the program name: checks the arguments and the model
// file, loads the driver from `programDirectory` or the places the platform keeps drivers in,
// connects, applies the model to the chosen ports as the window's Apply does, and closes the
// session. Prints each Touchstone file written and the final status on `out`; a failure's text goes
// to `err`. Returns the exit status.
int RunApplyCommand(const std::vector<std::string>& arguments, AnalyzerEdition edition,
                    const std::string& programDirectory, std::FILE* out, std::FILE* err);

} // namespace zemra
