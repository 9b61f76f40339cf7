/*
 * Checks FormatTouchstoneNumber, which writes a double with nine significant digits, against the C
 * library's "%.8E". The bulk tests gather values in a vector and hand it to ExpectSameAsReference,
 * which compares the two texts character by character. A table of literal texts pins the same
 * format without relying on the C library. The random generators have fixed seeds, so a run
 * repeats the same values.
 */
#include "touchstone/Touchstone.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace zemra {
namespace {

std::string Formatted(double value) {
    char text[32];
    // What the call returns bounds the string, so the buffer needs no terminator. A long text such
    // as -1.23456789E-292 takes 16 of the 32 characters.
    return std::string(text, FormatTouchstoneNumber(text, value));
}

// The C library's text in the C locale, which these tests run in; negative zero is written as zero.
std::string Reference(double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.8E", value == 0.0 ? 0.0 : value);
    return std::string(text, static_cast<std::size_t>(length));
}

double Parsed(const std::string& text) {
    double value = 0;
    // For a text beyond the range of double, from_chars leaves value untouched, so the 0 stays and
    // is tested in its place. 9.999999995e308 is such a text, as the largest double is about
    // 1.797e308.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Compares every value and reports the first few that differ.
void ExpectSameAsReference(const std::vector<double>& values, const char* what) {
    int differences = 0;
    for (double v : values) {
        const std::string expected = Reference(v);
        const std::string actual = Formatted(v);
        // Each mismatch is counted, but only the first ten are printed; the increment runs just
        // for texts that differ.
        if (actual != expected && ++differences <= 10)
            ADD_FAILURE() << what << ": " << std::hexfloat << v << " gives " << actual << ", not "
                          << expected;
    }
    EXPECT_EQ(differences, 0) << what;
}

TEST(TouchstoneNumber, Examples) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e9, "1.00000000E+09"},
        {0.5, "5.00000000E-01"},
        {-0.25, "-2.50000000E-01"},
        {0.0, "0.00000000E+00"},
        {-0.0, "0.00000000E+00"},
        {1e6, "1.00000000E+06"},
        {1.220703125e-4, "1.22070312E-04"}, // an exact tie goes to the even digit
        {1234567895, "1.23456790E+09"},
        {9.9999999951, "1.00000000E+01"}, // rounding carries into the exponent
        {-123456789e-300, "-1.23456789E-292"},
        {std::numeric_limits<double>::max(), "1.79769313E+308"},
        {std::numeric_limits<double>::min(), "2.22507386E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065646E-324"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatted(c.value), c.text) << std::hexfloat << c.value;
}

TEST(TouchstoneNumber, SameAsTheCLibraryForRandomBitPatterns) {
    std::mt19937_64 random(20251215);
    std::vector<double> values;
    // The exponent bits are uniform as well, so the values spread over the whole range. About one
    // pattern in 2048 is an infinity or a NaN and is drawn again.
    while (values.size() < 1'000'000) {
        const double v = std::bit_cast<double>(random());
        if (std::isfinite(v))
            values.push_back(v);
    }
    ExpectSameAsReference(values, "random bit patterns");

    values.clear();
    // The mask keeps the sign and the 52 fraction bits and clears the exponent field.
    for (int i = 0; i < 100'000; ++i)
        values.push_back(std::bit_cast<double>(random() & 0x800FFFFFFFFFFFFF)); // subnormals
    ExpectSameAsReference(values, "subnormals");
}

TEST(TouchstoneNumber, SameAsTheCLibraryAtEveryBinaryExponent) {
    std::vector<double> values;
    for (int e = -1074; e <= 1023; ++e) {
        const double v = std::ldexp(1.0, e);
        // At e = 1023, 2 * v is infinity, which still serves nextafter as a direction. At e =
        // -1074 the neighbour below is zero.
        for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 2 * v), 1.5 * v})
            values.insert(values.end(), {w, -w});
    }
    // The loop gets no further than 1.5 * 2^1023, so the largest double is added by hand.
    values.push_back(std::numeric_limits<double>::max());
    ExpectSameAsReference(values, "powers of two");
}

TEST(TouchstoneNumber, SameAsTheCLibraryAtRoundingBoundaries) {
    // Around ten-digit texts ending in 5 (halfway between two nine-digit results) and around powers of
    // ten, at every decimal exponent; and exact ties, which only an exact conversion settles.
    std::mt19937_64 random(7);
    std::vector<double> values;
    for (int e = -323; e <= 308; ++e) {
        for (int i = 0; i < 20; ++i) {
            const std::uint64_t digits = 100'000'000 + random() % 900'000'000;
            // With digits 123456789 and e = 0 the first text is 1234567895e-9, that is
            // 1.234567895.
            for (const std::string& text :
                 {std::to_string(digits) + "5e" + std::to_string(e - 9),
                  std::string("1e") + std::to_string(e), std::string("9.999999995e") + std::to_string(e)}) {
                const double v = Parsed(text);
                values.insert(values.end(), {v, std::nextafter(v, 0.0),
                                             std::nextafter(v, std::numeric_limits<double>::infinity())});
            }
        }
    }
    for (int i = 0; i < 100'000; ++i) {
        // The integer division turns the last digit into 5: 1234567891 becomes 1234567895, halfway
        // between 1.23456789E+09 and 1.23456790E+09. Scaling by a power of two loses no bits.
        const double tie = static_cast<double>((1'000'000'000 + random() % 9'000'000'000) / 10 * 10 + 5);
        values.insert(values.end(), {tie, tie / 1024, tie * 0x1p-40});
    }
    values.push_back(1.220703125e-4);
    ExpectSameAsReference(values, "rounding boundaries");
}

} // namespace
} // namespace zemra
