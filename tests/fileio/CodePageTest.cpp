#include "fileio/CodePage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zemra {
namespace {

#ifdef _WIN32

struct Conversion {
    const wchar_t* Wide;
    std::optional<std::string> Native;
};

// In code page 1252, as the Wine of the cross check has it: exact characters pass, and those with a
// best-fit look-alike only ("Ł" as "L", "Ω" as "O", "∞" as "8") are refused.
TEST(CodePageTest, RefusesCharactersTheCodePageOnlyHasLookAlikesFor) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the table holds for code page 1252, this system has " << GetACP();
    const Conversion conversions[] = {
        {L"", std::string()},
        {L"C:\\Messungen\\out", std::string("C:\\Messungen\\out")},
        {L"J\u00fcrgen \u20ac", std::string("J\xfcrgen \x80")},
        {L"\u0141ukasz", std::nullopt},
        {L"Messung \u03a9", std::nullopt},
        {L"\u221e", std::nullopt},
        {L"\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u0430", std::nullopt},
    };
    for (const Conversion& conversion : conversions) {
        EXPECT_EQ(NativeFromWide(conversion.Wide), conversion.Native)
            << std::wstring(conversion.Wide).size() << " wide characters";
    }
}

#endif

struct Utf16Conversion {
    std::u16string_view Text;
    std::optional<std::string> Native;
};

// What the window hands over as a name: in code page 1252 on Windows, in UTF-8 elsewhere (the
// expected bytes are the compiler's own UTF-8). A surrogate without its partner is refused on both.
TEST(CodePageTest, Utf16TextIsTakenExactlyOrRefused) {
#ifdef _WIN32
    if (GetACP() != 1252)
        GTEST_SKIP() << "the table holds for code page 1252, this system has " << GetACP();
    const std::optional<std::string> lukasz, smiley;
    const std::string jurgen = "J\xfcrgen \x80";
#else
    const std::optional<std::string> lukasz = reinterpret_cast<const char*>(u8"\u0141ukasz");
    const std::optional<std::string> smiley = reinterpret_cast<const char*>(u8"a\U0001F600b");
    const std::string jurgen = reinterpret_cast<const char*>(u8"J\u00fcrgen \u20ac");
#endif
    // Surrogates without their partners: a high one inside, a low one alone, a high one at the end.
    const char16_t highInside[] = {u'x', 0xD83D, u'y'};
    const char16_t lowAlone[] = {u'x', 0xDE00};
    const char16_t highAtEnd[] = {u'x', 0xD83D};
    const Utf16Conversion conversions[] = {
        {u"", std::string()},
        {u"C:\\Messungen\\out", std::string("C:\\Messungen\\out")},
        {u"J\u00fcrgen \u20ac", jurgen},
        {u"\u0141ukasz", lukasz},
        {u"a\U0001F600b", smiley},
        {std::u16string_view(highInside, 3), std::nullopt},
        {std::u16string_view(lowAlone, 2), std::nullopt},
        {std::u16string_view(highAtEnd, 2), std::nullopt},
    };
    for (const Utf16Conversion& conversion : conversions) {
        EXPECT_EQ(NativeFromUtf16(conversion.Text), conversion.Native)
            << "UTF-16 text of " << conversion.Text.size() << " units";
    }
}

} // namespace
} // namespace zemra
