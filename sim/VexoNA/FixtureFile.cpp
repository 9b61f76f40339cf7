#include "FixtureFile.h"

#include "fileio/ReadFile.h"
#include "text/Numbers.h"
#include "text/Strings.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace zemra::sim {
namespace {

// Nine significant digits are exact to half a unit in the ninth digit; the margin covers the
// rounding of the multiplication by the frequency unit.
constexpr double FrequencyTolerance = 5.1e-9;

// A file of the most points a channel sweeps is about 15 MB; the rest leaves room for comments.
constexpr std::uintmax_t LargestFixtureFile = 64u << 20;

// The option line "# [unit] [parameter] [format] [R n]" in any order; returns the reason it
// cannot be used, or an empty text, and the frequency unit in hertz.
std::string ParseOptionLine(std::string_view line, double& unit) {
    unit = 1e9;
    bool resistance = false;
    for (std::string_view token : Fields(line.substr(1))) {
        if (resistance) {
            const auto ohms = ParseNumber(token, LeadingPlus::Allowed);
            if (!ohms || !(*ohms > 0)) {
                return "reference resistance " + std::string(token);
            }
            resistance = false;
        } else if (const auto scale = FrequencyUnitScale(token)) {
            unit = *scale;
        } else if (EqualsNoCase(token, "R")) {
            resistance = true;
        } else if (EqualsNoCase(token, "Y") || EqualsNoCase(token, "Z") || EqualsNoCase(token, "G") ||
                   EqualsNoCase(token, "H")) {
            return std::string(token) + "-parameters instead of S-parameters";
        } else if (!EqualsNoCase(token, "S") && !EqualsNoCase(token, "RI") && !EqualsNoCase(token, "MA") &&
                   !EqualsNoCase(token, "DB")) {
            return "option line token " + std::string(token);
        }
    }
    return resistance ? "option line without the reference resistance" : std::string();
}

std::string LineText(std::size_t lineNumber) {
    return "line " + std::to_string(lineNumber) + ": ";
}

std::string FormatHertz(double value) {
    std::array<char, 400> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return std::string(text.data(), result.ptr) + " Hz";
}

} // namespace

std::vector<double> LinearSweep(double start, double stop, int points) {
    std::vector<double> frequencies(static_cast<std::size_t>(points > 0 ? points : 0));
    const double step = points > 1 ? (stop - start) / (points - 1) : 0;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        frequencies[i] = start + step * static_cast<double>(i);
    }
    if (points > 1) {
        frequencies.back() = stop;
    }
    return frequencies;
}

std::string CheckFixtureFile(const std::string& fileName, const std::vector<double>& channelFrequencies) {
    std::string content;
    try {
        content = ReadFile(fileName, LargestFixtureFile);
    } catch (const ReadFileError& e) {
        return e.Problem == ReadFileError::Fault::TooLarge ? "larger than the limit of " + e.Detail
                                                           : "cannot be read";
    }
    double unit = 0;
    bool haveOptions = false;
    std::size_t dataLines = 0;
    std::size_t lineNumber = 0;
    for (std::string_view line : Split(content, '\n')) {
        ++lineNumber;
        line = Trim(line.substr(0, line.find('!')));
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            if (!haveOptions) {
                if (std::string reason = ParseOptionLine(line, unit); !reason.empty()) {
                    return LineText(lineNumber) + reason;
                }
                haveOptions = true;
            }
            continue;
        }
        if (!haveOptions) {
            return LineText(lineNumber) + "data before the option line";
        }
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() != 9) {
            return LineText(lineNumber) + std::to_string(fields.size()) +
                   " values where a two-port line has 9";
        }
        for (std::string_view field : fields) {
            const auto value = ParseNumber(field, LeadingPlus::Allowed);
            if (!value) {
                return LineText(lineNumber) + "not a number: " + std::string(field);
            }
        }
        if (dataLines >= channelFrequencies.size()) {
            return "more data lines than the channel's " + std::to_string(channelFrequencies.size()) +
                   " points";
        }
        const double expected = channelFrequencies[dataLines];
        const double frequency = *ParseNumber(fields[0], LeadingPlus::Allowed) * unit;
        if (!(std::abs(frequency - expected) <= FrequencyTolerance * std::abs(expected))) {
            return LineText(lineNumber) + "frequency " + FormatHertz(frequency) + " where the channel has " +
                   FormatHertz(expected);
        }
        ++dataLines;
    }
    if (!haveOptions) {
        return "no option line";
    }
    if (dataLines != channelFrequencies.size()) {
        return std::to_string(dataLines) + " data lines for the channel's " +
               std::to_string(channelFrequencies.size()) + " points";
    }
    return {};
}

} // namespace zemra::sim
