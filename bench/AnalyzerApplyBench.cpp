// One whole Apply of a two-port edition through the stand-in driver on a 100,003-point sweep:
// the driver reads, the computation and both Touchstone files, and the twelve port writes. The
// stand-in checks every fixture file it is told to load, as an analyzer reads it; that check is
// the analyzer's time, not the program's, so the apply is measured with it off and, apart, on.

#include "AnalyzerLink.h"
#include "VexoNASim.h"

#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace zemra;

class BenchWindow final : public AnalyzerLinkSource, public AnalyzerLinkView {
public:
    BenchWindow() {
        for (int port = 0; port < PortCount; ++port) {
            models.ResetPort(port);
        }
        models.Action(0) = static_cast<std::int32_t>(ModelAction::Embed);
        models.Action(1) = static_cast<std::int32_t>(ModelAction::Deembed);
        models.Circuit(1) = static_cast<std::int32_t>(CircuitTopology::ShuntCSeriesC);
    }
    const PortModelTable& PortModels() const override { return models; }
    QString NamePrefix() const override { return QStringLiteral("Prefix_"); }
    QString FixturePath() const override { return directory.path() + QDir::separator(); }
    QString ResourceText() const override { return QStringLiteral("PXI1Slot3"); }
    QString OptionText() const override { return QStringLiteral("Simulate=true, DriverSetup=Points:100003"); }
    void ShowStatus(const QString& text) override { status = text; }
    void ShowConnection(LampColor, const QString&) override {}
    void ShowBusyCursor(bool) override {}

    QTemporaryDir directory;
    PortModelTable models;
    QString status;
};

void Fail(const char* what) {
    std::fprintf(stderr, "AnalyzerApplyBench: %s\n", what);
    std::exit(1);
}

void ApplyModels(benchmark::State& state, bool fixtureFileCheck) {
    BenchWindow window;
    AnalyzerLink link(AnalyzerEdition::TwoPort, window, window);
    if (!link.LoadDriverLibrary(QStringLiteral(ZEMRA_DRIVER_DIR))) {
        Fail("the stand-in driver does not load");
    }
    QLibrary standIn(QDir(QStringLiteral(ZEMRA_DRIVER_DIR)).filePath(DriverLibrary::FileName()));
    const auto setFixtureFileCheck =
        reinterpret_cast<VexoNASim_SetFixtureFileCheck_Fn>(standIn.resolve("VexoNASim_SetFixtureFileCheck"));
    if (setFixtureFileCheck == nullptr) {
        Fail("the stand-in driver lacks VexoNASim_SetFixtureFileCheck");
    }
    link.ConnectAnalyzer();
    setFixtureFileCheck(fixtureFileCheck ? VI_TRUE : VI_FALSE);

    for (auto _ : state) {
        link.ApplyModels();
    }

    setFixtureFileCheck(VI_TRUE);
    if (window.status != QStringLiteral("Status: Success.") || link.FrequencyList().size() != 100003) {
        Fail(qPrintable(window.status));
    }
    state.SetLabel("2 ports x 100003 points");
}

void BM_ApplyModels(benchmark::State& state) {
    ApplyModels(state, false);
}
void BM_ApplyModelsWithStandInFileCheck(benchmark::State& state) {
    ApplyModels(state, true);
}

BENCHMARK(BM_ApplyModels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyModelsWithStandInFileCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
