/*
 * Pins down how numbers, flags, byte streams and dates turn into ini text and back. Tables of
 * texts and expected results drive the free parse and format functions first; the typed reads and
 * writes of a TFastIni are then checked on top of them. The number checks are plain functions
 * rather than test bodies, so that they run twice: under the default locale and under one with a
 * decimal comma. The stores here have an empty file name and are never saved, so they work in
 * memory alone.
 */
#include "FastIni/TFastIni.h"
#include "ScopedLocale.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace zemra {
namespace {

// Hexadecimal texts fill the 32 bits as a pattern, so $FFFFFFFF is -1, while decimal ones are held
// to the signed range, so 4294967296 is refused. Leading zeros do not count towards the width:
// $0000000080000000 still fits. A minus may stand before $ but not before 0x, and blanks are
// accepted in front of a number but not behind it.
void CheckIntegerTexts() {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"31", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$1F", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"-$10", -16},
        {"+7", 7},
        {"  12", 12},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"$FFFFFFFF", -1},
        {"$0000000080000000", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"0x-5", std::nullopt},
        {"-0x5", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"$100000000", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"$1G", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
}

// Either a point or a comma separates the decimals, but not both in one text, and no blanks are
// accepted on either side. Overflow gives no value, whereas underflow gives a zero that keeps its
// sign. The range is judged on the whole number and not on the exponent alone: 10000e305 is 1e309
// and too large, 100000e-330 is 1e-325 and becomes zero.
void CheckFloatTexts() {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"2.5", 2.5},
        {"2,5", 2.5},
        {"1.5E-9", 1.5e-9},
        {"1,5E-9", 1.5e-9},
        {"1.5e-9", 1.5e-9},
        {"-3", -3.0},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1E5", 1e5},
        {"1e+5", 1e5},
        {"0.02", 0.02},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157E308", std::numeric_limits<double>::max()},
        {"", std::nullopt},
        {"1.000,5", std::nullopt},
        {"1.5.3", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"inf", std::nullopt},
        {"-INF", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1.8E308", std::nullopt},
        // Too small for a double: the nearest double is zero.
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"2e-324", 0.0},
        {"0.0000000000000000000000000000000000000000000000000000000000000001e-300", 0.0},
        {"100000e-330", 0.0},
        {"10000e305", std::nullopt},
        {"0.001e312", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> parsed = ParseIniFloat(c.text);
        EXPECT_EQ(parsed, c.value) << '"' << c.text << '"';
        // Equality takes 0.0 and -0.0 for the same value, so the sign of -1e-400 needs a check of
        // its own.
        if (parsed && c.value) {
            EXPECT_EQ(std::signbit(*parsed), std::signbit(*c.value)) << '"' << c.text << '"';
        }
    }
}

// Up to 15 significant digits are written, without trailing zeros, so 0.1 + 0.2 comes out as 0.3.
// The exponent form starts at 1E15 and below 0.0001: 5e-5 is written 5E-5. It is chosen after
// rounding, which is why 999999999999999.9 gives 1E15. Negative zero loses its sign.
void CheckFloatWriting() {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e-9, "1E-9"},
        {1.5e-12, "1.5E-12"},
        {0.02, "0.02"},
        {50, "50"},
        {0.0001, "0.0001"},
        {5e-5, "5E-5"},
        {0.0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {100, "100"},
        {12345.678, "12345.678"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {-1e-300, "-1E-300"},
        // 15 digits would round past the largest double: the shortest exact digits instead.
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
        {std::nextafter(std::numeric_limits<double>::max(), 0.0), "1.7976931348623155E308"},
        {1.7976931348623e308, "1.7976931348623E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatIniFloat(c.value), c.text) << c.text;
        // What is written reads back as the same text would.
        EXPECT_EQ(ParseIniFloat(FormatIniFloat(c.value)), ParseIniFloat(c.text)) << c.text;
    }
}

// Whatever is written reads back, as the double nearest to the text: the value itself where 15 digits
// hold it exactly, and never the default.
void CheckFloatRoundTrip() {
    constexpr double max = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    // The values sit at the ends of the range, where rounding the text could overflow or vanish,
    // with two ordinary ones among them.
    for (const double value :
         {max, -max, std::nextafter(max, 0.0), 1e308, std::numeric_limits<double>::min(), tiny, -tiny,
          3 * tiny, std::nextafter(std::numeric_limits<double>::min(), 0.0), 1e-320, 4.7e-12, 1e300}) {
        const std::string text = FormatIniFloat(value);
        const std::optional<double> read = ParseIniFloat(text);
        // Must stop here on failure, since the next line dereferences the result.
        ASSERT_TRUE(read) << value << " written as " << text;
        // Rounding to 15 digits moves a value by at most half a unit of the last digit. That
        // weighs most for a leading 1: 0.5e-14 against 1, hence 5e-15.
        EXPECT_LE(std::fabs(*read - value), std::fabs(value) * 5e-15) << text;
    }
    // These return exactly. The largest doubles are written with all the digits they need, and the
    // subnormal ones lie so far apart that 15 digits single them out.
    for (const double value : {max, -max, tiny, 3 * tiny, 1e-320})
        EXPECT_EQ(ParseIniFloat(FormatIniFloat(value)), value);
}

// The typed operations of a store, on top of the texts above.
void CheckStoreNumbers() {
    TFastIni ini("");
    ini.WriteFloat("S", "f", 1.5e-9);
    ini.WriteInteger("S", "i", -42);
    ini.WriteString("S", "comma", "1,5E-9");
    ini.WriteString("S", "hex", "0x1F");
    ini.WriteString("S", "empty", "");
    EXPECT_EQ(ini.ReadString("S", "f", ""), "1.5E-9");
    EXPECT_EQ(ini.ReadString("S", "i", ""), "-42");
    EXPECT_EQ(ini.ReadFloat("S", "f", 0), 1.5e-9);
    EXPECT_EQ(ini.ReadFloat("S", "comma", 0), 1.5e-9);
    // An empty value counts as no number, so the caller's default comes back just as for a missing
    // key.
    EXPECT_EQ(ini.ReadFloat("S", "empty", 7.5), 7.5);
    EXPECT_EQ(ini.ReadFloat("S", "missing", 7.5), 7.5);
    EXPECT_EQ(ini.ReadInteger("S", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("S", "empty", 9), 9);
    // The stored text is 1.5E-9, which is no integer: the read gives the default and does not
    // truncate to 0.
    EXPECT_EQ(ini.ReadInteger("S", "f", 9), 9);
}

TEST(IniText, Integers) {
    CheckIntegerTexts();
}
TEST(IniText, Floats) {
    CheckFloatTexts();
}
TEST(IniText, FloatWriting) {
    CheckFloatWriting();
}
TEST(IniText, FloatRoundTrip) {
    CheckFloatRoundTrip();
}
TEST(IniText, StoreNumbers) {
    CheckStoreNumbers();
}

// Guards against conversions that follow the C library's locale: there 2.5 could be written with a
// comma, or be read only as far as the point.
TEST(IniText, SameUnderACommaDecimalLocale) {
    testing::ScopedLocale locale(testing::CommaLocale);
    // A missing locale fails the test rather than skipping it, because the checks below would
    // otherwise pass without testing anything.
    ASSERT_TRUE(locale.Active) << testing::CommaLocale << " is not installed (test.sh generates it)";
    CheckIntegerTexts();
    CheckFloatTexts();
    CheckFloatWriting();
    CheckFloatRoundTrip();
    CheckStoreNumbers();
}

TEST(IniText, BoolsBinaryStreamsAndDates) {
    TFastIni ini("");
    ini.WriteBool("S", "yes", true);
    ini.WriteBool("S", "no", false);
    ini.WriteString("S", "hexbool", "0x10");
    EXPECT_EQ(ini.ReadString("S", "yes", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "no", ""), "0");
    EXPECT_TRUE(ini.ReadBool("S", "yes", false));
    EXPECT_FALSE(ini.ReadBool("S", "no", true));
    // A flag is read as a number, hexadecimal included: 0x10 is 16, and not zero means true.
    EXPECT_TRUE(ini.ReadBool("S", "hexbool", false));
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));

    // Writing starts at the stream's position, 1 here, so the leading 0x01 is left out.
    ini.WriteBinaryStream("S", "bin", TMemoryStream{{0x01, 0x00, 0xAB, 0x10}, 1});
    EXPECT_EQ(ini.ReadString("S", "bin", ""), "00AB10");
    TMemoryStream into{{1, 2, 3, 4, 5}, 3};
    EXPECT_EQ(ini.ReadBinaryStream("S", "bin", into), 3u); // written at 3 and grown to six bytes
    EXPECT_EQ(into.Bytes, (std::vector<std::uint8_t>{1, 2, 3, 0x00, 0xAB, 0x10}));
    // Reading leaves the position where the data starts, ready for the caller to read it.
    EXPECT_EQ(into.Position, 3u);
    ini.WriteString("S", "badhex", "ABZZ01");
    TMemoryStream partial{{9, 9, 9}, 0};
    // Decoding stops at ZZ, so only 0xAB is stored and the other bytes stay as they were. The
    // result is still 3, the number of digit pairs in the text, so it does not tell how many bytes
    // were decoded.
    EXPECT_EQ(ini.ReadBinaryStream("S", "badhex", partial), 3u);
    EXPECT_EQ(partial.Bytes, (std::vector<std::uint8_t>{0xAB, 9, 9}));
    TMemoryStream untouched{{7}, 0};
    EXPECT_EQ(ini.ReadBinaryStream("S", "missing", untouched), 0u);
    EXPECT_EQ(untouched.Bytes, std::vector<std::uint8_t>{7});

    // Dates are days since 1899-12-30 with the time as a fraction: 45000 is 2023-03-15 and 0.75 is
    // 18:00. WriteDate drops the fraction and WriteTime drops the day.
    ini.WriteDate("S", "date", 45000.75);
    ini.WriteTime("S", "time", 45000.75);
    ini.WriteDateTime("S", "both", 45000.75);
    ini.WriteDate("S", "zero", 0.0);
    EXPECT_EQ(ini.ReadString("S", "date", ""), "2023-03-15");
    EXPECT_EQ(ini.ReadString("S", "time", ""), "18:00:00");
    EXPECT_EQ(ini.ReadString("S", "both", ""), "2023-03-15 18:00:00");
    EXPECT_EQ(ini.ReadString("S", "zero", ""), "1899-12-30");
    EXPECT_EQ(ini.ReadDate("S", "date", -1), 45000.0);
    EXPECT_EQ(ini.ReadTime("S", "time", -1), 0.75);
    EXPECT_EQ(ini.ReadDateTime("S", "both", -1), 45000.75);
    // A text without a time reads as midnight of that day.
    EXPECT_EQ(ini.ReadDateTime("S", "date", -1), 45000.0);
    // Well formed but not in the calendar: such a date gives the default and does not roll over
    // into March. An hour of 24 is refused in the same way.
    ini.WriteString("S", "bad", "2023-02-30");
    EXPECT_EQ(ini.ReadDate("S", "bad", -1), -1);
    ini.WriteString("S", "badtime", "24:00:00");
    EXPECT_EQ(ini.ReadTime("S", "badtime", -1), -1);
}

} // namespace
} // namespace zemra
