// A full redraw of the response window after one slider step: the port's model changes, the curves
// are recomputed and the whole window (Smith chart, frequency plot, readout) is painted again.

#include "TCommonFrm.h"
#include "TResponseFrm.h"

#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace zemra;

void RedrawAfterSliderStep(benchmark::State& state) {
    QTemporaryDir dir;
    TCommonFrmSetup setup;
    setup.ProgramDirectory = dir.path();
    setup.DriverDirectory = dir.path();
    setup.MessageBox = [](QWidget*, const MessageBoxRequest&) {};
    TCommonFrm window(AnalyzerEdition::TwoPort, std::move(setup));
    window.ShowResponseWindow();
    TResponseFrm& response = *window.ResponseWindow();
    response.resize(1000, 700);
    const int points = static_cast<int>(state.range(0));
    response.SetSweep(10e6, 6e9, points);
    QApplication::processEvents();
    auto* slider = window.findChild<QSlider*>(QStringLiteral("TB1"));
    int step = 0;
    for (auto _ : state) {
        slider->setValue(++step % 2 == 0 ? 10 : 11);
        QApplication::processEvents();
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

BENCHMARK(ComputeCurves)->Arg(1601)->Arg(100003)->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawAfterSliderStep)->Arg(1601)->Arg(100003)->Unit(benchmark::kMillisecond);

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
