#include "AnalyzerTestSupport.h"
#include "model/ElementScales.h"

namespace zemra::test {
namespace {

// An apply takes 30 ms: the clock moves while the status is shown.
constexpr std::uint32_t ApplyDuration = 30;

const EventLog AppliedAtOnce = {"timer:stop", "busy:on", "status:Status: Success.", "busy:off"};
const EventLog Deferred = {"timer:start 200"};
const EventLog Nothing = {};

// Due means that the timer has run out but its notification has not been delivered; it still
// counts as running.
enum class TimerState { Stopped, Running, Due };

struct DebounceCase {
    const char* name;
    std::uint32_t lastApply;
    std::uint32_t now;
    TimerState timer;
    EventLog events;
};

void PrintTo(const DebounceCase& c, std::ostream* os) {
    *os << c.name;
}

class AnalyzerDebounce : public AnalyzerEngineTest {
protected:
    void SetUp() override {
        AnalyzerEngineTest::SetUp();
        Connect("Simulate=true, DriverSetup=Points:3");
        // Hooked up after the connect, so that only the status of later applies moves the clock.
        window.onStatus = [this] { now += ApplyDuration; };
    }

    // Lets the last apply end at `tick`.
    void ApplyEndingAt(std::uint32_t tick) {
        // The timer handler applies without regard to the interval, and its status adds 30 ms: for
        // tick 10000 the clock starts at 9970 and the apply ends at 10000.
        now = tick - ApplyDuration;
        engine->UpdateTimerTimer();
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_EQ(engine->LastApplyTime(), tick);
        window.events.clear();
    }
};

class AnalyzerDebounceTest : public AnalyzerDebounce, public ::testing::WithParamInterface<DebounceCase> {};

TEST_P(AnalyzerDebounceTest, AppliesAtOnceOnlyAfterTheInterval) {
    const DebounceCase& c = GetParam();
    ApplyEndingAt(c.lastApply);
    if (c.timer != TimerState::Stopped) {
        timer->Start(200);
        if (c.timer == TimerState::Due) {
            timer->BecomeDue();
        }
        // Starting the timer by hand is setup, so its trace must not count as an effect of the
        // request.
        window.events.clear();
    }
    now = c.now;

    engine->RequestApply();

    EXPECT_EQ(window.events, c.events);
    const bool applied = c.events == AppliedAtOnce;
    // JustAfter starts at 10201 and ends at 10231; a deferred request leaves the old time in
    // place.
    EXPECT_EQ(engine->LastApplyTime(), applied ? c.now + ApplyDuration : c.lastApply);
    EXPECT_EQ(timer->IsRunning(), !applied);
}

// The interval must be exceeded: 200 ms defers and 201 ms applies. Unsigned subtraction handles
// the wrap: 0x10 - 0xFFFFFF00 is 272, which applies, and 0x50 - 0xFFFFFFF0 is 96, which defers. At
// 250 ms a running timer is stopped and the apply done, but a waiting notification is left to do
// it.
INSTANTIATE_TEST_SUITE_P(
    Analyzer, AnalyzerDebounceTest,
    ::testing::Values(DebounceCase{"Within", 10000, 10150, TimerState::Stopped, Deferred},
                      DebounceCase{"AtTheInterval", 10000, 10200, TimerState::Stopped, Deferred},
                      DebounceCase{"JustAfter", 10000, 10201, TimerState::Stopped, AppliedAtOnce},
                      DebounceCase{"TimerNotRestarted", 10000, 10100, TimerState::Running, Nothing},
                      DebounceCase{"AfterWhileTimerRuns", 10000, 10250, TimerState::Running, AppliedAtOnce},
                      DebounceCase{"NotificationWaiting", 10000, 10250, TimerState::Due, Nothing},
                      DebounceCase{"WrappedAfter", 0xFFFFFF00u, 0x00000010u, TimerState::Stopped,
                                   AppliedAtOnce},
                      DebounceCase{"WrappedWithin", 0xFFFFFFF0u, 0x00000050u, TimerState::Stopped, Deferred}),
    [](const auto& info) { return std::string(info.param.name); });

// A burst of changes right after an apply: the timer starts once and applies the last state once.
TEST_F(AnalyzerDebounce, BurstAppliesTheLastStateOnceWhenTheTimerFires) {
    ApplyEndingAt(50000);
    for (int i = 0; i < 10; ++i) {
        // Ten steps of 15 ms end at 50150, still within 200 ms of the last apply, so no request
        // applies at once.
        now += 15;
        window.models.Action(0) = (i + 1) % 3;
        window.models.Circuit(0) = TopologyCount - 1 - i % TopologyCount;
        engine->RequestApply();
    }
    EXPECT_EQ(window.events, Deferred);
    window.events.clear();

    now = 50350;
    timer->Fire();

    EXPECT_EQ(window.events, AppliedAtOnce);
    EXPECT_EQ(engine->LastApplyTime(), 50350 + ApplyDuration);
    // The last request left port 1 at Deembed with the topology of code 8.
    EXPECT_EQ(standIn.PortState(engine->DriverSession(), "Channel1:Port1").DeembedFileState, VI_TRUE);
    // Recomputed from the window's final models, so applying an earlier state of the burst would
    // show up here.
    EXPECT_EQ(engine->PortSParametersOf(0).S11, [&] {
        PortSParameters expected;
        const PortModel model = window.models.Port(0);
        ComputePortSParameters(model.Circuit, EffectiveValues(model), engine->FrequencyList(), expected);
        return expected.S11;
    }());
}

// Without a session nothing is applied, but the time still moves on.
TEST_F(AnalyzerDebounce, RequestWithoutSessionStillMovesTheApplyTime) {
    engine->btConnectClick();
    window.events.clear();
    now = 70000;

    engine->RequestApply();

    EXPECT_EQ(window.events, EventLog{"timer:stop"});
    // No status is shown without a session, so the 30 ms are not added.
    EXPECT_EQ(engine->LastApplyTime(), 70000u);
}

} // namespace
} // namespace zemra::test
