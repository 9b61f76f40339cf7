/*
 * Turns the option text of a session open into settings. ParseOptionString walks the
 * comma-separated pairs and passes the text after DriverSetup= to ParseDriverSetup, which applies
 * its items one by one through ApplySetupItem and reads fault items with ParseFault. The parsers
 * write straight into the caller's struct, so after an error it holds the items that came before
 * the bad one and should be thrown away. Limits that depend on several keys are tested after the
 * last item, so keys may come in any order.
 */
#include "OptionString.h"

#include "text/Numbers.h"
#include "text/Strings.h"

namespace zemra::sim {
namespace {

// An unknown text gives nullopt rather than false, so that the caller can tell a switched-off
// option from a bad value.
std::optional<bool> ParseBoolean(std::string_view value) {
    if (EqualsNoCase(value, "true") || EqualsNoCase(value, "1") || EqualsNoCase(value, "VI_TRUE")) {
        return true;
    }
    if (EqualsNoCase(value, "false") || EqualsNoCase(value, "0") || EqualsNoCase(value, "VI_FALSE")) {
        return false;
    }
    return std::nullopt;
}

// ParseOptionString accepts these names and checks their values, but stores only Simulate.
bool IsBooleanOption(std::string_view name) {
    static constexpr std::string_view names[] = {"RangeCheck",      "QueryInstrStatus", "Cache",  "Simulate",
                                                 "RecordCoercions", "InterchangeCheck", "Visible"};
    for (std::string_view known : names) {
        if (EqualsNoCase(name, known)) {
            return true;
        }
    }
    return false;
}

// <attribute id>@<capability>[=<status>], Frequencies@<channel>[=<status>] or
// Measurement@<port>[=<status>]
std::optional<InjectedFault> ParseFault(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    InjectedFault fault;
    const std::string_view target = Trim(text.substr(0, at));
    if (EqualsNoCase(target, "Frequencies")) {
        fault.Target = FaultTarget::Frequencies;
    } else if (EqualsNoCase(target, "Measurement")) {
        fault.Target = FaultTarget::Measurement;
    } else {
        // A target other than the two words must be an attribute number; fault.Target then keeps
        // its default, Attribute.
        const auto id = ParseInteger<ViAttr>(target);
        if (!id) {
            return std::nullopt;
        }
        fault.Attribute = *id;
    }
    std::string_view rest = text.substr(at + 1);
    // "7@Channel1:Port2=5" gives attribute 7, status 5 and capability "Channel1:Port2"; without
    // '=' the default status stays.
    if (const auto eq = rest.find('='); eq != std::string_view::npos) {
        const auto status = ParseInteger<ViStatus>(Trim(rest.substr(eq + 1)));
        if (!status) {
            return std::nullopt;
        }
        fault.Status = *status;
        rest = rest.substr(0, eq);
    }
    // The capability is not checked here. The simulator compares it exactly, case included, so a
    // spelling it does not use matches no call.
    fault.Capability = std::string(Trim(rest));
    return fault;
}

// A refused item leaves setup as it was, because each branch checks before it stores. A repeated
// key overwrites the earlier value, while each Fail adds a fault.
bool ApplySetupItem(std::string_view key, std::string_view value, AnalyzerSetup& setup) {
    if (EqualsNoCase(key, "Ports")) {
        const auto ports = ParseInteger<int>(value);
        if (!ports || (*ports != 2 && *ports != 4)) {
            return false;
        }
        setup.Ports = *ports;
    } else if (EqualsNoCase(key, "ActiveChannel")) {
        const auto channel = ParseInteger<int>(value);
        if (!channel || *channel < 1 || *channel > ChannelCount) {
            return false;
        }
        setup.ActiveChannel = *channel;
    } else if (EqualsNoCase(key, "Points")) {
        const auto points = ParseInteger<int>(value);
        if (!points || *points < 1 || *points > MaxPoints) {
            return false;
        }
        setup.Points = *points;
    } else if (EqualsNoCase(key, "Start") || EqualsNoCase(key, "Stop")) {
        const auto hertz = ParseNumber(value, LeadingPlus::Allowed);
        if (!hertz || *hertz <= 0) {
            return false;
        }
        (EqualsNoCase(key, "Start") ? setup.Start : setup.Stop) = *hertz;
    } else if (EqualsNoCase(key, "ReportedPoints") || EqualsNoCase(key, "TracePoints")) {
        // The range is left open here: the limit of TracePoints depends on Points, which a later
        // item may still change.
        const auto points = ParseInteger<ViInt32>(value);
        if (!points) {
            return false;
        }
        (EqualsNoCase(key, "ReportedPoints") ? setup.ReportedPoints : setup.TracePoints) = *points;
    } else if (key.size() == 4 && EqualsNoCase(key.substr(0, 3), "Dut")) {
        // The file name runs to the end of the item: a Windows path keeps its drive's colon.
        const int port = key[3] - '0';
        // "Dut3" gives 3 and fills index 2; a character other than 1 to 4 falls outside the range.
        // Whether the analyzer has that port is checked once Ports is final.
        if (port < 1 || port > MaxPorts || value.empty()) {
            return false;
        }
        setup.DutFiles[static_cast<std::size_t>(port - 1)] = std::string(value);
    } else if (EqualsNoCase(key, "Noise")) {
        const auto sigma = ParseNumber(value, LeadingPlus::Allowed);
        if (!sigma || *sigma < 0) {
            return false;
        }
        setup.NoiseSigma = *sigma;
    } else if (EqualsNoCase(key, "Fail")) {
        auto fault = ParseFault(value);
        if (!fault) {
            return false;
        }
        setup.Faults.push_back(std::move(*fault));
    } else {
        return false;
    }
    return true;
}

} // namespace

ParseResult ParseDriverSetup(std::string_view text, AnalyzerSetup& setup) {
    for (std::string_view item : Split(text, ';')) {
        item = Trim(item);
        if (item.empty()) {
            continue;
        }
        // Only the first colon divides, so "Fail:7@Channel1:Port2" keeps the second one in its
        // value.
        const auto colon = item.find(':');
        if (colon == std::string_view::npos ||
            !ApplySetupItem(Trim(item.substr(0, colon)), Trim(item.substr(colon + 1)), setup)) {
            return {VEXONA_ERROR_BAD_OPTION_VALUE, "DriverSetup " + std::string(item)};
        }
    }
    // These checks see defaults too: "Start:7e9" alone is refused, as Stop is still 6e9.
    if (setup.Start > setup.Stop) {
        return {VEXONA_ERROR_BAD_OPTION_VALUE, "DriverSetup Start above Stop"};
    }
    if (setup.TracePoints && (*setup.TracePoints < 0 || *setup.TracePoints > setup.Points)) {
        return {VEXONA_ERROR_BAD_OPTION_VALUE, "DriverSetup TracePoints beyond the sweep's Points"};
    }
    for (int port = setup.Ports + 1; port <= MaxPorts; ++port) {
        if (!setup.DutFiles[static_cast<std::size_t>(port - 1)].empty()) {
            return {VEXONA_ERROR_BAD_OPTION_VALUE, "DriverSetup Dut" + std::to_string(port) +
                                                       ": the analyzer has " + std::to_string(setup.Ports) +
                                                       " ports"};
        }
    }
    return {};
}

ParseResult ParseOptionString(std::string_view text, SessionOptions& options) {
    if (Trim(text).empty()) {
        return {};
    }
    std::string_view rest = text;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto eq = item.find('=');
        const std::string_view name = Trim(item.substr(0, eq));
        // "Simulate=1," fails here, since the text after the last comma is an empty item.
        if (name.empty()) {
            return {VEXONA_ERROR_MISSING_OPTION_NAME, std::string(Trim(item))};
        }
        if (eq == std::string_view::npos) {
            return {VEXONA_ERROR_MISSING_OPTION_VALUE, std::string(name)};
        }
        // eq was found in item, which starts where rest does, so the same index serves in rest.
        // The value is cut from rest because a setup may itself contain commas.
        if (EqualsNoCase(name, "DriverSetup")) {
            const std::string_view setup = Trim(rest.substr(eq + 1));
            if (setup.empty()) {
                return {VEXONA_ERROR_MISSING_OPTION_VALUE, std::string(name)};
            }
            return ParseDriverSetup(setup, options.Setup);
        }
        const std::string_view value = Trim(item.substr(eq + 1));
        // The value is tested before the name, so an unknown name without a value is reported as a
        // missing value.
        if (value.empty()) {
            return {VEXONA_ERROR_MISSING_OPTION_VALUE, std::string(name)};
        }
        if (!IsBooleanOption(name)) {
            return {VEXONA_ERROR_BAD_OPTION_NAME, std::string(name)};
        }
        const auto flag = ParseBoolean(value);
        if (!flag) {
            return {VEXONA_ERROR_BAD_OPTION_VALUE, std::string(name) + "=" + std::string(value)};
        }
        if (EqualsNoCase(name, "Simulate")) {
            options.Simulate = *flag;
        }
        if (comma == std::string_view::npos) {
            return {};
        }
        rest = rest.substr(comma + 1);
    }
}

} // namespace zemra::sim
