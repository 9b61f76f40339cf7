/*
 * Checks trimming, splitting and case folding of text, mostly by tables of inputs and expected
 * pieces. Only the case folding test switches the locale, since its results must not depend on it.
 */
#include "text/Strings.h"

#include "ScopedLocale.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

using testing::CommaLocale;
using testing::ScopedLocale;

using Pieces = std::vector<std::string_view>;

TEST(Strings, TrimTakesOnlyTheGivenCharactersFromBothEnds) {
    const struct {
        std::string_view Text, Characters, Trimmed;
    } cases[] = {
        {"", Whitespace, ""},       {" \t\r\n\v\f", Whitespace, ""}, {" \ta b\r\n", Whitespace, "a b"},
        {"\fx\v", Whitespace, "x"}, {"\fx\r ", " \t\r", "\fx"},      {"--a-b--", "-", "a-b"},
        {"abc", "", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trim(c.Text, c.Characters), c.Trimmed) << c.Text;
}

TEST(Strings, TrimControlTakesEveryCodeUpToSpace) {
    // The length of 10 takes in the zero bytes at both ends, which would otherwise end the view.
    EXPECT_EQ(TrimControl(std::string_view("\0\x01\x1f a=b \x1f\0", 10)), "a=b");
    // 127 and bytes above it are text.
    EXPECT_EQ(TrimControl("\x7f"
                          "a\xC3\xBC"),
              "\x7f"
              "a\xC3\xBC");
    EXPECT_EQ(TrimControl(" \t"), "");
}

TEST(Strings, SplitKeepsEmptyPiecesAndFieldsDropThem) {
    const struct {
        std::string_view Text;
        Pieces Split, Fields;
    } cases[] = {
        {"", {""}, {}},
        {"a", {"a"}, {"a"}},
        {"a,,b", {"a", "", "b"}, {"a,,b"}},
        {",", {"", ""}, {","}},
        {" a,\tb  ,c\n", {" a", "\tb  ", "c\n"}, {"a,", "b", ",c"}},
        {" \t\r\n", {" \t\r\n"}, {}},
    };
    for (const auto& c : cases) {
        // Split gives one piece more than there are separators, so empty text still yields one
        // empty piece. Fields breaks at whitespace alone and leaves commas in place: "a,,b" is a
        // single field.
        EXPECT_EQ(Split(c.Text, ','), c.Split) << c.Text;
        EXPECT_EQ(Fields(c.Text), c.Fields) << c.Text;
    }
}

// Only A-Z and a-z fold, under any locale: a locale's own folding (Latin-1 "Ä" and "ä" in a German
// locale on Windows) would make names that differ in bytes equal.
TEST(Strings, CaseFoldsAsciiLettersOnlyUnderAnyLocale) {
    // "[" and "{", like "@" and "`", differ by 0x20 just as "A" and "a" do, so folding by that bit
    // without a check for letters would wrongly match them.
    const struct {
        std::string_view A, B;
        bool Equal;
    } cases[] = {
        {"MHz", "mhz", true},    {"VI_TRUE", "vi_true", true},
        {"", "", true},          {"Hz", "Hz ", false},
        {"[", "{", false},       {"@", "`", false},
        {"\xC4", "\xE4", false}, {"\xC3\x84", "\xC3\xA4", false},
    };
    for (const char* locale : {"C", CommaLocale}) {
        // Destroyed at the end of each pass, which restores the earlier locale before the next one
        // is set.
        const ScopedLocale scoped(locale);
        SCOPED_TRACE(locale);
        for (const auto& c : cases)
            EXPECT_EQ(EqualsNoCase(c.A, c.B), c.Equal) << c.A << " " << c.B;
        EXPECT_EQ(AsciiLower("S2P.Touchstone \xC4\xD6 [Z]"), "s2p.touchstone \xC4\xD6 [z]");
    }
}

} // namespace
} // namespace zemra
