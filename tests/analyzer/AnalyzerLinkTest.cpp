// The window's link over the engine: texts in and out as the window holds them, and the event-loop
// timer of the apply debounce.
#include "analyzer/AnalyzerLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zemra {
namespace {

class QtWindow final : public AnalyzerLinkSource, public AnalyzerLinkView {
public:
    QtWindow() {
        for (int port = 0; port < PortCount; ++port) {
            models.ResetPort(port);
        }
    }
    const PortModelTable& PortModels() const override { return models; }
    QString NamePrefix() const override { return prefix; }
    QString FixturePath() const override { return fixturePath; }
    QString ResourceText() const override { return QStringLiteral("PXI1Slot3"); }
    QString OptionText() const override { return options; }
    TraceCommandSet TraceCommands() const override { return commands; }
    void ShowMeasurement(const MeasurementOutcome& outcome) override {
        events << QStringLiteral("measured:%1").arg(outcome.AfterFixture ? QStringLiteral("after") : QStringLiteral("before"));
        measurements.push_back(outcome);
        measurementThreads.push_back(std::this_thread::get_id());
    }
    void ShowStatus(const QString& text) override { events << QStringLiteral("status:") + text; }
    void ShowConnection(LampColor lamp, const QString& caption) override {
        events << (lamp == LampColor::Lime ? QStringLiteral("lime:") : QStringLiteral("red:")) + caption;
    }
    void ShowBusyCursor(bool busy) override {
        events << (busy ? QStringLiteral("busy:on") : QStringLiteral("busy:off"));
        if (onBusy) {
            onBusy(busy);
        }
    }

    PortModelTable models;
    QTemporaryDir directory;
    QString prefix = QStringLiteral("Prefix_");
    QString fixturePath = directory.path() + QDir::separator();
    QString options = QStringLiteral("Simulate=true, DriverSetup=Points:3");
    QStringList events;
    std::function<void(bool)> onBusy;
    TraceCommandSet commands;
    std::vector<MeasurementOutcome> measurements;
    std::vector<std::thread::id> measurementThreads;
};

class AnalyzerLinkTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[32] = "zemra_analyzer_link_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QtWindow window;
};

// The stand-in's folder as an absolute name in the system's form: a cross build names it as the build
// host sees it ("/work/build/bin"), which Windows completes with the current drive.
QString DriverFolder() {
    return QDir::toNativeSeparators(QFileInfo(QStringLiteral(ZEMRA_DRIVER_DIR)).absoluteFilePath());
}

QString DirectIoDriverFolder() {
    return QDir::toNativeSeparators(QFileInfo(QStringLiteral(ZEMRA_DIRECT_IO_DRIVER_DIR)).absoluteFilePath());
}

// A folder name beyond ASCII: with Ω where the system's code page holds it (UTF-8 on Linux), and
// with µ, which the 8-bit Western code pages hold, elsewhere.
QString MeasurementFolder() {
    const QString omega = QString::fromUtf8("Messung Ω");
    return QString::fromLocal8Bit(omega.toLocal8Bit()) == omega ? omega : QString::fromUtf8("Messung µ");
}

// Non-ASCII prefixes and directories reach the driver as the 8-bit names of the files written, and
// the engine's texts come back as the window's.
TEST_F(AnalyzerLinkTest, PassesTextsBetweenWindowAndEngine) {
    window.prefix = QString::fromUtf8("Fixé_");
    window.fixturePath =
        window.directory.path() + QDir::separator() + MeasurementFolder() + QDir::separator();
    ASSERT_TRUE(QDir().mkpath(window.fixturePath));
    window.models.Action(0) = 0;
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window);
    ASSERT_TRUE(link.LoadDriverLibrary(DriverFolder()));
    ASSERT_EQ(window.events.size(), 1);
    EXPECT_TRUE(window.events[0].startsWith(QStringLiteral("status:The stand-in driver ")))
        << window.events[0].toStdString();
    window.events.clear();

    link.btConnectClick();
    link.ApplyModels();
    link.WaitUntilIdle();
    window.fixturePath += QStringLiteral("missing") + QDir::separator();
    link.ApplyModels();
    link.WaitUntilIdle();

    const QString missing = window.fixturePath + QString::fromUtf8("Fixé_Port1.s2p");
    EXPECT_EQ(
        window.events,
        (QStringList{"lime:Disconnect", "status:Status: Success. Connected to \"PXI1Slot3\".", "busy:on",
                     "status:Status: Success. Applied to \"PXI1Slot3\": port 1 Embed, port 2 None.",
                     "busy:off", "busy:on",
                     "status:Status: Can not write the Touchstone file (" + missing +
                         "): cannot create file (No such file or directory)",
                     "busy:off"}));
    EXPECT_EQ(link.OptionString(), window.options);
    const QString written = window.directory.path() + QDir::separator() + MeasurementFolder() +
                            QDir::separator() + QString::fromUtf8("Fixé_Port2.s2p");
    EXPECT_EQ(QString::fromLocal8Bit(link.PortFileName(2)), missing.left(missing.size() - 9) + "Port2.s2p");
    EXPECT_TRUE(QFileInfo::exists(written));
}

// A measurement runs on the analyzer's thread with the window's command set of that moment, and its
// outcome shows on the window's thread when it takes the engine's reports. Of the requests made
// meanwhile, the newest is measured last.
TEST_F(AnalyzerLinkTest, MeasurementRunsApartWithTheWindowsCommands) {
    window.commands = {"TRAC:SEL {channel},{port},{stage}", "TRAC:DATA?", "ascii", "RAW", "FIXT"};
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window);
    EXPECT_EQ(link.TraceRead(), TraceReadPath::None);
    ASSERT_TRUE(link.LoadDriverLibrary(DirectIoDriverFolder()));
    EXPECT_EQ(link.TraceRead(), TraceReadPath::DirectIo);
    link.btConnectClick();
    link.RequestMeasurement(2, true);
    link.RequestMeasurement(1, true);
    link.RequestMeasurement(2, false);
    EXPECT_TRUE(window.measurements.empty());
    window.commands = {};
    link.WaitUntilIdle();

    // How many of the earlier two ran depends on how soon the analyzer's thread took each; that a
    // waiting request is replaced by a newer one is the session thread's own test.
    ASSERT_FALSE(window.measurements.empty());
    EXPECT_LE(window.measurements.size(), 3u);
    for (std::size_t i = 0; i < window.measurements.size(); ++i) {
        EXPECT_EQ(window.measurements[i].Message, "Success.") << i;
        EXPECT_EQ(window.measurementThreads[i], std::this_thread::get_id());
    }
    const auto& last = window.measurements.back().Trace;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Port, 2);
    EXPECT_FALSE(last->AfterFixture);
    EXPECT_EQ(last->Frequencies, link.FrequencyList());
    EXPECT_EQ(last->Reflection.size(), 3u);

    // The command set is the window's when the request is made.
    link.RequestMeasurement(1, false);
    link.WaitUntilIdle();
    EXPECT_TRUE(window.measurements.back().Message.starts_with("Can not measure: the driver has no "))
        << window.measurements.back().Message;
}

TEST_F(AnalyzerLinkTest, ShowsTheLoadFailure) {
    const QTemporaryDir empty;
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window);
    EXPECT_FALSE(link.LoadDriverLibrary(empty.path()));
    ASSERT_EQ(window.events.size(), 1);
    EXPECT_TRUE(window.events[0].startsWith(QStringLiteral("status:Can not load the IVI-C driver (")));
}

// The program's timer: due at once with a zero interval, and its notification runs the handler.
TEST_F(AnalyzerLinkTest, TimerRunsTheHandlerFromTheEventLoop) {
    QtDeferralTimer timer;
    bool fired = false;
    timer.SetHandler([&] {
        fired = true;
        timer.Stop();
    });

    timer.Start(60000);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_FALSE(timer.IsDue());

    timer.Start(0);
    EXPECT_TRUE(timer.IsDue());
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(timer.IsRunning());
}

// With the real clock and timer under a stream of requests, every apply starts at least the apply
// interval after the previous one ended: the timer must never fire early. This test waits on the
// real clock for about three quarters of a second.
TEST_F(AnalyzerLinkTest, DeferredApplyNeverComesEarly) {
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window);
    ASSERT_TRUE(link.LoadDriverLibrary(DriverFolder()));
    link.btConnectClick();
    link.WaitUntilIdle();
    ASSERT_NE(link.DriverSession(), 0u);
    const SteadyApplyClock clock;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> ends;
    window.onBusy = [&](bool busy) { (busy ? starts : ends).push_back(clock.TickCount()); };

    QTimer requests;
    requests.setTimerType(Qt::PreciseTimer);
    QObject::connect(&requests, &QTimer::timeout, &requests, [&] { link.RequestApply(); });
    requests.start(3);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 750) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    requests.stop();

    ASSERT_GE(starts.size(), 2u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - ends[i - 1], static_cast<std::uint32_t>(link.ApplyInterval())) << i;
    }
}

class ManualClock final : public ApplyClock {
public:
    std::uint32_t TickCount() const override { return *now; }
    std::shared_ptr<std::uint32_t> now = std::make_shared<std::uint32_t>(100000);
};

class ManualTimer final : public DeferralTimer {
public:
    void SetHandler(std::function<void()> handler) override { state->handler = std::move(handler); }
    void Start(std::int32_t) override {
        state->running = true;
        ++state->starts;
    }
    void Stop() override { state->running = false; }
    bool IsRunning() const override { return state->running; }
    bool IsDue() const override { return false; }

    struct State {
        std::function<void()> handler;
        bool running = false;
        int starts = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

// The window's thread only asks: the apply runs on the analyzer's thread, and its outcome shows
// when the window's thread takes the engine's reports. A request made while an apply runs waits
// for that apply to end and then for the interval, and sends the values of the moment it is sent.
TEST_F(AnalyzerLinkTest, ApplyRunsApartAndARequestDuringItGoesThroughTheDebounce) {
    ManualClock clock;
    ManualTimer timer;
    const auto now = clock.now;
    const auto deferral = timer.state;
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window, std::make_unique<ManualClock>(clock),
                      std::make_unique<ManualTimer>(timer));
    ASSERT_TRUE(link.LoadDriverLibrary(DriverFolder()));
    link.btConnectClick();
    link.WaitUntilIdle();
    window.events.clear();

    link.RequestApply();
    EXPECT_TRUE(link.ApplyRunning());
    EXPECT_TRUE(window.events.isEmpty()) << "shown only when the window's thread takes the reports";
    window.prefix = QStringLiteral("Later_");
    link.RequestApply();
    EXPECT_EQ(deferral->starts, 0);

    link.WaitUntilIdle();
    EXPECT_FALSE(link.ApplyRunning());
    EXPECT_EQ(window.events,
              (QStringList{"busy:on", "status:Status: Success. Applied to \"PXI1Slot3\": port 1 None, port 2 None.",
                           "busy:off"}));
    EXPECT_TRUE(QFileInfo::exists(window.fixturePath + QStringLiteral("Prefix_Port1.s2p")));
    EXPECT_FALSE(QFileInfo::exists(window.fixturePath + QStringLiteral("Later_Port1.s2p")));
    EXPECT_EQ(link.LastApplyTime(), *now);
    ASSERT_TRUE(deferral->running) << "the request made during the apply waits for the interval";
    EXPECT_EQ(deferral->starts, 1);

    *now += 200;
    deferral->handler();
    link.WaitUntilIdle();
    EXPECT_EQ(window.events.size(), 6);
    EXPECT_TRUE(QFileInfo::exists(window.fixturePath + QStringLiteral("Later_Port1.s2p")));
    EXPECT_FALSE(deferral->running);
}

// A measurement after the fixture reads what the apply asked before it leaves: one asked while an
// apply waits (here behind the one running, for the interval) is read after that apply; one before
// the fixture does not wait.
TEST_F(AnalyzerLinkTest, AMeasurementAfterTheFixtureWaitsForTheApplyAskedBeforeIt) {
    ManualClock clock;
    ManualTimer timer;
    const auto now = clock.now;
    const auto deferral = timer.state;
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window, std::make_unique<ManualClock>(clock),
                      std::make_unique<ManualTimer>(timer));
    ASSERT_TRUE(link.LoadDriverLibrary(DriverFolder()));
    link.btConnectClick();
    link.WaitUntilIdle();
    window.events.clear();

    link.RequestApply();
    link.RequestApply();
    EXPECT_TRUE(link.ApplyWaiting());
    link.RequestMeasurement(1, true);
    link.RequestMeasurement(1, false);
    link.WaitUntilIdle();
    ASSERT_TRUE(deferral->running);
    const QString applied = "status:Status: Success. Applied to \"PXI1Slot3\": port 1 None, port 2 None.";
    EXPECT_EQ(window.events, (QStringList{"busy:on", applied, "busy:off", "measured:before"}));

    window.events.clear();
    *now += 200;
    deferral->handler();
    link.WaitUntilIdle();
    EXPECT_EQ(window.events, (QStringList{"busy:on", applied, "busy:off", "measured:after"}));
    ASSERT_EQ(window.measurements.size(), 2u);
    EXPECT_EQ(window.measurements.back().Port, 1);
    EXPECT_EQ(window.measurements.back().Result, MeasureResult::Success);
}

} // namespace
} // namespace zemra
