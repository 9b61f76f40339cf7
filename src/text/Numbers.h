#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace zemra {

// Numbers read and written without regard to the locale: the text must be a number as a whole, with
// no white space and nothing after it.

// Whether a number may start with "+" ("+2.5"; never "+-2" or "++2").
enum class LeadingPlus { Refused, Allowed };

// A finite decimal or scientific number ("4.7e-9", "-.5", "1E3"); nullopt for anything else, "inf",
// "nan", hexadecimal and a value beyond the range of double included.
std::optional<double> ParseNumber(std::string_view text, LeadingPlus plus = LeadingPlus::Refused);

// A decimal whole number of type T, a "-" only where T is signed; nullopt for anything else and for a
// value T cannot hold.
template <std::integral T> std::optional<T> ParseInteger(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The shortest text that reads back as the same double ("1e+299", "4.7e-09", "0.5").
std::string NumberText(double value);

// A number that may end in an SI multiplier, k, M or G: the text before it, and the multiplier
// (1e3, 1e6, 1e9; 1 without one).
std::pair<std::string_view, double> SplitSiMultiplier(std::string_view text);

// A frequency in hertz as the tools take it: a number as ParseNumber reads it, optionally followed by
// k, M or G ("900M", "2.45G", "10e6"), finite and above 0 Hz. No circuit is evaluated and no
// analyzer sweeps at 0 Hz or below.
std::optional<double> ParseFrequency(std::string_view text);

// The hertz of a frequency unit named in any case: Hz 1, kHz 1e3, MHz 1e6, GHz 1e9; nullopt for any
// other word.
std::optional<double> FrequencyUnitScale(std::string_view unit);

} // namespace zemra
