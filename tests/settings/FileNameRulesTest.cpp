/*
 * Checks which file name prefixes and directories are accepted; an empty answer means no problem,
 * other text says what is wrong. A prefix becomes the start of a file name, so path separators and
 * control characters are refused everywhere, and reserved characters and device names on Windows.
 * A directory may contain separators but no control characters.
 */
#include "settings/FileNameRules.h"

#include "text/Quoting.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "fileio/CodePage.h"

#include <optional>
#include <windows.h>
#endif

namespace zemra {
namespace {

TEST(FileNameRules, Prefix) {
    const struct {
        // The length is passed for the text with a NUL, since a plain literal would end there. On
        // Windows a device name counts up to the first dot, in either case and with spaces before
        // the dot ignored; COM10 is not one.
        std::string prefix;
        bool refused;
    } cases[] = {
        {"Prefix_", false},  {"", false},          {"Fix.v2_", false}, {"J\xC3\xBCrgen_", false},
        {"../up_", true},    {"sub/", true},       {"a\\b", true},     {std::string("a\0b", 3), true},
        {"new\nline", true}, {"esc\x1b[2J", true}, {"del\x7f", true},
#ifdef _WIN32
        {"Z:", true},        {"a<b", true},        {"a?b", true},      {"CON.", true},
        {"nul .x_", true},   {"COM1.", true},      {"CON_", false}, // CON_Port1.s2p is an ordinary name
        {"CONIN$.", true},   {"conout$ .a", true}, {"CONIN$_", false}, {"COM10.", false},
#else
        {"Z:", false},       {"a?b", false},       {"CON.", false},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(!PrefixProblem(c.prefix).empty(), c.refused) << EscapeControlCharacters(c.prefix);
}

#ifdef _WIN32
// The superscript digits, in the code page's bytes where it has them.
TEST(FileNameRules, PrefixWithSuperscriptPortNumber) {
    for (const wchar_t* port : {L"COM\u00b9", L"com\u00b2", L"LPT\u00b3"}) {
        const std::optional<std::string> name = NativeFromWide(port);
        // The code page may lack the character, and then there is no native name to check.
        if (!name)
            continue;
        EXPECT_NE(PrefixProblem(*name + ".x"), "") << EscapeControlCharacters(*name);
        EXPECT_EQ(PrefixProblem(*name + "_"), "") << EscapeControlCharacters(*name);
    }
    // In code page 1252 these bytes are the superscripts one and three, so the check does not hang
    // on the conversion here.
    if (GetACP() == 1252) {
        EXPECT_NE(PrefixProblem("COM\xb9."), "");
        EXPECT_NE(PrefixProblem("LPT\xb3."), "");
    }
}
#endif

TEST(FileNameRules, Directory) {
    EXPECT_EQ(DirectoryProblem("/home/user/s2p files/"), "");
    EXPECT_EQ(DirectoryProblem(""), "");
    // The text after the line break would read as a section header in an INI file.
    EXPECT_NE(DirectoryProblem("/tmp/a\n[Zemra]"), "");
    EXPECT_NE(DirectoryProblem("/tmp/a\rb"), "");
    EXPECT_NE(DirectoryProblem(std::string("/tmp\0/x", 7)), "");
}

} // namespace
} // namespace zemra
