/*
 * Runs Touchstone texts through ParseTouchstone, files on disk through ReadTouchstoneFile, and
 * parsed data through DutLoadAt. Good input is checked for its frequencies in Hz and its
 * S-parameters brought to 50 ohm; bad input for the line and the reason carried by
 * TouchstoneReadError. Most tests walk a table and put the row's name or text in the trace, so a
 * failure shows which row it belongs to. The test on files makes its own in a temporary directory,
 * with symbolic links and a FIFO outside Windows.
 */
#include "touchstone/TouchstoneReader.h"

#include "TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zemra {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The tolerance is absolute, which suits reflections of about 1. It covers decimals cut off in the
// texts, such as -6.0205999132796 dB for a half.
void ExpectNear(TComplex actual, TComplex expected) {
    EXPECT_NEAR(actual.real(), expected.real(), 1e-9) << actual << " vs " << expected;
    EXPECT_NEAR(actual.imag(), expected.imag(), 1e-9) << actual << " vs " << expected;
}

// One expected result. Frequencies are in Hz whatever unit the text uses, and S has one entry for
// each frequency. In a one-port row the three unused entries stay zero and are not compared.
struct GoodFile {
    const char* Name;
    int Ports;
    std::string Text;
    std::vector<double> Frequencies;
    std::vector<std::array<TComplex, 4>> S; // S11 S21 S12 S22 at 50 ohm; a one-port uses S11
};

TEST(TouchstoneReader, ReadsEveryFormatUnitAndReference) {
    // Without an option line the numbers are GHz, magnitude and degrees, so "1.5 0.5 90" is 0.5j
    // at 1.5e9 Hz. Another reference is converted to 50 ohm: a zero reflection at 25 ohm becomes
    // (25 - 50) / (25 + 50) = -1/3, and at 100 ohm 50 / 150 = 1/3. In the last row, S21 = 0.5 at
    // 25 ohm becomes 0.5 * (1 - 1/9) / (1 - 1/36), which is the 0.5 * 8/9 * 36/35 written there.
    const std::vector<GoodFile> files = {
        {"defaults GHz MA",
         1,
         "! no option line\n1.5 0.5 90\n2 0.25 -180\n",
         {1.5e9, 2e9},
         {{{{0, 0.5}}}, {{{-0.25, 0}}}}},
        {"MHz RI with tabs, CR LF and a comment",
         1,
         "# MHz S RI R 50 ! options\r\n\r\n100\t0.5\t-0.25\r\n",
         {100e6},
         {{{{0.5, -0.25}}}}},
        {"Hz DB, upper and lower case", 1, "#hz s dB\n1000 -6.0205999132796 180\n", {1000}, {{{{-0.5, 0}}}}},
        {"kHz, 25 ohm: a matched 25 ohm load", 1, "# khz ma r 25 s\n10 0 0\n", {1e4}, {{{{-1.0 / 3, 0}}}}},
        {"100 ohm reference", 1, "# R 100 RI GHZ\n+1.0E+00 0 0\n", {1e9}, {{{{1.0 / 3, 0}}}}},
        {"two-port wrapped over three lines, later option lines ignored",
         2,
         "! header\n# GHz S RI R 50\n# MHz S MA\n1 0.1 0.2 ! S11\n 0.3 0.4 0.5 0.6\n 0.7 0.8\n2 0 0 0 0 0 0 "
         "0 0\n",
         {1e9, 2e9},
         {{{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}}}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}}},
        {"two-port DB",
         2,
         "# Hz S DB\n5 0 0 -20 90 -40 -90 6.0205999132796 0\n",
         {5},
         {{{{1, 0}, {0, 0.1}, {0, -0.01}, {2, 0}}}}},
        {"two-port with noise parameters",
         2,
         "# MHz S RI\n100 0.1 0 0 0 0 0 0 0\n200 0.2 0 0 0 0 0 0 0\n! noise\n100 1.5 0.3 45 0.4\n"
         "200 1.6 0.3 50 0.4\n",
         {100e6, 200e6},
         {{{{0.1, 0}, {0, 0}, {0, 0}, {0, 0}}}, {{{0.2, 0}, {0, 0}, {0, 0}, {0, 0}}}}},
        // A thru stays a thru at any reference; two 25 ohm loads become -1/3 each; and S11 at 50 ohm
        // takes the transmission into account: -1/4 / (1 - (1/3)^2 / 4) = -9/35.
        {"two-port 25 ohm",
         2,
         "# GHz S RI R 25\n1 0 0 1 0 1 0 0 0\n2 0 0 0 0 0 0 0 0\n3 0 0 0.5 0 0.5 0 0 0\n",
         {1e9, 2e9, 3e9},
         {{{{0, 0}, {1, 0}, {1, 0}, {0, 0}}},
          {{{-1.0 / 3, 0}, {0, 0}, {0, 0}, {-1.0 / 3, 0}}},
          {{{-9.0 / 35, 0}, {0.5 * 8 / 9 * 36 / 35, 0}, {0.5 * 8 / 9 * 36 / 35, 0}, {-9.0 / 35, 0}}}}},
    };
    for (const GoodFile& file : files) {
        SCOPED_TRACE(file.Name);
        const DutData dut = ParseTouchstone(file.Text, file.Ports);
        EXPECT_EQ(dut.Ports, file.Ports);
        // Compared exactly, so scaling by the unit must give the very double the row holds.
        EXPECT_EQ(dut.Frequencies, file.Frequencies);
        // Both size checks must stop the test, because the loop below indexes these vectors. A
        // one-port has to leave S21 empty.
        ASSERT_EQ(dut.S.S11.size(), file.S.size());
        ASSERT_EQ(dut.S.S21.size(), file.Ports == 2 ? file.S.size() : 0);
        for (std::size_t k = 0; k < file.S.size(); ++k) {
            ExpectNear(dut.S.S11[k], file.S[k][0]);
            if (file.Ports == 2) {
                ExpectNear(dut.S.S21[k], file.S[k][1]);
                ExpectNear(dut.S.S12[k], file.S[k][2]);
                ExpectNear(dut.S.S22[k], file.S[k][3]);
            }
        }
    }
}

TEST(TouchstoneReader, RefusesBadFilesNamingTheLine) {
    // A Line of 0 stands for an error that belongs to no single line, such as an empty file.
    // Message need only be a part of the reason.
    struct BadFile {
        int Ports;
        std::string Text;
        int Line;
        std::string Message;
    };
    // The row with a zero byte passes its length of 18, as a plain literal would end at that byte.
    // In the last row S21 is 200 dB, or 1e10, and S12 is 6100 dB, or 1e305; each fits a double,
    // but their product 1e315 does not. 1e308 GHz overflows in the same way once it is turned into
    // Hz.
    const std::vector<BadFile> files = {
        {1, "", 0, "the file holds no data"},
        {2, "! only a comment\n# GHz S RI\n\n", 0, "the file holds no data"},
        {1, "# GHz Y RI\n1 0 0\n", 1, "Y parameters are not supported, only S parameters"},
        {2, "# z MHz\n", 1, "Z parameters are not supported"},
        {2, "# H\n", 1, "H parameters are not supported"},
        {2, "# GHz G RI\n", 1, "G parameters are not supported"},
        {2, "# GHz S RI XY\n", 1, "unknown option \"XY\""},
        {1, "# GHz S RI R 0\n", 1, "R must be followed by a reference resistance above 0 ohm"},
        {1, "# GHz S RI R\n", 1, "R must be followed"},
        {2, "[Version] 2.0\n", 0, "the file has no [Network Data]"},
        {2, "! c\n[Number of Ports] 2\n", 2,
         "[Number of Ports] belongs to version 2.0 files, which begin with [Version] 2.0"},
        {1, "# GHz S RI\n1 0 0\n1 0 0\n", 3, "the frequency \"1\" is not above the one before"},
        {1, "# GHz S RI\n2 0 0\n1.5 0 0\n", 3, "the frequency \"1.5\" is not above the one before"},
        {1, "# GHz S RI\n1 0 abc\n", 2, "\"abc\" is not a number"},
        {1, "# GHz S RI\n1 0 nan\n", 2, "\"nan\" is not a number"},
        {1, "# GHz S RI\n1 0,5 0\n", 2, "\"0,5\" is not a number"},
        {1, "# GHz S RI\n1 0 0 0\n", 2, "more numbers than a frequency takes (3 with the frequency)"},
        // A missing value: the short record is named, not the line after it that ran over.
        {2, "# GHz S RI\n1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0 0\n", 2,
         "the frequency \"1\" has 8 of the 9 numbers it takes"},
        {1, "# GHz S RI\n1 0.5\n2 0.4 10\n", 2, "the frequency \"1\" has 2 of the 3 numbers it takes"},
        {2, "# GHz S RI\n1 0 0 0 0 0 0 0 0\n2 0 0 0\n", 3,
         "the frequency \"2\" has 4 of the 9 numbers it takes"},
        // Five numbers, then four: a wrapped record whose frequency falls, not noise parameters.
        {2, "# GHz S RI\n1 0 0 0 0 0 0 0 0\n0.5 2 0.3 45 0.4\n0.6 2 0.3 45\n", 3,
         "the frequency \"0.5\" is not above the one before; frequencies must rise"},
        {2, "# GHz S RI\n1 0 0 0 0 0 0 0 0\n0.5 2 0.3 45 0.4\n0.6 2 0.3 45 1\n0.7 2 0.3 45\n", 5,
         "noise parameters take 5 numbers a line"},
        // Line ends of old Macintosh tools, and a byte order mark, are read; the lines still count.
        {1, "\xEF\xBB\xBF# GHz S RI\r1 0 0\r1 0 0\r", 3, "the frequency \"1\" is not above the one before"},
        {1, "# GHz S RI\r\n1 0 0\r\n\r\n1 0 0\r\n", 4, "the frequency \"1\" is not above the one before"},
        {2, "# GHz S RI\n1 0 0 0 0 0 0 0 0\n0.5 2 0.3 x 0.4\n", 3, "\"x\" is not a number"},
        {2, "# GHz S RI\n2 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n", 3, "the frequency \"1\" is not above"},
        {1, "1 0 0\n# GHz S RI\n", 2, "the option line must come before the data"},
        {1, std::string("# GHz S RI\n1 0\0 0\n", 18), 2, "not a text file (byte 0x00)"},
        {1, "\x7f\x45LF\x02\x01", 1, "not a text file (byte 0x7F)"},
        {1, "# GHz S RI\n-1 0 0\n", 2, "the frequency \"-1\" is not valid"},
        {1, "# GHz S RI\n1e308 0 0\n", 2, "the frequency \"1e308\" is not valid"},
        {1, "# GHz S DB\n1 1e308 0\n", 2, "a value lies outside the range of numbers"},
        // Finite as read, but S12 * S21 overflows on the way to 50 ohm.
        {2, "# GHz S DB R 75\n1 0 0 200 0 6100 0 0 0\n", 2, "a value lies outside the range of numbers"},
    };
    for (const BadFile& file : files) {
        SCOPED_TRACE(file.Text);
        try {
            ParseTouchstone(file.Text, file.Ports);
            // Reached only when the parser accepts the text; the handler below then does not run.
            ADD_FAILURE() << "read without error";
        } catch (const TouchstoneReadError& e) {
            EXPECT_EQ(e.Line, file.Line);
            EXPECT_NE(e.Reason.find(file.Message), std::string::npos) << e.Reason;
            // what() must be the reason with the line put before it, and without any prefix when
            // the line is 0.
            const std::string prefix = file.Line > 0 ? "line " + std::to_string(file.Line) + ": " : "";
            EXPECT_EQ(std::string(e.what()), prefix + e.Reason);
        }
    }
}

// What RF tools read: a byte order mark, CR-only and CR LF line ends, and two-port records wrapped
// after five numbers, which look like noise parameters until their second line.
TEST(TouchstoneReader, ReadsByteOrderMarksOldLineEndsAndWrappedRecords) {
    // A two-port record takes nine numbers, so "10 0.5 0 0 0" is completed by the four on the next
    // line. In the last row "5 2 0.3 45 0.4" also has five, but its frequency falls from 10 to 5
    // and another line of five follows. Those lines are noise parameters, and only 10 MHz is
    // reported. The third row mixes CR LF with CR and has no line end after its last record.
    const struct {
        int Ports;
        std::string Text;
        std::vector<double> Frequencies;
    } files[] = {
        {1, "\xEF\xBB\xBF# MHz S RI\n10 0.25 0\n", {1e7}},
        {1, "! Mac\r# MHz S RI\r10 0.25 0\r20 0.5 0\r", {1e7, 2e7}},
        {1, "# MHz S RI\r\n10 0.25 0\r\n\r20 0.5 0", {1e7, 2e7}},
        {2, "# MHz S RI\n10 0.5 0 0 0\n0 0 0 0\n20 0.5 0 0 0\n0 0 0 0\n", {1e7, 2e7}},
        {2, "# MHz S RI\n10 0.5 0 0 0 0 0 0 0\n5 2 0.3 45 0.4\n6 2 0.3 45 0.4\n", {1e7}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Text);
        EXPECT_EQ(ParseTouchstone(file.Text, file.Ports).Frequencies, file.Frequencies);
    }
}

TEST(TouchstoneReader, ReadsFilesByTheirExtension) {
    TempDir dir;
    // The number of ports comes from the extension, here in upper case.
    WriteBytes(dir.File("dut.S2P"), "# MHz S RI\n10 0.5 0 0 0 0 0 0 0\n");
    WriteBytes(dir.File("dut.s1p"), "# MHz S RI\n10 0.25 0\n");
    WriteBytes(dir.File("bad.s1p"), "# MHz S RI\n10 0.25\n20 0 0\n");
    WriteBytes(dir.File("dut.txt"), "# MHz S RI\n10 0.25 0\n");
    EXPECT_EQ(ReadTouchstoneFile(dir.File("dut.S2P")).Ports, 2);
    EXPECT_EQ(ReadTouchstoneFile(dir.File("dut.s1p")).S.S11[0], TComplex(0.25, 0));

    // Turns the outcome into a string, so that a file read without error fails the comparisons
    // below with "no error" instead of ending the test.
    const auto message = [](const std::string& name) {
        try {
            ReadTouchstoneFile(name);
        } catch (const TouchstoneReadError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(dir.File("bad.s1p")),
              "\"" + dir.File("bad.s1p") + "\": line 2: the frequency \"10\" has 2 of the 3 numbers it takes");
    EXPECT_NE(message(dir.File("dut.txt")).find("a DUT file must end in .s1p, .s2p, .s3p, .s4p or .ts"), std::string::npos);
    // The system's reason, as the other readers give it.
    const std::string missing = dir.File("missing.s2p");
    EXPECT_EQ(message(missing), "\"" + missing + "\": cannot open the file (" +
                                    std::generic_category().message(ENOENT) + ")");
#ifndef _WIN32
    // Opening follows symbolic links: the first leads to a name that does not exist, hence ENOENT,
    // and the second to itself, hence ELOOP.
    const std::string dangling = dir.File("dangling.s2p"), loop = dir.File("loop.s2p"), fifo = dir.File("fifo.s1p");
    std::filesystem::create_symlink("nowhere.s2p", dangling);
    std::filesystem::create_symlink("loop.s2p", loop);
    // Without the FIFO the check on it would meet a missing file instead, so a failure here ends
    // the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(message(dangling), "\"" + dangling + "\": cannot open the file (" +
                                     std::generic_category().message(ENOENT) + ")");
    EXPECT_EQ(message(loop), "\"" + loop + "\": cannot open the file (" +
                                 std::generic_category().message(ELOOP) + ")");
    // Refused at once: no writer ever opens the FIFO, so a blocking open would wait for ever.
    EXPECT_EQ(message(fifo), "\"" + fifo + "\": cannot open the file (not a regular file)");
#endif

    // Too large: a sparse file just above the limit is refused before it is parsed.
    const std::string large = dir.File("large.s2p");
    // resize_file needs an existing file, so an empty one is written first and then stretched to
    // one byte over the limit.
    WriteBytes(large, "");
    std::filesystem::resize_file(large, LargestDutFile + 1);
    EXPECT_NE(message(large).find("larger than 64 MiB"), std::string::npos);
}

TEST(TouchstoneReader, InterpolatesTheLoadInsideTheRangeOnly) {
    // S11 is the load. The 9s in S21 and S12 and the 0.5 in S22 would show up in the result if
    // another parameter were taken.
    const DutData dut = ParseTouchstone("# Hz S RI\n100 0 0 9 9 9 9 0.5 0\n200 1 -1 0 0 0 0 0 0\n"
                                        "400 0 1 0 0 0 0 0 0\n",
                                        2);
    struct Case {
        double Frequency;
        std::optional<TComplex> Load;
    };
    // Real and imaginary parts are interpolated linearly: 300 Hz lies halfway between 1 - 1j at
    // 200 and 1j at 400, which gives 0.5. The end points 100 and 400 belong to the range; a
    // frequency just outside it, or a NaN, gives no load.
    const std::vector<Case> cases = {
        {99.999, std::nullopt}, {100, TComplex{0, 0}},        {150, TComplex{0.5, -0.5}},
        {200, TComplex{1, -1}}, {300, TComplex{0.5, 0}},      {400, TComplex{0, 1}},
        {400.01, std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Frequency);
        const std::optional<TComplex> load = DutLoadAt(dut, c.Frequency);
        // Must stop the test on a mismatch, as the expected load is dereferenced whenever the
        // actual one exists.
        ASSERT_EQ(load.has_value(), c.Load.has_value());
        if (load)
            ExpectNear(*load, *c.Load);
    }

    // Values at the ends of the range of numbers: their difference alone would overflow.
    const DutData extreme = ParseTouchstone("# Hz S RI\n100 1e308 -1e308\n200 -1e308 1e308\n", 1);
    // From 1e308 to -1e308 the difference is -2e308, past the largest double. Weighting each end
    // first keeps the terms finite, and halfway they cancel to 0.
    ExpectNear(*DutLoadAt(extreme, 150), TComplex{0, 0});
    const TComplex quarter = *DutLoadAt(extreme, 125);
    // A quarter of the way gives 0.75 * 1e308 - 0.25 * 1e308 = 0.5e308. At this size an absolute
    // tolerance of 1e-9 means nothing, so the comparison is relative.
    EXPECT_DOUBLE_EQ(quarter.real(), 0.5e308);
    EXPECT_DOUBLE_EQ(quarter.imag(), -0.5e308);
}

} // namespace
} // namespace zemra
