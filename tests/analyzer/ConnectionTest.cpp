#include "AnalyzerTestSupport.h"

namespace zemra::test {
namespace {

const std::string Connected = "connection:lime:Disconnect";
const std::string NotConnected = "connection:red:Connect";

struct ConnectCase {
    const char* name;
    QString resource;
    QString options;
    std::string status;
};

void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerConnectTest : public AnalyzerLinkTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(AnalyzerConnectTest, OpensASessionOrShowsTheDriversText) {
    const ConnectCase& c = GetParam();
    window.resource = c.resource;
    window.options = c.options;

    link->btConnectClick();

    const bool success = c.status == "Status: Success.";
    EXPECT_EQ(link->DriverSession() != 0, success);
    const EventLog expected =
        success ? EventLog{Connected, "status:" + c.status} : EventLog{"status:" + c.status, NotConnected};
    EXPECT_EQ(window.events, expected);
    EXPECT_EQ(link->VisaResource(), c.resource);
    EXPECT_EQ(link->OptionString(), c.options);
    const std::vector<std::string> calls = standIn.Log();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "InitWithOptions(\"" + c.resource.toStdString() + "\", 0, 0, \"" +
                                 c.options.toStdString() + "\")");
}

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
TEST_F(AnalyzerLinkTest, ConnectButtonTogglesTheSession) {
    link->btConnectClick();
    const ViSession first = link->DriverSession();
    ASSERT_NE(first, 0u);
    window.options = QStringLiteral("Simulate=true, DriverSetup=Points:5");
    window.events.clear();

    link->btConnectClick();
    EXPECT_EQ(link->DriverSession(), 0u);
    EXPECT_EQ(window.events, EventLog{NotConnected});
    EXPECT_EQ(standIn.Log().back(), "close()");
    EXPECT_EQ(link->OptionString(), AnalyzerLink::DefaultOptionString);

    link->btConnectClick();
    EXPECT_NE(link->DriverSession(), 0u);
    EXPECT_EQ(link->OptionString(), window.options);
    const std::vector<std::string> calls = standIn.Log();
    EXPECT_EQ(calls[calls.size() - 2],
              "InitWithOptions(\"PXI1Slot3\", 0, 0, \"Simulate=true, DriverSetup=Points:5\")");
}

// Closing the link closes a session that is still open, telling nobody.
TEST_F(AnalyzerLinkTest, DestroyingTheLinkClosesTheSession) {
    link->btConnectClick();
    window.events.clear();
    link.reset();
    EXPECT_EQ(standIn.Log().back(), "close()");
    EXPECT_TRUE(window.events.empty());
}

// The handle of an unloaded driver is gone: Connect and Apply stay inert until the next load.
TEST_F(AnalyzerLinkTest, UnloadingTheDriverClosesTheSession) {
    link->btConnectClick();
    window.events.clear();
    link->UnloadDriverLibrary();
    EXPECT_EQ(link->DriverSession(), 0u);
    EXPECT_EQ(standIn.Log().back(), "close()");

    link->btConnectClick();
    link->ApplyModels();
    EXPECT_TRUE(window.events.empty());
}

} // namespace
} // namespace zemra::test
