/*
 * Checks the conversion of UTF-16 to UTF-8, from code units and from raw bytes in either order.
 * Broken input is tried in both modes: refusing yields no text at all, while replacing puts U+FFFD
 * for a lone surrogate and keeps the rest.
 */
#include "text/Unicode.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

// UTF-8 written out by hand: "Ł" is C5 81, "€" E2 82 AC, U+1F600 F0 9F 98 80, U+FFFD EF BF BD.
TEST(UnicodeTest, Utf16BecomesUtf8AndABrokenSurrogateIsRefusedOrReplaced) {
    struct Case {
        std::u16string Units;
        std::optional<std::string> Refused, Replaced;
    };
    const Case cases[] = {
        {u"", "", ""},
        {u"a\u0141\u20AC", "a\xC5\x81\xE2\x82\xAC", "a\xC5\x81\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {{u'x', char16_t(0xD83D)}, std::nullopt, "x\xEF\xBF\xBD"},
        {{char16_t(0xD83D), u'y'}, std::nullopt, "\xEF\xBF\xBDy"},
        {{char16_t(0xDE00), u'z'}, std::nullopt, "\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.Units, BrokenUtf16::Refuse), c.Refused);
        EXPECT_EQ(Utf8FromUtf16(c.Units, BrokenUtf16::Replace), c.Replaced);
    }
}

TEST(UnicodeTest, Utf16BytesInEitherOrderAndAnOddLastByte) {
    // The lengths are given because the bytes hold zeros. The last two units, D83D and DE00, form
    // one pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    const std::string little("A\0\x41\x01\x3D\xD8\x00\xDE", 8), big("\0A\x01\x41\xD8\x3D\xDE\x00", 8);
    const std::string text = "A\xC5\x81\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8FromUtf16Bytes(little, false, BrokenUtf16::Refuse), text);
    EXPECT_EQ(Utf8FromUtf16Bytes(big, true, BrokenUtf16::Refuse), text);
    EXPECT_EQ(Utf8FromUtf16Bytes(little + 'x', false, BrokenUtf16::Refuse), std::nullopt);
    // The odd byte is dropped without a U+FFFD in its place.
    EXPECT_EQ(Utf8FromUtf16Bytes(little + 'x', false, BrokenUtf16::Replace), text);
}

} // namespace
} // namespace zemra
