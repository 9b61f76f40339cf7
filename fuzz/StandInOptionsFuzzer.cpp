// The stand-in driver's option string and DriverSetup parser on any text; what it accepts is a setup
// the simulated analyzer can run.
#include "FuzzSupport.h"
#include "OptionString.h"

#include <cmath>
#include <cstdint>

using namespace zemra::sim;
using zemra::fuzz::Check;

namespace {

// Holds for both parsers' results, and is called only where the parse returned VI_SUCCESS.
void CheckSetup(const AnalyzerSetup& setup) {
    Check(setup.Ports == 2 || setup.Ports == 4, "two or four ports");
    Check(setup.ActiveChannel >= 1 && setup.ActiveChannel <= ChannelCount, "a channel that exists");
    Check(setup.Points >= 1 && setup.Points <= MaxPoints, "a point count in range");
    // Start may equal Stop, but neither may be zero or negative.
    Check(std::isfinite(setup.Start) && std::isfinite(setup.Stop) && setup.Start > 0 &&
              setup.Start <= setup.Stop,
          "a sweep in range");
    Check(std::isfinite(setup.NoiseSigma) && setup.NoiseSigma >= 0, "noise of a sigma that is a number");
    // An unset count passes. With 201 sweep points, a set one may be 0 to 201.
    Check(!setup.TracePoints || (*setup.TracePoints >= 0 && *setup.TracePoints <= setup.Points),
          "no more trace points than the sweep has");
    // Ports count from 1 and DutFiles from 0: with two ports the first entry looked at is port
    // 3's, at index 2.
    for (int port = setup.Ports + 1; port <= MaxPorts; ++port)
        Check(setup.DutFiles[static_cast<std::size_t>(port - 1)].empty(), "a DUT only on a port that exists");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SessionOptions options;
    if (ParseOptionString(text, options).Status == VI_SUCCESS)
        CheckSetup(options.Setup);
    // The same text goes to both parsers, each filling an object of its own, so nothing the first
    // one set can reach this check.
    AnalyzerSetup setup;
    if (ParseDriverSetup(text, setup).Status == VI_SUCCESS)
        CheckSetup(setup);
    return 0;
}
