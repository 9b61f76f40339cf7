#pragma once

#include "analyzer/AnalyzerEdition.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zemra {

extern const char* const MeasureUsage;

// Exit statuses of zemra-measure.
inline constexpr int MeasureSucceeded = 0;
inline constexpr int MeasureBadInput = 2;
inline constexpr int MeasureFailed = 3;

// Runs `zemra-measure` with the arguments after the program name: checks the arguments, loads the
// driver from `programDirectory` or the places the platform keeps drivers in, connects as zemra-apply
// does, reads one port's trace of the active channel, closes the session and writes the trace as a
// Touchstone one-port file. Prints the file's path on `out`; a failure's text goes to `err`, and then
// an existing file is left as it was. Returns the exit status.
int RunMeasureCommand(const std::vector<std::string>& arguments, AnalyzerEdition edition,
                      const std::string& programDirectory, std::FILE* out, std::FILE* err);

} // namespace zemra
