/*
 * Turns doubles into short text and reads such text back. Formatting goes through
 * SplitEngineering, which scales a magnitude by steps of 1000, has GeneralFormat write the digits
 * and picks a multiplier for the exponent. Reading runs the other way: DecodeValueText takes a
 * last character that MultiplierOf knows as a factor, and ParseDecimal reads the rest. Both
 * directions share the GetLocaleMultiplier hook, the one piece of mutable state here.
 */
#include "Inplaced/Inplaced.h"

#include "text/Numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace zemra {

// SplitEngineering writes the hook's whole text, while MultiplierOf compares only its first
// character, so texts that begin alike cannot be told apart when read.
TGetLocaleMultiplier GetLocaleMultiplier;

namespace {

// Powers of 1000 from 1e-18 to 1e18, indexed by exponent + 6.
constexpr std::array<double, 13> kFactors = {1e-18, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1.0,
                                             1e3,   1e6,   1e9,   1e12, 1e15, 1e18};

// The letter shown for 10^exponent: the multiplier table's, with the micro sign for its "u".
QChar DisplayLetter(int exponent) {
    return exponent == -6 ? MicroSign : QChar::fromLatin1(MultiplierLetterOf(exponent));
}

} // namespace

QString GeneralFormat(double x, int precision) {
    if (std::isnan(x)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(x)) {
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    }
    if (x == 0) {
        return QStringLiteral("0");
    }
    precision = std::max(precision, 1);
    // The digits and the exponent are taken from the rounded text, not computed from x: 999.9 at
    // precision 3 is written as 1.00e+03, so its exponent is 3 and the result is "1E3".
    std::array<char, 128> buf{};
    const auto written =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific, precision - 1);
    std::string_view s(buf.data(), static_cast<std::size_t>(written.ptr - buf.data()));

    std::string out;
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    std::string digits;
    for (const char c : s.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    std::string_view exponentText = s.substr(e + 1);
    // to_chars always writes a sign in the exponent, but from_chars accepts only a minus.
    if (exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    // For 0.00047 the digits are "47" and the exponent is -4, which gives "0.", three zeros and
    // "47". For 1500 the digits "15" are padded to exponent + 1 = 4 places.
    if (exponent >= -5 && exponent < precision) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto integerDigits = static_cast<std::size_t>(exponent + 1);
            if (digits.size() <= integerDigits) {
                out += digits;
                out.append(integerDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, integerDigits);
                out += '.';
                out += digits.substr(integerDigits);
            }
        }
    } else {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

TEngineeringText SplitEngineering(double x, int precision, bool latinOnly) {
    TEngineeringText result;
    // Written as a negated test so that NaN enters the branch too.
    if (!(x >= 0)) {
        result.Number = QStringLiteral("-");
        x = -x;
    }
    // Infinity has no power of 1000 to reduce it to; it and NaN are written as they are.
    if (!std::isfinite(x)) {
        result.Number += GeneralFormat(x, precision);
        return result;
    }
    // Below this limit the text is assigned, not appended, which drops a minus sign: -1e-20 gives
    // "0". The check also keeps zero out of the loop below, which would never end for it.
    if (x < 1e-18) {
        result.Number = QStringLiteral("0");
        return result;
    }
    const double x0 = x;
    int e = 0;
    // 4.7e-9 takes three steps to reach 4.7, so e is -3 and the multiplier is the one for 10^-9.
    while (x < 1) {
        x *= 1000;
        --e;
    }
    while (x >= 1000) {
        x /= 1000;
        ++e;
    }
    // The plain cases print x0, because x has been scaled by now: 0.47 has become 470 with e at
    // -1.
    if (e == 0 || (e == -1 && x0 >= 0.1) || e > 6 || e < -6) {
        result.Number += GeneralFormat(x0, precision);
        return result;
    }
    result.Number += GeneralFormat(x, precision);
    if (GetLocaleMultiplier && !latinOnly) {
        result.Multiplier = GetLocaleMultiplier(3 * e);
    } else {
        result.Multiplier = DisplayLetter(3 * e);
    }
    return result;
}

QString ValueText(double v) {
    const TEngineeringText t = SplitEngineering(v, 13, false);
    return t.Number + t.Multiplier;
}

QString Str_Mult(double x) {
    const TEngineeringText t = SplitEngineering(x, 11, false);
    return t.Number + QLatin1Char(' ') + t.Multiplier;
}

QString Str_Mult_en_only(double x) {
    const TEngineeringText t = SplitEngineering(x, 11, true);
    return t.Number + QLatin1Char(' ') + t.Multiplier;
}

double MultiplierOf(QChar c, bool bigValue) {
    if (GetLocaleMultiplier) {
        // The exact-case pass covers the whole range before case is ignored, so texts that differ
        // only in case, such as "m" and "M", keep separate factors. Within a pass the smallest
        // factor wins.
        for (const bool ignoreCase : {false, true}) {
            for (int i = 0; i < static_cast<int>(kFactors.size()); ++i) {
                if (i == 6) {
                    continue;
                }
                const QString text = GetLocaleMultiplier(3 * (i - 6));
                if (text.isEmpty()) {
                    continue;
                }
                if (ignoreCase ? text.front().toUpper() == c.toUpper() : text.front() == c) {
                    return kFactors[static_cast<std::size_t>(i)];
                }
            }
        }
    }
    if (c.unicode() < 0x80) {
        if (const std::optional<int> exponent = MultiplierExponent(static_cast<char>(c.unicode()))) {
            // An exponent of -9 gives index -9 / 3 + 6 = 3, which holds 1e-9.
            return kFactors[static_cast<std::size_t>(*exponent / 3 + 6)];
        }
    }
    switch (c.unicode()) {
    case MicroSign.unicode():
        return 1e-6;
    case '/':
        return bigValue ? 1e3 : 1e-3;
    case '*':
        return bigValue ? 1e6 : 1e-6;
    case '+':
        return bigValue ? 1e9 : 1e-9;
    default:
        // Callers take 1 to mean that the character is no multiplier.
        return 1.0;
    }
}

std::optional<double> ParseDecimal(const QString& text) {
    std::string s;
    s.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
        s += c == QLatin1Char(',') ? '.' : static_cast<char>(c.unicode());
    }
    return ParseNumber(s, LeadingPlus::Allowed);
}

std::optional<double> DecodeValueText(const QString& text, bool bigValue) {
    QString t = text;
    double m = 1.0;
    // A lone character is never taken as a multiplier, since no number would be left before it.
    if (t.size() > 1) {
        m = MultiplierOf(t.back(), bigValue);
        // "4.7n" loses its "n" and gives 4.7 * 1e-9; the last character of "12,5" has factor 1 and
        // stays.
        if (m != 1.0) {
            t.chop(1);
        }
    }
    const std::optional<double> value = ParseDecimal(t);
    if (!value) {
        return std::nullopt;
    }
    return *value * m;
}

} // namespace zemra
