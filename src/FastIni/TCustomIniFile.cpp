#include "FastIni/TCustomIniFile.h"

#include "fileio/FileNames.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <tuple>

namespace zemra {

EIniFileError::EIniFileError(std::filesystem::path fileName, std::string reason)
    : std::runtime_error(NativeFromPath(fileName) + ": " + reason), FFileName(std::move(fileName)),
      FReason(std::move(reason)) {}

namespace {

// Plain range comparisons keep the answer independent of the locale and well defined for negative
// char values, which isdigit does not accept.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hexadecimal digit; ParseDigits and ReadBinaryStream both
// test for a negative result.
int HexDigitValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The unsigned value of the digits in the given base; nothing when a character is not a digit, there
// is none, or the value passes limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t limit) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Testing after each digit also prevents wrap-around: the limits used here are at most
        // FFFFFFFF, so the next multiplication by 16 stays far inside 64 bits however long the
        // text is.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

constexpr std::chrono::sys_days DayZero = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

// Pads with zeros on the left up to width and never shortens a longer number. The max is needed
// because a negative count would become a huge size_t.
void AppendPadded(std::string& out, long long value, int width) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, width - (r.ptr - buf))), '0');
    out.append(buf, r.ptr);
}

// The whole seconds of the value, rounded to the nearest, split into days and seconds of the day.
std::pair<long long, long long> SplitDateTime(TDateTime value) {
    // Rounding happens before the split, so it carries into the day: 23:59:59.6 becomes 00:00:00
    // of the next day, not a 60th second.
    const long long total = std::llround(value * 86400.0);
    long long days = total / 86400;
    long long seconds = total % 86400;
    // The remainder takes the sign of the dividend, so values before day zero are shifted into 0
    // to 86399. For -0.25 the total is -21600, which becomes day -1 and second 64800, that is
    // 1899-12-29 18:00:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    return {days, seconds};
}

std::string DateText(long long days) {
    const std::chrono::year_month_day ymd{DayZero + std::chrono::days{days}};
    std::string out;
    AppendPadded(out, static_cast<int>(ymd.year()), 4);
    out += '-';
    AppendPadded(out, static_cast<unsigned>(ymd.month()), 2);
    out += '-';
    AppendPadded(out, static_cast<unsigned>(ymd.day()), 2);
    return out;
}

// Expects seconds of one day, 0 to 86399, as SplitDateTime delivers them; 45296 gives 12:34:56.
std::string TimeText(long long seconds) {
    std::string out;
    AppendPadded(out, seconds / 3600, 2);
    out += ':';
    AppendPadded(out, seconds / 60 % 60, 2);
    out += ':';
    AppendPadded(out, seconds % 60, 2);
    return out;
}

// A field of exactly `width` decimal digits.
std::optional<int> FixedField(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size())
        return std::nullopt;
    // Only digits pass, so a sign or a blank inside a field makes the whole date or time invalid.
    // The limit keeps the value well within int.
    const auto value = ParseDigits(text.substr(pos, width), 10, 99999);
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<TDateTime> ParseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto y = FixedField(text, 0, 4);
    const auto m = FixedField(text, 5, 2);
    const auto d = FixedField(text, 8, 2);
    if (!y || !m || !d)
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{*y},
                                          std::chrono::month{static_cast<unsigned>(*m)},
                                          std::chrono::day{static_cast<unsigned>(*d)}};
    // The fields may be numeric and still name no day, such as 2023-02-29; this must be caught
    // before the conversion to sys_days.
    if (!ymd.ok())
        return std::nullopt;
    // The count is in whole days and is negative before day zero; 1900-01-01 gives 2.
    return static_cast<TDateTime>((std::chrono::sys_days{ymd} - DayZero).count());
}

std::optional<TDateTime> ParseTime(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    const auto h = FixedField(text, 0, 2);
    const auto m = FixedField(text, 3, 2);
    const auto s = FixedField(text, 6, 2);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    return (*h * 3600 + *m * 60 + *s) / 86400.0;
}

// Accepts a date alone, which means midnight, or a date, one space and a time (10 + 1 + 8 = 19
// characters). The parts are added, so 1900-01-01 12:00:00 gives 2.5.
std::optional<TDateTime> ParseDateTime(std::string_view text) {
    if (text.size() == 10)
        return ParseDate(text);
    if (text.size() != 19 || text[10] != ' ')
        return std::nullopt;
    const auto date = ParseDate(text.substr(0, 10));
    const auto time = ParseTime(text.substr(11));
    if (!date || !time)
        return std::nullopt;
    return *date + *time;
}

// Whether a well-formed number text whose value a double cannot hold is too large rather than too
// small: the decimal exponent of its first non-zero digit is positive.
bool Overflows(std::string_view number) {
    long long exponent = 0;
    bool seen = false;
    bool fraction = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        const char c = number[i];
        if (c == '.') {
            fraction = true;
        } else if (IsDigit(c)) {
            if (!seen && c != '0') {
                seen = true;
                exponent = fraction ? -1 : 0;
            } else if (seen && !fraction) {
                ++exponent;
            } else if (!seen && fraction) {
                --exponent;
            }
        }
    }
    if (i < number.size()) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        // The written exponent can have any number of digits; capping it at 10^12 keeps the
        // multiplication by 10 from overflowing while leaving it far beyond the double range.
        long long written = 0;
        for (; i < number.size(); ++i)
            written = std::min<long long>(written * 10 + (number[i] - '0'), 1'000'000'000'000LL);
        exponent += negative ? -written : written;
    }
    return exponent > 0;
}

// The mantissa digits (trailing zeros dropped) and the decimal exponent of a positive finite value in
// scientific notation: with 15 significant digits, or with the fewest digits that read back exactly.
std::pair<std::string, int> DecimalDigits(double magnitude, bool shortest) {
    char buf[40];
    // A precision of 14 counts the digits after the point, which makes 15 with the one before it.
    // For 1500 the text is 1.50000000000000e+03, and the result is the digits 15 with exponent 3.
    const auto r = shortest
                       ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific)
                       : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = sci.find('e');
    std::string digits;
    digits += sci[0];
    // The shortest form of a one-digit value has no point, as in 5e+00, so there is no fraction to
    // copy.
    if (e > 2)
        digits += sci.substr(2, e - 2);
    int exponent = 0;
    // from_chars rejects a plus sign, so it is stepped over; a minus sign is left for it to read.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return {std::move(digits), exponent};
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    std::string converted;
    // The prefix is recognised only at the very start: 0x1F becomes $1F and gives 31, while -0x1F
    // or a blank before the 0 ends in the decimal branch and fails. The text then views converted,
    // which must outlive the parsing.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        converted = "$";
        converted += text.substr(2);
        text = converted;
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        const auto bits = ParseDigits(text.substr(i + 1), 16, 0xFFFFFFFFu);
        if (!bits)
            return std::nullopt;
        // The sign is applied to the bit pattern modulo 2^32, so $FFFFFFFF and -$1 both give -1.
        const auto pattern = static_cast<std::uint32_t>(negative ? 0u - *bits : *bits);
        return static_cast<std::int32_t>(pattern);
    }
    // The negative range reaches one further, so -2147483648 is accepted and 2147483648 is not.
    // The negation below is done in 64 bits because that magnitude does not fit a 32-bit integer.
    const auto magnitude = ParseDigits(text.substr(i), 10, negative ? 2147483648u : 2147483647u);
    if (!magnitude)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                              : static_cast<std::int64_t>(*magnitude));
}

// Checks the whole grammar by hand before converting, since from_chars alone would accept inf and
// nan and would stop quietly at trailing text. Every comma becomes a point first, so 1,5 is 1.5,
// while 1,000.5 has two separators and is refused.
std::optional<double> ParseIniFloat(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == ',')
            c = '.';
    }
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // The number converter takes a minus sign but no plus sign.
    const std::size_t numberStart = !s.empty() && s[0] == '+' ? 1 : 0;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // At least one digit is needed on either side of the separator: 5. and .5 pass, a lone point
    // or sign does not.
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        if (i == exponentStart)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    double value = 0.0;
    const char* first = s.data() + numberStart;
    const char* last = s.data() + s.size();
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars reports the same error for too large and too small, so Overflows decides: 1E-400
    // reads as zero, 1E400 as no number.
    if (r.ec == std::errc::result_out_of_range && !Overflows(s))
        return s[0] == '-' ? -0.0 : 0.0; // too small for a double: its nearest double is zero
    if (r.ec != std::errc{} || r.ptr != last)
        return std::nullopt;
    return value;
}

// The special values leave early because DecimalDigits needs a positive finite number. NAN and INF
// are texts that ParseIniFloat refuses, so reading them back yields the default; negative zero
// loses its sign.
std::string FormatIniFloat(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0.0)
        return "0";
    // The value rounded to 15 significant digits; only next to the largest double can that round past
    // the double range, and there the shortest exact digits are written instead.
    auto [digits, exponent] = DecimalDigits(std::fabs(value), false);
    // With equal exponents and a non-zero first digit, comparing the digit strings compares the
    // values. The largest double rounds to 179769313486232, which sorts above the bound and so
    // gets its exact digits.
    if (exponent >= 308 && digits > "17976931348623157")
        std::tie(digits, exponent) = DecimalDigits(std::fabs(value), true);

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        const int integerDigits = exponent + 1;
        // The point lies before the first digit: 0.00125 has digits 125 and exponent -3, so two
        // zeros go in after the point.
        if (integerDigits <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-integerDigits), '0');
            // All digits are kept after the filling zeros, so the result still has its full
            // 15-digit precision.
            out += digits;
        } else if (static_cast<std::size_t>(integerDigits) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(integerDigits) - digits.size(), '0');
        } else {
            // The point falls inside the digits: 12.5 has digits 125 and exponent 1, so two of
            // them precede it.
            out += digits.substr(0, static_cast<std::size_t>(integerDigits));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(integerDigits));
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'E';
    char expBuf[8];
    const auto er = std::to_chars(expBuf, expBuf + sizeof expBuf, exponent);
    out.append(expBuf, er.ptr);
    return out;
}

std::int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident,
                                         std::int32_t defaultValue) const {
    return ParseIniInteger(ReadString(section, ident, "")).value_or(defaultValue);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    WriteString(section, ident, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Any non-zero integer counts as true, so 2 and $1 do; a word such as true is no integer and gives
// the default.
bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

std::size_t TCustomIniFile::ReadBinaryStream(std::string_view section, std::string_view name,
                                             TMemoryStream& stream) const {
    const std::string text = ReadString(section, name, "");
    if (text.empty())
        return 0;
    std::size_t at = stream.Position;
    // Two digits make one byte, and an odd digit at the end is ignored: 0AFF1 decodes to 0A and
    // FF.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        // Existing bytes are overwritten and the stream grows only past its end. With five bytes,
        // Position 2 and the text 0AFF, bytes 2 and 3 change, byte 4 stays, and the result is 3.
        if (at >= stream.Bytes.size())
            stream.Bytes.resize(at + 1);
        stream.Bytes[at++] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // The comparison guards the unsigned subtraction, which would wrap if Position lay beyond the
    // end.
    return stream.Bytes.size() > stream.Position ? stream.Bytes.size() - stream.Position : 0;
}

// A position at or past the end stores an empty value, which ReadBinaryStream treats like a
// missing key.
void TCustomIniFile::WriteBinaryStream(std::string_view section, std::string_view name,
                                       const TMemoryStream& stream) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = stream.Position; i < stream.Bytes.size(); ++i) {
        text += Hex[stream.Bytes[i] >> 4];
        text += Hex[stream.Bytes[i] & 15];
    }
    WriteString(section, name, text);
}

TDateTime TCustomIniFile::ReadDate(std::string_view section, std::string_view name,
                                   TDateTime defaultValue) const {
    return ParseDate(ReadString(section, name, "")).value_or(defaultValue);
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view section, std::string_view name,
                                       TDateTime defaultValue) const {
    return ParseDateTime(ReadString(section, name, "")).value_or(defaultValue);
}

TDateTime TCustomIniFile::ReadTime(std::string_view section, std::string_view name,
                                   TDateTime defaultValue) const {
    return ParseTime(ReadString(section, name, "")).value_or(defaultValue);
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view name, double defaultValue) const {
    return ParseIniFloat(ReadString(section, name, "")).value_or(defaultValue);
}

// The time of day is dropped, but only after rounding, so a value less than half a second before
// midnight is written as the next day.
void TCustomIniFile::WriteDate(std::string_view section, std::string_view name, TDateTime value) {
    WriteString(section, name, DateText(SplitDateTime(value).first));
}

// Both halves come from one split, so a carry past midnight shows in the date as well as in the
// time.
void TCustomIniFile::WriteDateTime(std::string_view section, std::string_view name, TDateTime value) {
    const auto [days, seconds] = SplitDateTime(value);
    WriteString(section, name, DateText(days) + ' ' + TimeText(seconds));
}

// Fifteen digits do not always identify a double: 0.1 + 0.2 is stored as 0.3 and reads back
// slightly different.
void TCustomIniFile::WriteFloat(std::string_view section, std::string_view name, double value) {
    WriteString(section, name, FormatIniFloat(value));
}

void TCustomIniFile::WriteTime(std::string_view section, std::string_view name, TDateTime value) {
    WriteString(section, name, TimeText(SplitDateTime(value).second));
}

} // namespace zemra
