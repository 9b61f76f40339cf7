#pragma once

#include <array>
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
// The shortest text in scientific form that reads back as the same double ("1e+08", "2.45e+09",
// "2.450000001e+09"): a column of frequencies in one form whatever their digits.
std::string ScientificText(double value);

// A number that may end in an SI multiplier, k, M or G: the text before it, and the multiplier
// (1e3, 1e6, 1e9; 1 without one).
std::pair<std::string_view, double> SplitSiMultiplier(std::string_view text);

// A frequency in hertz as the tools take it: a number as ParseNumber reads it, optionally followed by
// k, M or G ("900M", "2.45G", "10e6"), finite and above 0 Hz. No circuit is evaluated and no
// analyzer sweeps at 0 Hz or below.
std::optional<double> ParseFrequency(std::string_view text);

// The multiplier letters of element values, for the powers of 1000 from 1e-18 to 1e18 but 1: a f p n u m
// k M G T P E, "u" standing for micro. Each is also taken in the other case where that is no other
// power's letter (m and M, p and P are two). The in-place editor, the units the window shows and the
// footprint texts all use this one table.
struct MultiplierLetter {
    char Letter;
    char OtherCase; // '\0': none
    int Exponent;
};
inline constexpr std::array<MultiplierLetter, 12> MultiplierLetters{{{'a', 'A', -18},
                                                                     {'f', 'F', -15},
                                                                     {'p', '\0', -12},
                                                                     {'n', 'N', -9},
                                                                     {'u', 'U', -6},
                                                                     {'m', '\0', -3},
                                                                     {'k', 'K', 3},
                                                                     {'M', '\0', 6},
                                                                     {'G', 'g', 9},
                                                                     {'T', 't', 12},
                                                                     {'P', '\0', 15},
                                                                     {'E', 'e', 18}}};

// The power of ten a multiplier letter stands for; nullopt for any other character.
std::optional<int> MultiplierExponent(char c);
// The letter of a power of ten; '\0' for an exponent that has none.
char MultiplierLetterOf(int exponent);

// A number as ParseNumber reads it, optionally ending in a multiplier letter ("3.3n", "1.5p", "2k",
// "50", "1e-9"), taken as the decimal it writes: "3.3n" is the double nearest 3.3e-9, as "3.3e-9" is.
std::optional<double> ParseLetterNumber(std::string_view text);

// The shortest text of that form that reads back as the same double ("3.3n", "20m", "4.7k", "50",
// "0.25"); of two as short, the one the in-place editor shows: the number plain from 0.1 to below
// 1000, else with the letter that leaves it from 1 to below 1000.
std::string LetterNumberText(double value);

// The hertz of a frequency unit named in any case: Hz 1, kHz 1e3, MHz 1e6, GHz 1e9; nullopt for any
// other word.
std::optional<double> FrequencyUnitScale(std::string_view unit);

} // namespace zemra
