#pragma once

#include "analyzer/VexoNaIvi.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemra::sim {

// A call that fails on purpose: any access of attribute `Attribute` through `Capability`, or with
// `FrequencyData` set, every ChannelFrequencyData call for the channel `Capability`.
struct InjectedFault {
    ViAttr Attribute = 0;
    bool FrequencyData = false;
    std::string Capability;
    ViStatus Status = VEXONA_ERROR_SIMULATED_FAULT;
};

// The simulated analyzer as DriverSetup configures it.
struct AnalyzerSetup {
    int Ports = 2;
    int ActiveChannel = 1;
    int Points = 201;
    double Start = 10e6;
    double Stop = 6e9;
    // A faulty instrument: the channel point count it reports instead of its sweep's.
    std::optional<ViInt32> ReportedPoints;
    std::vector<InjectedFault> Faults;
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
// Start and Stop in hertz (0 < Start <= Stop), ReportedPoints (any 32-bit count) and
// Fail:<attribute id>@<capability>[=<status>] or Fail:Frequencies@<channel>[=<status>] (the
// ChannelFrequencyData call), which may be given more than once.
ParseResult ParseDriverSetup(std::string_view text, AnalyzerSetup& setup);

} // namespace zemra::sim
