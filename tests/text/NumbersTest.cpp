/*
 * Checks how numbers are read from text and written back, running each test twice: under the "C"
 * locale and under the comma-decimal one. The fixture switches the process locale before a test
 * body and restores it afterwards, so code that follows the locale's decimal point fails in the
 * second run. Tables pair a text with its expected value, where an empty optional means the text
 * must be refused. Other checks send a double through the writer and then the reader and demand
 * the same double back.
 */
#include "text/Numbers.h"

#include "ScopedLocale.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace zemra {
namespace {

using testing::CommaLocale;
using testing::ScopedLocale;

// Numbers are read the same under a comma-decimal locale: std::from_chars does not look at it.
class Numbers : public ::testing::TestWithParam<const char*> {
protected:
    // As a member it is built before the test body and destroyed after it, so no test passes its
    // locale on to the next.
    ScopedLocale locale_{GetParam()};
};

TEST_P(Numbers, AreWholeTextsWithOrWithoutALeadingPlus) {
    constexpr std::optional<double> No;
    const struct {
        std::string_view Text;
        std::optional<double> Plain, WithPlus;
    } cases[] = {
        {"1", 1, 1},
        {"-2.5", -2.5, -2.5},
        {".5", 0.5, 0.5},
        {"1E3", 1e3, 1e3},
        {"4.7e-9", 4.7e-9, 4.7e-9},
        {"+1", No, 1},
        {"+.5e1", No, 5},
        {"+-1", No, No},
        {"++1", No, No},
        {"+", No, No},
        {"", No, No},
        {" 1", No, No},
        {"1 ", No, No},
        {"1x", No, No},
        {"1,5", No, No},
        {"0x10", No, No},
        {"inf", No, No},
        {"-infinity", No, No},
        {"nan", No, No},
        {"1e400", No, No},
        {"-1e400", No, No},
    };
    // Both modes read each text, and only one leading plus may make a difference: "+.5e1" is
    // refused plainly and gives 0.5 * 10 = 5 when allowed, while "+-1" and "++1" fail in both.
    // "1e400" lies past the largest double, about 1.8e308, and must be refused, not read as
    // infinity.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNumber(c.Text), c.Plain) << c.Text;
        EXPECT_EQ(ParseNumber(c.Text, LeadingPlus::Allowed), c.WithPlus) << c.Text;
    }
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(*ParseNumber("-0")));
}

TEST_P(Numbers, IntegersAreWholeTextsTheTypeCanHold) {
    EXPECT_EQ(ParseInteger<int>("42"), 42);
    EXPECT_EQ(ParseInteger<int>("-7"), -7);
    EXPECT_EQ(ParseInteger<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    // The last text is one above the largest 32-bit int, 2147483647.
    for (const std::string_view refused : {"", "+7", " 7", "7 ", "1.0", "1e3", "0x1", "2147483648"})
        EXPECT_EQ(ParseInteger<int>(refused), std::nullopt) << refused;
    // A minus is refused for an unsigned type, not wrapped round to 4294967295.
    EXPECT_EQ(ParseInteger<std::uint32_t>("-1"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::uint64_t>("18446744073709551616"), std::nullopt);
}

TEST_P(Numbers, TextIsTheShortestThatReadsBack) {
    EXPECT_EQ(NumberText(1e299), "1e+299");
    EXPECT_EQ(NumberText(4.7e-9), "4.7e-09");
    EXPECT_EQ(NumberText(0.5), "0.5");
    EXPECT_EQ(NumberText(-1000), "-1000");
    // The sum is not the double nearest to 0.3, so all 17 digits are needed to read it back.
    EXPECT_EQ(NumberText(0.1 + 0.2), "0.30000000000000004");
    for (const double x :
         {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), -123.456e-300, 6e9})
        EXPECT_EQ(ParseNumber(NumberText(x)), x) << NumberText(x);
}

// One rule for every tool: a frequency is above 0 Hz, since no circuit is evaluated and no analyzer
// sweeps at 0 Hz.
TEST_P(Numbers, FrequenciesTakeAnSiMultiplierAndLieAboveZero) {
    constexpr std::optional<double> No;
    const struct {
        std::string_view Text;
        std::optional<double> Hertz;
    } cases[] = {
        {"900M", 900e6}, {"2.45G", 2.45e9}, {"10k", 1e4}, {"10e6", 1e7}, {"1.5", 1.5}, {"0.5k", 500},
        {"0", No},       {"0k", No},        {"-0", No},   {"-1M", No},   {"1g", No},   {"1K", No},
        {"1m", No},      {"M", No},         {"", No},     {"1 M", No},   {"1MHz", No}, {"1,5G", No},
        {"+1G", No},     {"1e308G", No},    {"infG", No}, {"1GG", No},
    };
    // Case matters here, unlike for most letters of ParseLetterNumber: "1K" and "1g" are refused.
    // The scaled result must be finite too: "1e308G" would be 1e317.
    for (const auto& c : cases)
        EXPECT_EQ(ParseFrequency(c.Text), c.Hertz) << c.Text;
    // The split does not judge the number: "1,5" comes back as it stands, and the refusal of
    // "1,5G" is left to ParseFrequency. Text without a multiplier gets the factor 1.
    EXPECT_EQ(SplitSiMultiplier("1,5G"), (std::pair<std::string_view, double>{"1,5", 1e9}));
    EXPECT_EQ(SplitSiMultiplier("12"), (std::pair<std::string_view, double>{"12", 1.0}));
}

TEST_P(Numbers, FrequencyUnitsAreNamedInAnyCase) {
    EXPECT_EQ(FrequencyUnitScale("Hz"), 1.0);
    EXPECT_EQ(FrequencyUnitScale("KHZ"), 1e3);
    EXPECT_EQ(FrequencyUnitScale("mhz"), 1e6);
    EXPECT_EQ(FrequencyUnitScale("gHz"), 1e9);
    for (const std::string_view other : {"", "H", "THz", "MHz ", "M"})
        EXPECT_EQ(FrequencyUnitScale(other), std::nullopt) << other;
}

// A multiplier letter makes the number the decimal it writes: "3.3n" is exactly what "3.3e-9" is.
TEST_P(Numbers, MultiplierLettersReadAsTheDecimalTheyWrite) {
    constexpr std::optional<double> No;
    const struct {
        std::string_view Text;
        std::optional<double> Value;
    } cases[] = {
        {"3.3n", 3.3e-9}, {"1.5p", 1.5e-12}, {"2k", 2e3},          {"20m", 20e-3},     {"5M", 5e6},
        {"2.4G", 2.4e9},  {"4.7u", 4.7e-6},  {"1.5e-3n", 1.5e-12}, {"1E+2k", 1e5},     {"-3n", -3e-9},
        {"3N", 3e-9},     {"2U", 2e-6},      {"1K", 1e3},          {"7g", 7e9},        {"1a", 1e-18},
        {"1P", 1e15},     {"50", 50},        {"1e-9", 1e-9},       {"0e999999k", 0.0}, {"0.1f", 1e-16},
        {"n", No},        {"3.3x", No},      {"3.3nH", No},        {"3,3n", No},       {"+3n", No},
        {"1e308k", No},   {" 3n", No},       {"3n ", No},          {"3nn", No},        {"", No},
    };
    // The comparison is exact, so multiplying 3.3 by a rounded 1e-9 could miss by a last digit. An
    // exponent in the text adds to the letter's: "1.5e-3n" has -3 - 9 = -12. Case counts where
    // both forms have a meaning, as with "1.5p" for 1e-12 and "1P" for 1e15.
    for (const auto& c : cases)
        EXPECT_EQ(ParseLetterNumber(c.Text), c.Value) << c.Text;
    EXPECT_EQ(MultiplierLetterOf(-6), 'u');
    // An exponent of zero needs no letter, which the null character stands for.
    EXPECT_EQ(MultiplierLetterOf(0), '\0');
    EXPECT_EQ(MultiplierExponent('m'), -3);
    EXPECT_EQ(MultiplierExponent('M'), 6);
    EXPECT_EQ(MultiplierExponent('x'), std::nullopt);
}

TEST_P(Numbers, LetterTextIsTheShortestThatReadsBack) {
    const struct {
        double Value;
        std::string_view Text;
    } cases[] = {
        {3.3e-9, "3.3n"}, {1.5e-12, "1.5p"},  {4700, "4.7k"},   {470, "470"},
        {0.25, "0.25"},   {0.5, "0.5"},       {0.02, "20m"},    {0.012, "12m"},
        {2.4e9, "2.4G"},  {50, "50"},         {1e-20, "1e-20"}, {12345.678, "12345.678"},
        {0, "0"},         {-4.7e-9, "-4.7n"}, {1e18, "1E"},     {0.1 + 0.2, "0.30000000000000004"},
    };
    // A letter is used only where it saves characters: 0.02 becomes "20m", three against four, but
    // 0.25 stays plain because "250m" is no shorter.
    for (const auto& c : cases)
        EXPECT_EQ(LetterNumberText(c.Value), c.Text) << c.Value;
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(3);
    for (int n = 0; n < 2000; ++n) {
        // A factor from 1 to 2 times a power of two from -80 to 80 spans about 8e-25 to 2.4e24,
        // beyond the 1e-18 of "a" and the 1e18 of "E" at both ends.
        const double x = std::ldexp(std::uniform_real_distribution<double>(1, 2)(random),
                                    std::uniform_int_distribution<int>(-80, 80)(random));
        EXPECT_EQ(ParseLetterNumber(LetterNumberText(x)), x) << LetterNumberText(x);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, which the locale names
// break. The index follows the order of the values, so "C" must stay first.
INSTANTIATE_TEST_SUITE_P(Locales, Numbers, ::testing::Values("C", CommaLocale),
                         [](const auto& info) { return info.index == 0 ? "C" : "Comma"; });

} // namespace
} // namespace zemra
