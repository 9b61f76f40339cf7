/*
 * Checks that the caption keeps the first two dot-separated parts of a file version, passes
 * shorter or empty text through unchanged, and that the program itself carries 2.1.0.0.
 */
#include "app/Version.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

TEST(CaptionVersion, ShowsMajorAndMinorOfTheFileVersion) {
    const struct {
        const char* FileVersion;
        const char* Caption;
    } cases[] = {
        {"2.1.0.0", "2.1"}, {"2.1.10.0", "2.1"}, {"10.2.0.0", "10.2"}, {"3.0", "3.0"}, {"7", "7"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptionVersion(QString::fromLatin1(c.FileVersion)), QString::fromLatin1(c.Caption))
            << c.FileVersion;
}

TEST(CaptionVersion, TheProgramCarriesFileVersion2100) {
    EXPECT_EQ(FileVersionText(), "2.1.0.0");
}

} // namespace
} // namespace zemra
