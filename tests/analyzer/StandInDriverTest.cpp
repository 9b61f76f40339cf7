// The stand-in driver's own contract, through the entry points the program resolves: what a
// careful driver checks, the texts it gives, and the fixture files it accepts.
#include "AnalyzerTestSupport.h"

#include <cstdlib>
#include <fstream>

namespace zemra::test {
namespace {

class StandInTest : public ::testing::Test {
protected:
    // A failed load is a fatal failure here, so googletest skips the test body and no test calls
    // through an unloaded api().
    void SetUp() override {
        standIn.Reset();
        ASSERT_TRUE(library.Load(DriverDirectory()));
    }

    // The checks don't end the test: after a failed open the caller goes on with whatever handle
    // came back, 0 if none was written. Nothing here closes the session; a test that cares about
    // closing does it itself.
    ViSession Open(const char* options) {
        ViSession vi = 0;
        EXPECT_EQ(api().InitWithOptions(resource, VI_FALSE, VI_FALSE, options, &vi), VI_SUCCESS);
        EXPECT_NE(vi, 0u);
        return vi;
    }

    // The buffer starts zeroed, so a call that writes nothing gives an empty string. The status of
    // error_message itself is dropped; tests that check it call the function directly.
    std::string Message(ViSession vi, ViStatus status) {
        ViChar text[VEXONA_ERROR_MESSAGE_SIZE] = {};
        api().error_message(vi, status, text);
        return text;
    }

    const DriverApi& api() const { return library.Api(); }

    StandIn standIn;
    DriverLibrary library;
    // An array and not a literal, because the name is passed as a writable ViChar pointer. Nine
    // characters and the terminator fill it exactly, so a longer name needs a larger array.
    ViChar resource[10] = "PXI1Slot3";
};

using Call = std::function<ViStatus(const DriverApi&, ViSession)>;

// One driver call and the status it must return. The name also becomes the end of the test's name,
// so it must be unique in the list and hold only letters, digits or underscores.
struct AttributeCase {
    const char* name;
    Call call;
    ViStatus status;
};

// googletest finds this by argument lookup and prints the case's name in failures; without it the
// report would show the raw bytes of the struct.
void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << c.name;
}

class StandInAttributeTest : public StandInTest, public ::testing::WithParamInterface<AttributeCase> {};

// The last check holds for every case: a refused call must leave embedding off on the port that
// most of them aim at, so a driver that stores first and validates later fails even when its
// status is right.
TEST_P(StandInAttributeTest, ChecksSessionIdTypeCapabilityAndValue) {
    const ViSession vi = Open("Simulate=true");
    EXPECT_EQ(GetParam().call(api(), vi), GetParam().status);
    EXPECT_EQ(standIn.PortState(vi, "Channel1:Port1").EmbedFileState, VI_FALSE);
}

// At namespace scope, so that the lambdas can use it without a capture. Only the ActiveChannel
// case looks at the value, and it clears it first.
ViInt32 scratch = 0;

INSTANTIATE_TEST_SUITE_P(
    StandIn, StandInAttributeTest,
    ::testing::Values(AttributeCase{"ActiveChannel",
                                    [](const DriverApi& a, ViSession vi) {
                                        // Cleared first, so that a 1 afterwards proves the driver
                                        // wrote it.
                                        scratch = 0;
                                        const ViStatus status =
                                            a.GetAttributeViInt32(vi, "", 1150202, &scratch);
                                        // Folds two checks into the single status a case can
                                        // return: a wrong value turns into an error, which can't
                                        // equal the expected VI_SUCCESS.
                                        return scratch == 1 ? status : VEXONA_ERROR_INVALID_VALUE;
                                    },
                                    VI_SUCCESS},
                      AttributeCase{"BadSession",
                                    [](const DriverApi& a, ViSession vi) {
                                        // The test has opened one session only, so a handle 7 away
                                        // from it belongs to none.
                                        return a.SetAttributeViBoolean(vi + 7, "Channel1:Port1", 1150538, 1);
                                    },
                                    VEXONA_ERROR_INVALID_SESSION_HANDLE},
                      AttributeCase{"UnknownId",
                                    [](const DriverApi& a, ViSession vi) {
                                        // Everything but the id matches the valid form of the
                                        // call, so the id alone can cause the refusal.
                                        return a.SetAttributeViBoolean(vi, "Channel1:Port1", 1150599, 1);
                                    },
                                    VEXONA_ERROR_INVALID_ATTRIBUTE},
                      AttributeCase{"WrongType",
                                    [](const DriverApi& a, ViSession vi) {
                                        // The id is a Boolean attribute in the other cases. The
                                        // value 1 would suit either type, so only the setter's
                                        // type is wrong.
                                        return a.SetAttributeViInt32(vi, "Channel1:Port1", 1150538, 1);
                                    },
                                    VEXONA_ERROR_TYPES_DO_NOT_MATCH},
                      AttributeCase{"NoReal64Attributes",
                                    [](const DriverApi& a, ViSession vi) {
                                        // The same attribute is read-only through the Int32 setter
                                        // (see ReadOnlyPoints), yet the answer here is the type
                                        // error: the type is checked before the right to write.
                                        return a.SetAttributeViReal64(vi, "Channel1", 1150005, 1.0);
                                    },
                                    VEXONA_ERROR_TYPES_DO_NOT_MATCH},
                      AttributeCase{"PortBeyondTheAnalyzer",
                                    [](const DriverApi& a, ViSession vi) {
                                        // Ports 1 and 2 are used elsewhere in these tests; 3 is
                                        // the first number past them.
                                        return a.SetAttributeViBoolean(vi, "Channel1:Port3", 1150538, 1);
                                    },
                                    VEXONA_ERROR_UNKNOWN_CHANNEL_NAME},
                      AttributeCase{"ChannelBeyondTheAnalyzer",
                                    [](const DriverApi& a, ViSession vi) {
                                        return a.SetAttributeViBoolean(vi, "Channel17:Port1", 1150538, 1);
                                    },
                                    VEXONA_ERROR_UNKNOWN_CHANNEL_NAME},
                      AttributeCase{"LeadingZero",
                                    [](const DriverApi& a, ViSession vi) {
                                        // Names are matched as they are spelled, not by the number
                                        // they contain: Channel01 is not another way to write
                                        // Channel1.
                                        return a.SetAttributeViBoolean(vi, "Channel01:Port1", 1150538, 1);
                                    },
                                    VEXONA_ERROR_UNKNOWN_CHANNEL_NAME},
                      AttributeCase{"ChannelForPortAttribute",
                                    [](const DriverApi& a, ViSession vi) {
                                        // A port attribute needs both parts of the name; the
                                        // channel alone is a valid name elsewhere but not for this
                                        // id.
                                        return a.SetAttributeViBoolean(vi, "Channel1", 1150538, 1);
                                    },
                                    VEXONA_ERROR_UNKNOWN_CHANNEL_NAME},
                      AttributeCase{"CapabilityForInstrumentAttribute",
                                    [](const DriverApi& a, ViSession vi) {
                                        // The reverse mistake: the ActiveChannel case reads this
                                        // id with an empty name, and adding a channel, even an
                                        // existing one, is refused.
                                        return a.GetAttributeViInt32(vi, "Channel1", 1150202, &scratch);
                                    },
                                    VEXONA_ERROR_UNKNOWN_CHANNEL_NAME},
                      AttributeCase{"MissingCapability",
                                    [](const DriverApi& a, ViSession vi) {
                                        // An empty name has a status of its own, so a caller can
                                        // tell a forgotten name from a wrong one.
                                        return a.SetAttributeViBoolean(vi, "", 1150538, 1);
                                    },
                                    VEXONA_ERROR_CHANNEL_NAME_REQUIRED},
                      AttributeCase{"BooleanOutOfRange",
                                    [](const DriverApi& a, ViSession vi) {
                                        // A driver that takes any nonzero value as true would go
                                        // on to look for the file. No file name is set here
                                        // either, so this status also shows that the value is
                                        // checked before the file.
                                        return a.SetAttributeViBoolean(vi, "Channel1:Port1", 1150538, 2);
                                    },
                                    VEXONA_ERROR_INVALID_VALUE},
                      AttributeCase{"ReadOnlyPoints",
                                    [](const DriverApi& a, ViSession vi) {
                                        return a.SetAttributeViInt32(vi, "Channel1", 1150005, 5);
                                    },
                                    VEXONA_ERROR_ATTR_NOT_WRITABLE},
                      AttributeCase{"ActiveChannelOutOfRange",
                                    [](const DriverApi& a, ViSession vi) {
                                        // Channel 17 is refused as a value here just as it is
                                        // refused as a name in ChannelBeyondTheAnalyzer, though
                                        // with another status.
                                        return a.SetAttributeViInt32(vi, "", 1150202, 17);
                                    },
                                    VEXONA_ERROR_INVALID_VALUE},
                      AttributeCase{"EmbedWithoutFileName",
                                    [](const DriverApi& a, ViSession vi) {
                                        // Id, type, name and value are all right, so the call gets
                                        // as far as the file, and no file name was set in this
                                        // session.
                                        return a.SetAttributeViBoolean(vi, "Channel1:Port1", 1150538, 1);
                                    },
                                    VEXONA_ERROR_FIXTURE_FILE}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason holds only the bracketed end of the message; the test adds the fixed text and the
// path. Since empty content means that no file is written, a file of zero length can't be
// expressed as a case.
struct FixtureCase {
    const char* name;
    std::string content; // empty: no file at all
    std::string reason;  // empty: accepted
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

class StandInFixtureFileTest : public StandInTest, public ::testing::WithParamInterface<FixtureCase> {};

// The channel sweeps 1 GHz, 1.5 GHz and 2 GHz.
TEST_P(StandInFixtureFileTest, LoadsOnlyAMatchingTwoPortFile) {
    const FixtureCase& c = GetParam();
    const ViSession vi = Open("Simulate=true, DriverSetup=Points:3; Start:1e9; Stop:2e9");
    const testing::TempDir directory;
    const std::string file = directory.File("fixture.s2p");
    if (!c.content.empty()) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the driver reads it. Binary mode keeps the line ends as the
        // case spells them, on Windows too.
        std::ofstream(file, std::ios::binary) << c.content;
    }
    // Setting the name succeeds even when the file is missing or malformed; the file is judged
    // only when its use is switched on below.
    ASSERT_EQ(api().SetAttributeViString(vi, "Channel1:Port2", 1150522, file.c_str()), VI_SUCCESS);

    const ViStatus status = api().SetAttributeViBoolean(vi, "Channel1:Port2", 1150521, 1);

    if (c.reason.empty()) {
        EXPECT_EQ(status, VI_SUCCESS);
    } else {
        EXPECT_EQ(status, VEXONA_ERROR_FIXTURE_FILE);
        // For the NoOptionLine case the whole text ends in "fixture.s2p (no option line)". The
        // message is asked of the session that failed, as it names that session's file.
        EXPECT_EQ(Message(vi, status), "The fixture file cannot be used: " + file + " (" + c.reason + ")");
    }
    // A refused file must leave de-embedding off, and an accepted one must really turn it on.
    EXPECT_EQ(standIn.PortState(vi, "Channel1:Port2").DeembedFileState, c.reason.empty());

    // With the check off, the same call on the same file succeeds in every case, the missing file
    // included. This has to come after the checks above, which need it on.
    standIn.SetFixtureFileCheck(false);
    EXPECT_EQ(api().SetAttributeViBoolean(vi, "Channel1:Port2", 1150521, 1), VI_SUCCESS);
}

const std::string Header = "! Date: today\r\n! Frequency\r\n# Hz S RI R 50\r\n";
// Eight numbers with a leading tab and a line end: put after a frequency, they make one complete
// nine-value line.
const std::string Values = "\t 1.0E-01\t 0\t 1\t 0\t 1\t 0\t 1.0E-01\t-2.5E-01\r\n";

INSTANTIATE_TEST_SUITE_P(
    StandIn, StandInFixtureFileTest,
    ::testing::Values(
        FixtureCase{
            "Hertz",
            Header + "1.00000000E+09" + Values + "1.50000000E+09" + Values + "2.00000000E+09" + Values, ""},
        FixtureCase{"MegahertzAndComments",
                    "# MHz S MA R 50 ! units\n! note\n\n1000 0 0 1 0 1 0 0 0\n1500 0 0 1 0 1 0 0 0 ! "
                    "mid\n2000 0 0 1 0 1 0 0 0\n",
                    ""},
        FixtureCase{"DefaultUnitIsGigahertz",
                    "#\n1 0 0 1 0 1 0 0 0\n1.5 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n", ""},
        FixtureCase{"Missing", "", "cannot be read"},
        FixtureCase{"NoOptionLine", "! only a comment\n", "no option line"},
        FixtureCase{"DataBeforeOptions", "1e9 0 0 1 0 1 0 0 0\n# Hz S RI R 50\n",
                    "line 1: data before the option line"},
        FixtureCase{"ImpedanceParameters", "# Hz Z RI R 50\n",
                    "line 1: Z-parameters instead of S-parameters"},
        FixtureCase{"NoResistanceValue", "# Hz S RI R\n",
                    "line 1: option line without the reference resistance"},
        FixtureCase{"TooFewLines", Header + "1.00000000E+09" + Values + "1.50000000E+09" + Values,
                    "2 data lines for the channel's 3 points"},
        FixtureCase{"TooManyLines",
                    Header + "1e9" + Values + "1.5e9" + Values + "2e9" + Values + "2.5e9" + Values,
                    "more data lines than the channel's 3 points"},
        FixtureCase{"OnePortLine", Header + "1e9 0 0\n", "line 4: 3 values where a two-port line has 9"},
        FixtureCase{"NotANumber", Header + "1e9 0 0 1 0 x 0 0 0\n", "line 4: not a number: x"},
        FixtureCase{"FrequencyOffInTheNinthDigit", Header + "1.00000001E+09" + Values,
                    "line 4: frequency 1000000010 Hz where the channel has 1000000000 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nine significant digits round the channel's 1.0000000055 GHz to 1.00000001 GHz: still a match.
TEST_F(StandInTest, FrequenciesMatchWithinNineSignificantDigits) {
    // The step is 11 Hz / 2 = 5.5 Hz, so the points are 1000000000, 1000000005.5 and 1000000011
    // Hz.
    const ViSession vi = Open("Simulate=true, DriverSetup=Points:3; Start:1e9; Stop:1.000000011e9");
    const testing::TempDir directory;
    const std::string file = directory.File("f.s2p");
    // Both the second and the third point round to 1.00000001E+09, so two lines carry the same
    // frequency, and a driver that demanded rising values would refuse the file.
    std::ofstream(file, std::ios::binary)
        << "# Hz S RI R 50\n1.00000000E+09" + Values + "1.00000001E+09" + Values + "1.00000001E+09" + Values;
    ASSERT_EQ(api().SetAttributeViString(vi, "Channel1:Port1", 1150539, file.c_str()), VI_SUCCESS);
    EXPECT_EQ(api().SetAttributeViBoolean(vi, "Channel1:Port1", 1150538, 1), VI_SUCCESS);
}

TEST_F(StandInTest, MessagesFitTheirBufferAndCoverUnknownCodes) {
    // Longer than the message buffer the driver may assume, so that a write past its end lands in
    // this array and can be seen.
    ViChar text[300];
    // With no zero left in the array, the terminator that EXPECT_STREQ relies on must come from
    // the driver.
    std::fill(std::begin(text), std::end(text), 'x');
    EXPECT_EQ(api().error_message(0, VI_SUCCESS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Success.");

    // An unknown code returns a warning, not an error, and still writes a usable text with the
    // number in it.
    EXPECT_EQ(api().error_message(0, -12345, text), VEXONA_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Unknown status code -12345.");

    // An elaboration naming a long file is cut to the buffer.
    const ViSession vi = Open("Simulate=true");
    // The name has 9 + 300 + 4 = 313 characters and the fixed text before it 33, so the message
    // passes 255 well before the reason in brackets begins.
    const std::string longName = "/nowhere/" + std::string(300, 'n') + ".s2p";
    api().SetAttributeViString(vi, "Channel1:Port1", 1150539, longName.c_str());
    const ViStatus status = api().SetAttributeViBoolean(vi, "Channel1:Port1", 1150538, 1);
    // Filled again, because the earlier messages left their text and terminators behind.
    std::fill(std::begin(text), std::end(text), 'x');
    api().error_message(vi, status, text);
    EXPECT_EQ(std::string(text), ("The fixture file cannot be used: " + longName).substr(0, 255));
    // 255 characters take indexes 0 to 254 and the terminator 255, so index 256 must be untouched.
    EXPECT_EQ(text[256], 'x');
}

TEST_F(StandInTest, FrequencyDataStopsAtTheBufferAndReportsTheFullCount) {
    const ViSession vi = Open("Simulate=true, DriverSetup=Points:4; Start:1e9; Stop:4e9");
    // The driver is told of two elements; the third holds a marker that shows a write past them.
    double data[3] = {0, 0, -1};
    ViInt32 count = 0;
    // A buffer that is too short is no error: the call fills what fits, and the caller learns from
    // the count, 4, how much room the whole sweep needs.
    EXPECT_EQ(api().ChannelFrequencyData(vi, "Channel1", 2, data, &count), VI_SUCCESS);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(data[0], 1e9);
    EXPECT_EQ(data[1], 2e9);
    EXPECT_EQ(data[2], -1);
    // Frequencies belong to a channel, so a name with a port is refused although that port exists.
    EXPECT_EQ(api().ChannelFrequencyData(vi, "Channel1:Port1", 2, data, &count),
              VEXONA_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(api().ChannelFrequencyData(vi, "Channel1", -1, data, &count), VEXONA_ERROR_INVALID_VALUE);
}

TEST_F(StandInTest, TraceStopsAtTheBufferAndReportsTheFullCount) {
    const ViSession vi = Open("Simulate=true, DriverSetup=Points:4; Noise:0.5");
    double real[3] = {-7, -7, -7};
    double imaginary[3] = {-7, -7, -7};
    ViInt32 count = 0;
    EXPECT_EQ(api().PortReflectionData(vi, "Channel1:Port1", VI_FALSE, 2, real, imaginary, &count),
              VI_SUCCESS);
    EXPECT_EQ(count, 4);
    EXPECT_NE(real[1], -7);
    EXPECT_EQ(real[2], -7);
    EXPECT_EQ(imaginary[2], -7);
    EXPECT_EQ(api().PortReflectionData(vi, "Channel1", VI_FALSE, 2, real, imaginary, &count),
              VEXONA_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(api().PortReflectionData(vi, "Channel1:Port1", 2, 2, real, imaginary, &count),
              VEXONA_ERROR_INVALID_VALUE);
    EXPECT_EQ(api().PortReflectionData(vi, "Channel1:Port1", VI_FALSE, -1, real, imaginary, &count),
              VEXONA_ERROR_INVALID_VALUE);

    // Without the fixture-file check no file is loaded, and the fixture simulator has nothing to embed.
    standIn.SetFixtureFileCheck(false);
    for (const ViAttr id :
         {VEXONA_ATTR_EMBED_FILE_STATE, VEXONA_ATTR_EMBED_STATE, VEXONA_ATTR_FIXTURE_SIMULATOR_STATE})
        ASSERT_EQ(api().SetAttributeViBoolean(vi, "Channel1:Port1", id, VI_TRUE), VI_SUCCESS);
    const ViStatus status =
        api().PortReflectionData(vi, "Channel1:Port1", VI_TRUE, 3, real, imaginary, &count);
    EXPECT_EQ(status, VEXONA_ERROR_FIXTURE_FILE);
    EXPECT_EQ(Message(vi, status),
              "The fixture file cannot be used: no embed network is loaded for Channel1:Port1");
}

// The direct-I/O subset: a query's reply is read in pieces, the read that reaches its end says so, a
// read with nothing to read times out, and a new command drops a reply not read.
TEST_F(StandInTest, DirectIoRepliesInPiecesAndTimesOutAfterTheEnd) {
    const ViSession vi = Open("Simulate=true, DriverSetup=Points:2; Start:1e9; Stop:2e9");
    EXPECT_EQ(api().WriteInstrData(vi, "TRAC:DATA?"), VEXONA_ERROR_UNKNOWN_COMMAND);
    EXPECT_EQ(Message(vi, VEXONA_ERROR_UNKNOWN_COMMAND),
              "The instrument does not understand the command: TRAC:DATA? before TRAC:SEL");
    EXPECT_EQ(api().WriteInstrData(vi, "TRAC:SEL 1,3,RAW"), VEXONA_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(api().WriteInstrData(vi, "TRAC:SEL 1,2,AFTER"), VEXONA_ERROR_UNKNOWN_COMMAND);
    EXPECT_EQ(api().WriteInstrData(vi, " :trac:sel 1, 2, raw ; TRAC:DATA?"), VI_SUCCESS);
    char buffer[8];
    ViInt32 read = 0;
    EXPECT_EQ(api().ReadInstrData(vi, 4, buffer, &read), VEXONA_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(read)), "0,0,");
    EXPECT_EQ(api().ReadInstrData(vi, 8, buffer, &read), VI_SUCCESS);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(read)), "0,0\n");
    EXPECT_EQ(api().ReadInstrData(vi, 8, buffer, &read), VEXONA_ERROR_TMO);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(api().WriteInstrData(vi, "TRAC:FORM REAL64;TRAC:DATA?"), VI_SUCCESS);
    EXPECT_EQ(api().WriteInstrData(vi, "TRAC:FORM ASC"), VI_SUCCESS);
    EXPECT_EQ(api().ReadInstrData(vi, 8, buffer, &read), VEXONA_ERROR_TMO);
}

TEST_F(StandInTest, SessionsAreDistinctAndCloseOnce) {
    const ViSession first = Open("Simulate=true");
    const ViSession second = Open("Simulate=true");
    EXPECT_NE(first, second);
    EXPECT_EQ(api().close(first), VI_SUCCESS);
    // A closed handle is refused the second time, and the close below shows that the other session
    // was not affected.
    EXPECT_EQ(api().close(first), VEXONA_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(api().close(second), VI_SUCCESS);
}

// Without simulation only the analyzers present open: PXI1Slot3 and those the environment lists.
TEST_F(StandInTest, PresentResourcesComeFromTheEnvironment) {
    ViChar other[] = "PXI2Slot5";
    ViSession vi = 0;
    // Removes a value inherited from the shell, which could make the analyzer present and spoil
    // the first check.
    SetEnvironment("VEXONA_SIM_RESOURCES", nullptr);
    EXPECT_EQ(api().InitWithOptions(other, VI_FALSE, VI_FALSE, "", &vi), VEXONA_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, 0u);
    // Set after the driver was loaded and used, so the list must be read at each open. The space
    // after the comma and the lower-case name also have to be accepted.
    SetEnvironment("VEXONA_SIM_RESOURCES", "PXI4Slot1, pxi2slot5");
    EXPECT_EQ(api().InitWithOptions(other, VI_FALSE, VI_FALSE, "", &vi), VI_SUCCESS);
    // The environment belongs to the whole process, so it is cleared for the tests that follow.
    // The checks above don't return early, so this line is reached even when they fail.
    SetEnvironment("VEXONA_SIM_RESOURCES", nullptr);
    EXPECT_NE(vi, 0u);
}

} // namespace
} // namespace zemra::test
