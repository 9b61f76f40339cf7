#include "touchstone/PartFiles.h"

#include "TestFiles.h"
#include "touchstone/TouchstoneReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zemra {
namespace {

using testing::TempDir;
using testing::WriteBytes;

TEST(PartFiles, APartFileIsAPassiveTwoPortOfAnyVersion) {
    TempDir dir;
    // A series part at 1 GHz: S21 = 0.6 - 0.2j, written as version 2.0 in the 12_21 order.
    WriteBytes(dir.File("part.ts"),
               "[Version] 2.0\n# GHz S RI\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
               "[Number of Frequencies] 2\n[Network Data]\n1 0.3 0.1 0.6 -0.2 0.6 -0.2 0.3 0.1\n"
               "2 0.3 0.1 0.6 -0.2 0.6 -0.2 0.3 0.1\n[End]\n");
    const auto part = ReadPartFile(dir.File("part.ts"), PartFixture::SeriesThru);
    EXPECT_EQ(part->ImpedanceAt(1e9), PartImpedance({0.6, -0.2}, PartFixture::SeriesThru));

    struct Bad {
        const char* Name;
        std::string Text;
        std::string Message; // the whole message after the file's name; empty when it is read
    };
    const std::vector<Bad> files = {
        // One-port data in a two-port's file: three lines make one record, whose S21 is a frequency.
        {"one-port.s2p",
         "# Hz S RI\n100e6 0.5 0.1\n200e6 0.4 0.2\n300e6 0.3 0.3\n400e6 0.2 0.4\n500e6 0.1 0.5\n"
         "600e6 0 0.6\n",
         "line 2: |S21| is 2e+08, but a passive part's is at most 1"},
        {"gain.s2p", "# Hz S MA\n1e6 0.1 0 0.99 0 0.99 0 0.1 0\n2e6 0.1 0 1.02 -1 1.02 -1 0.1 0\n",
         "line 3: |S21| is 1.02, but a passive part's is at most 1"},
        {"reflects.s2p", "# Hz S MA\n1e6 1.5 0 0.1 0 0.1 0 0.1 0\n",
         "line 2: |S11| is 1.5, but a passive part's is at most 1"},
        // What a measurement of a nearly lossless part shows.
        {"measured.s2p", "# Hz S MA\n1e6 0.001 0 1.005 0 1.005 0 0.001 0\n", ""},
        {"three.s3p", "# Hz S RI\n1 0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n",
         "a part file must be a two-port (.s2p) file"},
    };
    for (const Bad& file : files) {
        SCOPED_TRACE(file.Name);
        WriteBytes(dir.File(file.Name), file.Text);
        try {
            ReadPartFile(dir.File(file.Name), PartFixture::ShuntThru);
            EXPECT_EQ(file.Message, "");
        } catch (const TouchstoneReadError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + dir.File(file.Name) + "\": " + file.Message);
        }
    }
}

} // namespace
} // namespace zemra
