#include "touchstone/TouchstoneReader.h"

#include "fileio/ReadFile.h"
#include "text/Numbers.h"
#include "text/Quoting.h"
#include "text/Strings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zemra {

namespace {

constexpr double ReferenceResistance = 50.0;
constexpr std::size_t NoiseLineSize = 5;
constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

enum class Format { RealImaginary, MagnitudeAngle, DecibelAngle };

struct Options {
    double FrequencyScale = 1e9;
    Format Pairs = Format::MagnitudeAngle;
    double Resistance = ReferenceResistance;
};

// A token is shown in a message with at most this many bytes.
constexpr std::size_t ShownLength = 40;

Options ParseOptionLine(std::string_view text, int line) {
    Options options;
    const std::vector<std::string_view> tokens = Fields(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string token = AsciiLower(tokens[i]);
        if (const std::optional<double> scale = FrequencyUnitScale(token))
            options.FrequencyScale = *scale;
        else if (token == "s")
            continue;
        else if (token == "y" || token == "z" || token == "h" || token == "g")
            throw TouchstoneReadError(line, std::string(1, static_cast<char>(token[0] - 'a' + 'A')) +
                                                " parameters are not supported, only S parameters");
        else if (token == "ri")
            options.Pairs = Format::RealImaginary;
        else if (token == "ma")
            options.Pairs = Format::MagnitudeAngle;
        else if (token == "db")
            options.Pairs = Format::DecibelAngle;
        else if (token == "r") {
            const std::optional<double> r =
                i + 1 < tokens.size() ? ParseNumber(tokens[i + 1], LeadingPlus::Allowed) : std::nullopt;
            if (!r || !(*r > 0))
                throw TouchstoneReadError(line, "R must be followed by a reference resistance above 0 ohm");
            options.Resistance = *r;
            ++i;
        } else
            throw TouchstoneReadError(line, "unknown option " + Quoted(tokens[i], ShownLength));
    }
    return options;
}

TComplex PairValue(Format format, double first, double second) {
    switch (format) {
    case Format::RealImaginary:
        return {first, second};
    case Format::MagnitudeAngle:
        return {first * std::cos(second * DegreesToRadians), first * std::sin(second * DegreesToRadians)};
    case Format::DecibelAngle:
        break;
    }
    const double magnitude = std::pow(10.0, first / 20.0);
    return {magnitude * std::cos(second * DegreesToRadians), magnitude * std::sin(second * DegreesToRadians)};
}

bool IsFinite(TComplex z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

bool CountsAsZero(TComplex z) {
    return std::abs(z) <= 1e-15;
}

// Moves one frequency's S-parameters (S11, S21, S12, S22; a one-port uses S11) from a real reference
// resistance, the same at both ports, to 50 ohm: S' = (S - rI)(I - rS)^-1 with r = (50 - R) / (50 + R).
void Renormalise(std::array<TComplex, 4>& s, int ports, double resistance, int line) {
    const double r = (ReferenceResistance - resistance) / (ReferenceResistance + resistance);
    auto& [s11, s21, s12, s22] = s;
    if (ports == 1) {
        const TComplex denominator = 1.0 - r * s11;
        if (CountsAsZero(denominator))
            throw TouchstoneReadError(line, "these S-parameters have no equivalent at 50 ohm");
        s11 = (s11 - r) / denominator;
        return;
    }
    const TComplex det = (1.0 - r * s11) * (1.0 - r * s22) - r * r * s12 * s21;
    if (CountsAsZero(det))
        throw TouchstoneReadError(line, "these S-parameters have no equivalent at 50 ohm");
    const TComplex n11 = ((s11 - r) * (1.0 - r * s22) + r * s12 * s21) / det;
    const TComplex n22 = ((s22 - r) * (1.0 - r * s11) + r * s12 * s21) / det;
    s21 = s21 * (1 - r * r) / det;
    s12 = s12 * (1 - r * r) / det;
    s11 = n11;
    s22 = n22;
}

} // namespace

DutData ParseTouchstone(std::string_view text, int ports) {
    if (ports != 1 && ports != 2)
        throw TouchstoneReadError(0, "only one- and two-port files are read");
    const std::size_t recordSize = ports == 1 ? 3 : 9;

    DutData dut;
    dut.Ports = ports;
    std::optional<Options> options;
    std::vector<double> record;
    std::string_view recordStart; // the first number's text, for messages
    int recordLine = 0;
    int finishedLine = 0; // a frequency's data ends its line
    bool noise = false;

    const auto finishRecord = [&] {
        const double frequency = record[0] * (options ? options->FrequencyScale : Options{}.FrequencyScale);
        if (!std::isfinite(frequency) || frequency < 0)
            throw TouchstoneReadError(recordLine,
                                      "the frequency " + Quoted(recordStart, ShownLength) + " is not valid");
        if (!dut.Frequencies.empty() && !(frequency > dut.Frequencies.back()))
            throw TouchstoneReadError(recordLine, "the frequency " + Quoted(recordStart, ShownLength) +
                                                      " is not above the one before; frequencies must rise");
        const Format format = options ? options->Pairs : Format::MagnitudeAngle;
        std::array<TComplex, 4> s{};
        for (std::size_t i = 0; i + 1 < recordSize; i += 2)
            s[i / 2] = PairValue(format, record[i + 1], record[i + 2]);
        const double resistance = options ? options->Resistance : ReferenceResistance;
        if (resistance != ReferenceResistance)
            Renormalise(s, ports, resistance, recordLine);
        // Checked last: renormalising multiplies values, which can overflow where each was finite.
        if (!std::all_of(s.begin(), s.end(), IsFinite))
            throw TouchstoneReadError(recordLine, "a value lies outside the range of numbers");
        dut.Frequencies.push_back(frequency);
        dut.S.S11.push_back(s[0]);
        if (ports == 2) {
            dut.S.S21.push_back(s[1]);
            dut.S.S12.push_back(s[2]);
            dut.S.S22.push_back(s[3]);
        }
        record.clear();
    };

    // A byte order mark is not part of the text; editors on Windows write one.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int lineNumber = 0;
    int noiseLines = 0;
    int noiseStartLine = 0;
    std::string_view noiseStart;
    for (std::size_t position = 0; position < text.size();) {
        // Lines end in LF, CR LF, or CR alone, as old Macintosh tools write them.
        std::size_t end = text.find_first_of("\r\n", position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        ++lineNumber;

        for (const char c : line) {
            if (IsControl(c) && !IsSpace(c)) {
                const auto code = static_cast<unsigned char>(c);
                constexpr char Digits[] = "0123456789ABCDEF";
                const std::string hex{'0', 'x', Digits[code >> 4], Digits[code & 15]};
                throw TouchstoneReadError(lineNumber, "not a text file (byte " + hex + ")");
            }
        }
        line = Trim(line.substr(0, line.find('!')));
        if (line.empty())
            continue;

        if (line.front() == '#') {
            if (options)
                continue;
            if (!dut.Frequencies.empty() || !record.empty())
                throw TouchstoneReadError(lineNumber, "the option line must come before the data");
            options = ParseOptionLine(line.substr(1), lineNumber);
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view keyword =
                close == std::string_view::npos ? line : line.substr(0, close + 1);
            throw TouchstoneReadError(lineNumber,
                                      "Touchstone 2 keyword " + SanitizedText(keyword) + " is not supported");
        }

        const std::vector<std::string_view> tokens = Fields(line);
        // Two-port files may end in noise parameters, five numbers a line, which begin with a
        // frequency that does not rise; they say nothing about the load and are checked, not kept.
        if (ports == 2 && record.empty() && tokens.size() == NoiseLineSize && !dut.Frequencies.empty()) {
            const std::optional<double> first = ParseNumber(tokens[0], LeadingPlus::Allowed);
            noise =
                noise ||
                (first && !(*first * options.value_or(Options{}).FrequencyScale > dut.Frequencies.back()));
        }
        if (noise) {
            if (noiseLines++ == 0) {
                noiseStartLine = lineNumber;
                noiseStart = tokens[0];
            }
            // One line of five followed by a shorter one is a wrapped record whose frequency falls,
            // not noise parameters.
            if (tokens.size() != NoiseLineSize && noiseLines == 2)
                throw TouchstoneReadError(noiseStartLine,
                                          "the frequency " + Quoted(noiseStart, ShownLength) +
                                              " is not above the one before; frequencies must rise");
            if (tokens.size() != NoiseLineSize)
                throw TouchstoneReadError(lineNumber, "noise parameters take 5 numbers a line");
            for (const std::string_view token : tokens)
                if (!ParseNumber(token, LeadingPlus::Allowed))
                    throw TouchstoneReadError(lineNumber, Quoted(token, ShownLength) + " is not a number");
            continue;
        }
        // A record that runs on from an earlier line and leaves numbers over on this one was short:
        // the fault lies where it began, and this line holds the next frequency.
        const std::size_t heldBefore = record.size();
        const int heldLine = recordLine;
        const std::string_view heldStart = recordStart;
        for (const std::string_view token : tokens) {
            if (record.empty() && finishedLine == lineNumber && heldBefore > 0)
                throw TouchstoneReadError(heldLine, "the frequency " + Quoted(heldStart, ShownLength) +
                                                        " has " + std::to_string(heldBefore) + " of the " +
                                                        std::to_string(recordSize) + " numbers it takes");
            if (record.empty() && finishedLine == lineNumber)
                throw TouchstoneReadError(lineNumber, "more numbers than a frequency takes (" +
                                                          std::to_string(recordSize) +
                                                          " with the frequency)");
            const std::optional<double> number = ParseNumber(token, LeadingPlus::Allowed);
            if (!number)
                throw TouchstoneReadError(lineNumber, Quoted(token, ShownLength) + " is not a number");
            if (record.empty()) {
                recordLine = lineNumber;
                recordStart = token;
            }
            record.push_back(*number);
            if (record.size() == recordSize) {
                finishRecord();
                finishedLine = lineNumber;
            }
        }
    }
    if (!record.empty())
        throw TouchstoneReadError(recordLine, "the frequency " + Quoted(recordStart, ShownLength) + " has " +
                                                  std::to_string(record.size()) + " of the " +
                                                  std::to_string(recordSize) + " numbers it takes");
    if (dut.Frequencies.empty())
        throw TouchstoneReadError(0, "the file holds no data");
    return dut;
}

DutData ReadTouchstoneFile(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of("./\\");
    const std::string extension =
        dot == std::string::npos || fileName[dot] != '.' ? "" : AsciiLower(fileName.substr(dot));
    const int ports = extension == ".s1p" ? 1 : extension == ".s2p" ? 2 : 0;
    if (ports == 0)
        throw TouchstoneReadError(0, "a DUT file must end in .s1p or .s2p", fileName);

    std::string text;
    try {
        text = ReadFile(fileName, LargestDutFile);
    } catch (const ReadFileError& e) {
        if (e.Problem != ReadFileError::Fault::TooLarge)
            throw;
        throw TouchstoneReadError(0, "larger than " + e.Detail + ", which is more than a DUT file holds",
                                  fileName);
    }
    try {
        return ParseTouchstone(text, ports);
    } catch (const TouchstoneReadError& e) {
        throw TouchstoneReadError(e.Line, e.Reason, fileName);
    }
}

std::optional<TComplex> DutLoadAt(const DutData& dut, double frequency) {
    const std::vector<double>& f = dut.Frequencies;
    if (f.empty() || !(frequency >= f.front()) || !(frequency <= f.back()))
        return std::nullopt;
    const auto upper = std::upper_bound(f.begin(), f.end(), frequency);
    if (upper == f.end())
        return dut.S.S11.back();
    const std::size_t k = static_cast<std::size_t>(upper - f.begin());
    if (f[k - 1] == frequency)
        return dut.S.S11[k - 1];
    const double t = (frequency - f[k - 1]) / (f[k] - f[k - 1]);
    // std::lerp, unlike a + t(b - a), does not overflow between values of opposite sign.
    const TComplex a = dut.S.S11[k - 1];
    const TComplex b = dut.S.S11[k];
    return TComplex{std::lerp(a.real(), b.real(), t), std::lerp(a.imag(), b.imag(), t)};
}

} // namespace zemra
