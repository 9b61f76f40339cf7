// The stand-in's call log stays bounded, and its fault injection reaches the frequency read, which
// the link reports without writing a file.
#include "AnalyzerTestSupport.h"

#include <QFileInfo>

namespace zemra::test {
namespace {

TEST_F(AnalyzerLinkTest, FailedFrequencyReadStopsTheApplyBeforeAnyFile) {
    Connect(QStringLiteral("Simulate=true, DriverSetup=Points:5"));
    link->ApplyModels();
    ASSERT_EQ(link->FrequencyList().size(), 5u);
    link->btConnectClick();
    Connect(QStringLiteral("Simulate=true, DriverSetup=Points:7; Fail:Frequencies@Channel1"));
    QFile::remove(QString::fromLocal8Bit(link->PortFileName(1)));

    link->ApplyModels();

    EXPECT_EQ(
        window.events,
        (EventLog{"busy:on", "status:Status: Simulated fault: ChannelFrequencyData@Channel1", "busy:off"}));
    EXPECT_EQ(link->FrequencyList().size(), 5u) << "the previous list is kept";
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(link->PortFileName(1))));
    const std::vector<std::string> calls = CallsSinceConnect();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].rfind("ChannelFrequencyData(\"Channel1\"", 0), 0u)
        << calls[calls.size() - 2];
    EXPECT_EQ(calls.back().rfind("error_message(", 0), 0u) << calls.back();
}

TEST_F(AnalyzerLinkTest, FrequencyReadWarningCountsAsSuccess) {
    Connect(QStringLiteral("Simulate=true, DriverSetup=Points:3; Fail:frequencies@Channel1=1073676421"));
    link->ApplyModels();
    EXPECT_EQ(window.events, (EventLog{"busy:on", "status:Status: Success.", "busy:off"}));
    EXPECT_EQ(link->FrequencyList().size(), 3u);
}

TEST_F(AnalyzerLinkTest, FrequencyFaultOfAnotherChannelDoesNotFire) {
    Connect(QStringLiteral("Simulate=true, DriverSetup=Points:3; Fail:Frequencies@Channel2"));
    link->ApplyModels();
    EXPECT_EQ(window.events, (EventLog{"busy:on", "status:Status: Success.", "busy:off"}));
}

TEST_F(AnalyzerLinkTest, CallLogKeepsTheMostRecentCalls) {
    Connect(QStringLiteral("Simulate=true, DriverSetup=Points:3"));
    constexpr int Calls = 10050;
    const DriverApi& api = link->Api();
    for (int i = 0; i < Calls; ++i)
        api.SetAttributeViReal64(link->DriverSession(), "", 1150202, i);
    const std::vector<std::string> log = standIn.Log();
    ASSERT_EQ(log.size(), 10000u);
    EXPECT_EQ(log.back().rfind("SetAttributeViReal64", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(std::to_string(Calls - 1)), std::string::npos) << log.back();
}

} // namespace
} // namespace zemra::test
