/*
 * Pins the [Response] section of the response window's settings and the reading of band lists.
 * Settings go through WriteResponseSettings and are compared byte by byte with a literal file,
 * then read back and compared with the original. The range tests start from hand-written lines and
 * apply each case's change to the defaults to get the expected settings. Faulty values do not
 * raise errors here; they fall back to defaults, singly or as a group. The band list tests need no
 * file and call the parsers directly.
 */
#include "settings/ResponseSettings.h"

#include "TestFiles.h"
#include "text/Numbers.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace zemra {

// Failures show the settings as the file would hold them.
void PrintTo(const ResponseSettings& s, std::ostream* os) {
    *os << "DutFiles " << s.DutFiles[0] << "|" << s.DutFiles[1] << "|" << s.DutFiles[2] << "|"
        << s.DutFiles[3] << " ports " << s.DutPorts[0] << s.DutPorts[1] << s.DutPorts[2] << s.DutPorts[3]
        << " sweep " << s.SweepStart << ".." << s.SweepStop << "/" << s.SweepPoints << " F0 " << s.F0
        << " lossless " << s.MatchLossless << " grid " << s.AdmittanceGrid << " Q " << s.Q << " bands "
        << s.BandText << " target " << s.BandTarget << " tolerance " << s.BandTolerance << " geometry "
        << s.Left << "," << s.Top << " " << s.Width << "x" << s.Height;
}

namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The defaults as the window wrote them before the keys were a table: the file's bytes stay.
const std::string DefaultFile = "[Response]\r\nDutFile1=\r\nDutFile2=\r\nDutFile3=\r\nDutFile4=\r\n"
                                "SweepStart=10000000\r\nSweepStop=6000000000\r\nSweepPoints=201\r\n"
                                "F0=1000000000\r\nMatchLossless=0\r\nAdmittanceGrid=0\r\nQ=0\r\n"
                                "Bands=2400:2500\r\nBandTarget=10\r\nBandTolerance=0\r\n"
                                "Left=0\r\nTop=0\r\nWidth=0\r\nHeight=0\r\n\r\n";

// Must stay in step with ChosenFile, which is this state as text. The DUT ports keep their default
// of 1, so that file has no DutPort key, and the folders are set because unset ones, as in
// DefaultFile, get no key.
ResponseSettings Chosen() {
    ResponseSettings s = DefaultResponseSettings();
    s.DutFiles[1] = "/data/dut 2.s1p";
    s.SweepStart = 1e6;
    s.SweepStop = 2.5e9;
    s.SweepPoints = 1601;
    s.F0 = 433.92e6;
    s.MatchLossless = true;
    s.AdmittanceGrid = true;
    s.Q = 12.5;
    s.BandText = "2400:2480, 5150:5350";
    s.BandTarget = 12.5;
    s.BandTolerance = 3;
    s.Left = -40;
    s.Top = 50;
    s.Width = 820;
    s.Height = 600;
    s.DutFolder = "/data";
    s.PictureFolder = "/home/bench/pictures";
    s.CurveFolder = "/home/bench/curves";
    s.ReportFolder = "/home/bench/reports";
    return s;
}

const std::string ChosenFile = "[Response]\r\nDutFile1=\r\nDutFile2=/data/dut 2.s1p\r\nDutFile3=\r\nDutFile4=\r\n"
                               "SweepStart=1000000\r\nSweepStop=2500000000\r\nSweepPoints=1601\r\n"
                               "F0=433920000\r\nMatchLossless=1\r\nAdmittanceGrid=1\r\nQ=12.5\r\n"
                               "Bands=2400:2480, 5150:5350\r\nBandTarget=12.5\r\nBandTolerance=3\r\n"
                               "Left=-40\r\nTop=50\r\nWidth=820\r\nHeight=600\r\n"
                               "DutFolder=/data\r\nPictureFolder=/home/bench/pictures\r\n"
                               "CurveFolder=/home/bench/curves\r\nReportFolder=/home/bench/reports\r\n\r\n";

#ifdef _WIN32
// The file holds names as 8-bit text: a DUT file the code page cannot hold is kept as none, never as
// a look-alike that names another file.
TEST(ResponseSettings, ADutFileTheCodePageCannotHoldIsStoredAsNone) {
    TempDir dir;
    ResponseSettings s = Chosen();
    // The first DUT file is none in Chosen(), so the output equals ChosenFile only if this name is
    // stored as an empty DutFile1.
    s.DutFiles[0] = std::filesystem::path(u8"C:\\\u0141\u00F3d\u017A \u041F\u0430\u043F\u043A\u0430.s1p");
    WriteResponseSettings(dir.File("r.ini"), s);
    EXPECT_EQ(ReadBytes(dir.File("r.ini")), ChosenFile);
}
#endif

TEST(ResponseSettings, AreWrittenAsBeforeAndReadBack) {
    const struct {
        const char* Name;
        ResponseSettings Settings;
        // A reference is enough, since both texts are constants that outlive the test.
        const std::string& File;
    } cases[] = {{"defaults", DefaultResponseSettings(), DefaultFile}, {"chosen", Chosen(), ChosenFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string file = dir.File("Zemra_PXI_Response.ini");
        WriteResponseSettings(file, c.Settings);
        EXPECT_EQ(ReadBytes(file), c.File);
        EXPECT_EQ(ReadResponseSettings(file), c.Settings);

        // Only the section is replaced; the file's other sections stay.
        WriteBytes(file, "[Other]\r\nKey=1\r\n[Response]\r\nOld=1\r\n");
        WriteResponseSettings(file, c.Settings);
        // The old section's unknown key is gone, and a blank line now parts the foreign section
        // from the new one, which ends the file.
        EXPECT_EQ(ReadBytes(file), "[Other]\r\nKey=1\r\n\r\n" + c.File);
    }
    EXPECT_EQ(ReadResponseSettings(""), DefaultResponseSettings()) << "no file";
    TempDir dir;
    // A file that does not exist is no error. The check of the folder's entries below also shows
    // that reading did not create it.
    EXPECT_EQ(ReadResponseSettings(dir.File("absent.ini")), DefaultResponseSettings());
    WriteResponseSettings("", Chosen());
    EXPECT_TRUE(dir.Entries().empty());
}

// A DUT port is written only once it is another than port 1, after the files: files that never chose
// one keep their bytes.
TEST(ResponseSettings, ADutPortOtherThanTheFirstIsWrittenAfterTheFiles) {
    ResponseSettings s = DefaultResponseSettings();
    EXPECT_EQ(s.DutPorts, (std::array<std::int32_t, PortCount>{1, 1, 1, 1}));
    s.DutFiles[2] = "/data/coupler.s3p";
    // Keys count from 1 and the array from 0, so index 2 is written as DutPort3, next to DutFile3.
    s.DutPorts[2] = 3;
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI_Response.ini");
    WriteResponseSettings(file, s);
    // The tail is cut out of DefaultFile from SweepStart on, so a change to the later defaults has
    // to be made in one place.
    EXPECT_EQ(ReadBytes(file), "[Response]\r\nDutFile1=\r\nDutFile2=\r\nDutFile3=/data/coupler.s3p\r\n"
                               "DutFile4=\r\nDutPort3=3\r\n" +
                                   DefaultFile.substr(DefaultFile.find("SweepStart=")));
    EXPECT_EQ(ReadResponseSettings(file), s);
}

// Reading works in two steps. Text that is not a number first becomes that key's own default; then
// the group is checked as a whole. That is why SweepStart=abc still leaves a stop of 5000000000
// and 401 points in force, while SweepStop=5000000 alone loses the sweep: it lies below the
// default start of 10000000.
TEST(ResponseSettings, AValueOutsideItsRangeTakesTheDefaultsOfItsGroup) {
    using Change = std::function<void(ResponseSettings&)>;
    const ResponseSettings defaults = DefaultResponseSettings();
    // Several cases sit at a limit or just past it: Q is taken at 100 and refused at 100.5,
    // BandTarget is taken at 60 and refused at 60.5, and DUT ports run from 1 to 4. Start and stop
    // of a sweep may not be equal. Target and tolerance are judged apart from the sweep.
    const struct {
        const char* Lines;
        // Changes a copy of the defaults into what the lines should give; an empty body means that
        // nothing of them may be taken.
        Change Expected;
    } cases[] = {
        // The sweep is one choice: a bad part of it keeps the default sweep.
        {"SweepStart=1000000\r\nSweepStop=2000000000\r\nSweepPoints=401\r\n",
         [](ResponseSettings& s) { s.SweepStart = 1e6, s.SweepStop = 2e9, s.SweepPoints = 401; }},
        {"SweepStart=-1\r\nSweepStop=2000000000\r\nSweepPoints=401\r\n", [](ResponseSettings&) {}},
        {"SweepStart=3000000000\r\nSweepStop=2000000000\r\n", [](ResponseSettings&) {}},
        {"SweepStart=2000000000\r\nSweepStop=2000000000\r\n", [](ResponseSettings&) {}},
        {"SweepStop=2000000000\r\nSweepPoints=1\r\n", [](ResponseSettings&) {}},
        {"SweepPoints=200002\r\n", [](ResponseSettings&) {}},
        // What cannot be read is the default, which the rest of the sweep then goes with.
        {"SweepStart=abc\r\nSweepStop=5000000000\r\nSweepPoints=401\r\n",
         [](ResponseSettings& s) { s.SweepStop = 5e9, s.SweepPoints = 401; }},
        {"SweepStop=5000000\r\n", [](ResponseSettings&) {}},
        {"F0=0\r\n", [](ResponseSettings&) {}},
        {"F0=-1e9\r\n", [](ResponseSettings&) {}},
        {"F0=2,4e9\r\n", [](ResponseSettings& s) { s.F0 = 2.4e9; }},
        {"Q=100\r\n", [](ResponseSettings& s) { s.Q = 100; }},
        {"Q=100.5\r\n", [](ResponseSettings&) {}},
        {"Q=-3\r\n", [](ResponseSettings&) {}},
        {"MatchLossless=1\r\nAdmittanceGrid=0x1\r\n",
         [](ResponseSettings& s) { s.MatchLossless = true, s.AdmittanceGrid = true; }},
        {"MatchLossless=2\r\nAdmittanceGrid=yes\r\n", [](ResponseSettings&) {}},
        {"Bands=2400-2500\r\n", [](ResponseSettings&) {}},
        {"Bands=\r\n", [](ResponseSettings&) {}},
        {"Bands=5150:5350\r\n", [](ResponseSettings& s) { s.BandText = "5150:5350"; }},
        {"BandTarget=60\r\nBandTolerance=50\r\n",
         [](ResponseSettings& s) { s.BandTarget = 60, s.BandTolerance = 50; }},
        {"BandTarget=60.5\r\nBandTolerance=80\r\n", [](ResponseSettings&) {}},
        {"BandTarget=abc\r\nBandTolerance=-1\r\n", [](ResponseSettings&) {}},
        // A place without a size is none: the window opens at its own size.
        {"Left=10\r\nTop=20\r\nWidth=800\r\nHeight=600\r\n",
         [](ResponseSettings& s) { s.Left = 10, s.Top = 20, s.Width = 800, s.Height = 600; }},
        {"Left=abc\r\nTop=20\r\nWidth=800\r\nHeight=600\r\n",
         [](ResponseSettings& s) { s.Top = 20, s.Width = 800, s.Height = 600; }},
        {"Left=10\r\nTop=20\r\nWidth=800\r\n", [](ResponseSettings&) {}},
        {"Left=10\r\nTop=20\r\nWidth=-800\r\nHeight=600\r\n", [](ResponseSettings&) {}},
        {"DutFile3=/data/antenna.s1p\r\n", [](ResponseSettings& s) { s.DutFiles[2] = "/data/antenna.s1p"; }},
        {"DutPort2=3\r\nDutPort4=4\r\n", [](ResponseSettings& s) { s.DutPorts[1] = 3, s.DutPorts[3] = 4; }},
        {"DutPort1=0\r\nDutPort2=5\r\nDutPort3=x\r\n", [](ResponseSettings&) {}},
    };
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI_Response.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        WriteBytes(file, std::string("[Response]\r\n") + c.Lines);
        ResponseSettings expected = defaults;
        c.Expected(expected);
        EXPECT_EQ(ReadResponseSettings(file), expected);
    }
}

// A frequency the window's boxes cannot show, and a place or size beyond any screen, take the
// defaults of their group: 2147483647 would overflow the window's rectangle.
TEST(ResponseSettings, WhatTheWindowCannotShowOrPlaceTakesTheDefaults) {
    using Change = std::function<void(ResponseSettings&)>;
    // The limits themselves are still taken: frequencies from 1000 to 1e12 Hz, places from -100000
    // to 100000, sizes from 1 to 100000. 999, 1.000001e12 and 100001 are the nearest values
    // refused. 2147483647 and -2147483648 are the ends of the 32-bit range, so they can be read as
    // integers and fail on the limit instead.
    const struct {
        const char* Lines;
        Change Expected;
    } cases[] = {
        {"Left=2147483647\r\nTop=0\r\nWidth=2147483647\r\nHeight=600\r\n", [](ResponseSettings&) {}},
        {"Left=-2147483648\r\nTop=0\r\nWidth=800\r\nHeight=600\r\n", [](ResponseSettings&) {}},
        {"Left=-100000\r\nTop=100000\r\nWidth=100000\r\nHeight=1\r\n",
         [](ResponseSettings& s) { s.Left = -100000, s.Top = 100000, s.Width = 100000, s.Height = 1; }},
        {"Left=0\r\nTop=100001\r\nWidth=800\r\nHeight=600\r\n", [](ResponseSettings&) {}},
        {"Left=0\r\nTop=0\r\nWidth=800\r\nHeight=100001\r\n", [](ResponseSettings&) {}},
        {"SweepStart=1000\r\nSweepStop=1e12\r\n", [](ResponseSettings& s) { s.SweepStart = 1e3, s.SweepStop = 1e12; }},
        {"SweepStart=999\r\nSweepStop=2e9\r\n", [](ResponseSettings&) {}},
        {"SweepStart=1\r\nSweepStop=2\r\nSweepPoints=3\r\n", [](ResponseSettings&) {}},
        {"SweepStop=1.000001e12\r\n", [](ResponseSettings&) {}},
        {"F0=1000\r\n", [](ResponseSettings& s) { s.F0 = 1e3; }},
        {"F0=999\r\n", [](ResponseSettings&) {}},
        {"F0=2e12\r\n", [](ResponseSettings&) {}},
    };
    TempDir dir;
    const std::string file = dir.File("Zemra_PXI_Response.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        WriteBytes(file, std::string("[Response]\r\n") + c.Lines);
        ResponseSettings expected = DefaultResponseSettings();
        c.Expected(expected);
        EXPECT_EQ(ReadResponseSettings(file), expected);
    }
}

// A list is taken whole or not at all: one bad item gives nullopt even when the others are good.
// The numbers come back in hertz, so 2400.5 is compared with 2400.5e6.
TEST(ResponseSettings, BandListsAreReadInMegahertz) {
    using Bands = std::vector<std::pair<double, double>>;
    // Spaces around a number are dropped, but not inside it, as 24 00 shows. A band may start and
    // end at the same frequency. The comma always separates bands here, so 2400,5:2500 is an item
    // without a colon followed by 5:2500, not a decimal comma.
    const struct {
        const char* Text;
        std::optional<Bands> Expected;
    } cases[] = {
        {"2400:2500", Bands{{2400e6, 2500e6}}},
        {" 2400 : 2500 ,5150:5350 ", Bands{{2400e6, 2500e6}, {5150e6, 5350e6}}},
        {"2400.5:2400.5", Bands{{2400.5e6, 2400.5e6}}},
        {"2.4e3:2.5e3", Bands{{2400e6, 2500e6}}},
        {"2500:2400", std::nullopt},
        {"", std::nullopt},
        {"2400", std::nullopt},
        {"2400:", std::nullopt},
        {":2500", std::nullopt},
        {"2400:2500,", std::nullopt},
        {"2400:2500,,5150:5350", std::nullopt},
        {"0:2500", std::nullopt},
        {"-5:2500", std::nullopt},
        {"+5:2500", std::nullopt},
        {"inf:inf", std::nullopt},
        {"nan:2500", std::nullopt},
        {"1e400:1e401", std::nullopt},
        {"24 00:2500", std::nullopt},
        {"2400:2500:2600", std::nullopt},
        {"2400,5:2500", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseBandList(c.Text), c.Expected);
    }
}

// The tools read --band in hertz with their own number rule; each fault names the first item or
// number that shows it.
TEST(ResponseSettings, ABandListSaysWhatIsWrongWithIt) {
    using Fault = BandListProblem::Fault;
    // ReadBandList leaves the number rule to its caller. This one takes the text as hertz without
    // scaling and answers nullopt both for text that is no number and for a value of 0 or below.
    const FrequencyReader hertz = [](std::string_view text) -> std::optional<double> {
        const std::optional<double> value = ParseNumber(text);
        return value && *value > 0 ? value : std::nullopt;
    };
    struct Case {
        std::string Text;
        // No fault means that the list must be read; the item is then not looked at.
        std::optional<Fault> What;
        std::string Item;
    };
    // Items are judged from left to right and the first fault wins: 5:4,x:1 reports the reversed
    // band, not the x after it. The text named is the single number for NotAFrequency and the
    // whole item for the other two faults, which is empty after a trailing comma.
    const std::vector<Case> cases = {
        {"1:2,3:3", std::nullopt, ""},      {"1:2,3", Fault::NotABand, "3"},
        {"1:2,", Fault::NotABand, ""},      {"1:x,y:2", Fault::NotAFrequency, "x"},
        {"0:2", Fault::NotAFrequency, "0"}, {"5:4,x:1", Fault::EndsBelowStart, "5:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto read = ReadBandList(c.Text, hertz);
        // The result is a variant of bands or problem, and get_if gives null when it holds the
        // bands.
        const auto* problem = std::get_if<BandListProblem>(&read);
        // Has to be an ASSERT: past this line problem and c.What are known to agree, which the
        // reads of c.What and of the bands below depend on.
        ASSERT_EQ(problem != nullptr, c.What.has_value());
        if (problem == nullptr) {
            // The bands are those of 1:2,3:3, the one good list in the table; another good list
            // would need its expected bands in the case itself.
            EXPECT_EQ(std::get<0>(read), (std::vector<std::pair<double, double>>{{1, 2}, {3, 3}}));
            continue;
        }
        EXPECT_EQ(problem->What, *c.What);
        EXPECT_EQ(problem->Text, c.Item);
    }
}

} // namespace
} // namespace zemra
