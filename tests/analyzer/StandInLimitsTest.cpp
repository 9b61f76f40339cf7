// The stand-in's call log stays bounded, and its fault injection reaches the frequency read, which
// the engine reports without writing a file.
#include "AnalyzerTestSupport.h"

#include <filesystem>

namespace zemra::test {
namespace {

// Applies once with 5 points, then again with 7 and a fault on the frequency read. The different
// counts matter: a list still 5 long can only be the one from the first apply.
TEST_F(AnalyzerEngineTest, FailedFrequencyReadStopsTheApplyBeforeAnyFile) {
    Connect("Simulate=true, DriverSetup=Points:5");
    engine->ApplyModels();
    ASSERT_EQ(engine->FrequencyList().size(), 5u);
    engine->btConnectClick();
    Connect("Simulate=true, DriverSetup=Points:7; Fail:Frequencies@Channel1");
    // The first apply may have left this file; once it is removed, its absence at the end shows
    // that the failed apply wrote nothing.
    std::filesystem::remove(engine->PortFileName(1));

    engine->ApplyModels();

    EXPECT_EQ(
        window.events,
        (EventLog{"busy:on", "status:Status: Simulated fault: ChannelFrequencyData@Channel1", "busy:off"}));
    EXPECT_EQ(engine->FrequencyList().size(), 5u) << "the previous list is kept";
    EXPECT_FALSE(std::filesystem::exists(engine->PortFileName(1)));
    // The log must end with the failed read and the fetch of its message, so no driver call
    // follows the failure. rfind with position 0 tests for a prefix.
    const std::vector<std::string> calls = CallsSinceConnect();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].rfind("ChannelFrequencyData(\"Channel1\"", 0), 0u)
        << calls[calls.size() - 2];
    EXPECT_EQ(calls.back().rfind("error_message(", 0), 0u) << calls.back();
}

TEST_F(AnalyzerEngineTest, FrequencyReadWarningCountsAsSuccess) {
    // The number after = replaces the fault's default status. It is positive, which in VISA marks
    // a warning. The lower-case name must match as well.
    Connect("Simulate=true, DriverSetup=Points:3; Fail:frequencies@Channel1=1073676421");
    engine->ApplyModels();
    EXPECT_EQ(window.events, (EventLog{"busy:on", "status:Status: Success.", "busy:off"}));
    EXPECT_EQ(engine->FrequencyList().size(), 3u);
}

TEST_F(AnalyzerEngineTest, FrequencyFaultOfAnotherChannelDoesNotFire) {
    // The fault is tied to a channel the apply doesn't read.
    Connect("Simulate=true, DriverSetup=Points:3; Fail:Frequencies@Channel2");
    engine->ApplyModels();
    EXPECT_EQ(window.events, (EventLog{"busy:on", "status:Status: Success.", "busy:off"}));
}

TEST_F(AnalyzerEngineTest, CallLogKeepsTheMostRecentCalls) {
    Connect("Simulate=true, DriverSetup=Points:3");
    // 50 more than the log holds, so the oldest entries must go.
    constexpr int Calls = 10050;
    const DriverApi& api = engine->Api();
    for (int i = 0; i < Calls; ++i)
        api.SetAttributeViReal64(engine->DriverSession(), "", 1150202, i);
    const std::vector<std::string> log = standIn.Log();
    ASSERT_EQ(log.size(), 10000u);
    EXPECT_EQ(log.back().rfind("SetAttributeViReal64", 0), 0u) << log.back();
    // The loop index is the written value, so the last entry must show 10049. The calls use the
    // wrong type for this id, yet they are logged all the same.
    EXPECT_NE(log.back().find(std::to_string(Calls - 1)), std::string::npos) << log.back();
}

} // namespace
} // namespace zemra::test
