// Runs the built zemra-match as a process and checks its table, its exit status and the model file.

#include "BandReference.h"
#include "FastIni/TCustomIniFile.h"
#include "PartFiles.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "model/ElementScales.h"
#include "settings/ModelFile.h"
#include "touchstone/PartFiles.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// Port 2 (index 1) is lossy and in E12; the comment-free text is kept byte for byte apart from the
// keys a write changes.
const std::string ModelText = "[Zemra]\r\n"
                              "cbPort=1\r\n"
                              "NamePrefix=Bench_\r\n"
                              "Circuit1=8\r\n"
                              "Smooth1=1\r\n"
                              "L1=1.5E-8\r\n"
                              "R1=0.7\r\n"
                              "C1=2.2E-12\r\n"
                              "G1=0.0004\r\n"
                              "TrackL1=5\r\n"
                              "TrackR1=2\r\n"
                              "L11=3.9E-9\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "Key=Value\r\n"
                              "\r\n";

struct Result {
    int Status;
    std::string Out;
    std::string Err;
};

const std::string& Separator = testing::PathSeparator;
using testing::Parsed;
using testing::Split;
using testing::TextOf;

class MatchCommand : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(root_ / "model.ini", ModelText); }

    Result Run(const std::vector<std::string>& arguments) const {
        const int status =
            testing::RunProgram(ZEMRA_MATCH, arguments, root_, root_ / "stdout", root_ / "stderr");
        Result result{status, TextOf(ReadBytes(root_ / "stdout")), TextOf(ReadBytes(root_ / "stderr"))};
        fs::remove(root_ / "stdout");
        fs::remove(root_ / "stderr");
        return result;
    }

    // The table rows after the header, split into columns.
    static std::vector<std::vector<std::string>> Rows(const std::string& out) {
        return testing::Rows(out, "code\ttopology\tsolution\telement1\tvalue1\telement2\tvalue2\tsnapped1\t"
                                  "snapped2\treturn_loss_dB\tsnapped_return_loss_dB\tcircuit_loss_dB");
    }

    testing::TempDir directory_;
    const fs::path root_ = directory_.Path;
};

TEST_F(MatchCommand, ListsExactMatchesOfEveryTopology) {
    const Result r = Run({"--load", "12.5-j30", "--freq", "900M", "--topology", "all"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const TComplex load = ReflectionOf({12.5, -30});
    int solutions = 0;
    std::vector<int> codes;
    for (const auto& row : Rows(r.Out)) {
        ASSERT_GE(row.size(), 3u);
        const int code = std::stoi(row[0]);
        if (codes.empty() || codes.back() != code)
            codes.push_back(code);
        EXPECT_EQ(row[1], TopologyName(code));
        if (row[2] == "none") {
            EXPECT_EQ(row.size(), 3u);
            continue;
        }
        ++solutions;
        ASSERT_EQ(row.size(), 12u);
        EXPECT_EQ(row[11], "0.00");
        const auto slots = MatchedSlots(code);
        EXPECT_EQ(row[3], code >= 7 ? "L1" : code >= 5 ? "C1" : "L");
        EXPECT_EQ(row[5], code >= 7 ? "L2" : code >= 5 ? "C2" : "C");
        EXPECT_GE(Parsed(row[9]), 180.0);
        // The snapped values give the return loss printed beside them (Smooth scale, lossless).
        std::array<double, SlotCount> values{};
        values[CodeOf(slots[0])] = SnapToScale(Parsed(row[7]), 3, 0);
        values[CodeOf(slots[1])] = SnapToScale(Parsed(row[8]), 3, 0);
        const double snapped = std::abs(InputReflection(code, values, 900e6, load));
        EXPECT_NEAR(Parsed(row[10]), -20 * std::log10(snapped), 0.006) << row[0];
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(solutions, 4);
}

TEST_F(MatchCommand, ReportsSingleElementMatches) {
    // 40 - j20 ohm lies on the g = 1 circle: a 15.9 nH shunt inductor matches it alone, with the
    // other element absent (0), in every topology that has a shunt inductor.
    const Result r = Run({"--load", "40-j20", "--freq", "1G"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const double shuntL = 1 / (0.01 * 2 * 3.14159265358979323846 * 1e9);
    std::vector<int> single;
    for (const auto& row : Rows(r.Out)) {
        if (row.size() < 12)
            continue;
        const double a = Parsed(row[4]), b = Parsed(row[6]);
        if ((a == 0 && std::fabs(b - shuntL) < 1e-9 * shuntL) ||
            (b == 0 && std::fabs(a - shuntL) < 1e-9 * shuntL))
            single.push_back(std::stoi(row[0]));
    }
    EXPECT_EQ(single, (std::vector<int>{2, 3, 4, 7, 8}));
}

TEST_F(MatchCommand, APartFileOfTheModelIsHeldAndTheOtherElementFound) {
    // Port 2: Series L - Shunt C with a 3.3 nH series-thru part file in L and C found alone; the
    // part does not reach 4 GHz.
    const auto part = [](double f) { return std::complex<double>{0.4, 2 * 3.14159265358979323846 * f * 3.3e-9}; };
    WriteBytes(root_ / "part.s2p", testing::PartFileText({100e6, 1e9, 3e9}, part, false));
    WriteBytes(root_ / "parts.ini", "[Zemra]\r\nCircuit1=0\r\nG1=0\r\n[ZemraParts]\r\nPartL1=part.s2p\r\n"
                                    "PartFixtureL1=0\r\n");
    const Result r = Run({"--load", "100-j50", "--freq", "1G", "--topology", "0", "--model", "parts.ini", "--port", "2"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[0][2], "1");
    EXPECT_NEAR(Parsed(rows[0][4]), 3.3e-9, 1e-15); // the part's equivalent inductance at 1 GHz
    EXPECT_GT(Parsed(rows[0][6]), 0);

    const Result outside =
        Run({"--load", "100-j50", "--freq", "4G", "--topology", "0", "--model", "parts.ini", "--port", "2"});
    EXPECT_EQ(outside.Status, 2);
    EXPECT_NE(outside.Err.find("covers 1e+08..3e+09 Hz, not 4e+09 Hz"), std::string::npos) << outside.Err;
    EXPECT_EQ(outside.Out, "");
}

TEST_F(MatchCommand, ALibrarySlotSnapsToAPartThatIsNamedAndWritten) {
    // Port 2: Series L - Shunt C with L from a library of 1 to 12 nH parts with 0.1 pF across them.
    fs::create_directories(root_ / "lib");
    for (int n = 1; n <= 12; ++n)
        WriteBytes(root_ / "lib" / ("L" + std::to_string(n) + "n.s2p"),
                   testing::PartFileText({10e6, 1e9, 2e9},
                                         [n](double f) {
                                             const double w = 2 * 3.14159265358979323846 * f;
                                             return 1.0 / (1.0 / std::complex<double>{0.3, w * n * 1e-9} +
                                                           std::complex<double>{0, w * 0.1e-12});
                                         },
                                         false));
    WriteBytes(root_ / "lib.ini", "[Zemra]\r\nCircuit1=0\r\nSmooth1=3\r\nG1=0\r\n[ZemraParts]\r\nLibraryL1=lib\r\n");
    const Result r = Run({"--load", "80+j60", "--freq", "1.2G", "--topology", "0", "--model", "lib.ini", "--port",
                          "2", "--write", "lib.ini"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_FALSE(rows.empty());
    const auto best = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return Parsed(a.at(10)) > Parsed(b.at(10));
    });
    // The snapped L is a part's value in the library (n nH at 10 MHz, to 1e-5), named on standard
    // error, and what is written resolves to that part again.
    const double snapped = Parsed(best->at(7));
    const long n = std::lround(snapped / 1e-9);
    EXPECT_NEAR(snapped, n * 1e-9, 1e-5 * snapped);
    const std::string line = "zemra-match: topology 0 solution " + best->at(2) + ": L is the part \"";
    const std::size_t at = r.Err.find(line);
    ASSERT_NE(at, std::string::npos) << r.Err;
    const std::string shown = r.Err.substr(at, r.Err.find('\n', at) - at);
    const std::string file = "lib" + Separator + "L" + std::to_string(n) + "n.s2p\"";
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), file.size())), file) << r.Err;
    const LoadedState stored = LoadModelFile((root_ / "lib.ini").string());
    const ElementModels models = ResolveElementModels(stored.Parts[1], stored.Models.Port(1));
    ASSERT_TRUE(models[ElementSlot::L].Part);
    EXPECT_EQ(fs::path(models[ElementSlot::L].Part->FileName()).filename().string(), "L" + std::to_string(n) + "n.s2p");
}

TEST_F(MatchCommand, ALibraryPartThatDoesNotReachTheFrequencyIsLeftOutNotHeld) {
    // 1 to 6 nH measured to 2 GHz, 7 to 12 nH to 1 GHz only; the port's slot holds 10 nH, a part
    // that does not reach 1.5 GHz.
    fs::create_directories(root_ / "lib");
    for (int n = 1; n <= 12; ++n)
        WriteBytes(root_ / "lib" / ("L" + std::to_string(n) + "n.s2p"),
                   testing::PartFileText(n <= 6 ? std::vector<double>{10e6, 1e9, 2e9} : std::vector<double>{10e6, 1e9},
                                         [n](double f) {
                                             return std::complex<double>{0.3, 2 * 3.14159265358979323846 * f * n * 1e-9};
                                         },
                                         false));
    WriteBytes(root_ / "lib.ini",
               "[Zemra]\r\nCircuit1=0\r\nSmooth1=3\r\nL1=1E-8\r\nG1=0\r\n[ZemraParts]\r\nLibraryL1=lib\r\n");
    const Result r =
        Run({"--load", "80+j60", "--freq", "1.5G", "--topology", "0", "--model", "lib.ini", "--port", "2"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const long n = std::lround(Parsed(row.at(7)) / 1e-9);
        EXPECT_TRUE(n >= 1 && n <= 6) << row.at(7);
    }
    for (int n = 7; n <= 12; ++n)
        EXPECT_NE(r.Err.find("L" + std::to_string(n) + "n.s2p\" does not cover 1.5e+09 Hz and is left out"),
                  std::string::npos)
            << r.Err;
    EXPECT_EQ(r.Err.find("L6n.s2p\" does not cover"), std::string::npos) << r.Err;
}

TEST_F(MatchCommand, NamesMatchesMadeByTheLosses) {
    // Port 1 keeps the default 50 ohm loss of its inductor: a lossless reactance is matched only by
    // burning the power in it.
    WriteBytes(root_ / "defaults.ini", "[Zemra]\r\nG0=0\r\n");
    const Result r =
        Run({"--load", "0-j50", "--freq", "1G", "--topology", "1", "--model", "defaults.ini", "--port", "1"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].size(), 12u);
    EXPECT_EQ(rows[0][11], "inf");
    EXPECT_NE(r.Err.find("topology 1 solution 1 loses inf dB in the circuit's own losses"), std::string::npos)
        << r.Err;
}

TEST_F(MatchCommand, TypicalPartsMatchByTheirQWhateverTheModelHolds) {
    // Port 2 keeps 0.7 ohm and 0.4 mS: with --losses typical its elements have a Q of 30 and 100.
    const Result r = Run({"--load", "12.5-j30", "--freq", "900M", "--model", "model.ini", "--port", "2",
                          "--losses", "typical"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const TComplex load = ReflectionOf({12.5, -30});
    int solutions = 0;
    for (const auto& row : Rows(r.Out)) {
        if (row.size() < 12)
            continue;
        ++solutions;
        const std::int32_t code = std::stoi(row[0]);
        const auto slots = MatchedSlots(code);
        std::array<double, SlotCount> values{};
        values[CodeOf(slots[0])] = Parsed(row[4]);
        values[CodeOf(slots[1])] = Parsed(row[6]);
        EXPECT_LE(std::sqrt(testing::RefSquaredReflection(code, values, 900e6, load, testing::RefTypicalParts())), 1e-7)
            << row[0];
        EXPECT_GT(Parsed(row[11]), 0.0) << "the parts' own losses take some power";
    }
    EXPECT_GE(solutions, 2);
}

TEST_F(MatchCommand, WriteKeepsEveryOtherByte) {
    // Comments, blank lines inside the section, spaces around '=', LF line ends, a key of another
    // section with the same name and a last line without its end all stay as they are.
    const std::string text = "; bench model\n[Zemra]\ncbPort = 1\n\n; port 1\nCircuit1 = 8\nL1=1.5E-8\n"
                             "[Other]\nL1=keep\n[Zemra]\nC1=2.2E-12\nSmooth1=3\n  R1 =0\n\nG1=0\n; tail";
    WriteBytes(root_ / "kept.ini", text);
    const Result r =
        Run({"--load", "20+j15", "--freq", "1.2G", "--topology", "1", "--write", "kept.ini", "--port", "2"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const PortModel stored = LoadModelFile((root_ / "kept.ini").string()).Models.Port(1);
    const std::string l = FormatIniFloat(stored.Base(ElementSlot::L));
    const std::string c = FormatIniFloat(stored.Base(ElementSlot::C));
    // The last section is the one read: its keys change in place, the missing ones follow its last
    // line that is not blank.
    EXPECT_EQ(ReadBytes(root_ / "kept.ini"),
              "; bench model\n[Zemra]\ncbPort = 1\n\n; port 1\nCircuit1 = 8\nL1=1.5E-8\n"
              "[Other]\nL1=keep\n[Zemra]\nC1=" +
                  c + "\nSmooth1=3\n  R1 =0\n\nG1=0\n; tail\nCircuit1=1\nL1=" + l +
                  "\nTrackL1=0\nTrackC1=0\n");
    EXPECT_EQ(stored.Circuit, 1);
}

TEST_F(MatchCommand, DutFileGivesTheSameLoadAsTheImpedance) {
    // The file holds the reflection of 12.5-j30 ohm at 900 MHz, at 100 ohm reference and in DB, between
    // two other points; a two-port with port 2 matched offers its S11.
    const TComplex at100 = (TComplex{12.5, -30} - 100.0) / (TComplex{12.5, -30} + 100.0);
    char db[32], angle[32];
    *std::to_chars(db, db + 31, 20 * std::log10(std::abs(at100))).ptr = 0;
    *std::to_chars(angle, angle + 31, std::arg(at100) * 180 / 3.14159265358979323846).ptr = 0;
    WriteBytes(root_ / "dut.s2p", "# MHz S DB R 100\n800 0 0 -3 0 -3 0 0 0\n900 " + std::string(db) + " " +
                                      angle + " -200 0 -200 0 -200 0\n1000 0 0 0 0 0 0 0 0\n");
    const Result byFile = Run({"--dut", "dut.s2p", "--freq", "0.9G"});
    const Result byLoad = Run({"--load", "12.5-j30", "--freq", "900M"});
    ASSERT_EQ(byFile.Status, 0) << byFile.Err;
    const auto fileRows = Rows(byFile.Out), loadRows = Rows(byLoad.Out);
    ASSERT_EQ(fileRows.size(), loadRows.size());
    for (std::size_t i = 0; i < fileRows.size(); ++i) {
        ASSERT_EQ(fileRows[i].size(), loadRows[i].size());
        for (std::size_t k = 0; k < fileRows[i].size(); ++k) {
            if (k == 4 || k == 6) {
                EXPECT_NEAR(Parsed(fileRows[i][k]), Parsed(loadRows[i][k]), 1e-8 * Parsed(loadRows[i][k]));
            } else if (k < 9 || k == 11) {
                EXPECT_EQ(fileRows[i][k], loadRows[i][k]);
            }
        }
    }
}

TEST_F(MatchCommand, WriteStoresTheBestSnappedSolutionOnly) {
    const LoadedState before = LoadModelFile((root_ / "model.ini").string());
    const Result r =
        Run({"--load", "20+j15", "--freq", "1.2G", "--topology", "1", "--write", "model.ini", "--port", "2"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_FALSE(rows.empty());
    const auto best = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return Parsed(a.at(10)) > Parsed(b.at(10));
    });
    // E12 from the port, with its losses: every snapped value lies on the series.
    for (const auto& row : rows)
        for (const int k : {7, 8})
            EXPECT_NEAR(Parsed(row[k]), SnapToScale(Parsed(row[k]), 1, 0), 1e-14 * Parsed(row[k]));

    const LoadedState after = LoadModelFile((root_ / "model.ini").string());
    PortModel expected = before.Models.Port(1);
    expected.Circuit = 1;
    expected.Base(ElementSlot::L) = Parsed((*best)[7]);
    expected.Base(ElementSlot::C) = Parsed((*best)[8]);
    expected.Track(ElementSlot::L) = 0;
    expected.Track(ElementSlot::C) = 0;
    EXPECT_EQ(after.Models.Port(1), expected);
    for (const int port : {0, 2, 3})
        EXPECT_EQ(after.Models.Port(port), before.Models.Port(port));
    // What Apply will compute from the stored port is the return loss printed.
    const PortModel stored = after.Models.Port(1);
    const double reflection =
        std::abs(InputReflection(1, EffectiveValues(stored), 1.2e9, ReflectionOf({20, 15})));
    EXPECT_NEAR(Parsed((*best)[10]), -20 * std::log10(reflection), 0.006);
    // Each changed key stays where it stood; the missing ones join the end of the section.
    EXPECT_EQ(ReadBytes(root_ / "model.ini"),
              "[Zemra]\r\ncbPort=1\r\nNamePrefix=Bench_\r\nCircuit1=1\r\nSmooth1=1\r\n"
              "L1=" +
                  FormatIniFloat(expected.Base(ElementSlot::L)) +
                  "\r\nR1=0.7\r\nC1=" + FormatIniFloat(expected.Base(ElementSlot::C)) +
                  "\r\nG1=0.0004\r\nTrackL1=0\r\nTrackR1=2\r\n"
                  "L11=3.9E-9\r\nTrackC1=0\r\n\r\n[Other]\r\nKey=Value\r\n\r\n");
}

TEST_F(MatchCommand, BadInputWritesNothing) {
    WriteBytes(root_ / "bad.s1p", "# MHz S RI\n100 0.1 0\n100 0.2 0\n");
    WriteBytes(root_ / "good.s1p", "# MHz S RI\n100 0.1 0\n200 0.2 0\n");
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{}, "give the load with either --load or --dut"},
        {{"--load", "50", "--dut", "good.s1p", "--freq", "1G"}, "give the load with either --load or --dut"},
        {{"--load", "50"}, "give the frequency with --freq"},
        {{"--load", "50", "--freq", "0"}, "--freq: \"0\" is not a frequency above 0 Hz"},
        {{"--load", "50", "--freq", "1,5G"}, "--freq: \"1,5\" is not a frequency above 0 Hz"},
        {{"--load", "12.5-30j", "--freq", "1G"},
         "--load: \"12.5-30j\" is not an impedance R, R+jX or R-jX in ohms"},
        {{"--load", "-5+j3", "--freq", "1G"}, "--load: the resistance of \"-5+j3\" is negative"},
        {{"--load", "50", "--freq", "1G", "--topology", "9"}, "--topology: \"9\" is not a number 0-8"},
        {{"--load", "50", "--freq", "1G", "--mode", "E7"}, "--mode: \"E7\" is not E6, E12, E24 or Smooth"},
        {{"--load", "50", "--freq", "1G", "--model", "model.ini"}, "--model needs --port"},
        {{"--load", "50", "--freq", "1G", "--port", "1"}, "--port needs --model or --write"},
        {{"--load", "50", "--freq", "1G", "--model", "model.ini", "--port", "5"},
         "--port: \"5\" is not a number 1-4"},
        {{"--load", "50", "--freq", "1G", "--write", "model.ini", "--port", "1"},
         "--write needs one --topology (0-8)"},
        {{"--load", "50", "--freq", "1G", "--topology", "0", "--write", "missing.ini", "--port", "1"},
         "the model file \"." + Separator + "missing.ini\" does not exist"},
        {{"--load", "50", "--freq", "1G", "--topology", "0", "--write", "model.ini", "--port", "2", "--mode",
          "E6"},
         "--mode E6 differs from the mode of port 2 in \"." + Separator +
             "model.ini\"; the stored values would be snapped "
             "again"},
        {{"--dut", "bad.s1p", "--freq", "100M"},
         "--dut: \"bad.s1p\": line 3: the frequency \"100\" is not above the one before; frequencies must "
         "rise"},
        {{"--dut", "good.s1p", "--freq", "250M"},
         "--freq 2.5e+08 Hz lies outside the DUT file's frequencies, 1e+08 to 2e+08 Hz"},
        {{"--load", "50", "--freq", "1G", "--color"}, "unknown option \"--color\" (--help shows the usage)"},
        {{"--load", "50", "--freq", "1G", "--freq", "2G"}, "--freq is given twice"},
        {{"--load", "50", "--freq"}, "--freq needs a value"},
        {{"--load", "50", "--freq", "1G", "--dut-port", "2"}, "--dut-port needs --dut"},
        {{"--dut", "good.s1p", "--freq", "150M", "--dut-port", "2"},
         "--dut-port: the DUT file \"good.s1p\" has 1 port, not a port 2"},
        {{"--dut", "good.s1p", "--freq", "150M", "--dut-port", "5"}, "--dut-port: \"5\" is not a number 1-4"},
        {{"--load", "50", "--freq", "1G", "--create-section"}, "--create-section needs --write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments));
        const Result r = Run(c.Arguments);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "zemra-match: " + c.Message + "\n");
        EXPECT_EQ(ReadBytes(root_ / "model.ini"), ModelText);
    }
}

TEST_F(MatchCommand, WriteWithoutSolutionLeavesTheFile) {
    const Result r =
        Run({"--load", "100", "--freq", "1G", "--topology", "2", "--write", "model.ini", "--port", "1"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out.substr(r.Out.find('\n') + 1), "2\tShunt L - Series C\tnone\n");
    EXPECT_EQ(r.Err, "zemra-match: topology 2 has no solution; nothing written\n");
    EXPECT_EQ(ReadBytes(root_ / "model.ini"), ModelText);
}

// A value the model file cannot hold would be read back as a default: a matching C of 22600 F
// (a milliohm load at 1 mHz) is refused, and the file stays as it was.
TEST_F(MatchCommand, WriteRefusesAValueOutsideItsRange) {
    const std::string lossless = "[Zemra]\r\nR0=0\r\nG0=0\r\n";
    WriteBytes(root_ / "lossless.ini", lossless);
    const Result r = Run({"--load", "1e-6", "--freq", "1e-3", "--topology", "1", "--write", "lossless.ini",
                          "--port", "1"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "zemra-match: the best solution's C of 22600 F is outside -1000..1000 F; nothing written\n");
    EXPECT_EQ(ReadBytes(root_ / "lossless.ini"), lossless);
}

// A file typed by mistake for the model (a DUT file) would get a [Zemra] section appended: refused
// unless --create-section, and a file without text yet is a new model file.
TEST_F(MatchCommand, WriteIntoAFileThatIsNoModelIsRefusedUnlessTheSectionIsAskedFor) {
    const std::string dut = "# MHz S RI\r\n1000 0.1 0.2\r\n";
    WriteBytes(root_ / "dut.s1p", dut);
    WriteBytes(root_ / "new.ini", "");
    // The losses of model.ini's port 2, with which the load has a match.
    const std::vector<std::string> write = {"--load",     "20+j15",    "--freq", "1.2G",
                                            "--topology", "1",         "--port", "2",
                                            "--model",    "model.ini", "--mode", "Smooth"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), write.begin(), write.end());
        return Run(more);
    };
    const Result refused = with({"--write", "dut.s1p"});
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "zemra-match: the model file \"." + Separator +
                               "dut.s1p\" has no [Zemra] section: it is "
                               "not a settings or model file (--create-section adds one)\n");
    EXPECT_EQ(ReadBytes(root_ / "dut.s1p"), dut);

    const Result asked = with({"--write", "dut.s1p", "--create-section"});
    EXPECT_EQ(asked.Status, 0) << asked.Err;
    EXPECT_TRUE(ReadBytes(root_ / "dut.s1p").starts_with(dut + "[Zemra]\r\nCircuit1=1\r\n"));
    const Result fresh = with({"--write", "new.ini"});
    EXPECT_EQ(fresh.Status, 0) << fresh.Err;
    EXPECT_TRUE(ReadBytes(root_ / "new.ini").starts_with("[Zemra]\r\nCircuit1=1\r\n"));
}

// UTF-16 of either byte order, as an editor saves it, is edited as text in its own encoding: its
// byte-order mark, comments, line ends and characters beyond ASCII all stay. A file that is not valid
// UTF-16 cannot be kept byte for byte and is refused.
TEST_F(MatchCommand, WriteEditsAUtf16FileInItsOwnEncoding) {
    const std::u16string head =
        u"; J\u00fcrgen's bench \u20ac \U0001F600\r\n[Zemra]\r\ncbPort=1\r\nCircuit1=8\n"
        u"Smooth1=1\r\nL1=1.5E-8\r\nR1=0.7\r\nG1=0.0004\r\n";
    const std::u16string tail = u"\r\n[Other]\r\nKey=\u00e4\r\n";
    const auto bytes = [](const std::u16string& text, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            out += big ? high : low;
            out += big ? low : high;
        }
        return out;
    };
    const auto wide = [](const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); };
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        WriteBytes(root_ / "wide.ini", bytes(head + tail, big));
        const Result r = Run(
            {"--load", "20+j15", "--freq", "1.2G", "--topology", "1", "--write", "wide.ini", "--port", "2"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const PortModel stored = LoadModelFile((root_ / "wide.ini").string()).Models.Port(1);
        EXPECT_EQ(stored.Circuit, 1);
        const std::u16string edited =
            u"; J\u00fcrgen's bench \u20ac \U0001F600\r\n[Zemra]\r\ncbPort=1\r\nCircuit1=1\n"
            u"Smooth1=1\r\nL1=" +
            wide(FormatIniFloat(stored.Base(ElementSlot::L))) +
            u"\r\nR1=0.7\r\nG1=0.0004\r\nTrackL1=0\r\nC1=" +
            wide(FormatIniFloat(stored.Base(ElementSlot::C))) + u"\r\nTrackC1=0\r\n" + tail;
        EXPECT_EQ(ReadBytes(root_ / "wide.ini"), bytes(edited, big));
    }
    const std::string broken = bytes(head + u"; \xD800 alone\r\n", false);
    WriteBytes(root_ / "wide.ini", broken);
    const Result r =
        Run({"--load", "20+j15", "--freq", "1.2G", "--topology", "1", "--write", "wide.ini", "--port", "2"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("is not valid UTF-16"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadBytes(root_ / "wide.ini"), broken);
}

// The load of a multi-port DUT file is the device seen at --dut-port: here the two-port's S22 is the
// reflection of 12.5-j30 ohm.
TEST_F(MatchCommand, DutPortChoosesThePortTheLoadIsSeenAt) {
    const TComplex at = ReflectionOf({12.5, -30});
    const std::string s22 = testing::Exact(at.real()) + " " + testing::Exact(at.imag());
    WriteBytes(root_ / "two.s2p",
               "# MHz S RI\n800 0.5 0 0 0 0 0 " + s22 + "\n1000 0.5 0 0 0 0 0 " + s22 + "\n");
    const Result byPort = Run({"--dut", "two.s2p", "--dut-port", "2", "--freq", "900M", "--topology", "1"});
    const Result byLoad = Run({"--load", "12.5-j30", "--freq", "900M", "--topology", "1"});
    ASSERT_EQ(byPort.Status, 0) << byPort.Err;
    const auto portRows = Rows(byPort.Out), loadRows = Rows(byLoad.Out);
    ASSERT_EQ(portRows.size(), loadRows.size());
    for (std::size_t i = 0; i < portRows.size(); ++i)
        for (const std::size_t k : {4u, 6u})
            EXPECT_NEAR(Parsed(portRows[i].at(k)), Parsed(loadRows[i].at(k)),
                        1e-8 * Parsed(loadRows[i].at(k)));
    const Result port1 = Run({"--dut", "two.s2p", "--freq", "900M", "--topology", "1"});
    ASSERT_EQ(port1.Status, 0) << port1.Err;
    EXPECT_NE(port1.Out, byPort.Out);
}

// A model value that cannot be used refuses the run; --lenient takes the default and says so. A held
// part of infinite admittance (a short to ground) gives numbers that are not finite: refused with
// nothing printed, where the table showed -nan and -inf.
TEST_F(MatchCommand, RefusesValuesThatCannotBeUsedAndNumbersThatAreNotFinite) {
    WriteBytes(root_ / "odd.ini", ModelText + "[Zemra]\r\nR1=0.7 ohm\r\n");
    const std::vector<std::string> match = {"--load", "20+j15",  "--freq",  "1.2G",   "--topology",
                                            "1",      "--model", "odd.ini", "--port", "2"};
    const Result refused = Run(match);
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "zemra-match: the model file \"." + Separator +
                               "odd.ini\": R1=\"0.7 ohm\" cannot be read as a number\n");
    std::vector<std::string> lenient = match;
    lenient.push_back("--lenient");
    const Result taken = Run(lenient);
    EXPECT_EQ(taken.Status, 0) << taken.Err;
    EXPECT_EQ(taken.Err,
              "zemra-match: warning: R1=0.7 ohm cannot be read as a number; the default 50 is used\n");

    WriteBytes(root_ / "short.s2p", "# Hz S RI\n1e6 -1 0 0 0 0 0 -1 0\n1e10 -1 0 0 0 0 0 -1 0\n");
    WriteBytes(root_ / "short.ini",
               "[Zemra]\r\nCircuit1=1\r\n[ZemraParts]\r\nPartC1=short.s2p\r\nPartFixtureC1=1\r\n");
    for (const std::string& topology : {std::string("1"), std::string("all")}) {
        const Result r = Run({"--load", "20+j10", "--freq", "100M", "--topology", topology, "--model",
                              "short.ini", "--port", "2"});
        EXPECT_EQ(r.Status, 2) << topology;
        EXPECT_EQ(r.Out, "") << topology;
        EXPECT_NE(r.Err.find("(with the part \"short.s2p\") gives numbers that are not finite at 1e+08 Hz"),
                  std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Err.find("nan"), std::string::npos) << r.Err;
    }
}

} // namespace
} // namespace zemra
