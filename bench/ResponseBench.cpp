// A full redraw of the response window after one slider step: the port's model changes, the curves
// are recomputed and the whole window (Smith chart, frequency plot, readout) is painted again.
// And a slider drag with immediate apply on a connected four-port analyzer of 100,003 points: how
// long the UI thread is held per step (the target is 16 ms at most), and how long after the mouse
// is released the program is idle again; once without a DUT, once with a DUT of as many points and
// the band tools' tolerance spread, cloud and yield on, of a pair and of a footprint. And Measure and Verify of that DUT on the
// stand-in's port 1: how long until the measurement is the window's DUT, and the UI thread's longest
// event meanwhile.

#include "analyzer/QtDeferralTimer.h"
#include "app/TCommonFrm.h"
#include "app/TResponseFrm.h"

#include "app/BandPanel.h"
#include "app/FootprintPanel.h"
#include "app/FrequencyPlot.h"
#include "app/SmithChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace zemra;

// Times every event the UI thread handles, paints included: the longest is the longest the window
// kept the user waiting.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer held;
        held.start();
        const bool handled = QApplication::notify(receiver, event);
        longestNs_ = std::max(longestNs_, held.nsecsElapsed());
        --depth_;
        return handled;
    }
    // The longest event since the last call, in milliseconds.
    double TakeLongestMs() {
        const double ms = double(longestNs_) / 1e6;
        longestNs_ = 0;
        return ms;
    }

private:
    int depth_ = 0;
    qint64 longestNs_ = 0;
};

TimedApplication& Application() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Runs the event loop for `ms` milliseconds.
void RunFor(int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, ms - elapsed.elapsed())));
}

void Append(std::string& text, double value) {
    char buffer[32];
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// An antenna-like one-port: 20 ohm, 5 nH and the capacitance that resonates with it at 2.45 GHz, in
// series.
std::complex<double> Antenna(double f) {
    constexpr double L = 5e-9, R = 20;
    const double c = 1 / (std::pow(2 * std::numbers::pi * 2.45e9, 2) * L), w = 2 * std::numbers::pi * f;
    const std::complex<double> z{R, w * L - 1 / (w * c)};
    return (z - 50.0) / (z + 50.0);
}

// The antenna at `points` frequencies from 2.2 to 2.7 GHz, as the stand-in sweeps them.
QString WriteAntenna(const QString& fileName, int points) {
    constexpr double Start = 2.2e9, Stop = 2.7e9;
    std::string text = "! series RLC\n# Hz S RI R 50\n";
    for (int k = 0; k < points; ++k) {
        const double f = Start + (Stop - Start) * k / (points - 1);
        const std::complex<double> g = Antenna(f);
        Append(text, f);
        text += ' ';
        Append(text, g.real());
        text += ' ';
        Append(text, g.imag());
        text += '\n';
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return {};
    return fileName;
}

// A message box the benchmark cannot answer: its text goes to the error output.
void PrintMessage(QWidget*, const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s\n", request.Text.toLocal8Bit().constData());
}

// The Response window as the program builds it, with no dialogs.
QWidget* ResponseWindow(PortSession& session, const QString& programDirectory, const QString& settingsFile,
                        QWidget* parent) {
    return new TResponseFrm(
        session, [](QWidget*, const FileDialogRequest&) { return QString(); }, PrintMessage, programDirectory,
        settingsFile, parent);
}

TResponseFrm& ResponseOf(const TCommonFrm& window) {
    return *qobject_cast<TResponseFrm*>(window.ResponseWindow());
}

void RedrawAfterSliderStep(benchmark::State& state) {
    QTemporaryDir dir;
    TCommonFrmSetup setup;
    setup.ProgramDirectory = dir.path();
    setup.DriverDirectory = dir.path();
    setup.MessageBox = [](QWidget*, const MessageBoxRequest&) {};
    setup.ResponseWindow = ResponseWindow;
    TCommonFrm window(AnalyzerEdition::TwoPort, std::move(setup));
    window.ShowResponseWindow();
    TResponseFrm& response = ResponseOf(window);
    response.resize(1000, 700);
    const int points = static_cast<int>(state.range(0));
    response.SetSweep(10e6, 6e9, points);
    QApplication::processEvents();
    auto* slider = window.findChild<QSlider*>(QStringLiteral("TB1"));
    int step = 0;
    for (auto _ : state) {
        slider->setValue(++step % 2 == 0 ? 10 : 11);
        QApplication::processEvents();
        response.WaitForCurves();
        const QPixmap picture = response.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
    state.counters["points"] = double(response.Trace().Frequencies.size());
}

// The computing part of the redraw alone: the curves of one model over the sweep.
void ComputeCurves(benchmark::State& state) {
    const std::vector<double> frequencies = LinearSweep(10e6, 6e9, static_cast<int>(state.range(0)));
    PortModel model = DefaultPortModel();
    ResponseTrace trace;
    for (auto _ : state) {
        model.Track(ElementSlot::L) ^= 1;
        ComputeResponse(model, nullptr, frequencies, trace);
        benchmark::DoNotOptimize(trace.Reflection.data());
    }
}

// The four-port stand-in at 100,003 points from 2.2 to 2.7 GHz with immediate apply on and the
// Response window open at 1280 x 800.
class Scene {
public:
    // `dutPoints` > 0: the stand-in's port 1 has the antenna of that many points as its DUT. The
    // settings, when given, are the program's before it starts.
    explicit Scene(int dutPoints = 0, const QByteArray& settings = {}) {
        if (!settings.isEmpty()) {
            QFile file(dir_.filePath(QStringLiteral("Zemra_PXI.ini")));
            if (file.open(QIODevice::WriteOnly))
                file.write("[Zemra]\r\n" + settings);
        }
        QString options = QStringLiteral("Simulate=true, DriverSetup=Ports:4; Points:100003; Start:2.2e9; Stop:2.7e9");
        if (dutPoints > 0)
            options += QStringLiteral("; Dut1:") + WriteAntenna(dir_.filePath(QStringLiteral("measured.s1p")), dutPoints);
        TCommonFrmSetup setup;
        setup.ProgramDirectory = dir_.path();
        setup.DriverDirectory = QString::fromUtf8(ZEMRA_DRIVER_DIR);
        setup.MessageBox = PrintMessage;
        auto timer = std::make_unique<QtDeferralTimer>();
        deferral_ = timer.get();
        setup.Timer = std::move(timer);
        setup.ResponseWindow = ResponseWindow;
        window_ = std::make_unique<TCommonFrm>(AnalyzerEdition::FourPort, std::move(setup));
        window_->show();
        window_->findChild<QLineEdit*>(QStringLiteral("OptionStringEdit"))
            ->setText(options);
        window_->Link().ConnectAnalyzer();
        window_->Link().WaitUntilIdle();
        window_->findChild<QCheckBox*>(QStringLiteral("cbImmediate"))->setChecked(true);
        window_->ShowResponseWindow();
        Response().resize(1280, 800);
        RunFor(100);
        Idle();
    }

    TCommonFrm& Window() { return *window_; }
    TResponseFrm& Response() { return ResponseOf(*window_); }

    // No apply deferred or running, and the window's curves and band tools show the last change.
    void Idle() {
        while (deferral_->IsRunning() || window_->Link().ApplyRunning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        Response().WaitForBand();
        QApplication::processEvents();
    }

    // Gives port 1 an antenna of `points` and the band 2400-2483.5 MHz, whose tolerance spread,
    // cloud and yield follow; counts how long until the DUT is drawn, until everything is, and the
    // UI thread's longest event meanwhile.
    bool LoadDut(benchmark::State& state, int points) {
        Response().BandPanel()->SetBandText(QStringLiteral("2400:2483.5"));
        const QString dut = WriteAntenna(dir_.filePath(QStringLiteral("antenna.s1p")), points);
        if (dut.isEmpty()) {
            state.SkipWithError("the DUT file could not be written");
            return false;
        }
        Idle();
        Application().TakeLongestMs();
        QElapsedTimer shown;
        shown.start();
        Response().SetDutFile(dut);
        // Shown: the curve drawn is the DUT itself (the port's action is None).
        const std::complex<double> first = Antenna(2.2e9);
        while (Response().Trace().Reflection.empty() ||
               !(std::abs(Response().Trace().Reflection.front() - first) < 1e-12)) {
            if (shown.elapsed() > 60000) {
                state.SkipWithError("the DUT was not shown within a minute");
                return false;
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        }
        state.counters["dut_shown_ms"] = double(shown.nsecsElapsed()) / 1e6;
        Idle();
        state.counters["dut_settled_ms"] = double(shown.nsecsElapsed()) / 1e6;
        state.counters["dut_load_longest_ui_block_ms"] = Application().TakeLongestMs();
        return true;
    }

private:
    QTemporaryDir dir_;
    const QtDeferralTimer* deferral_ = nullptr;
    std::unique_ptr<TCommonFrm> window_;
};

// With `dutPoints` > 0 the window is given a DUT of that many points and the bands' tolerance
// spread, cloud and yield. With `footprint` 1 port 1's circuit is a five-pad footprint and the drag
// is its first pad's slider. One iteration is a drag of 20 moves of 3 pixels, 30 ms apart, as a hand
// gives them, with the event loop running between them, then the release.
void SliderDragWithImmediateApply(benchmark::State& state) {
    const int dutPoints = static_cast<int>(state.range(0));
    const bool footprint = state.range(1) != 0;
    Scene scene(0, footprint ? QByteArray("Circuit0=9\r\nFootprint0=shunt C 1.5p; series L 3.3n Q=40@2.4G; "
                                          "series line Z0=50 len=4m eeff=3.2; shunt L 8.2n; series C 2.2p\r\n")
                             : QByteArray());
    if (dutPoints > 0 && !scene.LoadDut(state, dutPoints))
        return;
    QSlider* slider = nullptr;
    if (footprint) {
        scene.Window().ShowFootprintPanel();
        QApplication::processEvents();
        slider = scene.Window().FootprintPanel()->findChild<QSlider*>(QStringLiteral("PadSlider1"));
    } else {
        slider = scene.Window().findChild<QSlider*>(QStringLiteral("TB1"));
        // The drags go to and fro about the middle and never reach an end of the slider.
        slider->setValue(-22);
    }
    if (slider == nullptr) {
        state.SkipWithError("the slider is not there");
        return;
    }
    scene.Idle();
    constexpr int Moves = 20, Pixels = 3, PauseMs = 30;
    double duringMs = 0, afterMs = 0, releaseMs = 0;
    int drags = 0, lowest = slider->value(), highest = slider->value();
    for (auto _ : state) {
        RunFor(50);
        Application().TakeLongestMs();
        QElapsedTimer drag;
        drag.start();
        // The handle's centre: the slider's position maps linearly onto its width.
        const double share = double(slider->value() - slider->minimum()) / (slider->maximum() - slider->minimum());
        QPoint at(int(8 + share * (slider->width() - 16)), slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
        const int direction = drags % 2 == 0 ? 1 : -1;
        for (int move = 0; move < Moves; ++move) {
            RunFor(PauseMs);
            at.rx() += direction * Pixels;
            QTest::mouseMove(slider, at);
            lowest = std::min(lowest, slider->value());
            highest = std::max(highest, slider->value());
        }
        RunFor(PauseMs);
        duringMs = std::max(duringMs, Application().TakeLongestMs());
        QElapsedTimer release;
        release.start();
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
        scene.Idle();
        releaseMs += double(release.nsecsElapsed()) / 1e6;
        RunFor(100);
        afterMs = std::max(afterMs, Application().TakeLongestMs());
        ++drags;
        state.SetIterationTime(double(drag.nsecsElapsed()) / 1e9);
    }
    state.counters["longest_ui_block_during_ms"] = duringMs;
    state.counters["longest_ui_block_after_ms"] = afterMs;
    state.counters["release_to_idle_ms"] = drags > 0 ? releaseMs / drags : 0;
    state.counters["points"] = double(scene.Window().Link().FrequencyList().size());
    state.counters["slider_steps"] = highest - lowest;
}

// The whole Response window painted once, with the DUT of 100,003 points and the band tools drawn.
void PaintWithLargeDut(benchmark::State& state) {
    Scene scene;
    if (!scene.LoadDut(state, 100003))
        return;
    for (auto _ : state) {
        const QPixmap picture = scene.Response().grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
    state.counters["cloud"] = double(scene.Response().SmithChart()->Cloud().size());
}

// "Optimise for band" with the 100,003-point DUT: the nine topologies' optima over the band's 16,701
// frequencies and their yields, from the click until the list is shown.
void OptimiseWithLargeDut(benchmark::State& state) {
    Scene scene;
    if (!scene.LoadDut(state, 100003))
        return;
    double longestMs = 0;
    for (auto _ : state) {
        Application().TakeLongestMs();
        QElapsedTimer shown;
        shown.start();
        scene.Response().findChild<QPushButton*>(QStringLiteral("btOptimiseBand"))->click();
        // The event loop runs meanwhile, as it does for a user who waits.
        while (scene.Response().BandPanel()->Results()->topLevelItemCount() == 0 && shown.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        scene.Idle();
        state.SetIterationTime(double(shown.nsecsElapsed()) / 1e9);
        longestMs = std::max(longestMs, Application().TakeLongestMs());
    }
    state.counters["longest_ui_block_ms"] = longestMs;
    state.counters["rows"] = scene.Response().BandPanel()->Results()->topLevelItemCount();
}

// Measure of the stand-in's 100,003-point DUT with the band tools on: from the click until the trace is
// the port's DUT (measure_shown_ms: the status says so; measure_settled_ms: the curves and the band
// tools follow), and Verify after it; the longest UI-thread event over both.
void MeasureLargeDut(benchmark::State& state) {
    Scene scene(100003);
    TResponseFrm& response = scene.Response();
    response.BandPanel()->SetBandText(QStringLiteral("2400:2483.5"));
    scene.Idle();
    const auto click = [&](const char* name, const QString& done, double& ms) {
        QElapsedTimer elapsed;
        elapsed.start();
        response.findChild<QPushButton*>(QString::fromLatin1(name))->click();
        while (!response.LiveStatus().startsWith(done) && elapsed.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        ms = std::max(ms, double(elapsed.nsecsElapsed()) / 1e6);
        return elapsed;
    };
    double shownMs = 0, settledMs = 0, verifyMs = 0, longestMs = 0;
    for (auto _ : state) {
        RunFor(50);
        Application().TakeLongestMs();
        QElapsedTimer measure = click("btMeasure", QStringLiteral("Measured port 1"), shownMs);
        scene.Idle();
        settledMs = std::max(settledMs, double(measure.nsecsElapsed()) / 1e6);
        state.SetIterationTime(double(measure.nsecsElapsed()) / 1e9);
        click("btVerify", QStringLiteral("Verify of port 1"), verifyMs);
        RunFor(50);
        longestMs = std::max(longestMs, Application().TakeLongestMs());
    }
    if (response.Trace().Reflection.empty() || !(std::abs(response.Trace().Reflection.front() - Antenna(2.2e9)) < 1e-12) ||
        !response.Verification() || !(response.Verification()->LargestDelta < 1e-8))
        state.SkipWithError("the measured DUT is not the stand-in's, or Verify does not agree");
    state.counters["measure_shown_ms"] = shownMs;
    state.counters["measure_settled_ms"] = settledMs;
    state.counters["verify_ms"] = verifyMs;
    state.counters["longest_ui_block_ms"] = longestMs;
    state.counters["points"] = double(response.Trace().Frequencies.size());
}

BENCHMARK(ComputeCurves)->Arg(1601)->Arg(100003)->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawAfterSliderStep)->Arg(1601)->Arg(100003)->Unit(benchmark::kMillisecond);
BENCHMARK(SliderDragWithImmediateApply)
    ->ArgNames({"dut_points", "footprint"})
    ->Args({0, 0})
    ->Args({100003, 0})
    ->Args({100003, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PaintWithLargeDut)->Unit(benchmark::kMillisecond);
BENCHMARK(OptimiseWithLargeDut)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(MeasureLargeDut)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
