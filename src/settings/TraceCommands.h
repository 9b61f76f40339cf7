#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zemra {

// The section of the settings file that holds the commands with which the program reads a port's
// trace through a driver's direct-I/O pair, when the driver has no trace entry point of its own. No
// maker's commands are built in: the user keeps them here.
inline constexpr std::string_view TraceCommandsSection = "TraceCommands";

// The section's keys, as stored. In Select and Query, {channel} and {port} stand for the channel's
// and the port's numbers and {stage} for Before or After.
struct TraceCommandSet {
    std::string Select; // selects the port's trace; may be empty
    std::string Query;  // asks for the selected trace's data
    std::string Format; // the reply: "ascii" (comma-separated real/imaginary pairs) or "block"
    std::string Before; // what {stage} becomes before the fixture simulator
    std::string After;  // what {stage} becomes after it

    friend bool operator==(const TraceCommandSet&, const TraceCommandSet&) = default;
};

// The key names of the section, in the order of TraceCommandSet.
inline constexpr std::string_view TraceCommandKeys[] = {"Select", "Query", "Format", "Before", "After"};

// Reads the section from a settings file; a missing file or section gives empty keys. Throws
// SettingsFileError when the file exists but cannot be read.
TraceCommandSet ReadTraceCommands(const std::filesystem::path& settingsFile);

} // namespace zemra
