#include "AnalyzerTestSupport.h"
#include "PartFiles.h"
#include "fileio/FileNames.h"
#include "fileio/PrefixLock.h"

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

namespace zemra::test {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The result has to match the log character for character: port Channel1:Port1, id 1150501 and
// value 1 give SetAttributeViBoolean("Channel1:Port1", 1150501, 1).
std::string SetBoolean(const std::string& port, ViAttr id, int value) {
    return "SetAttributeViBoolean(" + Quoted(port) + ", " + std::to_string(id) + ", " +
           std::to_string(value) + ")";
}

std::string SetString(const std::string& port, ViAttr id, const std::string& value) {
    return "SetAttributeViString(" + Quoted(port) + ", " + std::to_string(id) + ", " + Quoted(value) + ")";
}

// The writes a port receives for a stored action code: Embed, Deembed, anything else None.
std::vector<std::string> PortWrites(const std::string& port, std::int32_t action, const std::string& file) {
    // The order is part of the expectation. For 0 and 1 the opposite direction's pair is cleared
    // first, then the file name is written, then the states that use it, with 1150501 last. The
    // two directions mirror each other: 0 puts the file into 1150539, 1 puts it into 1150522.
    switch (action) {
    case 0:
        return {SetBoolean(port, 1150521, 0), SetString(port, 1150522, ""), SetString(port, 1150539, file),
                SetBoolean(port, 1150538, 1), SetBoolean(port, 1150537, 1), SetBoolean(port, 1150501, 1)};
    case 1:
        return {SetBoolean(port, 1150538, 0), SetString(port, 1150539, ""), SetString(port, 1150522, file),
                SetBoolean(port, 1150521, 1), SetBoolean(port, 1150520, 1), SetBoolean(port, 1150501, 1)};
    // Both pairs are cleared and 1150501 is not written at all, so this takes four writes instead
    // of six.
    default:
        return {SetBoolean(port, 1150538, 0), SetString(port, 1150539, ""), SetBoolean(port, 1150521, 0),
                SetString(port, 1150522, "")};
    }
}

// The reads that open every apply.
std::vector<std::string> ChannelReads(int channel, int capacity) {
    // The first read goes to the empty name and yields the active channel; the other two use that
    // channel's name. The capacity is twice the point count the second read returns, so 5 points
    // give 10.
    const std::string name = Quoted("Channel" + std::to_string(channel));
    return {"GetAttributeViInt32(\"\", 1150202)", "GetAttributeViInt32(" + name + ", 1150005)",
            "ChannelFrequencyData(" + name + ", " + std::to_string(capacity) + ")"};
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Compared as a whole list, so a second status, a timer event or a missing "busy:off" fails the
// test too.
const EventLog Succeeded = {"busy:on", "status:Status: Success.", "busy:off"};

EventLog AppliedWith(const std::string& status) {
    return {"busy:on", "status:" + status, "busy:off"};
}

// The name is converted from the system's code page first, since the tests also use names outside
// ASCII.
bool FileExists(const std::string& name) {
    return std::filesystem::exists(PathFromNative(name));
}

// Both numbers count from 1, as does PortFileName, while the models and PortSParametersOf count
// from 0.
std::string PortName(int channel, int port) {
    return "Channel" + std::to_string(channel) + ":Port" + std::to_string(port);
}

// --- Write sequences -----------------------------------------------------------------------

struct SequenceCase {
    // Becomes the end of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::int32_t action1;
    std::int32_t action2;
};

// GoogleTest finds this overload through the type's namespace and prints the case by name instead
// of dumping its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerApplySequenceTest : public AnalyzerEngineTest,
                                  public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(AnalyzerApplySequenceTest, WritesBothFilesAndSetsEachPortForItsAction) {
    const SequenceCase& c = GetParam();
    // Five points from 1 to 2 GHz lie 0.25 GHz apart, whole numbers of hertz that a double holds
    // exactly, which lets the list below be compared with ==.
    Connect("Simulate=true, DriverSetup=Points:5; Start:1e9; Stop:2e9");
    window.models.Action(0) = c.action1;
    window.models.Action(1) = c.action2;
    // Gives port 2 another circuit than the one it was reset to. The models can be changed after
    // connecting because the engine asks the window for them when it applies.
    window.models.Circuit(1) = static_cast<std::int32_t>(CircuitTopology::SeriesCShuntC);
    const std::string file1 = engine->PortFileName(1);
    const std::string file2 = engine->PortFileName(2);

    engine->ApplyModels();

    // Three reads, each port's four or six writes and the closing text request: actions 0 and 1
    // make 16 calls, actions 2 and 0 make 14.
    std::vector<std::string> expected = ChannelReads(1, 10);
    Append(expected, PortWrites("Channel1:Port1", c.action1, file1));
    Append(expected, PortWrites("Channel1:Port2", c.action2, file2));
    expected.push_back("error_message(0)");
    EXPECT_EQ(CallsSinceConnect(), expected);
    EXPECT_EQ(window.events, Succeeded);
    EXPECT_EQ(engine->FrequencyList(), (std::vector<double>{1e9, 1.25e9, 1.5e9, 1.75e9, 2e9}));

    const std::int32_t actions[] = {c.action1, c.action2};
    const std::string files[] = {file1, file2};
    for (int port = 0; port < 2; ++port) {
        SCOPED_TRACE(port);
        const std::vector<std::string> lines = ReadLines(files[port]);
        // Three lines of header and one for each of the 5 points. The assertion stops the test
        // before the lines are indexed.
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[2], "# Hz S RI R 50");
        // The frequency has nine significant digits and takes 14 characters; the tab is the
        // fifteenth.
        EXPECT_EQ(lines[3].substr(0, 15), "1.00000000E+09\t");
        // Holds for any action: a port that is neither embedded nor deembedded still gets its file
        // and its S-parameters.
        EXPECT_EQ(engine->PortSParametersOf(port).S21.size(), 5u);

        const VexoNASim_PortState state =
            standIn.PortState(engine->DriverSession(), PortName(1, port + 1).c_str());
        // An action such as 7 makes both flags false, so every state must be off and both file
        // names empty.
        const bool embed = actions[port] == 0;
        const bool deembed = actions[port] == 1;
        EXPECT_EQ(state.FixtureSimulatorState, embed || deembed);
        EXPECT_EQ(state.EmbedState, embed);
        EXPECT_EQ(state.EmbedFileState, embed);
        EXPECT_EQ(state.EmbedFileName, embed ? files[port] : "");
        EXPECT_EQ(state.DeembedState, deembed);
        EXPECT_EQ(state.DeembedFileState, deembed);
        EXPECT_EQ(state.DeembedFileName, deembed ? files[port] : "");
    }
}

// Codes 0, 1 and 2 each occur on both ports, so a mix-up of the ports' actions shows.
INSTANTIATE_TEST_SUITE_P(Analyzer, AnalyzerApplySequenceTest,
                         ::testing::Values(SequenceCase{"EmbedDeembed", 0, 1},
                                           SequenceCase{"NoneEmbed", 2, 0}, SequenceCase{"DeembedNone", 1, 2},
                                           SequenceCase{"UnknownActionIsNone", 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Channel, prefix and directory ----------------------------------------------------------

// Names are text in the system's code page: UTF-8 here, the ANSI code page on Windows, where the
// Western one (1252) holds é and µ but not Ω.
#ifdef _WIN32
const std::string NonAsciiPrefix = "Fix\xE9_";
// Written as byte escapes so that the bytes do not depend on the encoding of this source. A hex
// escape takes in all hex digits that follow it, which is why an underscore or the end of the text
// comes next.
const std::string NonAsciiDirectory = "Messung \xB5";
#else
const std::string NonAsciiPrefix = "Fixé_";
const std::string NonAsciiDirectory = "Messung Ω";
#endif

struct NamingCase {
    const char* name;
    std::string options;
    // The channel the calls must name. It has to agree with the ActiveChannel in the options, or
    // be 1 where they give none.
    int channel;
    std::string prefix;
    // Created below the test's own temporary directory.
    std::string subdirectory;
};

void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerApplyNamingTest : public AnalyzerEngineTest,
                                public ::testing::WithParamInterface<NamingCase> {};

// Shows that the active channel decides the names in the calls, and that path and prefix decide
// the file names, which must reach the driver unchanged.
TEST_P(AnalyzerApplyNamingTest, NamesFilesAndCapabilitiesAfterChannelPrefixAndDirectory) {
    const NamingCase& c = GetParam();
    Connect(c.options);
    const std::string fixtureDirectory = NativeFromPath(window.directory.Path) + Separator + c.subdirectory;
    // create_directories returns false when there was nothing to create, so the subdirectory must
    // be new.
    ASSERT_TRUE(std::filesystem::create_directories(PathFromNative(fixtureDirectory)));
    window.fixturePath = fixtureDirectory + Separator;
    window.namePrefix = c.prefix;
    window.models.Action(0) = 0;
    window.models.Action(1) = 1;

    engine->ApplyModels();

    // Ends in the prefix, not in a separator: the subdirectory "out" with an empty prefix gives
    // out/Port1.s2p on Linux.
    const std::string directory = window.fixturePath + c.prefix;
    const std::string file1 = directory + "Port1.s2p";
    const std::string file2 = directory + "Port2.s2p";
    EXPECT_EQ(engine->PortFileName(1), file1);
    EXPECT_EQ(engine->PortFileName(2), file2);
    // 402 is twice 201, the point count in force when the options give no Points.
    std::vector<std::string> expected = ChannelReads(c.channel, 402);
    Append(expected, PortWrites(PortName(c.channel, 1), 0, file1));
    Append(expected, PortWrites(PortName(c.channel, 2), 1, file2));
    expected.push_back("error_message(0)");
    EXPECT_EQ(CallsSinceConnect(), expected);
    // The driver found the files it was given by name: the names and the files are the same.
    EXPECT_EQ(window.events, Succeeded);
    // Looks on the disk under the expected name, apart from what the driver reports.
    EXPECT_TRUE(FileExists(file1));
    EXPECT_TRUE(FileExists(file2));
}

// Channel 16 also checks a channel number of two digits in the capability names.
INSTANTIATE_TEST_SUITE_P(
    Analyzer, AnalyzerApplyNamingTest,
    ::testing::Values(NamingCase{"Channel2", "Simulate=true, DriverSetup=ActiveChannel:2", 2, "Fix_", "Data"},
                      NamingCase{"EmptyPrefix", "Simulate=true", 1, "", "out"},
                      NamingCase{"NonAsciiNames", "Simulate=true, DriverSetup=ActiveChannel:16", 16,
                                 NonAsciiPrefix, NonAsciiDirectory}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failures ---------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    AnalyzerEdition edition;
    std::string options;
    // Given to all ports, including those the edition does not apply.
    std::int32_t action;
    std::string failingCall; // "%1" stands for port 1's file
    // One flag for each port, beginning with port 1. Its length sets how many ports are checked,
    // so a four-port case needs four.
    std::vector<bool> written;
    std::string status;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerApplyFailureTest : public AnalyzerEngineTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

// The first error ends the apply: later calls and ports are skipped, later files not written.
TEST_P(AnalyzerApplyFailureTest, StopsAtTheFirstErrorAndShowsTheDriversText) {
    const FailureCase& c = GetParam();
    // Replaces the two-port engine that SetUp made, and must come before Connect because the
    // session belongs to the engine.
    MakeEngine(c.edition);
    Connect(c.options);
    for (int port = 0; port < PortCount; ++port) {
        window.models.Action(port) = c.action;
    }

    engine->ApplyModels();

    const std::vector<std::string> calls = CallsSinceConnect();
    // A failure of the very first read leaves just two calls, the read and the request for its
    // text; with fewer the index below would run out of range.
    ASSERT_GE(calls.size(), 2u);
    // The failing call has to be the last but one: nothing may follow it except the request for
    // the error's text.
    EXPECT_EQ(calls[calls.size() - 2], Substituted(c.failingCall, engine->PortFileName(1)));
    // Only the 14 characters of the name and bracket are compared, because the status code differs
    // between the cases.
    EXPECT_EQ(calls.back().substr(0, 14), "error_message(");
    EXPECT_EQ(window.events, AppliedWith(c.status));
    for (int port = 0; port < static_cast<int>(c.written.size()); ++port) {
        SCOPED_TRACE(port);
        EXPECT_EQ(FileExists(engine->PortFileName(port + 1)), c.written[port]);
        // A port's S-parameters are kept only when its file was put in place, so both must agree
        // with the same flag.
        EXPECT_EQ(!engine->PortSParametersOf(port).S11.empty(), c.written[port]);
    }
}

// A port's file is in place before its first write, so the port whose write fails still counts as
// written: port 1 in the second case, port 3 in the last. A number after "=" in a Fail entry sets
// the status code, and the driver's text changes with it; without one the text is "Simulated
// fault".
INSTANTIATE_TEST_SUITE_P(
    Analyzer, AnalyzerApplyFailureTest,
    ::testing::Values(FailureCase{"ActiveChannelRead",
                                  AnalyzerEdition::TwoPort,
                                  "Simulate=true, DriverSetup=Fail:1150202@",
                                  0,
                                  "GetAttributeViInt32(\"\", 1150202)",
                                  {false, false},
                                  "Status: Simulated fault: 1150202@"},
                      FailureCase{"EmbedFileNameOfPort1",
                                  AnalyzerEdition::TwoPort,
                                  "Simulate=true, DriverSetup=Fail:1150539@Channel1:Port1",
                                  0,
                                  "SetAttributeViString(\"Channel1:Port1\", 1150539, \"%1\")",
                                  {true, false},
                                  "Status: Simulated fault: 1150539@Channel1:Port1"},
                      FailureCase{"LastWriteOfPort2",
                                  AnalyzerEdition::TwoPort,
                                  "Simulate=true, DriverSetup=Fail:1150501@Channel1:Port2=-1074135024",
                                  1,
                                  "SetAttributeViBoolean(\"Channel1:Port2\", 1150501, 1)",
                                  {true, true},
                                  "Status: Invalid value for parameter or attribute: 1150501@Channel1:Port2"},
                      FailureCase{"FourPortsOnATwoPortAnalyzer",
                                  AnalyzerEdition::FourPort,
                                  "Simulate=true",
                                  2,
                                  "SetAttributeViBoolean(\"Channel1:Port3\", 1150538, 0)",
                                  {true, true, true, false},
                                  "Status: Unknown channel or repeated capability name: Channel1:Port3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A warning is success: the apply goes on.
TEST_F(AnalyzerEngineTest, DriverWarningsCountAsSuccess) {
    // Positive status codes are warnings, negative ones errors. One warning hits the first read,
    // the other a write in the middle of port 1's sequence.
    Connect("Simulate=true, DriverSetup=Points:3; Fail:1150202@=1073676421; "
            "Fail:1150539@Channel1:Port1=1073676421");
    window.models.Action(0) = 0;
    engine->ApplyModels();
    EXPECT_EQ(window.events, Succeeded);
    // This state is written after the file name that drew the warning, so it proves that the
    // sequence went on.
    EXPECT_EQ(standIn.PortState(engine->DriverSession(), "Channel1:Port1").EmbedFileState, VI_TRUE);
}

// A failure before the frequencies are read keeps the previous frequency list.
TEST_F(AnalyzerEngineTest, FailedReadKeepsTheFrequencyList) {
    Connect("Simulate=true, DriverSetup=Points:5");
    engine->ApplyModels();
    // Ends the first session, so that the click inside Connect opens a new one with the new
    // options.
    engine->btConnectClick();
    // The fault hits the read of the point count, the second of the three reads, before any
    // frequencies are fetched.
    Connect("Simulate=true, DriverSetup=Points:7; Fail:1150005@Channel1");

    engine->ApplyModels();

    EXPECT_EQ(window.events, AppliedWith("Status: Simulated fault: 1150005@Channel1"));
    // 5 is the count of the first apply; 7 would mean that the new sweep was taken over, 0 that
    // the list was cleared too early.
    EXPECT_EQ(engine->FrequencyList().size(), 5u);
}

// --- Point counts -----------------------------------------------------------------------------

struct PointsCase {
    const char* name;
    std::string setup;
    std::int32_t action;
    // Twice the reported count, and 0 when that count is zero or negative.
    int capacity; // -1: the frequencies are never asked for
    // How many frequencies the engine keeps: the capacity, when the channel has more points than
    // fit.
    std::size_t frequencies;
    std::string status; // "%1" stands for port 1's file
};

void PrintTo(const PointsCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerApplyPointsTest : public AnalyzerEngineTest,
                                public ::testing::WithParamInterface<PointsCase> {};

// Makes the reported count disagree with the real one and checks that the engine neither asks for
// more than its buffer holds nor keeps more than it received.
TEST_P(AnalyzerApplyPointsTest, BoundsTheFrequencyBuffer) {
    const PointsCase& c = GetParam();
    Connect("Simulate=true, DriverSetup=Start:1e9; Stop:2e9; " + c.setup);
    window.models.Action(0) = c.action;
    window.models.Action(1) = c.action;

    engine->ApplyModels();

    const std::string file1 = engine->PortFileName(1);
    const std::vector<std::string> calls = CallsSinceConnect();
    const std::string frequencyCall =
        "ChannelFrequencyData(\"Channel1\", " + std::to_string(c.capacity) + ")";
    // Compares two truth values: the third call is this request exactly when a capacity is
    // expected. The size test guards the index for the cases that stop after two reads.
    EXPECT_EQ(calls.size() > 2 && calls[2] == frequencyCall, c.capacity >= 0);
    EXPECT_EQ(window.events, AppliedWith(Substituted(c.status, file1)));
    ASSERT_EQ(engine->FrequencyList().size(), c.frequencies);
    for (std::size_t i = 0; i < c.frequencies; ++i) {
        // Ten points span the sweep in nine steps, hence the 9. With 6 frequencies kept the last
        // is 1e9 + 1e9 * 5 / 9, about 1.556e9, so the list is the start of the sweep and not the
        // whole range spread over fewer points.
        EXPECT_DOUBLE_EQ(engine->FrequencyList()[i], 1e9 + 1e9 * static_cast<double>(i) / 9) << i;
    }
    if (c.frequencies > 0) {
        // Three header lines and one for each frequency, 9 lines for 6. This holds in the embedded
        // case too: the driver refuses the file, but it stays on the disk.
        EXPECT_EQ(ReadLines(file1).size(), 3 + c.frequencies);
    } else {
        EXPECT_FALSE(FileExists(file1));
    }
}

// 1073741824 is 2 to the power of 30. Doubled it is 2147483648, one more than a signed 32-bit
// integer can hold, so it is the smallest count whose capacity no longer fits. A reported 3 gives
// room for 6 of the channel's 10 points.
INSTANTIATE_TEST_SUITE_P(
    Analyzer, AnalyzerApplyPointsTest,
    ::testing::Values(
        // An empty frequency list would give header-only files: refused before any file is touched.
        PointsCase{"Zero", "Points:10; ReportedPoints:0", 2, 0, 0,
                   "Status: The channel reports no frequency points; no file was written"},
        PointsCase{"Negative", "Points:10; ReportedPoints:-5", 2, 0, 0,
                   "Status: The channel reports no frequency points; no file was written"},
        PointsCase{"CountAboveCapacity", "Points:10; ReportedPoints:3", 2, 6, 6, "Status: Success."},
        // The analyzer checks the file against its channel and refuses the short one.
        PointsCase{"CountAboveCapacityEmbedded", "Points:10; ReportedPoints:3", 0, 6, 6,
                   "Status: The fixture file cannot be used: %1 (6 data lines for the channel's 10 points)"},
        PointsCase{"CapacityBeyond32Bits", "Points:10; ReportedPoints:1073741824", 0, -1, 0,
                   "Status: Can not allocate the frequency buffer (1073741824 points)"},
        PointsCase{"LargestCount", "Points:10; ReportedPoints:2147483647", 0, -1, 0,
                   "Status: Can not allocate the frequency buffer (2147483647 points)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalyzerEngineTest, AnEmptyChannelLeavesTheGoodFilesAsTheyWere) {
    Connect("Simulate=true, DriverSetup=Points:10; ReportedPoints:0");
    window.models.Action(0) = 0;
    const std::string file1 = engine->PortFileName(1);
    // Stands for the result of an earlier apply, under the very name that this one would replace.
    zemra::testing::WriteBytes(file1, "the last good file\r\n");

    engine->ApplyModels();

    // ProgramFailure, not DriverFailure: the driver answered without an error and the engine
    // itself refused.
    EXPECT_EQ(engine->LastApplyResult(), ApplyResult::ProgramFailure);
    EXPECT_EQ(zemra::testing::ReadBytes(file1), "the last good file\r\n");
}

// The window, zemra-apply and zemra-s2p writing one prefix's set into one folder at once would leave
// a mix of both sets: the apply that finds the set taken writes nothing and says who holds it.
TEST_F(AnalyzerEngineTest, AnApplyWhoseSetAnotherRunWritesTouchesNoFile) {
    Connect("Simulate=true, DriverSetup=Points:10");
    window.models.Action(0) = 0;
    const std::string file1 = engine->PortFileName(1);
    zemra::testing::WriteBytes(file1, "old 1");
    {
        // Directory and prefix together name the set, so both must be the ones the engine will
        // use. The lock lives only in this block, which has to enclose the apply.
        const PrefixLock holder(std::filesystem::path(file1).parent_path(), window.NamePrefix(), "zemra-s2p",
                                std::chrono::milliseconds(0));
        ASSERT_TRUE(holder.Held());
        engine->ApplyModels();
    }
    EXPECT_EQ(engine->LastApplyResult(), ApplyResult::ProgramFailure);
    // Only the beginning is compared, because the process number that follows changes with every
    // run.
    EXPECT_TRUE(engine->LastMessage().starts_with(
        "Can not write the Touchstone files: another run writes these files: zemra-s2p, process "))
        << engine->LastMessage();
    EXPECT_EQ(zemra::testing::ReadBytes(file1), "old 1");
}

// A circuit whose computation would overflow is refused for every port before any file is touched:
// NaN never reaches the analyzer, and the files of earlier ports stay as well.
TEST_F(AnalyzerEngineTest, ACircuitThatWouldGiveNonFiniteNumbersIsRefusedBeforeAnyFile) {
    struct Case {
        ElementSlot slot;
        double value;
    };
    // At the sweep's upper end of 6 GHz, 2 pi f is about 3.8e10, so 1e299 F would give 3.8e309,
    // beyond the largest double of about 1.8e308. 1e308 is still finite as it stands, so testing
    // the entered value alone would not catch it.
    for (const Case c : {Case{ElementSlot::C, 1e299}, Case{ElementSlot::G, 1e308}}) {
        Connect("Simulate=true, DriverSetup=Points:10");
        window.models.Action(0) = 0;
        window.models.Action(1) = 0;
        // Only port 2 gets the bad value. Port 1 could be computed, yet its file must stay too,
        // which shows that all ports are checked before the first file is replaced.
        window.models.BaseValue(c.slot, 1) = c.value;
        const std::string file1 = engine->PortFileName(1);
        const std::string file2 = engine->PortFileName(2);
        zemra::testing::WriteBytes(file1, "old 1");
        zemra::testing::WriteBytes(file2, "old 2");

        engine->ApplyModels();

        EXPECT_EQ(engine->LastApplyResult(), ApplyResult::ProgramFailure) << c.value;
        EXPECT_EQ(zemra::testing::ReadBytes(file1), "old 1");
        EXPECT_EQ(zemra::testing::ReadBytes(file2), "old 2");
        // The message has to name the file of the port at fault, not merely the first one.
        EXPECT_NE(engine->LastMessage().find(file2), std::string::npos) << engine->LastMessage();
        // Restores port 2 and ends the session, so that the next round starts with one bad value
        // and can connect again.
        window.models.ResetPort(1);
        engine->DisconnectAnalyzer();
    }
}

// --- Touchstone files that cannot be written --------------------------------------------------

// The port whose file could not be written is not set, later ports are untouched, and the status
// names the file and the system's reason.
TEST_F(AnalyzerEngineTest, APartFileThatDoesNotCoverTheChannelIsRefusedBeforeAnyFile) {
    // The channel sweeps 10 MHz to 6 GHz; the part covers 1-2 GHz.
    const std::string part = window.directory.File("narrow.s2p");
    // Two points of an impedance of 0.5 ohm in series with 2 nH.
    zemra::testing::WriteBytes(part, zemra::testing::PartFileText({1e9, 2e9}, [](double f) {
        return std::complex<double>{0.5, 6.283185307179586 * f * 2e-9};
    }, false));
    // The part belongs to port 2, while port 1 has no part file, so again a good port comes before
    // the bad one.
    window.parts[1][ElementSlot::L] = {0, 0, 0, part, 0, {}};
    Connect("Simulate=true, DriverSetup=Points:10");
    window.models.Action(0) = 0;
    window.models.Action(1) = 0;
    const std::string file1 = engine->PortFileName(1);
    const std::string file2 = engine->PortFileName(2);
    zemra::testing::WriteBytes(file1, "old 1");
    zemra::testing::WriteBytes(file2, "old 2");

    engine->ApplyModels();

    EXPECT_EQ(engine->LastApplyResult(), ApplyResult::ProgramFailure);
    EXPECT_EQ(zemra::testing::ReadBytes(file1), "old 1");
    EXPECT_EQ(zemra::testing::ReadBytes(file2), "old 2");
    // The sweep leaves the part's range at both ends; the message names 1e+07 Hz, the lowest
    // frequency of the channel.
    EXPECT_NE(engine->LastMessage().find("\"" + part + "\" covers 1e+09..2e+09 Hz, not 1e+07 Hz"), std::string::npos)
        << engine->LastMessage();
}

// Recomputes the circuit from its formulas and compares all four S-parameters at every frequency.
// The capacitance and the topology are not set here: they are what ResetPort gave port 1.
TEST_F(AnalyzerEngineTest, ApplyComputesWithALossFromQ) {
    // Series L - Shunt C, L = 4.7 nH with Q 25 at 1 GHz by skin effect, C = 1 pF with its G.
    window.models.BaseValue(ElementSlot::L, 0) = 4.7e-9;
    window.models.BaseValue(ElementSlot::G, 0) = 0.001;
    window.parts[0][ElementSlot::L] = {25, 1e9, 2, {}, 0, {}};
    Connect("Simulate=true, DriverSetup=Points:7");
    engine->ApplyModels();
    ASSERT_EQ(engine->LastApplyResult(), ApplyResult::Success) << engine->LastMessage();
    const PortSParameters s = engine->PortSParametersOf(0);
    const std::vector<double>& f = engine->FrequencyList();
    ASSERT_EQ(s.S11.size(), 7u);
    constexpr double TwoPi = 6.283185307179586;
    // Series elements are given as impedances, shunt elements as admittances. The loss at 1 GHz is
    // 2 pi * 1e9 * 4.7e-9 / 25, about 1.18 ohm, and grows with the square root of the frequency,
    // so 4 GHz would give about 2.36 ohm.
    const std::vector<zemra::testing::RefElement> circuit = {
        {true, [&](double x) { return std::complex<double>{TwoPi * 1e9 * 4.7e-9 / 25 * std::sqrt(x / 1e9), TwoPi * x * 4.7e-9}; }},
        {false, [&](double x) { return std::complex<double>{0.001, TwoPi * x * 1e-12}; }},
    };
    for (std::size_t k = 0; k < f.size(); ++k)
        zemra::testing::ExpectChainAt(s.S11[k], s.S21[k], s.S12[k], s.S22[k], f[k], circuit, 2e-8, "port 1");
}

TEST_F(AnalyzerEngineTest, UnwritableFileEndsTheApply) {
    Connect("Simulate=true, DriverSetup=Points:3");
    window.models.Action(0) = 0;
    window.models.Action(1) = 0;
    const std::string file1 = engine->PortFileName(1);
    const std::string file2 = engine->PortFileName(2);
    // A directory under the file's name makes the replacement fail, whatever rights the test runs
    // with.
    ASSERT_TRUE(std::filesystem::create_directories(file2));

    engine->ApplyModels();

    // The list ends with port 1's writes. No error_message follows, since the reason comes from
    // the system and not from the driver.
    std::vector<std::string> expected = ChannelReads(1, 6);
    Append(expected, PortWrites("Channel1:Port1", 0, file1));
    EXPECT_EQ(CallsSinceConnect(), expected);
    EXPECT_EQ(window.events, AppliedWith("Status: Can not write the Touchstone file (" + file2 +
                                         "): cannot replace file (Is a directory)"));
    EXPECT_EQ(standIn.PortState(engine->DriverSession(), "Channel1:Port2").EmbedFileName, std::string());
}

TEST_F(AnalyzerEngineTest, MissingDirectoryEndsTheApplyBeforeAnyPortIsSet) {
    Connect("Simulate=true, DriverSetup=Points:3");
    // The directory is not created, neither here nor by the engine, so even port 1's file cannot
    // be made.
    window.fixturePath += std::string("missing") + Separator;

    engine->ApplyModels();

    // The three reads still happen, because the files are computed from the frequencies they
    // return.
    EXPECT_EQ(CallsSinceConnect(), ChannelReads(1, 6));
    EXPECT_EQ(window.events,
              AppliedWith("Status: Can not write the Touchstone file (" + engine->PortFileName(1) +
                          "): cannot create file (No such file or directory)"));
    // Index 1 is port 2: when port 1 stops the apply, nothing is kept for the ports after it.
    EXPECT_TRUE(engine->PortSParametersOf(1).S11.empty());
}

// The files are written side by side, but a port's file only replaces the old one when the port's
// turn comes: a refusal or a write failure leaves the later ports' files as they were, and no
// temporary file behind.
TEST_F(AnalyzerEngineTest, LaterPortsKeepTheirFilesWhenAnApplyStops) {
    const struct {
        const char* name;
        std::string setup;
        std::string unwritable; // a port file made a directory, by its port number
        // One flag for each port. A refused port counts as replaced, since its new file is in
        // place before the driver sees the name; the flag of a port whose file is a directory is
        // not looked at.
        std::vector<bool> replaced;
    } cases[] = {
        {"refused port 1", "Fail:1150539@Channel1:Port1", "", {true, false, false, false}},
        {"refused port 3", "Fail:1150501@Channel1:Port3", "", {true, true, true, false}},
        {"unwritable port 2", "", "2", {true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEngine(AnalyzerEdition::FourPort);
        Connect("Simulate=true, DriverSetup=Ports:4; Points:3; " + c.setup);
        const std::string old = "old\r\n";
        for (int port = 1; port <= PortCount; ++port) {
            window.models.Action(port - 1) = 0;
            const std::string file = engine->PortFileName(port);
            // The round before may have left a new file or a directory under this name; remove_all
            // clears either.
            std::filesystem::remove_all(PathFromNative(file));
            if (c.unwritable == std::to_string(port)) {
                std::filesystem::create_directory(PathFromNative(file));
            } else {
                testing::WriteBytes(file, old);
            }
        }

        engine->ApplyModels();

        // A file that cannot be replaced is the program's failure, a refused call the driver's.
        EXPECT_EQ(engine->LastApplyResult(),
                  c.unwritable.empty() ? ApplyResult::DriverFailure : ApplyResult::ProgramFailure);
        for (int port = 1; port <= PortCount; ++port) {
            if (c.unwritable == std::to_string(port)) {
                continue;
            }
            const std::string contents = testing::ReadBytes(engine->PortFileName(port));
            // A file counts as replaced when its contents changed; a file that vanished would read
            // differently from the old text as well.
            EXPECT_EQ(contents != old, c.replaced[port - 1]) << "port " << port;
        }
        for (const std::string& entry : window.directory.Entries()) {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the name begins with ".~", as the temporary files' names do.
            EXPECT_NE(entry.rfind(".~", 0), 0u) << entry;
        }
        engine.reset();
    }
}

// --- Session and edition ----------------------------------------------------------------------

TEST_F(AnalyzerEngineTest, ApplyWithoutSessionDoesNothing) {
    engine->ApplyModels();
    EXPECT_TRUE(window.events.empty());
    // The log reaches back to the Reset in SetUp, so loading the driver may not leave a call in it
    // either.
    EXPECT_TRUE(standIn.Log().empty());
    EXPECT_FALSE(FileExists(engine->PortFileName(1)));
}

struct EditionCase {
    const char* name;
    AnalyzerEdition edition;
    // How many ports the edition applies, from port 1 on; with 0 the apply does nothing at all.
    int ports;
};

void PrintTo(const EditionCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerApplyEditionTest : public AnalyzerEngineTest,
                                 public ::testing::WithParamInterface<EditionCase> {};

TEST_P(AnalyzerApplyEditionTest, AppliesTheEditionsPorts) {
    const EditionCase& c = GetParam();
    MakeEngine(c.edition);
    Connect("Simulate=true, DriverSetup=Ports:4; Points:3");
    for (int port = 0; port < PortCount; ++port) {
        // Alternates embedding and deembedding, so neighbouring ports expect different writes.
        window.models.Action(port) = port % 2;
    }

    engine->RunApply();

    std::vector<std::string> expected;
    // Without ports not even the channel is read, and the expected list stays empty. Four ports
    // give 3 reads, 24 writes and the closing text request, 28 calls.
    if (c.ports > 0) {
        expected = ChannelReads(1, 6);
        for (int port = 1; port <= c.ports; ++port) {
            // Ports count from 1 here and from 0 in the loop above, so one is taken off to get the
            // same action.
            Append(expected, PortWrites(PortName(1, port), (port - 1) % 2, engine->PortFileName(port)));
        }
        expected.push_back("error_message(0)");
    }
    EXPECT_EQ(CallsSinceConnect(), expected);
    EXPECT_EQ(window.events, c.ports > 0 ? Succeeded : EventLog{});
    for (int port = 1; port <= PortCount; ++port) {
        // Runs over all ports, so a file written for a port outside the edition fails the test.
        EXPECT_EQ(FileExists(engine->PortFileName(port)), port <= c.ports) << port;
    }
}

// The unconfigured edition still opens a session, as Connect asserts, so its empty result comes
// from the apply and not from a missing connection.
INSTANTIATE_TEST_SUITE_P(Analyzer, AnalyzerApplyEditionTest,
                         ::testing::Values(EditionCase{"TwoPort", AnalyzerEdition::TwoPort, 2},
                                           EditionCase{"FourPort", AnalyzerEdition::FourPort, 4},
                                           EditionCase{"Unconfigured", AnalyzerEdition::Unconfigured, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zemra::test
