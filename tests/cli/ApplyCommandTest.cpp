// zemra-apply in-process against the stand-in driver, whose call log shows what the analyzer was
// told and that every session opened was closed again.

#include "cli/ApplyCommand.h"

#include "FootprintReference.h"
#include "TestFiles.h"
#include "VexoNASim.h"
#include "analyzer/DriverLibrary.h"
#include "touchstone/TouchstoneReader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStream;
using testing::TempDir;
using testing::WriteBytes;

#ifdef _WIN32
// The paths the command prints are compared as text, so the expected ones need the platform's own
// separator.
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

// The stand-in's call log, from the library file the command loads.
class StandInLog {
public:
    // A process gets one copy of a library however often the same file is opened, so the log read
    // here is the one that the command's own calls fill.
    StandInLog() {
        library_.Open((fs::path(ZEMRA_DRIVER_DIR) / DriverLibrary::FileName()).string());
        getLog_ = reinterpret_cast<VexoNASim_GetLog_Fn>(library_.Resolve("VexoNASim_GetLog"));
        reset_ = reinterpret_cast<VexoNASim_Reset_Fn>(library_.Resolve("VexoNASim_Reset"));
    }
    // Has to be checked first, as SetUp does: Reset and Lines call the pointers without a test for
    // null.
    bool Ready() const { return getLog_ != nullptr && reset_ != nullptr; }
    void Reset() const { reset_(); }
    std::vector<std::string> Lines() const {
        // Asks for the size with no buffer, then fills a buffer of that size. The size counts the
        // closing NUL, which pop_back removes again, so it must be at least 1.
        std::string text(static_cast<std::size_t>(getLog_(0, nullptr)), '\0');
        getLog_(static_cast<ViInt32>(text.size()), text.data());
        text.pop_back();
        std::vector<std::string> lines;
        std::istringstream stream(text);
        // getline yields no empty line after a final line break, so the last element is the last
        // call made.
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

private:
    // Keeping the library open keeps the log and both function pointers valid even if the command
    // gives up its own handle.
    SharedLibrary library_;
    VexoNASim_GetLog_Fn getLog_ = nullptr;
    VexoNASim_Reset_Fn reset_ = nullptr;
};

// Compares only the start of each line, so a call cut off after its first argument counts whatever
// attribute and value follow.
std::ptrdiff_t CountOf(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(start); });
}

struct Result {
    // The command's exit status, seen here as 0, 2 or 3; -1 means that the test could not capture
    // the output and the command did not run.
    int status;
    std::string out;
    std::string err;
};

// Standard error after its first line, which must say that the stand-in driver is in use.
std::string AfterStandInNotice(const std::string& err) {
    const std::size_t end = err.find('\n');
    const std::string line = err.substr(0, end);
    // Only the two ends of the notice are fixed; what stands between them is left open.
    EXPECT_TRUE(line.starts_with("zemra-apply: The stand-in driver ")) << err;
    EXPECT_TRUE(line.ends_with(" is in use: the analyzer is simulated, no analyzer is reached.")) << err;
    // Without a line break npos + 1 would wrap to 0 and hand back the notice itself, hence the
    // separate case.
    return end == std::string::npos ? std::string() : err.substr(end + 1);
}

// Gives each test a log without earlier calls, a model in one folder and an output directory in
// another. As the model lies outside the output directory, an empty output directory means that
// the command wrote no file there. SetUp's model is usable as it stands; a test that needs another
// one overwrites it before calling Run.
class ApplyCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.Ready());
        // The log belongs to the library and not to the test, so lines of an earlier test have to
        // go first.
        standIn.Reset();
        // The command refuses an output directory that does not exist, as the MissingDirectory
        // case shows.
        fs::create_directories(output.Path);
        WriteModel("Fix_", output.Path.string());
    }

    // The keys count ports from 0, so Action1 and Circuit1 belong to port 2. The two ports get
    // different actions, which lets a test see both kinds of attributes in the log.
    void WriteModel(const std::string& prefix, const std::string& directory) {
        WriteBytes(root.Path / "model.ini", "[Zemra]\r\nNamePrefix=" + prefix + "\r\nFixturePath=" +
                                                directory + "\r\nAction0=0\r\nAction1=1\r\nCircuit1=5\r\n");
    }

    // Calls the command in this process and reads both streams back after it returns. The edition
    // is fixed at two ports, which decides what a run without --ports applies. Another program
    // directory lets a test take the driver away.
    Result Run(std::vector<std::string> arguments, const std::string& programDirectory = ZEMRA_DRIVER_DIR) {
        const CapturedStream out, err;
        if (out.File() == nullptr || err.File() == nullptr)
            return {-1, {}, "the test could not create the files that take the command's output"};
        const int status = RunApplyCommand(arguments, AnalyzerEdition::TwoPort, programDirectory, out.File(), err.File());
        return {status, out.Text(), err.Text()};
    }

    std::string Model() const { return (root.Path / "model.ini").string(); }
    // Ports count from 1 here, unlike in the model's keys: File(2) goes with Circuit1. The name
    // fits only models whose prefix is Fix_.
    std::string File(int port) const {
        return output.Path.string() + Separator + "Fix_Port" + std::to_string(port) + ".s2p";
    }

    // The session the command opened, if any, it closed: a failed open leaves none.
    void ExpectSessionsClosed(bool opened) const {
        const std::vector<std::string> log = standIn.Lines();
        EXPECT_EQ(CountOf(log, "close()"), opened ? 1 : 0);
        if (opened) {
            // The close must also come last, so that nothing is sent once the session has ended.
            EXPECT_EQ(log.back(), "close()");
        }
    }

    StandInLog standIn;
    TempDir root;
    TempDir output;
};

// Without --ports the two-port edition applies ports 1 and 2. Standard output is checked whole:
// one path per line in port order, then the status line.
TEST_F(ApplyCommand, AppliesTheEditionsPortsAndClosesTheSession) {
    const Result result =
        Run({Model(), "--options", "Simulate=true, DriverSetup=Points:5", "--resource", "PXI7Slot2"});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, File(1) + "\n" + File(2) + "\nStatus: Success.\n");
    EXPECT_EQ(AfterStandInNotice(result.err), "");
    EXPECT_TRUE(fs::exists(File(1)));
    EXPECT_TRUE(fs::exists(File(2)));
    const std::vector<std::string> log = standIn.Lines();
    ASSERT_GE(log.size(), 2u);
    // The resource name and the option string must reach the driver unchanged, in the very first
    // call.
    EXPECT_EQ(log.front(), "InitWithOptions(\"PXI7Slot2\", 0, 0, \"Simulate=true, DriverSetup=Points:5\")");
    // The stand-in loaded both files when their states were set: the analyzer accepted them.
    EXPECT_EQ(CountOf(log, "SetAttributeViString(\"Channel1:Port1\", 1150539, \"" + File(1) + "\")"), 1);
    EXPECT_EQ(CountOf(log, "SetAttributeViBoolean(\"Channel1:Port1\", 1150538, 1)"), 1);
    // Port 2 has the other action, so its file and state go to a different pair of attributes from
    // port 1's.
    EXPECT_EQ(CountOf(log, "SetAttributeViString(\"Channel1:Port2\", 1150522, \"" + File(2) + "\")"), 1);
    EXPECT_EQ(CountOf(log, "SetAttributeViBoolean(\"Channel1:Port2\", 1150521, 1)"), 1);
    ExpectSessionsClosed(true);
}

// The list says 4,2, but the files are printed in rising port order. Ports:4 gives the simulated
// analyzer the port 4 that the two-port edition would not have by default.
TEST_F(ApplyCommand, AppliesOnlyTheListedPorts) {
    const Result result =
        Run({Model(), "--options", "Simulate=true, DriverSetup=Ports:4; Points:3", "--ports", "4,2"});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, File(2) + "\n" + File(4) + "\nStatus: Success.\n");
    EXPECT_FALSE(fs::exists(File(1)));
    const std::vector<std::string> log = standIn.Lines();
    // Port 1 is set up in the model as well, so only the list keeps it out. The text stops after
    // the channel name and so matches either state attribute.
    EXPECT_EQ(CountOf(log, "SetAttributeViBoolean(\"Channel1:Port1\""), 0);
    // The model has no keys for port 4: its file is listed all the same, but this state is set to
    // 0.
    EXPECT_EQ(CountOf(log, "SetAttributeViBoolean(\"Channel1:Port4\", 1150538, 0)"), 1);
    ExpectSessionsClosed(true);
}

// A footprint port is computed and applied as any other circuit: its file at the analyzer's
// frequencies, embedded; one with a pad free for the search is bad input.
TEST_F(ApplyCommand, AppliesAFootprintPortAndRefusesOneWithAFreePad) {
    // Ends right after the equals sign, so that each half of the test can add its own pads.
    const std::string model = "[Zemra]\r\nNamePrefix=Fix_\r\nFixturePath=" + output.Path.string() +
                              "\r\nAction0=0\r\nCircuit0=9\r\nFootprint0=";
    WriteBytes(root.Path / "model.ini",
               model + "series L 3.3n Q=40@2.4G; shunt C 1.5p; series line Z0=70 len=10m eeff=2\r\n");
    const Result result = Run(
        {Model(), "--options", "Simulate=true, DriverSetup=Points:5; Start:1e9; Stop:3e9", "--ports", "1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, File(1) + "\nStatus: Success.\n");
    EXPECT_EQ(CountOf(standIn.Lines(), "SetAttributeViBoolean(\"Channel1:Port1\", 1150538, 1)"), 1);
    const DutData written = ReadTouchstoneFile(File(1));
    // Five points from 1 to 3 GHz lie (3e9 - 1e9) / 4 = 0.5e9 apart. The check is fatal because
    // the loop below computes its reference at these frequencies.
    ASSERT_EQ(written.Frequencies, (std::vector<double>{1e9, 1.5e9, 2e9, 2.5e9, 3e9}));
    const double pi = 3.14159265358979323846;
    // The pads of the model text built a second time by hand, so that the written file is compared
    // with a separate computation. They must stay in the same order and keep the same values as
    // the text above.
    const std::vector<testing::RefPad> pads = {
        {testing::RefPad::Series,
         [=](double f) {
             // A series pad is given as an impedance. The resistance is the reactance divided by
             // 40 at each frequency and not just at 2.4 GHz: at 1 GHz 20.7 Ohm / 40 = 0.52 Ohm.
             return std::complex<double>{2 * pi * f * 3.3e-9 / 40, 2 * pi * f * 3.3e-9};
         }},
        {testing::RefPad::Shunt,
         [=](double f) {
             // A shunt pad is given as an admittance, so the capacitor's part is positive: 9.42 mS
             // at 1 GHz.
             return std::complex<double>{0, 2 * pi * f * 1.5e-12};
         }},
        {testing::RefPad::Line, {}, 70, 10e-3, 2}};
    for (std::size_t k = 0; k < written.Frequencies.size(); ++k)
        testing::ExpectReference(written.S.S11[k], written.S.S21[k], written.S.S12[k], written.S.S22[k],
                                 testing::ReferenceS(pads, written.Frequencies[k]), 2e-8, std::to_string(k));
    ExpectSessionsClosed(true);

    // Clears what the good run left behind; only then do the empty log and the empty directory
    // show that the refused run neither called the driver nor wrote a file.
    standIn.Reset();
    fs::remove(File(1));
    WriteBytes(root.Path / "model.ini", model + "series ?L; shunt C 1.5p\r\n");
    const Result refused = Run({Model(), "--options", "Simulate=true"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "zemra-apply: port 1: pad 1 (series ?L) is free for the search: its element must be "
              "chosen first\n");
    EXPECT_TRUE(standIn.Lines().empty());
    EXPECT_TRUE(output.Entries().empty());
}

// A run whose arguments and model are accepted and which then fails at the driver, or for want of
// one; the exit status is 3 in each case.
struct FailureCase {
    const char* name;
    std::vector<std::string> options; // after the model
    bool driverMissing;
    bool opened;     // a session was opened
    std::string out; // "%1" stands for port 1's file
    // Without the program name in front and the line break at the end, which the test adds.
    std::string err;
};

// googletest finds this overload by the type of its argument and prints the name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyCommandFailure : public ApplyCommand, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ApplyCommandFailure, ExitsWithThreeAndTheDriversText) {
    const FailureCase& c = GetParam();
    // Nothing is put into this folder, so a command that takes it as its program directory finds
    // no driver there.
    const TempDir noDriver;
    std::vector<std::string> arguments = {Model()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const Result result = Run(arguments, c.driverMissing ? noDriver.Path.string() : ZEMRA_DRIVER_DIR);

    EXPECT_EQ(result.status, 3);
    std::string out = c.out;
    // The output directory gets its name when the test runs, after the table of cases was built,
    // so the table can hold only a placeholder.
    if (const std::size_t at = out.find("%1"); at != std::string::npos)
        out.replace(at, 2, File(1));
    EXPECT_EQ(result.out, out);
    // Where no driver was loaded there is no notice to take off; AfterStandInNotice would fail and
    // swallow the one line that matters.
    EXPECT_EQ(c.driverMissing ? result.err : AfterStandInNotice(result.err), "zemra-apply: " + c.err + "\n");
    ExpectSessionsClosed(c.opened);
}

// The injected fault strikes with the session open and port 1's path already due for printing, so
// that case expects the path and a close. In the next two the open itself fails: just the status
// is printed and there is nothing to close. Without a driver there is no status either. That last
// case is left out on Windows because its text names a .so file.
INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyCommandFailure,
    ::testing::Values(FailureCase{"InjectedFault",
                                  {"--options", "Simulate=true, DriverSetup=Fail:1150538@Channel1:Port1"},
                                  false,
                                  true,
                                  "%1\nStatus: Simulated fault: 1150538@Channel1:Port1\n",
                                  "Simulated fault: 1150538@Channel1:Port1"},
                      FailureCase{"AbsentAnalyzer",
                                  {"--resource", "PXI9Slot9"},
                                  false,
                                  false,
                                  "Status: The resource was not found: PXI9Slot9\n",
                                  "The resource was not found: PXI9Slot9"},
                      FailureCase{"BadOptionString",
                                  {"--options", "Simulate=maybe"},
                                  false,
                                  false,
                                  "Status: The option string holds an invalid option value: Simulate=maybe\n",
                                  "The option string holds an invalid option value: Simulate=maybe"}
#ifndef _WIN32
                      ,
                      FailureCase{
                          "NoDriver", {}, true, false, "", "Can not load the IVI-C driver (libVexoNA.so)"}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

// The tools refuse what the window would read as defaults, before the driver is asked, and name each
// value they do not take.
TEST_F(ApplyCommand, RefusesAFileThatIsNoModelAndCircuitCodesOutsideTheList) {
    // Begins and ends with a line break, so a case can put its own first line before it and more
    // keys after it.
    const std::string directory = "\r\nNamePrefix=Fix_\r\nFixturePath=" + output.Path.string() + "\r\n";
    const struct {
        std::string text;
        std::string err;
    } cases[] = {
        {"# Notes" + directory, "has no [Zemra] section: it is not a settings or model file\n"},
        {"[Zemra]" + directory + "Circuit1=99", "port 2: the circuit code 99 is not one of 0-8\n"},
        {"[Zemra]" + directory + "Circuit0=-1\r\nL0=4.7n",
         "warning: L0=4.7n cannot be read as a number; the default 1e-09 is used\n"
         "zemra-apply: port 1: the circuit code -1 is not one of 0-8\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(root.Path / "model.ini", c.text);
        // Lenient: the value that cannot be used is only warned of, and the file is judged on.
        const Result result = Run({Model(), "--options", "Simulate=true", "--lenient"});
        EXPECT_EQ(result.status, 2) << c.text;
        // Both ends are checked rather than the whole, because the text between them differs from
        // case to case.
        EXPECT_TRUE(result.err.starts_with("zemra-apply: ")) << result.err;
        EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
        EXPECT_TRUE(standIn.Lines().empty());
        EXPECT_TRUE(output.Entries().empty());
    }
}

// A value that cannot be used refuses the file before the driver is asked, one line per key; a part
// of infinite admittance fails the apply before any port's file is written.
TEST_F(ApplyCommand, RefusesValuesThatCannotBeUsedAndAPortWhoseNumbersAreNotFinite) {
    const std::string directory = "\r\nNamePrefix=Fix_\r\nFixturePath=" + output.Path.string() + "\r\n";
    // The two faults lie in different sections, and both must be reported in one run instead of
    // stopping at the first. 1e299 reads as a number but breaks the range; a Q of 0 would mean
    // dividing by zero, since the loss is the reactance divided by Q.
    WriteBytes(root.Path / "model.ini", "[Zemra]" + directory + "C0=1e299\r\n[ZemraParts]\r\nQC1=0\r\n");
    const Result refused = Run({Model(), "--options", "Simulate=true"});
    EXPECT_EQ(refused.status, 2);
    const std::string file = "zemra-apply: the model file \"" + Model() + "\": ";
    EXPECT_EQ(refused.err,
              file + "C0=\"1e299\" is outside -1000..1000 F\n" + file + "QC1=\"0\" is not a Q above 0\n");
    EXPECT_TRUE(standIn.Lines().empty());
    EXPECT_TRUE(output.Entries().empty());

    // After the frequency come S11, S21, S12 and S22 as real and imaginary pairs, so both
    // reflections are -1 and nothing passes through. An admittance would need a division by (1 +
    // S11)(1 + S22) - S12 S21, which is 0 here.
    WriteBytes(root.Path / "short.s2p", "# Hz S RI\n1e6 -1 0 0 0 0 0 -1 0\n1e10 -1 0 0 0 0 0 -1 0\n");
    WriteBytes(root.Path / "model.ini", "[Zemra]" + directory +
                                            "Circuit1=1\r\n[ZemraParts]\r\nPartC1=short.s2p\r\n"
                                            "PartFixtureC1=1\r\n");
    const Result failed = Run({Model(), "--options", "Simulate=true, DriverSetup=Points:3"});
    // 3 and not 2: the file itself is acceptable, and the fault shows only when the part is
    // evaluated at the analyzer's frequencies, with a session open.
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(AfterStandInNotice(failed.err),
              "zemra-apply: Can not write the Touchstone file (" + File(2) +
                  "): the circuit gives S-parameters that are not finite numbers at 1e+07 Hz\n");
    // Only port 2 has the bad part, so the missing file of port 1 shows that the failure came
    // before the first write.
    EXPECT_TRUE(output.Entries().empty());
    ExpectSessionsClosed(true);
}

// Arguments or a model that the command can judge on its own, so it exits with 2, prints nothing
// on standard output and leaves the driver alone.
struct BadInputCase {
    const char* name;
    std::vector<std::string> arguments; // "%m" stands for the model file
    std::string prefix = "Fix_";
    std::string directory; // empty: the output directory
    std::string err;       // the start of the message
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyCommandBadInput : public ApplyCommand, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(ApplyCommandBadInput, ExitsWithTwoBeforeTheDriverIsAsked) {
    const BadInputCase& c = GetParam();
    // A directory named by the case is placed below the output directory and not created, so the
    // command finds it missing.
    WriteModel(c.prefix, c.directory.empty() ? output.Path.string() : (output.Path / c.directory).string());
    std::vector<std::string> arguments = c.arguments;
    // Only an argument that is exactly %m is replaced; the NoModel case has none and so names no
    // file at all.
    for (std::string& argument : arguments)
        if (argument == "%m")
            argument = Model();

    const Result result = Run(arguments);

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("zemra-apply: " + c.err)) << result.err;
    EXPECT_TRUE(standIn.Lines().empty());
    EXPECT_TRUE(output.Entries().empty());
}

// A list such as 1, has an empty second item, which is refused and not skipped; a repeated port is
// refused and not merged. The prefix ../Fix_ would lead the files out of the output directory, and
// the tab in Fi\tx_ stands for control characters. ModelIsADirectory passes a path that exists but
// cannot be read as a file.
INSTANTIATE_TEST_SUITE_P(
    Cli, ApplyCommandBadInput,
    ::testing::Values(
        BadInputCase{"NoModel", {}, "Fix_", "", "no MODEL file given"},
        BadInputCase{"UnknownOption", {"%m", "--port", "1"}, "Fix_", "", "unknown option \"--port\""},
        BadInputCase{"MissingValue", {"%m", "--options"}, "Fix_", "", "--options needs a value"},
        BadInputCase{"TwiceGiven",
                     {"%m", "--resource", "A", "--resource", "B"},
                     "Fix_",
                     "",
                     "--resource is given twice"},
        BadInputCase{"PortZero", {"%m", "--ports", "0"}, "Fix_", "", "--ports: \"0\" is not a port"},
        BadInputCase{
            "PortRepeated", {"%m", "--ports", "1,2,1"}, "Fix_", "", "--ports: port 1 is given twice"},
        BadInputCase{"EmptyPortItem", {"%m", "--ports", "1,"}, "Fix_", "", "--ports: \"\" is not a port"},
        BadInputCase{"MissingModel", {"no-such-model.ini"}, "Fix_", "", "the model file"},
        BadInputCase{"ModelIsADirectory", {"."}, "Fix_", "", "the model file"},
        BadInputCase{"PrefixWithSeparator", {"%m"}, "../Fix_", "", "the model's NamePrefix"},
        BadInputCase{"PrefixWithControl", {"%m"}, "Fi\tx_", "", "the model's NamePrefix"},
        BadInputCase{"MissingDirectory", {"%m"}, "Fix_", "missing", "the output directory"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zemra
