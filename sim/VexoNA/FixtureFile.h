#pragma once

#include "model/SParameters.h"

#include <memory>
#include <string>
#include <vector>

namespace zemra::sim {

// The channel's linear sweep: `points` frequencies from start to stop.
std::vector<double> LinearSweep(double start, double stop, int points);

// Checks a fixture file as the analyzer loads it: a version 1 two-port Touchstone file of
// S-parameters with an option line before the data and one data line of nine numbers per channel
// frequency, each frequency equal to the channel's within the nine significant digits the file
// carries. Returns the reason the file cannot be used, or an empty text; the network of a file that
// can be used goes into `network` at 50 ohm, entry k at the channel's frequency k. The analyzer reads
// the file by the lines it checked, so frequencies that the nine digits round together still load.
std::string LoadFixtureFile(const std::string& fileName, const std::vector<double>& channelFrequencies,
                            std::shared_ptr<const PortSParameters>& network);

} // namespace zemra::sim
