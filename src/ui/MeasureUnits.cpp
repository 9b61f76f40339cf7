#include "ui/MeasureUnits.h"

#include "text/Numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace zemra {

namespace {

// A unit's abbreviation: the multiplier letter of 10^exponent before the base unit's.
std::string Prefixed(int exponent, const char* unit) {
    return std::string(1, MultiplierLetterOf(exponent)) + unit;
}

} // namespace

const TMeasureUnits& InductanceUnits() {
    static const TMeasureUnits units = {
        {1, "H", "Гн"},
        {1e-3, Prefixed(-3, "H"), "мГн"},
        {1e-6, Prefixed(-6, "H"), "мкГн"},
        {1e-9, Prefixed(-9, "H"), "нГн"},
        {1e-12, Prefixed(-12, "H"), "пГн"},
    };
    return units;
}

const TMeasureUnits& CapacitanceUnits() {
    static const TMeasureUnits units = {
        {1, "F", "Ф"},
        {1e-3, Prefixed(-3, "F"), "мФ"},
        {1e-6, Prefixed(-6, "F"), "мкФ"},
        {1e-9, Prefixed(-9, "F"), "нФ"},
        {1e-12, Prefixed(-12, "F"), "пФ"},
    };
    return units;
}

const TMeasureUnits& ResistanceUnits() {
    static const TMeasureUnits units = {
        {1e6, Prefixed(6, "Ohm"), "МОм"},
        {1e3, Prefixed(3, "Ohm"), "кОм"},
        {1, "Ohm", "Ом"},
        {1e-3, Prefixed(-3, "Ohm"), "мОм"},
        {1e-6, Prefixed(-6, "Ohm"), "мкОм"},
        {1e-9, Prefixed(-9, "Ohm"), "нОм"},
    };
    return units;
}

const TMeasureUnits& ConductanceUnits() {
    static const TMeasureUnits units = {
        {1e3, Prefixed(3, "S"), "кСм"},   {1, "S", "См"},
        {1e-3, Prefixed(-3, "S"), "мСм"}, {1e-6, Prefixed(-6, "S"), "мкСм"},
        {1e-9, Prefixed(-9, "S"), "нСм"},
    };
    return units;
}

const TMeasureUnits& UnitsOf(ElementSlot slot) {
    switch (KindOf(slot)) {
    case SlotKind::Inductance:
        return InductanceUnits();
    case SlotKind::Capacitance:
        return CapacitanceUnits();
    case SlotKind::Conductance:
        return ConductanceUnits();
    case SlotKind::Resistance:
        break;
    }
    return ResistanceUnits();
}

namespace {

// "###0.####": at least one integer digit, at most four decimals, halves away from zero.
//
// The rounding works on the decimal digits of the number taken to 15 significant digits, the
// precision a double holds reliably: a quotient such as 1.23455e-9 / 1e-9 = 1.2345499999999998
// stands for the decimal 1.23455 and rounds up to 1.2346, as it reads.
std::string FormatFourDecimals(double n) {
    if (std::isnan(n))
        return "NAN";
    if (std::isinf(n))
        return n < 0 ? "-INF" : "INF";

    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(n), std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    std::string digits;
    digits += sci[0];
    digits += sci.substr(2, e - 2);

    // Lay the digits out as integer digits and fraction digits around the decimal point.
    std::size_t integerDigits = 0;
    if (exponent < 0) {
        digits.insert(0, static_cast<std::size_t>(-exponent - 1), '0');
    } else {
        integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < integerDigits)
            digits.append(integerDigits - digits.size(), '0');
    }
    const std::size_t keep = integerDigits + 4;
    bool roundUp = false;
    if (digits.size() > keep) {
        roundUp = digits[keep] >= '5';
        digits.resize(keep);
    } else {
        digits.append(keep - digits.size(), '0');
    }
    if (roundUp) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(0, 1, '1');
            ++integerDigits;
        } else {
            ++digits[i - 1];
        }
    }

    std::string_view integer = std::string_view(digits).substr(0, integerDigits);
    std::string_view fraction = std::string_view(digits).substr(integerDigits);
    while (!integer.empty() && integer.front() == '0')
        integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);

    // Rounded to zero, the number is no longer negative.
    const bool negative = n < 0 && !(integer.empty() && fraction.empty());
    std::string text = negative ? "-" : "";
    if (integer.empty())
        text += '0';
    text += integer;
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    return text;
}

} // namespace

std::string FormatWithUnit(const TMeasureUnits& units, double value) {
    if (units.empty())
        throw std::invalid_argument("FormatWithUnit: empty unit table");
    const TMeasureUnit* chosen = &units.back();
    for (const auto& unit : units) {
        const double q = std::fabs(value / unit.Factor);
        // An exact decade may come out a hair below one: 0.9999999999999999.
        if (q > 1 || 1 - q <= 1e-12) {
            chosen = &unit;
            break;
        }
    }
    return FormatFourDecimals(value / chosen->Factor) + " " + chosen->Name;
}

} // namespace zemra
