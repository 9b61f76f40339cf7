#include "AnalyzerTestSupport.h"

#include <algorithm>

namespace zemra::test {
namespace {

const std::string Connected = "connection:lime:Disconnect";
const std::string NotConnected = "connection:red:Connect";

// The status is the full text after the event's "status:" prefix, and it also decides which
// outcome the test expects, so a success must be spelled exactly "Status: Success.".
struct ConnectCase {
    const char* name;
    std::string resource;
    std::string options;
    std::string status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConnectCase.
void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerConnectTest : public AnalyzerEngineTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(AnalyzerConnectTest, OpensASessionOrShowsTheDriversText) {
    const ConnectCase& c = GetParam();
    window.resource = c.resource;
    window.options = c.options;

    engine->btConnectClick();

    const bool success = c.status == "Status: Success.";
    EXPECT_EQ(engine->DriverSession() != 0, success);
    // The order differs by outcome: a success reports the connection before the status, a failure
    // the status before the connection. EmptyResource thus expects its "not found" status first
    // and the red Connect event second.
    const EventLog expected =
        success ? EventLog{Connected, "status:" + c.status} : EventLog{"status:" + c.status, NotConnected};
    EXPECT_EQ(window.events, expected);
    // The engine keeps both texts unaltered even when the connect fails; AnyCase keeps the blanks
    // around " pxi1slot3 ".
    EXPECT_EQ(engine->VisaResource(), c.resource);
    EXPECT_EQ(engine->OptionString(), c.options);
    const std::vector<std::string> calls = standIn.Log();
    // Calling front() on an empty vector is undefined, so the test must stop here if nothing was
    // logged.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "InitWithOptions(\"" + c.resource + "\", 0, 0, \"" + c.options + "\")");
}

// DriverSetup swallows the rest of the string, commas included, and splits it at semicolons:
// "Ports:4; Points:11, ActiveChannel:2" fails on the single item "Points:11, ActiveChannel:2".
// Simulation excuses an absent resource but not an empty one, and a trailing comma counts as an
// option without a name. The case names become part of the test names, so they must be unique and
// free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Analyzer, AnalyzerConnectTest,
    ::testing::Values(
        ConnectCase{"Defaults", "PXI1Slot3", "Simulate=false, Visible=true", "Status: Success."},
        ConnectCase{"EmptyOptions", "PXI1Slot3", "", "Status: Success."},
        ConnectCase{"AnyCase", " pxi1slot3 ", "SIMULATE = False ,visible=VI_TRUE", "Status: Success."},
        ConnectCase{"EmptyResource", "", "Simulate=false, Visible=true",
                    "Status: The resource was not found."},
        ConnectCase{"AbsentResource", "PXI9Slot9", "Simulate=false",
                    "Status: The resource was not found: PXI9Slot9"},
        ConnectCase{"SimulatedResource", "PXI9Slot9", "Simulate=true", "Status: Success."},
        ConnectCase{"SimulatedEmptyResource", "", "Simulate=true", "Status: The resource was not found."},
        ConnectCase{"UnknownOption", "PXI1Slot3", "Simulat=true",
                    "Status: The option string holds an unknown option name: Simulat"},
        ConnectCase{"MissingValue", "PXI1Slot3",
                    "Simulate=", "Status: The option string lacks an option value: Simulate"},
        ConnectCase{"MissingEquals", "PXI1Slot3", "Visible=true, Simulate",
                    "Status: The option string lacks an option value: Simulate"},
        ConnectCase{"MissingName", "PXI1Slot3", "=true",
                    "Status: The option string lacks an option name: =true"},
        ConnectCase{"TrailingComma", "PXI1Slot3", "Simulate=true,",
                    "Status: The option string lacks an option name."},
        ConnectCase{"BadBoolean", "PXI1Slot3", "Simulate=maybe",
                    "Status: The option string holds an invalid option value: Simulate=maybe"},
        ConnectCase{"DriverSetup", "PXI1Slot3",
                    "Simulate=true, DriverSetup=Ports:4; Points:11; ActiveChannel:2;", "Status: Success."},
        ConnectCase{"DriverSetupRunsToTheEnd", "PXI1Slot3",
                    "Simulate=true, DriverSetup=Ports:4; Points:11, ActiveChannel:2",
                    "Status: The option string holds an invalid option value: DriverSetup Points:11, "
                    "ActiveChannel:2"},
        ConnectCase{"BadDriverSetup", "PXI1Slot3", "Simulate=true, DriverSetup=Ports:3",
                    "Status: The option string holds an invalid option value: DriverSetup Ports:3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The button toggles; a changed option box takes effect at the next connect only.
TEST_F(AnalyzerEngineTest, ConnectButtonTogglesTheSession) {
    engine->btConnectClick();
    const ViSession first = engine->DriverSession();
    ASSERT_NE(first, 0u);
    // Changed while the session is open, so the next click, a disconnect, must leave the engine's
    // option string at its default.
    window.options = "Simulate=true, DriverSetup=Points:5";
    window.events.clear();

    engine->btConnectClick();
    EXPECT_EQ(engine->DriverSession(), 0u);
    EXPECT_EQ(window.events, EventLog{NotConnected});
    EXPECT_EQ(standIn.Log().back(), "close()");
    EXPECT_EQ(engine->OptionString(), AnalyzerEngine::DefaultOptionString);

    engine->btConnectClick();
    EXPECT_NE(engine->DriverSession(), 0u);
    EXPECT_EQ(engine->OptionString(), window.options);
    const std::vector<std::string> calls = standIn.Log();
    // Searches the whole log because a connect goes on to read frequencies, so the opening call
    // need not be the last one.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "InitWithOptions(\"PXI1Slot3\", 0, 0, \"Simulate=true, DriverSetup=Points:5\")"),
              calls.end());
}

// A connect reads the channel's frequencies, so they are known before the first Apply; a list the
// driver refuses leaves the connect standing, with its own status, and the previous list in place.
TEST_F(AnalyzerEngineTest, ConnectReadsTheChannelsFrequencies) {
    window.options = "Simulate=true, DriverSetup=Points:5";
    engine->btConnectClick();
    ASSERT_NE(engine->DriverSession(), 0u);
    EXPECT_EQ(engine->FrequencyList().size(), 5u);
    EXPECT_EQ(window.events, (EventLog{Connected, "status:Status: Success."}));
    // This click disconnects; without it the click below would close the session instead of
    // reading the new options.
    engine->btConnectClick();

    window.options = "Simulate=true, DriverSetup=Points:7; Fail:Frequencies@Channel1";
    window.events.clear();
    engine->btConnectClick();
    EXPECT_NE(engine->DriverSession(), 0u);
    // Had the refused list been taken, the size would be 7; the 5 comes from the first connect and
    // has outlived the disconnect.
    EXPECT_EQ(engine->FrequencyList().size(), 5u);
    EXPECT_EQ(window.events, (EventLog{Connected, "status:Status: Success."}));
}

// Destroying the engine closes a session that is still open, telling nobody.
TEST_F(AnalyzerEngineTest, DestroyingTheEngineClosesTheSession) {
    engine->btConnectClick();
    window.events.clear();
    engine.reset();
    EXPECT_EQ(standIn.Log().back(), "close()");
    EXPECT_TRUE(window.events.empty());
}

// The handle of an unloaded driver is gone: Connect and Apply stay inert until the next load.
TEST_F(AnalyzerEngineTest, UnloadingTheDriverClosesTheSession) {
    engine->btConnectClick();
    window.events.clear();
    engine->UnloadDriverLibrary();
    EXPECT_EQ(engine->DriverSession(), 0u);
    EXPECT_EQ(standIn.Log().back(), "close()");

    engine->btConnectClick();
    engine->ApplyModels();
    // The events were last cleared before the unload, so this also shows that the unload itself
    // reported nothing.
    EXPECT_TRUE(window.events.empty());
}

} // namespace
} // namespace zemra::test
