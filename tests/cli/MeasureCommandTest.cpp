// zemra-measure in-process against the stand-in driver and its variants: the file it writes, with
// zemra-apply between two measurements and zemra-match on the result; what it refuses before the
// driver is touched, and how a driver's or a measurement's failure ends.

#include "cli/MeasureCommand.h"

#include "PartFiles.h"
#include "RunProgram.h"
#include "TestFiles.h"
#include "VexoNASim.h"
#include "analyzer/DriverLibrary.h"

#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using Complex = std::complex<double>;
using testing::CapturedStream;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

#ifdef _WIN32
// The settings path expected in the direct-I/O test is built by joining text, so it needs the
// separator of the platform.
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

std::string Absolute(const char* folder) {
    return fs::absolute(fs::path(folder)).make_preferred().string();
}

// The stand-in's call log, from the library file the command loads.
class StandInLog {
public:
    // The command runs in this same process, and the system's loader keeps one copy of a library
    // file per process. The pointers resolved here therefore reach the log that the command's own
    // driver calls fill.
    StandInLog() {
        library_.Open((fs::path(Absolute(ZEMRA_DRIVER_DIR)) / DriverLibrary::FileName()).string());
        getLog_ = reinterpret_cast<VexoNASim_GetLog_Fn>(library_.Resolve("VexoNASim_GetLog"));
        reset_ = reinterpret_cast<VexoNASim_Reset_Fn>(library_.Resolve("VexoNASim_Reset"));
    }
    // Reset and Text call through the pointers without a check, so this has to be true before
    // either is used; SetUp asserts it.
    bool Ready() const { return getLog_ != nullptr && reset_ != nullptr; }
    void Reset() const { reset_(); }
    std::string Text() const {
        // The first call, with no buffer, returns the size needed, and the second fills a buffer
        // of that size. The size counts the terminating zero, which pop_back removes; an empty log
        // therefore has size 1 and comes back as an empty string, which the bad-input test
        // compares with.
        std::string text(static_cast<std::size_t>(getLog_(0, nullptr)), '\0');
        getLog_(static_cast<ViInt32>(text.size()), text.data());
        text.pop_back();
        return text;
    }

private:
    // The two pointers below lead into this library and can be called just as long as it stays
    // loaded.
    SharedLibrary library_;
    VexoNASim_GetLog_Fn getLog_ = nullptr;
    VexoNASim_Reset_Fn reset_ = nullptr;
};

struct Result {
    // The command's exit status, or -1 when Run could not create its capture files; the reason is
    // then in err.
    int status;
    std::string out;
    std::string err;
};

// Standard error after the line that says the stand-in driver is in use.
std::string AfterStandInNotice(const std::string& err) {
    // EXPECT rather than ASSERT, so a missing notice is recorded and the caller still gets a
    // string to compare. With "notice\nreason\n" the result is "reason\n"; with no line break at
    // all it is empty.
    const std::size_t end = err.find('\n');
    EXPECT_TRUE(err.starts_with("zemra-measure: The stand-in driver ")) << err;
    return end == std::string::npos ? std::string() : err.substr(end + 1);
}

// Each data line of a Touchstone file: its numbers.
std::vector<std::vector<double>> DataLines(const std::string& file) {
    std::vector<std::vector<double>> lines;
    std::istringstream text(ReadBytes(file));
    for (std::string line; std::getline(text, line);) {
        // Comment lines and the option line hold no data. The "! " header and "# Hz S RI R 50" are
        // checked on the raw text instead.
        if (line.empty() || line[0] == '!' || line[0] == '#')
            continue;
        // The reference stays valid while the line is read, because lines does not grow again
        // before the next round.
        std::vector<double>& numbers = lines.emplace_back();
        const char* p = line.data();
        const char* end = p + line.size();
        while (p < end) {
            // std::getline leaves the carriage return of a CRLF line in place, so it is skipped
            // like a blank.
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
                ++p;
            if (p == end)
                break;
            double value = 0;
            // from_chars does not depend on the locale and returns where the number ended, which
            // is where the next round starts. "1e9 0.4 -0.15" gives three numbers.
            p = std::from_chars(p, end, value).ptr;
            numbers.push_back(value);
        }
    }
    return lines;
}

class MeasureCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null pointer.
        ASSERT_TRUE(standIn.Ready());
        // The log belongs to the library and not to this object, so calls of an earlier test in
        // the same process could still be in it.
        standIn.Reset();
        // DutAt repeats these three points in its code; a change here has to be made there too.
        WriteBytes(Dut(), "# GHz S RI R 50\n0.5 0.6 0.1\n1.5 0.2 -0.4\n2.5 -0.3 -0.2\n");
    }

    // The program directory decides which driver is loaded, and in the direct-I/O test also where
    // the default settings file is expected.
    Result Run(std::vector<std::string> arguments, AnalyzerEdition edition = AnalyzerEdition::TwoPort,
               const std::string& programDirectory = Absolute(ZEMRA_DRIVER_DIR)) {
        const CapturedStream out, err;
        // No test expects status -1, so this ends as a failed comparison with the reason in err.
        if (out.File() == nullptr || err.File() == nullptr)
            return {-1, {}, "the test could not create the files that take the command's output"};
        const int status = RunMeasureCommand(arguments, edition, programDirectory, out.File(), err.File());
        return {status, out.Text(), err.Text()};
    }

    std::string Dut() const { return root.File("dut.s1p"); }
    std::string Out() const { return root.File("measured.s1p"); }
    // The bare DUT at a frequency, interpolated as the file's points lie.
    static Complex DutAt(double f) {
        const Complex a = f <= 1.5e9 ? Complex(0.6, 0.1) : Complex(0.2, -0.4);
        const Complex b = f <= 1.5e9 ? Complex(0.2, -0.4) : Complex(-0.3, -0.2);
        // The position within the segment, from 0 to 1. At 1.0 GHz t is 0.5, halfway from (0.6,
        // 0.1) to (0.2, -0.4), which gives (0.4, -0.15). At 1.5 GHz the first segment is taken
        // with t = 1, so both segments agree there.
        const double t = (f - (f <= 1.5e9 ? 0.5e9 : 1.5e9)) / 1e9;
        return a + t * (b - a);
    }

    StandInLog standIn;
    TempDir root;
};

// The bare DUT before the fixture, the stage asked of the driver, and zemra-match takes the
// measurement as a DUT.
TEST_F(MeasureCommand, MeasuresThePortAndMatchReadsTheFile) {
    // Eleven points from 1 to 2 GHz lie 100 MHz apart and fall on both sides of the file's 1.5 GHz
    // point, so both segments of DutAt are compared. Dut2 places the file at port 2, the port
    // measured.
    const std::string options = "Simulate=true, DriverSetup=Points:11; Start:1e9; Stop:2e9; Dut2:" + Dut();
    // The line break in the resource name has to reach the header escaped. Written raw, it would
    // start a line without the leading "!", which a reader would take for data.
    Result result = Run({"--port", "2", "--out", Out(), "--options", options, "--resource", "PXI7\nSlot2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, Out() + "\n");
    EXPECT_EQ(AfterStandInNotice(result.err), "");
    const std::string text = ReadBytes(Out());
    // The comparison stops after "! Date: ", since what follows changes from run to run.
    EXPECT_TRUE(text.starts_with("! Zemra PXI measurement\n! Resource: PXI7\\nSlot2\n! Port: Channel1:Port2\n"
                                 "! Stage: before the fixture (the bare DUT)\n! Date: "))
        << text;
    EXPECT_NE(text.find("\n# Hz S RI R 50\n"), std::string::npos) << text;
    std::vector<std::vector<double>> lines = DataLines(Out());
    ASSERT_EQ(lines.size(), 11u);
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 3u);
        EXPECT_LE(std::abs(Complex(line[1], line[2]) - DutAt(line[0])), 1e-12) << line[0];
    }

    // The stage reaches the driver; a fresh session's fixture simulator is off, so the trace is the same.
    result = Run({"--options", options, "--after-fixture", "--out", Out(), "--port", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(ReadBytes(Out()).find("! Stage: after the fixture (as the analyzer shows it)\n"),
              std::string::npos);
    // The first number is the stage, 1 for after the fixture, and the second the number of points.
    // The lines after it show that the session was closed once the trace was read.
    EXPECT_NE(standIn.Text().find("PortReflectionData(\"Channel1:Port2\", 1, 11)\nerror_message(0)\nclose()"),
              std::string::npos)
        << standIn.Text();
    EXPECT_EQ(DataLines(Out()), lines);

    // The frequency has to lie within the 1 to 2 GHz just measured.
    const int matched =
        testing::RunProgram(ZEMRA_MATCH, {"--dut", Out(), "--freq", "1.5G", "--topology", "0"}, root.Path,
                            root.Path / "match.out", root.Path / "match.err");
    EXPECT_EQ(matched, 0) << ReadBytes(root.Path / "match.err");
    EXPECT_NE(ReadBytes(root.Path / "match.out").find("Series L - Shunt C"), std::string::npos);
}

// Through the direct-I/O pair, with the commands of the settings file given or of the one where
// the window keeps it, which lacks them: the message names that file.
TEST_F(MeasureCommand, ReadsThroughDirectIoWithTheSettingsCommands) {
    const std::string directIo = Absolute(ZEMRA_DIRECT_IO_DRIVER_DIR);
    WriteBytes(root.Path / "station.ini",
               "[TraceCommands]\nSelect=TRAC:FORM REAL64;TRAC:SEL {channel},{port},{stage}\n"
               "Query=TRAC:DATA?\nFormat=block\nBefore=RAW\nAfter=FIXT\n");
    const std::string options =
        "Simulate=true, DriverSetup=Ports:4; Points:7; Start:1e9; Stop:2e9; Dut3:" + Dut();

    // Port 3 needs the four-port edition; the two-port one refuses it before the driver is used.
    Result result =
        Run({"--port", "3", "--out", Out(), "--options", options, "--settings", root.File("station.ini")},
            AnalyzerEdition::FourPort, directIo);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::vector<double>> lines = DataLines(Out());
    ASSERT_EQ(lines.size(), 7u);
    for (const auto& line : lines)
        EXPECT_LE(std::abs(Complex(line[1], line[2]) - DutAt(line[0])), 1e-12) << line[0];

    // Kept whole, date line included, so that a rewrite with the same numbers but a new date would
    // be likely to show too.
    const std::string before = ReadBytes(Out());
    // Without --settings the command falls back on Zemra_PXI.ini in the program directory. The
    // message lists Query and Format, not Select, Before or After.
    result = Run({"--port", "3", "--out", Out(), "--options", options}, AnalyzerEdition::FourPort, directIo);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(
        AfterStandInNotice(result.err),
        "zemra-measure: Can not measure: the driver has no VexoNA_PortReflectionData; to read the trace "
        "through its direct-I/O pair, set Query, Format (ascii or block) in the [TraceCommands] section of "
        "the settings file (\"" +
            directIo + Separator + "Zemra_PXI.ini\")\n");
    EXPECT_EQ(ReadBytes(Out()), before);
}

struct FailureCase {
    // GoogleTest builds the test's name from this, so it may hold letters and digits but no blanks
    // or punctuation.
    const char* name;
    std::vector<std::string> arguments; // after --port 1 --out FILE
    std::string programDirectory;       // empty: a folder without a driver
    std::string err;                    // after the stand-in's notice, without "zemra-measure: "
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failure would print the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class MeasureCommandFailure : public MeasureCommand, public ::testing::WithParamInterface<FailureCase> {};

// Exit status 3 with the reason, and the file that was there stays as it was.
TEST_P(MeasureCommandFailure, ExitsWithThreeAndLeavesTheFile) {
    const FailureCase& c = GetParam();
    const TempDir noDriver;
    WriteBytes(Out(), "old measurement\n");
    std::vector<std::string> arguments = {"--port", "1", "--out", Out()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const Result result = Run(arguments, AnalyzerEdition::TwoPort,
                              c.programDirectory.empty() ? noDriver.Path.string() : c.programDirectory);

    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    const bool standInUsed = c.programDirectory == Absolute(ZEMRA_DRIVER_DIR);
    EXPECT_EQ(standInUsed ? AfterStandInNotice(result.err) : result.err, "zemra-measure: " + c.err + "\n");
    EXPECT_EQ(ReadBytes(Out()), "old measurement\n");
}

// The injected fault names Channel1:Port1 because the test passes --port 1. NoDriver is left out
// on Windows, as its message holds the Linux library name; its leading comma stands inside the
// condition so that the list stays well formed without it.
INSTANTIATE_TEST_SUITE_P(
    Cli, MeasureCommandFailure,
    ::testing::Values(
        FailureCase{"InjectedFault",
                    {"--options", "Simulate=true, DriverSetup=Fail:Measurement@Channel1:Port1"},
                    Absolute(ZEMRA_DRIVER_DIR),
                    "Simulated fault: Measurement@Channel1:Port1"},
        FailureCase{"AbsentAnalyzer",
                    {"--resource", "PXI9Slot9"},
                    Absolute(ZEMRA_DRIVER_DIR),
                    "The resource was not found: PXI9Slot9"},
        FailureCase{
            "DriverWithoutTraceRead",
            {"--options", "Simulate=true"},
            Absolute(ZEMRA_NO_TRACE_DRIVER_DIR),
            "The driver offers no trace read: it has neither VexoNA_PortReflectionData nor the direct-I/O "
            "pair VexoNA_WriteInstrData and VexoNA_ReadInstrData"}
#ifndef _WIN32
        ,
        FailureCase{"NoDriver", {}, "", "Can not load the IVI-C driver (libVexoNA.so)"}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

// Bad input exits with status 2 before the driver is asked anything.
TEST_F(MeasureCommand, RefusesBadInputBeforeTheDriver) {
    // A folder that exists, used as an --out that names a directory, as the parent of a missing
    // directory and as the place of a missing settings file.
    const TempDir folder;
    const std::string out = Out();
    const struct {
        std::vector<std::string> arguments;
        AnalyzerEdition edition;
        std::string err;
    } cases[] = {
        {{"--out", out}, AnalyzerEdition::TwoPort, "no --port given (--help shows the usage)"},
        {{"--port", "1"}, AnalyzerEdition::TwoPort, "no --out FILE given (--help shows the usage)"},
        {{"--port", "0", "--out", out}, AnalyzerEdition::FourPort, "--port: \"0\" is not a port number 1-4"},
        {{"--port", "5", "--out", out}, AnalyzerEdition::FourPort, "--port: \"5\" is not a port number 1-4"},
        {{"--port", "1x", "--out", out},
         AnalyzerEdition::FourPort,
         "--port: \"1x\" is not a port number 1-4"},
        {{"--port", "3", "--out", out},
         AnalyzerEdition::TwoPort,
         "--port: this edition has ports 1-2, not port 3"},
        {{"--port", "1", "--port", "2", "--out", out}, AnalyzerEdition::TwoPort, "--port is given twice"},
        {{"--port", "1", "--out"}, AnalyzerEdition::TwoPort, "--out needs a FILE"},
        {{"--port", "1", "--out", out, "--after-fixture", "--after-fixture"},
         AnalyzerEdition::TwoPort,
         "--after-fixture is given twice"},
        {{"--port", "1", "--out", out, "--sweep"},
         AnalyzerEdition::TwoPort,
         "unknown option \"--sweep\" (--help shows the usage)"},
        {{"--port", "1", "--out", out, "extra"},
         AnalyzerEdition::TwoPort,
         "unexpected argument \"extra\" (--help shows the usage)"},
        {{"--port", "1", "--out", folder.Path.string()},
         AnalyzerEdition::TwoPort,
         "--out: \"" + folder.Path.string() + "\" is not a file name"},
        {{"--port", "1", "--out", (folder.Path / "missing" / "m.s1p").string()},
         AnalyzerEdition::TwoPort,
         "--out: the output directory \"" + (folder.Path / "missing").string() + "\" does not exist"},
        {{"--port", "1", "--out", out, "--settings", folder.File("none.ini")},
         AnalyzerEdition::TwoPort,
         "--settings: the settings file \"" + folder.File("none.ini") + "\" does not exist"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments, c.edition);
        EXPECT_EQ(result.status, 2) << c.err;
        EXPECT_EQ(result.err, "zemra-measure: " + c.err + "\n");
        // SetUp emptied the log and the loop does not reset it, so a driver call in one case would
        // show in the later ones too.
        EXPECT_EQ(standIn.Text(), "") << c.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // Help succeeds without --port or --out and goes to standard output, unlike the refusals
    // above.
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: zemra-measure --port K --out FILE")) << help.out;
}

} // namespace
} // namespace zemra
