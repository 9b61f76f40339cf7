#include "CodePage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

namespace zemra {
namespace {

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

} // namespace
} // namespace zemra
#endif
