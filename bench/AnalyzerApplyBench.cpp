// One whole Apply of a two-port edition through the stand-in driver on a 100,003-point sweep:
// the driver reads, the computation and both Touchstone files, and the twelve port writes. The
// stand-in checks every fixture file it is told to load, as an analyzer reads it; that check is
// the analyzer's time, not the program's, so the apply is measured with it off and, apart, on.

#include "AnalyzerEngine.h"
#include "VexoNASim.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using namespace zemra;

class BenchWindow final : public AnalyzerEngineSource, public AnalyzerEngineView {
public:
    BenchWindow() {
        directory = std::filesystem::temp_directory_path() /
                    ("zemra-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(directory);
        for (int port = 0; port < PortCount; ++port) {
            models.ResetPort(port);
        }
        models.Action(0) = static_cast<std::int32_t>(ModelAction::Embed);
        models.Action(1) = static_cast<std::int32_t>(ModelAction::Deembed);
        models.Circuit(1) = static_cast<std::int32_t>(CircuitTopology::ShuntCSeriesC);
    }
    ~BenchWindow() {
        std::error_code error;
        std::filesystem::remove_all(directory, error);
    }
    const PortModelTable& PortModels() const override { return models; }
    std::string NamePrefix() const override { return "Prefix_"; }
    std::string FixturePath() const override { return (directory / "").string(); }
    std::string ResourceText() const override { return "PXI1Slot3"; }
    std::string OptionText() const override { return "Simulate=true, DriverSetup=Points:100003"; }
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowConnection(LampColor, const std::string&) override {}
    void ShowBusyCursor(bool) override {}

    std::filesystem::path directory;
    PortModelTable models;
    std::string status;
};

void Fail(const char* what) {
    std::fprintf(stderr, "AnalyzerApplyBench: %s\n", what);
    std::exit(1);
}

void ApplyModels(benchmark::State& state, bool fixtureFileCheck) {
    BenchWindow window;
    AnalyzerEngine link(AnalyzerEdition::TwoPort, window, window);
    if (!link.LoadDriverLibrary(std::string(ZEMRA_DRIVER_DIR))) {
        Fail("the stand-in driver does not load");
    }
    SharedLibrary standIn;
    standIn.Open((std::filesystem::path(ZEMRA_DRIVER_DIR) / DriverLibrary::FileName()).string());
    const auto setFixtureFileCheck =
        reinterpret_cast<VexoNASim_SetFixtureFileCheck_Fn>(standIn.Resolve("VexoNASim_SetFixtureFileCheck"));
    if (setFixtureFileCheck == nullptr) {
        Fail("the stand-in driver lacks VexoNASim_SetFixtureFileCheck");
    }
    link.ConnectAnalyzer();
    setFixtureFileCheck(fixtureFileCheck ? VI_TRUE : VI_FALSE);

    for (auto _ : state) {
        link.ApplyModels();
    }

    setFixtureFileCheck(VI_TRUE);
    if (window.status != "Status: Success." || link.FrequencyList().size() != 100003) {
        Fail(window.status.c_str());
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
