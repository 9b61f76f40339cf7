/*
 * Converts between text and numbers with from_chars and to_chars, which ignore the locale.
 * ParseNumber is the strict core of the floating-point readers: ParseFrequency splits off k, M or
 * G and multiplies afterwards, while ParseLetterNumber moves the letter's power into the exponent
 * and has the rewritten text parsed. LetterNumberText goes the other way, starting from
 * NumberText's result and trying each entry of MultiplierLetters for a better one.
 */
#include "text/Numbers.h"

#include "text/Strings.h"

#include <array>
#include <cmath>

namespace zemra {

std::optional<double> ParseNumber(std::string_view text, LeadingPlus plus) {
    // from_chars takes no "+" of its own, and after one removed it would take a second sign.
    if (plus == LeadingPlus::Allowed && text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "1.5x" is caught by comparing
    // `stop` with the end. It also reads "inf" and "nan", which isfinite turns away.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string NumberText(double value) {
    // The longest shortest form of a double has 24 characters, as in "-2.2250738585072014e-308",
    // so 32 suffice and the error code needs no check.
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string ScientificText(double value) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    return std::string(text, end);
}

// Case matters here: "2.45G" gives "2.45" and 1e9, but "900m" keeps its "m", which ParseNumber
// then refuses.
std::pair<std::string_view, double> SplitSiMultiplier(std::string_view text) {
    if (text.empty())
        return {text, 1.0};
    switch (text.back()) {
    case 'k':
        return {text.substr(0, text.size() - 1), 1e3};
    case 'M':
        return {text.substr(0, text.size() - 1), 1e6};
    case 'G':
        return {text.substr(0, text.size() - 1), 1e9};
    default:
        return {text, 1.0};
    }
}

std::optional<double> ParseFrequency(std::string_view text) {
    const auto [number, multiplier] = SplitSiMultiplier(text);
    const std::optional<double> value = ParseNumber(number);
    if (!value)
        return std::nullopt;
    const double hertz = *value * multiplier;
    // The product is checked again because a finite number can overflow once multiplied: "1e300G"
    // becomes infinite.
    if (!(hertz > 0) || !std::isfinite(hertz))
        return std::nullopt;
    return hertz;
}

std::optional<int> MultiplierExponent(char c) {
    // The test for '\0' keeps a NUL character from matching the letters that have no other case.
    for (const MultiplierLetter& letter : MultiplierLetters)
        if (c == letter.Letter || (letter.OtherCase != '\0' && c == letter.OtherCase))
            return letter.Exponent;
    return std::nullopt;
}

char MultiplierLetterOf(int exponent) {
    for (const MultiplierLetter& letter : MultiplierLetters)
        if (letter.Exponent == exponent)
            return letter.Letter;
    return '\0';
}

std::optional<double> ParseLetterNumber(std::string_view text) {
    // A letter alone is no number, so "k" goes whole to ParseNumber and is refused. A final "e" or
    // "E" counts as a letter: "2E" is 2e18.
    const std::optional<int> letter = text.size() > 1 ? MultiplierExponent(text.back()) : std::nullopt;
    if (!letter)
        return ParseNumber(text);
    std::string_view number = text.substr(0, text.size() - 1);
    const std::optional<double> value = ParseNumber(number);
    if (!value)
        return std::nullopt;
    // The letter joins the number's own exponent, so the decimal is read in one rounding.
    long long exponent = 0;
    if (const std::size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view own = number.substr(e + 1);
        // from_chars takes no "+", though ParseNumber accepts one within an exponent.
        if (!own.empty() && own.front() == '+')
            own.remove_prefix(1);
        const std::optional<long long> read = ParseInteger<long long>(own);
        // Only a mantissa of 0 reads as a finite number with an exponent this far out.
        if (!read || *read > 100000 || *read < -100000)
            return value;
        exponent = *read;
        number = number.substr(0, e);
    }
    // "3.3n" is read as "3.3e-9", and "1e3k", with its own exponent 3, as "1e6".
    return ParseNumber(std::string(number) + "e" + std::to_string(exponent + *letter));
}

std::string LetterNumberText(double value) {
    std::string best = NumberText(value);
    if (value == 0 || !std::isfinite(value))
        return best;
    // The shortest digits of the value and its decimal exponent: d.ddd times 10^exponent.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const std::string_view scientific(text, static_cast<std::size_t>(end - text));
    const bool negative = scientific.front() == '-';
    const std::size_t e = scientific.find('e');
    std::string digits;
    // 0.0033 is written "3.3e-03", which leaves the digits "33" and the exponent -3.
    for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exponentText = scientific.substr(e + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // A tie goes to the form the in-place editor shows: plain from 0.1 to below 1000, else a letter
    // with a number from 1 to below 1000.
    const auto fromOneToThousand = [](int power) { return power >= 0 && power <= 2; };
    bool bestInRange = exponent >= -1 && exponent <= 2;
    for (const MultiplierLetter& letter : MultiplierLetters) {
        // The decimal point moved by the letter's power: the number is d.ddd times 10^power.
        const int power = exponent - letter.Exponent;
        std::string number = negative ? "-" : "";
        if (power >= 0) {
            // The integer part takes power + 1 digits, filled up with zeros: 0.02 with "m" has the
            // digit "2" and power 1, giving "20m".
            const std::size_t integerDigits = static_cast<std::size_t>(power) + 1;
            number += digits.substr(0, integerDigits);
            if (digits.size() < integerDigits)
                number.append(integerDigits - digits.size(), '0');
            else if (digits.size() > integerDigits)
                number += "." + digits.substr(integerDigits);
        } else {
            // A negative power puts zeros after the point: digits "25" with power -2 give "0.025".
            number += "0.";
            number.append(static_cast<std::size_t>(-power - 1), '0');
            number += digits;
        }
        number += letter.Letter;
        const bool inRange = fromOneToThousand(power);
        // 4700 ties with "4.7k" at four characters and gives way, being outside the plain range.
        // 0.25 ties with "250m" but stays, as it is already in range.
        if (number.size() < best.size() || (number.size() == best.size() && inRange && !bestInRange)) {
            best = std::move(number);
            bestInRange = inRange;
        }
    }
    return best;
}

std::optional<double> FrequencyUnitScale(std::string_view unit) {
    static constexpr std::array<std::pair<std::string_view, double>, 4> Units{
        {{"Hz", 1.0}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}}};
    // Case is ignored for the whole word, so "mHz" also gives 1e6.
    for (const auto& [name, scale] : Units)
        if (EqualsNoCase(unit, name))
            return scale;
    return std::nullopt;
}

} // namespace zemra
