#pragma once

#include <string>
#include <vector>

namespace zemra::sim {

// The channel's linear sweep: `points` frequencies from start to stop.
std::vector<double> LinearSweep(double start, double stop, int points);

// Checks a fixture file as the analyzer loads it: a version 1 two-port Touchstone file of
// S-parameters with an option line before the data and one data line of nine numbers per channel
// frequency, each frequency equal to the channel's within the nine significant digits the file
// carries. Returns the reason the file cannot be used, or an empty text.
std::string CheckFixtureFile(const std::string& fileName, const std::vector<double>& channelFrequencies);

} // namespace zemra::sim
