#pragma once

#include "analyzer/VexoNaIvi.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemra::sim {

// What a fault injected by DriverSetup makes fail: the accesses of one attribute, the channel's
// frequency read, or the measurement of a port's trace.
enum class FaultTarget { Attribute, Frequencies, Measurement };

// A call that fails on purpose: any access of attribute `Attribute` through `Capability`, every
// ChannelFrequencyData call for the channel `Capability`, or every trace read of the port `Capability`.
struct InjectedFault {
    FaultTarget Target = FaultTarget::Attribute;
    ViAttr Attribute = 0;
    std::string Capability;
    ViStatus Status = VEXONA_ERROR_SIMULATED_FAULT;
};

inline constexpr int MaxPorts = 4;

// The simulated analyzer as DriverSetup configures it.
struct AnalyzerSetup {
    int Ports = 2;
    int ActiveChannel = 1;
    int Points = 201;
    double Start = 10e6;
    double Stop = 6e9;
    // A faulty instrument: the channel point count it reports instead of its sweep's.
    std::optional<ViInt32> ReportedPoints;
    // A faulty instrument: the number of trace points it returns instead of its sweep's, at most that.
    std::optional<ViInt32> TracePoints;
    std::vector<InjectedFault> Faults;
    // The DUT file on each port (index: port number - 1); empty: a matched 50 ohm load.
    std::array<std::string, MaxPorts> DutFiles;
    // The standard deviation of the noise on the real and imaginary parts of each measured point.
    double NoiseSigma = 0;
};

struct SessionOptions {
    bool Simulate = false;
    AnalyzerSetup Setup;
};

inline constexpr int ChannelCount = 16;
inline constexpr int MaxPoints = 100003;

// The outcome of a parse: VI_SUCCESS or an option-string error, with the offending text.
struct ParseResult {
    ViStatus Status = VI_SUCCESS;
    std::string Detail;
};

// Comma-separated Name=Value pairs; names and values are case-insensitive, booleans are
// true/false/1/0/VI_TRUE/VI_FALSE, and the value of DriverSetup runs to the end of the text.
// The simulated analyzer has no front panel, so Visible is accepted and has no effect.
ParseResult ParseOptionString(std::string_view text, SessionOptions& options);

// Semicolon-separated Key:Value pairs: Ports (2 or 4), ActiveChannel (1..16), Points (1..100003),
// Start and Stop in hertz (0 < Start <= Stop), ReportedPoints (any 32-bit count), TracePoints (0 to
// Points),
// Dut<k>:<file> (a port of the analyzer), Noise:<sigma> (finite, not negative) and
// Fail:<attribute id>@<capability>[=<status>], Fail:Frequencies@<channel>[=<status>] (the
// ChannelFrequencyData call) or Fail:Measurement@<port>[=<status>] (a trace read), which may be given
// more than once.
ParseResult ParseDriverSetup(std::string_view text, AnalyzerSetup& setup);

} // namespace zemra::sim
