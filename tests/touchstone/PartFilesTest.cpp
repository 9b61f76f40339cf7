#include "touchstone/PartFiles.h"

#include "PartFiles.h"
#include "TestFiles.h"
#include "fileio/FileNames.h"
#include "touchstone/TouchstoneReader.h"

#include <cmath>
#include <complex>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

// Every member of a library that is not one of its parts is named with the reason, whatever kept it
// out: a fault in the file, a FIFO or a folder under a part's name, a part of the other kind. A part
// measured from 0 Hz has its value at its lowest frequency above 0 Hz, where a reactance has one.
TEST(PartFiles, ALibraryNamesEachMemberItCannotTakeAndWhy) {
    TempDir dir;
    const auto inductor = [](double henry) {
        return [henry](double f) {
            return std::complex<double>{0.2, 2 * 3.14159265358979323846 * f * henry};
        };
    };
    WriteBytes(dir.Path / "L1n.s2p", testing::PartFileText({10e6, 1e9}, inductor(1e-9), false));
    WriteBytes(dir.Path / "L4n7.s2p",
               testing::PartFileText({10e6, 1e9}, inductor(4.7e-9), false) + "2e9 0 0 x 0 0 0 0 0\n");
    WriteBytes(dir.Path / "L3n3.s2p", testing::PartFileText({0, 10e6, 1e9}, inductor(3.3e-9), false));
    WriteBytes(dir.Path / "C1p.s2p",
               testing::PartFileText({10e6, 1e9}, testing::CapacitorPart(1e-12, 0, 0.1), false));
    WriteBytes(dir.Path / "dc.s2p", testing::PartFileText({0}, inductor(2e-9), false));
    std::filesystem::create_directory(dir.Path / "old.s2p");
    struct Member {
        std::string File;
        std::string Reason; // its start
    };
    std::vector<Member> expected = {
        {"C1p.s2p", "its reactance at 1e+07 Hz is not that of an inductor"},
        {"L4n7.s2p", "line 5: "},
        {"dc.s2p", "it has no frequency above 0 Hz to give its value at"},
        {"old.s2p", "not a regular file"},
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir.Path / "fifo.s2p").c_str(), 0600), 0);
    expected.insert(expected.begin() + 3, Member{"fifo.s2p", "not a regular file"});
#endif
    const PartLibrary library(NativeFromPath(dir.Path), ElementKind::Inductor, PartFixture::SeriesThru);
    ASSERT_EQ(library.Parts().size(), 2u);
    EXPECT_NEAR(library.Parts()[0].Value, 1e-9, 1e-18);
    EXPECT_NEAR(library.Parts()[1].Value, 3.3e-9, 1e-18);
    EXPECT_EQ(PartValueFrequency(*library.Parts()[1].Part), 10e6);
    ASSERT_EQ(library.SkippedParts().size(), expected.size());
    ASSERT_EQ(library.Skipped().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].File);
        EXPECT_EQ(library.SkippedParts()[i].File, NativeFromPath(dir.Path / expected[i].File));
        EXPECT_EQ(library.Skipped()[i], library.SkippedParts()[i].File);
        EXPECT_EQ(library.SkippedParts()[i].Reason.rfind(expected[i].Reason, 0), 0u)
            << library.SkippedParts()[i].Reason;
    }
}

} // namespace
} // namespace zemra
