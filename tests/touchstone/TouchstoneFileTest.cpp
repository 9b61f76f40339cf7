/*
 * Runs the Touchstone writers on real files in a temporary directory and compares the bytes with
 * expected text or with each other. WriteTouchstoneFile takes finished S-parameters, while
 * WritePortTouchstoneFile takes a topology and element values. The first, fed by
 * ComputePortSParameters, serves as the reference for the second. Failing writes are checked for
 * their return value and for what they leave in the directory. The remaining tests cover the
 * numeric limits of the computation, locale independence, the date text and the column names.
 */
#include "ScopedLocale.h"
#include "TestFiles.h"
#include "model/ValueRanges.h"
#include "touchstone/Touchstone.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr const char* Date = "12/15/25 09:41:07";

// Padding, tabs and CRLF are part of the expected bytes, so realigning these pieces breaks the
// tests that compare with Header.
const std::string TitleLine = "! Frequency     "
                              "\tS11: RI                        "
                              "\tS21: RI                        "
                              "\tS12: RI                        "
                              "\tS22: RI                        \r\n";

const std::string Header = std::string("! Date: ") + Date + "\r\n" + TitleLine + "# Hz S RI R 50\r\n";

// 1 MHz and 3 GHz; S11 = 0.5 - 0.25j at 1 MHz, zeros of both signs, and values that only an exact
// conversion can round (a tie and a subnormal).
PortSParameters TwoPoints() {
    PortSParameters s;
    s.S11 = {{0.5, -0.25}, {-1.0, 0.0}};
    // 1.220703125e-4 is exactly 2^-13, a tie at eight decimals that goes to the even digit:
    // 1.22070312E-04. The other value is the smallest subnormal, which also needs a three-digit
    // exponent.
    s.S21 = {{0.0, -0.0}, {1.220703125e-4, -4.9e-324}};
    s.S12 = {{0.0, -0.0}, {1.220703125e-4, -4.9e-324}};
    s.S22 = {{-0.999999999, 2.5e-300}, {123456789.0, -6e9}};
    return s;
}

// A data line is the frequency, then the real and imaginary parts of S11, S21, S12 and S22.
// Parameters that are not negative have a space in the place of the minus sign, and the -0.0 of
// TwoPoints is expected without its sign.
const std::string TwoPointsText =
    Header + "1.00000000E+06\t 5.00000000E-01\t-2.50000000E-01\t 0.00000000E+00\t 0.00000000E+00"
             "\t 0.00000000E+00\t 0.00000000E+00\t-9.99999999E-01\t 2.50000000E-300\r\n"
             "3.00000000E+09\t-1.00000000E+00\t 0.00000000E+00\t 1.22070312E-04\t-4.94065646E-324"
             "\t 1.22070312E-04\t-4.94065646E-324\t 1.23456789E+08\t-6.00000000E+09\r\n";

// GoogleTest builds a new fixture object for each test, so each one works with its own directory_.
class TouchstoneFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return directory_.File(name); }
    std::vector<std::string> Entries() const { return directory_.Entries(); }

    testing::TempDir directory_;
};

TEST_F(TouchstoneFile, FileImage) {
    const std::string path = PathOf("Prefix_Port1.s2p");
    ASSERT_TRUE(WriteTouchstoneFile(path, {1e6, 3e9}, TwoPoints(), Date));
    EXPECT_EQ(ReadBytes(path), TwoPointsText);
}

TEST_F(TouchstoneFile, EmptyFrequencyListWritesTheHeaderAlone) {
    const std::string path = PathOf("empty.s2p");
    ASSERT_TRUE(WriteTouchstoneFile(path, {}, PortSParameters{}, Date));
    EXPECT_EQ(ReadBytes(path), Header);
}

TEST_F(TouchstoneFile, ReplacesAnExistingFileWhole) {
    const std::string path = PathOf("Prefix_Port2.s2p");
    // Far longer than either replacement, so old bytes left past the new end would show in the
    // comparison.
    WriteBytes(path, std::string(100'000, 'x'));
    ASSERT_TRUE(WriteTouchstoneFile(path, {1e6, 3e9}, TwoPoints(), Date));
    // The arrays hold two points and the frequency list none: longer arrays are accepted, and the
    // list alone decides how many lines are written.
    ASSERT_TRUE(WriteTouchstoneFile(path, {}, TwoPoints(), Date));
    EXPECT_EQ(ReadBytes(path), Header);
    // A single entry shows that no helper file stays beside the target.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Prefix_Port2.s2p"});
}

TEST_F(TouchstoneFile, FailureReturnsFalseAndLeavesThePreviousFile) {
    const std::string previous = "previous contents\r\n";
    const std::string path = PathOf("old.s2p");
    WriteBytes(path, previous);
    const std::string occupied = PathOf("occupied.s2p");
    fs::create_directory(occupied);

    // S12 is left with one value for two frequencies.
    PortSParameters shortArrays = TwoPoints();
    shortArrays.S12.pop_back();
    const struct {
        std::string target;
        PortSParameters s;
        const char* what;
    } cases[] = {
        {PathOf("missing/x.s2p"), TwoPoints(), "parent does not exist"},
        {occupied, TwoPoints(), "target is a directory"},
        {path, shortArrays, "a parameter array shorter than the frequency list"},
    };
    // EXPECT lets the remaining cases run after a failed one, before the directory is inspected as
    // a whole.
    for (const auto& c : cases)
        EXPECT_FALSE(WriteTouchstoneFile(c.target, {1e6, 3e9}, c.s, Date)) << c.what;

    // The last case was aimed at this path, so a refused write must leave the old bytes in place.
    EXPECT_EQ(ReadBytes(path), previous);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"occupied.s2p", "old.s2p"}));
}

// A sweep of `points` frequencies rising from `first` hertz in steps of `step`.
std::vector<double> Sweep(std::size_t points, double first, double step) {
    // Each point comes from its index and not from repeated addition, so rounding errors do not
    // build up. Sweep(5, 1e6, 1e9) ends at 1e6 + 4 * 1e9 = 4.001e9 Hz.
    std::vector<double> f(points);
    for (std::size_t i = 0; i < points; ++i)
        f[i] = first + step * static_cast<double>(i);
    return f;
}

// The block-wise writer gives the bytes of computing the whole sweep and writing it, for every
// topology (and a code outside them), lossless and lossy elements, and sweeps that end before, on
// and after block boundaries.
TEST_F(TouchstoneFile, StreamingWriterMatchesTheWholeSweepWriter) {
    std::array<double, SlotCount> lossy{};
    // Gives each slot a value of its own, for example 3e-12 in slot 2, before three of them are
    // overwritten.
    for (int code = 0; code < SlotCount; ++code)
        lossy[code] = 1e-12 * (code + 1);
    lossy[0] = 0.35;   // R
    lossy[1] = 2.7e-9; // L
    lossy[3] = 2e-4;   // G
    const std::array<double, SlotCount> none{};
    // Two of the long sweeps start at 0 Hz. The last one divides 10 MHz to 6 GHz into 100'002
    // steps, which takes 100'003 points.
    const struct {
        std::int32_t topology;
        std::array<double, SlotCount> values;
        std::vector<double> frequencies;
    } cases[] = {
        {0, lossy, Sweep(1, 1e9, 0.0)},
        {1, lossy, Sweep(StreamBlockPoints - 1, 10e6, 1e6)},
        {2, lossy, Sweep(StreamBlockPoints, 0.0, 3e6)},
        {3, lossy, Sweep(StreamBlockPoints + 1, 10e6, 2.9e6)},
        {4, none, Sweep(2 * StreamBlockPoints, 0.0, 1e6)},
        {5, lossy, Sweep(5, 1e6, 1e9)},
        {6, lossy, Sweep(7, 1e6, 1e9)},
        {7, lossy, Sweep(StreamBlockPoints + 1, 1e6, 1e6)},
        {8, lossy, Sweep(3, 1e6, 1e9)},
        {9, lossy, Sweep(4, 1e6, 1e9)},
        {5, lossy, Sweep(100'003, 10e6, (6e9 - 10e6) / 100'002)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "topology " << c.topology << ", " << c.frequencies.size() << " points");
        PortSParameters s;
        ComputePortSParameters(c.topology, c.values, c.frequencies, s);
        ASSERT_TRUE(WriteTouchstoneFile(PathOf("whole.s2p"), c.frequencies, s, Date));
        // Text from an earlier call must not survive a successful write.
        std::string reason = "stale";
        ASSERT_TRUE(WritePortTouchstoneFile(PathOf("streamed.s2p"), c.topology, c.values, c.frequencies, Date,
                                            reason));
        EXPECT_EQ(reason, "");
        EXPECT_EQ(ReadBytes(PathOf("streamed.s2p")), ReadBytes(PathOf("whole.s2p")));
    }
}

TEST_F(TouchstoneFile, StreamingWriterFailureLeavesNothingAndSaysWhy) {
    std::string reason;
    EXPECT_FALSE(WritePortTouchstoneFile(PathOf("missing/x.s2p"), 0, {}, {1e6, 2e6}, Date, reason));
    // The part in parentheses is the system's wording of the error, so this expectation depends on
    // the platform.
    EXPECT_EQ(reason, "cannot create file (No such file or directory)");
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// The analyzer must never get NaN: a port whose computation would overflow is refused before its
// file is created, and the old file stays.
TEST_F(TouchstoneFile, ACircuitOutsideTheRangesIsRefusedBeforeItsFile) {
    // Reasons are compared in full, with number format and unit. Frequencies are counted from 1,
    // so index 1 of the list is reported as frequency 2.
    const struct {
        ElementSlot slot;
        double value;
        std::vector<double> frequencies;
        std::string reason;
    } cases[] = {
        {ElementSlot::C, 1e299, {1e6}, "the element C of 1e+299 F is outside -1000..1000 F"},
        {ElementSlot::G, 1e308, {1e6}, "the element G of 1e+308 S is outside -1e+06..1e+06 S"},
        {ElementSlot::L, std::numeric_limits<double>::quiet_NaN(), {1e6}, "the element L is not a finite number"},
        {ElementSlot::C, 1e-12, {1e6, 1e300}, "frequency 2 (1e+300 Hz) is outside -1e+18..1e+18 Hz"},
    };
    const std::string path = PathOf("Port1.s2p");
    WriteBytes(path, "old");
    for (const auto& c : cases) {
        // The other slots stay zero, so only the slot or the frequency of the case can cause the
        // refusal.
        std::array<double, SlotCount> values{};
        values[CodeOf(c.slot)] = c.value;
        std::string reason;
        EXPECT_FALSE(WritePortTouchstoneFile(path, 0, values, c.frequencies, Date, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(Entries(), std::vector<std::string>{"Port1.s2p"});
    }
    PortSParameters s = TwoPoints();
    // No element values are passed here, so the refusal has to come from the finished numbers
    // themselves.
    s.S21[1] = {std::numeric_limits<double>::infinity(), 0};
    std::string reason;
    EXPECT_FALSE(WriteTouchstoneFile(path, {1e6, 3e9}, s, Date, reason));
    EXPECT_EQ(reason, "S-parameters that are not finite numbers at frequency 2");
    EXPECT_EQ(ReadBytes(path), "old");
}

// Within the ranges every topology gives finite numbers, at the extremes of every value and frequency.
TEST(ValueRanges, KeepTheComputationFinite) {
    const std::vector<double> frequencies = {0, 1e-300, 1, 1e9, LargestFrequency, -LargestFrequency};
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        // The scale acts only on the slots that the pattern picks: full size, negated, tiny or
        // exactly zero.
        for (const double scale : {1.0, -1.0, 1e-300, 0.0}) {
            // Four bits give 16 patterns, and slots four apart share a bit. Pattern 5 (binary
            // 0101) puts slots 0 and 2 at largest * scale and slots 1 and 3 at largest * 1e-20.
            for (int pattern = 0; pattern < 16; ++pattern) {
                std::array<double, SlotCount> values{};
                for (int slot = 0; slot < SlotCount; ++slot) {
                    const double largest = LargestElementValue(KindOf(SlotAt(slot)));
                    values[slot] = (pattern >> (slot % 4) & 1) ? largest * scale : largest * 1e-20;
                }
                PortSParameters s;
                ComputePortSParameters(topology, values, frequencies, s);
                for (std::size_t k = 0; k < frequencies.size(); ++k)
                    for (const auto* column : {&s.S11, &s.S21, &s.S12, &s.S22})
                        ASSERT_TRUE(std::isfinite((*column)[k].real()) && std::isfinite((*column)[k].imag()))
                            << topology << " " << scale << " " << pattern << " " << frequencies[k];
            }
        }
    }
}

TEST_F(TouchstoneFile, TextDoesNotDependOnTheLocale) {
    testing::ScopedLocale locale(testing::CommaLocale);
    // Without the locale the comparison below would prove nothing, so its absence fails the test.
    ASSERT_TRUE(locale.Active) << testing::CommaLocale << " is not installed (test.sh generates it)";
    const std::string path = PathOf("de.s2p");
    ASSERT_TRUE(WriteTouchstoneFile(path, {1e6, 3e9}, TwoPoints(), Date));
    EXPECT_EQ(ReadBytes(path), TwoPointsText);
    char text[32];
    // The bare number has no leading space, unlike the parameter columns in TwoPointsText.
    EXPECT_EQ(std::string(text, FormatTouchstoneNumber(text, 0.5)), "5.00000000E-01");
}

TEST(TouchstoneText, DateTextDropsTheTimeAtMidnight) {
    std::tm day{};
    day.tm_year = 2025 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 15;
    // -1 leaves the decision on daylight saving time to mktime, and the copies below inherit it.
    // Months count from 0, so 11 is December.
    day.tm_isdst = -1;
    std::tm morning = day;
    morning.tm_hour = 9;
    morning.tm_min = 41;
    morning.tm_sec = 7;
    // Zero hours and minutes are not enough to drop the time; the seconds count too.
    std::tm oneSecondPast = day;
    oneSecondPast.tm_sec = 1;
    EXPECT_EQ(DateText(std::mktime(&day)), "12/15/25");
    EXPECT_EQ(DateText(std::mktime(&morning)), "12/15/25 09:41:07");
    EXPECT_EQ(DateText(std::mktime(&oneSecondPast)), "12/15/25 00:00:01");
}

TEST(TouchstoneText, ParameterNames) {
    // Columns are numbered in file order, S21 before S12. 4 and -1 lie just outside the two ends
    // of the range.
    const struct {
        int column;
        const char* name;
    } cases[] = {{0, "S11"}, {1, "S21"}, {2, "S12"}, {3, "S22"}, {4, ""}, {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SParameterName(c.column), c.name) << c.column;
}

} // namespace
} // namespace zemra
