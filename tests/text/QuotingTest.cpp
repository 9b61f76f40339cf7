/*
 * Checks how text is made fit for a one-line message: control characters are escaped or become
 * "?", and long text is cut and marked with "...".
 */
#include "text/Quoting.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

TEST(Quoting, EscapesEveryControlCharacterAndKeepsOtherBytes) {
    EXPECT_EQ(EscapeControlCharacters("out/a\nb\r\t\x01\x1b\x7f/\\ \xC3\xBC"),
              "out/a\\nb\\r\\t\\x01\\x1b\\x7f/\\ \xC3\xBC");
    // The explicit length keeps the zero byte, at which a bare literal would end.
    EXPECT_EQ(EscapeControlCharacters(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(Quoted("a\nb"), "\"a\\nb\"");
    EXPECT_EQ(Quoted("abcdef", 4), "\"abcd...\"");
    EXPECT_EQ(Quoted("abcd", 4), "\"abcd\"");
    // Cut before escaping: the cut counts the text's own bytes.
    EXPECT_EQ(Quoted("\n\n\nabc", 4), "\"\\n\\n\\na...\"");
    // 61 is the first length past the default limit of 60.
    EXPECT_EQ(Quoted(std::string(61, 'x')), "\"" + std::string(60, 'x') + "...\"");
}

TEST(Quoting, SanitizedTextReplacesControlCharactersAndCutsAfterForty) {
    EXPECT_EQ(SanitizedText("a\nb\x7f\x1b[2J \xC3\xBC"), "a?b??[2J \xC3\xBC");
    EXPECT_EQ(SanitizedText(std::string(40, 'x')), std::string(40, 'x'));
    EXPECT_EQ(SanitizedText(std::string(41, 'x')), std::string(40, 'x') + "...");
    EXPECT_EQ(SanitizedText("abcdef", 3), "abc...");
}

} // namespace
} // namespace zemra
