/*
 * Loads a two-port Touchstone file for a channel's sweep, and computes the frequencies of a linear
 * sweep. LoadFixtureFile reads the content under a size limit and LoadNetwork walks its lines: the
 * option line sets unit, pair form and reference resistance, then each data line is matched to the
 * channel frequency of the same index, turned into complex values, moved to 50 ohm if needed and
 * appended to four parallel columns. Failures come back as text, an empty one meaning success, and
 * the caller's network is replaced only after the whole file has passed.
 */
#include "FixtureFile.h"

#include "fileio/FileNames.h"
#include "fileio/ReadFile.h"
#include "text/Numbers.h"
#include "text/Strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

namespace zemra::sim {
namespace {

// Nine significant digits are exact to half a unit in the ninth digit; the margin covers the
// rounding of the multiplication by the frequency unit.
constexpr double FrequencyTolerance = 5.1e-9;

// A file of the most points a channel sweeps is about 15 MB; the rest leaves room for comments.
constexpr std::uintmax_t LargestFixtureFile = 64u << 20;

enum class Pairs { RealImaginary, MagnitudeAngle, DecibelAngle };

// What the option line says of the data: the frequency unit in hertz, the pairs' form and the
// reference resistance of both ports.
struct DataOptions {
    // These values stand for whatever the option line leaves out: a bare "#" means gigahertz,
    // magnitude and angle, and 50 ohm.
    double Unit = 1e9;
    Pairs Form = Pairs::MagnitudeAngle;
    double Resistance = 50;
};

// The option line "# [unit] [parameter] [format] [R n]" in any order; returns the reason it
// cannot be used, or an empty text.
std::string ParseOptionLine(std::string_view line, DataOptions& options) {
    options = {};
    bool resistance = false;
    for (std::string_view token : Fields(line.substr(1))) {
        // Tested before all other cases, because the token after R is the resistance whatever it
        // looks like. In "R 75" the first token sets the flag, and the second stores 75 and clears
        // it.
        if (resistance) {
            const auto ohms = ParseNumber(token, LeadingPlus::Allowed);
            // Negating the > refuses a NaN along with zero and negative values.
            if (!ohms || !(*ohms > 0)) {
                return "reference resistance " + std::string(token);
            }
            options.Resistance = *ohms;
            resistance = false;
        } else if (const auto scale = FrequencyUnitScale(token)) {
            options.Unit = *scale;
        } else if (EqualsNoCase(token, "R")) {
            resistance = true;
        } else if (EqualsNoCase(token, "RI")) {
            // A later token overrides an earlier one of its kind: "RI MA" ends as MagnitudeAngle.
            options.Form = Pairs::RealImaginary;
        } else if (EqualsNoCase(token, "MA")) {
            options.Form = Pairs::MagnitudeAngle;
        } else if (EqualsNoCase(token, "DB")) {
            options.Form = Pairs::DecibelAngle;
        } else if (EqualsNoCase(token, "Y") || EqualsNoCase(token, "Z") || EqualsNoCase(token, "G") ||
                   EqualsNoCase(token, "H")) {
            return std::string(token) + "-parameters instead of S-parameters";
        } else if (!EqualsNoCase(token, "S")) {
            return "option line token " + std::string(token);
        }
    }
    // The flag is still set when R was the last token.
    return resistance ? "option line without the reference resistance" : std::string();
}

// Angles are in degrees: magnitude 0.5 at 90 gives 0.5i, and -20 dB at 0 gives 10^(-20/20) = 0.1.
TComplex PairValue(Pairs form, double first, double second) {
    const double angle = second * std::numbers::pi / 180;
    switch (form) {
    case Pairs::RealImaginary:
        return {first, second};
    case Pairs::MagnitudeAngle:
        return std::polar(first, angle);
    case Pairs::DecibelAngle:
        break;
    }
    return std::polar(std::pow(10.0, first / 20), angle);
}

// The two-port's S-parameters at 50 ohm from those at a reference resistance R at both ports:
// S' = (S - rI)(I - rS)^-1 with r = (50 - R) / (50 + R). False where there are none.
bool MoveTo50Ohm(double resistance, TComplex& s11, TComplex& s21, TComplex& s12, TComplex& s22) {
    // For 75 ohm r is -25/125 = -0.2, so a port matched there (all S zero) gets S11 = 0.2 at 50
    // ohm. The resistance must be positive, which ParseOptionLine ensures, so the divisor is never
    // zero.
    const double r = (50 - resistance) / (50 + resistance);
    const TComplex det = (1.0 - r * s11) * (1.0 - r * s22) - r * r * s12 * s21;
    if (std::abs(det) <= 1e-15) {
        return false;
    }
    // Both reflections are computed from the old four values before any is overwritten, since each
    // formula needs s11, s22 and the product s12 * s21.
    const TComplex n11 = ((s11 - r) * (1.0 - r * s22) + r * s12 * s21) / det;
    const TComplex n22 = ((s22 - r) * (1.0 - r * s11) + r * s12 * s21) / det;
    s21 = s21 * (1 - r * r) / det;
    s12 = s12 * (1 - r * r) / det;
    s11 = n11;
    s22 = n22;
    return true;
}

bool Finite(TComplex z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

std::string LineText(std::size_t lineNumber) {
    return "line " + std::to_string(lineNumber) + ": ";
}

std::string FormatHertz(double value) {
    // Fixed notation writes out every digit, up to 309 before the point for the largest double,
    // and 400 characters hold that.
    std::array<char, 400> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return std::string(text.data(), result.ptr) + " Hz";
}

} // namespace

// Five points from 1 to 2 give a step of 0.25. One point gives start alone, and zero or a negative
// count gives an empty list.
std::vector<double> LinearSweep(double start, double stop, int points) {
    std::vector<double> frequencies(static_cast<std::size_t>(points > 0 ? points : 0));
    const double step = points > 1 ? (stop - start) / (points - 1) : 0;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        frequencies[i] = start + step * static_cast<double>(i);
    }
    if (points > 1) {
        // Rounding in start + step * i could miss the end by a little, so stop is stored exactly.
        frequencies.back() = stop;
    }
    return frequencies;
}

namespace {

// Checks the file's content as the analyzer loads it, and loads its S-parameters into `s`.
std::string LoadNetwork(const std::string& content, const std::vector<double>& channelFrequencies,
                        PortSParameters& s) {
    DataOptions options;
    bool haveOptions = false;
    std::size_t dataLines = 0;
    std::size_t lineNumber = 0;
    for (std::string_view line : Split(content, '\n')) {
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        ++lineNumber;
        line = Trim(line.substr(0, line.find('!')));
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            // Only the first option line counts; later ones are skipped unread.
            if (!haveOptions) {
                if (std::string reason = ParseOptionLine(line, options); !reason.empty()) {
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
        // One frequency and four pairs of numbers.
        if (fields.size() != 9) {
            return LineText(lineNumber) + std::to_string(fields.size()) +
                   " values where a two-port line has 9";
        }
        // All fields are parsed here first, so the dereferenced ParseNumber results below are sure
        // to hold a value.
        for (std::string_view field : fields) {
            const auto value = ParseNumber(field, LeadingPlus::Allowed);
            if (!value || !std::isfinite(*value)) {
                return LineText(lineNumber) + "not a number: " + std::string(field);
            }
        }
        // Has to come before channelFrequencies is indexed with dataLines.
        if (dataLines >= channelFrequencies.size()) {
            return "more data lines than the channel's " + std::to_string(channelFrequencies.size()) +
                   " points";
        }
        const double expected = channelFrequencies[dataLines];
        const double frequency = *ParseNumber(fields[0], LeadingPlus::Allowed) * options.Unit;
        // At 1 GHz the file may be off by 5.1 Hz; where the channel has 0 Hz it must be exactly 0.
        // The negated <= also refuses a product that is not a number.
        if (!(std::abs(frequency - expected) <= FrequencyTolerance * std::abs(expected))) {
            return LineText(lineNumber) + "frequency " + FormatHertz(frequency) + " where the channel has " +
                   FormatHertz(expected);
        }
        std::array<TComplex, 4> v;
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = PairValue(options.Form, *ParseNumber(fields[1 + 2 * i], LeadingPlus::Allowed),
                             *ParseNumber(fields[2 + 2 * i], LeadingPlus::Allowed));
        }
        // The names refer to the elements of v in the file's order, S21 before S12, so MoveTo50Ohm
        // changes v itself and the finite check sees the result. That check matters at 50 ohm as
        // well: 100000 dB is a finite field, but 10^5000 overflows.
        auto& [s11, s21, s12, s22] = v;
        if ((options.Resistance != 50 && !MoveTo50Ohm(options.Resistance, s11, s21, s12, s22)) ||
            !std::all_of(v.begin(), v.end(), Finite)) {
            return LineText(lineNumber) + "S-parameters that have no finite equivalent at 50 ohm";
        }
        s.S11.push_back(s11);
        s.S21.push_back(s21);
        s.S12.push_back(s12);
        s.S22.push_back(s22);
        ++dataLines;
    }
    if (!haveOptions) {
        return "no option line";
    }
    // A surplus line has already returned above, so a difference here means too few.
    if (dataLines != channelFrequencies.size()) {
        return std::to_string(dataLines) + " data lines for the channel's " +
               std::to_string(channelFrequencies.size()) + " points";
    }
    return {};
}

} // namespace

std::string LoadFixtureFile(const std::string& fileName, const std::vector<double>& channelFrequencies,
                            std::shared_ptr<const PortSParameters>& network) {
    std::string content;
    try {
        content = ReadFile(PathFromNative(fileName), LargestFixtureFile);
    } catch (const ReadFileError& e) {
        return e.Problem == ReadFileError::Fault::TooLarge ? "larger than the limit of " + e.Detail
                                                           : "cannot be read";
    }
    auto loaded = std::make_shared<PortSParameters>();
    // A file that passes has exactly one value per channel point in each column.
    for (std::vector<TComplex>* column : {&loaded->S11, &loaded->S21, &loaded->S12, &loaded->S22}) {
        column->reserve(channelFrequencies.size());
    }
    if (std::string reason = LoadNetwork(content, channelFrequencies, *loaded); !reason.empty()) {
        return reason;
    }
    // Only the pointer changes, so anyone still holding the previous network keeps it as it was.
    network = std::move(loaded);
    return {};
}

} // namespace zemra::sim
