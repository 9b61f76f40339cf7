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
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string NumberText(double value) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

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
    if (!(hertz > 0) || !std::isfinite(hertz))
        return std::nullopt;
    return hertz;
}

std::optional<double> FrequencyUnitScale(std::string_view unit) {
    static constexpr std::array<std::pair<std::string_view, double>, 4> Units{
        {{"Hz", 1.0}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}}};
    for (const auto& [name, scale] : Units)
        if (EqualsNoCase(unit, name))
            return scale;
    return std::nullopt;
}

} // namespace zemra
