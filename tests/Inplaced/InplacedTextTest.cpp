/*
 * Checks how numbers become text with a multiplier letter, and how typed text becomes a number
 * again. The parameterised tests run once per locale, while the multiplier tests go character by
 * character. A global hook can supply other multiplier texts, so tests that need it install it
 * through a scoped object that clears it afterwards.
 */
#include "Inplaced/Inplaced.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace zemra {
namespace {

// Every case runs in the C locale and in a comma-decimal one: none of the text may depend on it.
class NumberText : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        locale_.emplace(GetParam());
        ASSERT_TRUE(locale_->Active) << GetParam() << " is not installed";
    }

private:
    // Optional because the locale name is known only in SetUp; the object then lives as long as
    // the fixture, which covers the whole test body.
    std::optional<testing::ScopedLocale> locale_;
};

INSTANTIATE_TEST_SUITE_P(Locales, NumberText, ::testing::Values("C", testing::CommaLocale));

// Sets the multiplier hook for one test.
class LocaleMultiplierHook {
public:
    explicit LocaleMultiplierHook(TGetLocaleMultiplier hook) { GetLocaleMultiplier = std::move(hook); }
    // The hook is global, so leaving it set would change the results of the tests that run later.
    ~LocaleMultiplierHook() { GetLocaleMultiplier = nullptr; }
};

// Covers only some exponents and returns an empty text for the rest. The texts for -6 and -3 begin
// with the same letter, and those for -3 and 6 differ only in case, which the matching tests below
// depend on.
QString CyrillicMultiplier(int exp) {
    switch (exp) {
    case -9:
        return QStringLiteral("н");
    case -6:
        return QStringLiteral("мк");
    case -3:
        return QStringLiteral("м");
    case 3:
        return QStringLiteral("к");
    case 6:
        return QStringLiteral("М");
    default:
        return QString();
    }
}

// From 0.1 up to just below 1000 no letter is used, so 0.1 stays as it is but 0.047 becomes "47m".
// Anything smaller than the lowest letter, 1e-18, is shown as "0" without a sign, and 1e21 is past
// the highest and falls back to an exponent. At most 13 significant digits are kept, as in
// "666.6666666667p".
TEST_P(NumberText, ValueTextWritesMultiplierLetters) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {4.7e-9, "4.7n"},
        {2.2e-6, "2.2µ"},
        {50, "50"},
        {1500, "1.5k"},
        {0.02, "20m"},
        {0, "0"},
        {0.47, "0.47"},
        {0.047, "47m"},
        {0.1, "0.1"},
        {999.5, "999.5"},
        {1000, "1k"},
        {1e-18, "1a"},
        {1e-19, "0"},
        {-1e-19, "0"},
        {-4.7e-9, "-4.7n"},
        {4.7e18, "4.7E"},
        {1e21, "1E21"},
        {1.0 / 3, "0.3333333333333"},
        {2.0 / 3 * 1e-9, "666.6666666667p"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(ValueText(value), QString::fromUtf8(text)) << value;
    }
}

// With eight digits asked for, 99999999.5 rounds up to a nine-digit number and therefore switches
// to "1E8". Small values stay plain down to 0.00001.
TEST_P(NumberText, GeneralFormatKeepsTheSignificantDigits) {
    const std::pair<double, const char*> cases[] = {
        {4.7e-9, "4.7E-9"},
        {12345678.9, "12345679"},
        {123456789, "1.2345679E8"},
        {99999999.5, "1E8"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-2.5, "-2.5"},
        {100, "100"},
        {0, "0"},
        {-0.0, "0"},
        {1e21, "1E21"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(GeneralFormat(value, 8), QString::fromLatin1(text)) << value;
    }
}

TEST_P(NumberText, StrMultSeparatesNumberAndMultiplier) {
    EXPECT_EQ(Str_Mult(4.7e-9), QStringLiteral("4.7 n"));
    // The space is written even when no multiplier follows.
    EXPECT_EQ(Str_Mult(50), QStringLiteral("50 "));
    EXPECT_EQ(Str_Mult(1234.56789012), QStringLiteral("1.2345678901 k"));

    // Must be a named object: a temporary would clear the hook again before the next line.
    const LocaleMultiplierHook hook(CyrillicMultiplier);
    EXPECT_EQ(Str_Mult(4.7e-9), QStringLiteral("4.7 н"));
    EXPECT_EQ(ValueText(2.2e-6), QStringLiteral("2.2мк"));
    EXPECT_EQ(Str_Mult_en_only(4.7e-9), QStringLiteral("4.7 n"));
}

// Unlike DecodeValueText, this takes no multiplier letter, and an overflowing number such as
// "1e999" is refused and not turned into infinity.
TEST_P(NumberText, ParseDecimalTakesPointOrComma) {
    const std::pair<const char*, double> good[] = {
        {"12.5", 12.5}, {"12,5", 12.5}, {"-3", -3}, {"+3", 3}, {"1e-9", 1e-9},
        {"1E3", 1000},  {".5", 0.5},    {"5.", 5},  {"0", 0},
    };
    for (const auto& [text, value] : good) {
        const std::optional<double> parsed = ParseDecimal(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_DOUBLE_EQ(*parsed, value) << text;
    }
    for (const char* bad : {"", "-", "+", ".", "1.2.3", "1,2.5", "abc", "1e", "1e+", "inf", "nan", " 1", "1 ",
                            "0x10", "1e999", "--1"}) {
        EXPECT_FALSE(ParseDecimal(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

// One multiplier character may follow the number. An "E" at the very end is the multiplier 1e18,
// whereas in "1e-9" it starts an exponent. The flag affects "/", "*" and "+", turning "5/" from
// 5e-3 into 5e3.
TEST_P(NumberText, DecodeReadsATrailingMultiplier) {
    const std::tuple<const char*, bool, double> good[] = {
        {"4.7n", false, 4.7e-9}, {"470p", false, 4.7e-10}, {"1.5k", false, 1500}, {"2.2u", false, 2.2e-6},
        {"2.2µ", false, 2.2e-6}, {"1e-9", false, 1e-9},    {"12,5", false, 12.5}, {"4.7E", false, 4.7e18},
        {"5/", false, 5e-3},     {"5/", true, 5e3},        {"3*", true, 3e6},     {"2+", false, 2e-9},
    };
    for (const auto& [text, big, value] : good) {
        const std::optional<double> decoded = DecodeValueText(QString::fromUtf8(text), big);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_DOUBLE_EQ(*decoded, value) << text;
    }
    for (const char* bad : {"n", "-", "", "4.7nk", "k4"}) {
        EXPECT_FALSE(DecodeValueText(QString::fromLatin1(bad), false).has_value()) << bad;
    }
}

// Case matters only for p and m: "p" is 1e-12 but "P" is 1e15, and "m" is 1e-3 but "M" is 1e6. A
// character that is no multiplier gives 1, so the value is left unchanged.
TEST(MultiplierOf, LettersKeysAndCase) {
    const std::tuple<char16_t, bool, double> cases[] = {
        {u'a', false, 1e-18}, {u'A', false, 1e-18}, {u'f', false, 1e-15}, {u'F', false, 1e-15},
        {u'p', false, 1e-12}, {u'P', false, 1e15},  {u'n', false, 1e-9},  {u'N', false, 1e-9},
        {u'u', false, 1e-6},  {u'U', false, 1e-6},  {u'µ', false, 1e-6},  {u'm', false, 1e-3},
        {u'M', false, 1e6},   {u'k', false, 1e3},   {u'K', false, 1e3},   {u'g', false, 1e9},
        {u'G', false, 1e9},   {u't', false, 1e12},  {u'T', false, 1e12},  {u'e', false, 1e18},
        {u'E', false, 1e18},  {u'/', false, 1e-3},  {u'/', true, 1e3},    {u'*', false, 1e-6},
        {u'*', true, 1e6},    {u'+', false, 1e-9},  {u'+', true, 1e9},    {u'1', false, 1},
        {u'x', false, 1},     {u'-', false, 1},     {u' ', true, 1},
    };
    for (const auto& [c, big, factor] : cases) {
        EXPECT_EQ(MultiplierOf(QChar(c), big), factor) << QString(QChar(c)).toStdString() << " big " << big;
    }
}

TEST(MultiplierOf, HookTextsComeFirstThenTheirUpperCase) {
    const LocaleMultiplierHook hook(CyrillicMultiplier);
    EXPECT_EQ(MultiplierOf(QChar(u'н'), false), 1e-9);
    EXPECT_EQ(MultiplierOf(QChar(u'Н'), false), 1e-9)
        << "compared in upper case when nothing matches exactly";
    // The letter also begins the two-letter text for -6, and that exponent is found before -3.
    EXPECT_EQ(MultiplierOf(QChar(u'м'), false), 1e-6) << "the first exponent whose text matches";
    // An exact match is tried before upper case; otherwise this capital would match the text for
    // -6 as well.
    EXPECT_EQ(MultiplierOf(QChar(u'М'), false), 1e6);
    EXPECT_EQ(MultiplierOf(QChar(u'к'), false), 1e3);
    EXPECT_EQ(MultiplierOf(QChar(u'n'), false), 1e-9) << "the built-in letters still apply";
}

} // namespace
} // namespace zemra
