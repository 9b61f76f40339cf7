// A full redraw of the response window after one slider step: the port's model changes, the curves
// are recomputed and the whole window (Smith chart, frequency plot, readout) is painted again.
// And a slider drag with immediate apply on a connected four-port analyzer of 100,003 points: how
// long the UI thread is held per step (the target is 16 ms at most), and how long after the mouse
// is released the program is idle again.

#include "analyzer/QtDeferralTimer.h"
#include "app/TCommonFrm.h"
#include "app/TResponseFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using namespace zemra;

// The Response window as the program builds it, with no dialogs.
QWidget* ResponseWindow(PortSession& session, const QString& programDirectory, const QString& settingsFile,
                        QWidget* parent) {
    return new TResponseFrm(
        session, [](QWidget*, const FileDialogRequest&) { return QString(); },
        [](QWidget*, const MessageBoxRequest&) {}, programDirectory, settingsFile, parent);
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

void SliderDragWithImmediateApply(benchmark::State& state) {
    QTemporaryDir dir;
    TCommonFrmSetup setup;
    setup.ProgramDirectory = dir.path();
    setup.DriverDirectory = QString::fromUtf8(ZEMRA_DRIVER_DIR);
    setup.MessageBox = [](QWidget*, const MessageBoxRequest&) {};
    auto timer = std::make_unique<QtDeferralTimer>();
    const QtDeferralTimer* deferral = timer.get();
    setup.Timer = std::move(timer);
    setup.ResponseWindow = ResponseWindow;
    TCommonFrm window(AnalyzerEdition::FourPort, std::move(setup));
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("OptionStringEdit"))
        ->setText(QStringLiteral("Simulate=true, DriverSetup=Points:100003"));
    window.Link().ConnectAnalyzer();
    window.Link().WaitUntilIdle();
    window.findChild<QCheckBox*>(QStringLiteral("cbImmediate"))->setChecked(true);
    window.ShowResponseWindow();
    ResponseOf(window).resize(1000, 700);
    QApplication::processEvents();
    auto* slider = window.findChild<QSlider*>(QStringLiteral("TB1"));
    // One drag: 20 steps as fast as the program takes them, then the release.
    constexpr int Steps = 20;
    double longestMs = 0, releaseMs = 0;
    int drags = 0;
    for (auto _ : state) {
        QElapsedTimer drag;
        drag.start();
        for (int step = 0; step < Steps; ++step) {
            QElapsedTimer held;
            held.start();
            slider->setValue(slider->value() == 10 ? 11 : 10);
            QApplication::processEvents();
            longestMs = std::max(longestMs, double(held.nsecsElapsed()) / 1e6);
        }
        QElapsedTimer release;
        release.start();
        // Idle: no apply deferred, none running on the analyzer's thread.
        while (deferral->IsRunning() || window.Link().ApplyRunning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QApplication::processEvents();
        ResponseOf(window).WaitForCurves();
        releaseMs += double(release.nsecsElapsed()) / 1e6;
        ++drags;
        state.SetIterationTime(double(drag.nsecsElapsed()) / 1e9);
    }
    state.counters["longest_ui_block_ms"] = longestMs;
    state.counters["release_to_idle_ms"] = drags > 0 ? releaseMs / drags : 0;
    state.counters["points"] = double(window.Link().FrequencyList().size());
}

BENCHMARK(ComputeCurves)->Arg(1601)->Arg(100003)->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawAfterSliderStep)->Arg(1601)->Arg(100003)->Unit(benchmark::kMillisecond);
BENCHMARK(SliderDragWithImmediateApply)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
