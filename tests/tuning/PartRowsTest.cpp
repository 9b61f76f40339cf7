#include "tuning/PartRows.h"

#include "PartFiles.h"
#include "fileio/FileNames.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zemra {
namespace {

using Z = std::complex<double>;
constexpr double Pi = 3.14159265358979323846;

// A capacitor of c farad with 0.4 nH in series, in a file of 100 MHz to 3 GHz through a series-thru
// fixture.
std::string CapacitorText(double c) {
    return testing::PartFileText({100e6, 1e9, 3e9},
                                 [c](double f) { return Z{0.1, 2 * Pi * f * 0.4e-9 - 1 / (2 * Pi * f * c)}; }, false);
}

// The equivalent capacitance of that part at f, by its own formula (f is a point of the file).
double Equivalent(double c, double f) {
    const double w = 2 * Pi * f;
    return -1 / (w * (w * 0.4e-9 - 1 / (w * c)));
}

TEST(PartRows, EachRowIsItsPartAtTheFrequencyOrWhyItCannotBeRead) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.Path / "lib");
    for (int n = 1; n <= 5; ++n)
        testing::WriteBytes(dir.Path / "lib" / ("C" + std::to_string(n) + ".s2p"), CapacitorText(n * 1e-12));
    testing::WriteBytes(dir.Path / "single.s2p", CapacitorText(2.2e-12));
    std::filesystem::create_directories(dir.Path / "empty");

    PartRowRequest request;
    request.Serial = 7;
    request.Port = 2;
    request.Frequency = 1e9;
    // A library's part: the one nearest 2.4 pF moved two parts up; a part file; a library without a
    // part; a part file that does not reach the frequency; a part file that is not there.
    request.Rows = {
        {ElementSlot::C1, {0, 0, 0, {}, 0, NativeFromPath(dir.Path / "lib")}, 2.4e-12, 2},
        {ElementSlot::C2, {0, 0, 0, NativeFromPath(dir.Path / "single.s2p"), 0, {}}, 0, 0},
        {ElementSlot::C, {0, 0, 0, {}, 0, NativeFromPath(dir.Path / "empty")}, 1e-12, 0},
        {ElementSlot::L, {0, 0, 0, NativeFromPath(dir.Path / "single.s2p"), 0, {}}, 0, 0},
        {ElementSlot::L1, {0, 0, 0, NativeFromPath(dir.Path / "none.s2p"), 0, {}}, 0, 0},
    };
    PartRowResult result = DescribePartRows(request);
    EXPECT_EQ(result.Serial, 7u);
    EXPECT_EQ(result.Port, 2);
    ASSERT_EQ(result.Rows.size(), 5u);
    EXPECT_EQ(result.Rows[0].FileName, NativeFromPath(dir.Path / "lib" / "C4.s2p"));
    EXPECT_TRUE(result.Rows[0].Covers);
    EXPECT_NEAR(result.Rows[0].Value, Equivalent(4e-12, 1e9), 1e-9 * Equivalent(4e-12, 1e9));
    EXPECT_NEAR(result.Rows[1].Value, Equivalent(2.2e-12, 1e9), 1e-9 * Equivalent(2.2e-12, 1e9));
    EXPECT_NE(result.Rows[2].Error.find("holds no part of its kind"), std::string::npos) << result.Rows[2].Error;
    // An inductor's slot takes a capacitor's reactance as no inductance.
    EXPECT_TRUE(result.Rows[3].Error.empty());
    EXPECT_EQ(result.Rows[3].Value, 0);
    EXPECT_FALSE(result.Rows[4].Error.empty());

    request.Frequency = 5e9;
    result = DescribePartRows(request);
    EXPECT_FALSE(result.Rows[1].Covers);
    EXPECT_EQ(result.Rows[1].Value, 0);
}

// A library's row names every member left out with its reason, what its settings file holds that is
// not read, and a tolerance that cannot be used; so does a library all of whose members were left out.
TEST(PartRows, ALibrarysRowNamesWhatWasLeftOutAndItsSettingsFaults) {
    testing::TempDir dir;
    for (const char* name : {"lib", "broken"}) {
        std::filesystem::create_directories(dir.Path / name);
        testing::WriteBytes(dir.Path / name / "bad.s2p", "# Hz S RI R 50\n1e8 x\n");
    }
    testing::WriteBytes(dir.Path / "lib" / "C1.s2p", CapacitorText(1e-12));
    testing::WriteBytes(dir.Path / "lib" / "Zemra_PXI_Library.ini", "[Library]\r\nTolerence=2\r\nTolerance=120\r\n");
    PartRowRequest request;
    request.Frequency = 1e9;
    request.Rows = {
        {ElementSlot::C1, {0, 0, 0, {}, 0, NativeFromPath(dir.Path / "lib")}, 1e-12, 0},
        {ElementSlot::C2, {0, 0, 0, {}, 0, NativeFromPath(dir.Path / "broken")}, 1e-12, 0},
    };
    const PartRowResult result = DescribePartRows(request);
    ASSERT_EQ(result.Rows.size(), 2u);
    const PartRowResult::Row& lib = result.Rows[0];
    EXPECT_TRUE(lib.Error.empty()) << lib.Error;
    EXPECT_EQ(lib.FileName, NativeFromPath(dir.Path / "lib" / "C1.s2p"));
    ASSERT_EQ(lib.Skipped.size(), 1u);
    EXPECT_EQ(lib.Skipped[0].File, NativeFromPath(dir.Path / "lib" / "bad.s2p"));
    EXPECT_NE(lib.Skipped[0].Reason.find("line 2"), std::string::npos) << lib.Skipped[0].Reason;
    ASSERT_EQ(lib.LibraryNotes.size(), 2u);
    EXPECT_NE(lib.LibraryNotes[0].find("Tolerence=2 is not a key"), std::string::npos) << lib.LibraryNotes[0];
    EXPECT_NE(lib.LibraryNotes[1].find("Tolerance=120 is not a percentage"), std::string::npos)
        << lib.LibraryNotes[1];

    const PartRowResult::Row& broken = result.Rows[1];
    EXPECT_NE(broken.Error.find("holds no part of its kind"), std::string::npos) << broken.Error;
    ASSERT_EQ(broken.Skipped.size(), 1u);
    EXPECT_EQ(broken.Skipped[0].File, NativeFromPath(dir.Path / "broken" / "bad.s2p"));
    EXPECT_TRUE(broken.LibraryNotes.empty());
}

} // namespace
} // namespace zemra
