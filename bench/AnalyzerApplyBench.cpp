// One whole Apply through the stand-in driver on a 100,003-point sweep, of the two-port and the
// four-port edition: the driver reads, the computation and the Touchstone files (written side by
// side), and the port writes. The stand-in checks every fixture file it is told to load, as an
// analyzer reads it; that check is the analyzer's time, not the program's, so the apply is measured
// with it off and, apart, on. Each run also shows its time as a share of the apply interval, the
// least time between two applies.
//
// And the apply of one port, a two-element circuit next to a five-pad footprint (a line, Q laws and
// losses among its pads), through the same path: the up-front check of the port's numbers, which
// computes a footprint's sweep once more, the file and the port writes.
//
// And one measurement of a port's 100,003-point trace through the driver's entry point, before and
// after the fixture simulator: the channel's reads, the trace call into the buffers the engine keeps,
// and the checks. The stand-in interpolates a DUT file to the channel and embeds the applied file,
// which is the analyzer's time.

#include "VexoNASim.h"
#include "analyzer/AnalyzerEngine.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        // Embed and de-embed by turns, over different circuits.
        for (int port = 0; port < PortCount; ++port) {
            models.Action(port) =
                static_cast<std::int32_t>(port % 2 == 0 ? ModelAction::Embed : ModelAction::Deembed);
            models.Circuit(port) = 2 * port + 1;
        }
    }
    ~BenchWindow() {
        std::error_code error;
        std::filesystem::remove_all(directory, error);
    }
    const PortModelTable& PortModels() const override { return models; }
    std::string NamePrefix() const override { return "Prefix_"; }
    std::string FixturePath() const override { return (directory / "").string(); }
    std::string ResourceText() const override { return "PXI1Slot3"; }
    std::string OptionText() const override { return options; }
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowConnection(LampColor, const std::string&) override {}
    void ShowBusyCursor(bool) override {}

    std::filesystem::path directory;
    PortModelTable models;
    std::string options = "Simulate=true, DriverSetup=Ports:4; Points:100003";
    std::string status;
};

void Fail(const char* what) {
    std::fprintf(stderr, "AnalyzerApplyBench: %s\n", what);
    std::exit(1);
}

void ApplyModels(benchmark::State& state, AnalyzerEdition edition, bool fixtureFileCheck) {
    BenchWindow window;
    AnalyzerEngine link(edition, window, window);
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

    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        link.ApplyModels();
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;

    setFixtureFileCheck(VI_TRUE);
    if (window.status != "Status: Success." || link.FrequencyList().size() != 100003) {
        Fail(window.status.c_str());
    }
    state.SetLabel(std::to_string(AppliedPortCount(edition)) + " ports x 100003 points");
    // The wall-clock time of one apply as a share of the apply interval, in percent.
    state.counters["interval%"] = elapsed.count() / static_cast<double>(state.iterations()) /
                                  AnalyzerEngine::DefaultApplyInterval * 100;
}

void BM_ApplyModels(benchmark::State& state) {
    ApplyModels(state, static_cast<AnalyzerEdition>(state.range(0)), false);
}
void BM_ApplyModelsWithStandInFileCheck(benchmark::State& state) {
    ApplyModels(state, static_cast<AnalyzerEdition>(state.range(0)), true);
}

void BM_ApplyOnePort(benchmark::State& state) {
    const bool footprint = state.range(0) != 0;
    BenchWindow window;
    window.options = "Simulate=true, DriverSetup=Points:100003";
    window.models.Circuit(0) = static_cast<std::int32_t>(CircuitTopology::SeriesLShuntC);
    if (footprint) {
        window.models.Circuit(0) = FootprintCircuit;
        if (!ParseFootprint("shunt C 1.5p Q=80@2.4G; series L 3.3n Q=40@2.4G,skin; series line Z0=50 len=8m "
                            "eeff=3.4 loss=2@2.4G; shunt L 12n R=0.8; series C 10p G=1u",
                            window.models.Pads(0))
                 .empty()) {
            Fail("the footprint does not parse");
        }
    }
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
    link.SetAppliedPorts({1});
    link.ConnectAnalyzer();
    setFixtureFileCheck(VI_FALSE);
    for (auto _ : state) {
        link.ApplyModels();
    }
    setFixtureFileCheck(VI_TRUE);
    if (window.status != "Status: Success.") {
        Fail(window.status.c_str());
    }
    state.SetLabel(std::string(footprint ? "a 5-pad footprint" : "a two-element circuit") +
                   ", 100003 points");
}

void BM_MeasurePort(benchmark::State& state) {
    const bool afterFixture = state.range(0) != 0;
    BenchWindow window;
    // A DUT file of 1001 points over the sweep.
    const std::string dut = (window.directory / "dut.s1p").string();
    {
        std::string text = "# MHz S RI R 50\n";
        const auto append = [&text](double value, char end) {
            char number[32];
            text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
            text += end;
        };
        for (int i = 0; i <= 1000; ++i) {
            append(10 + 5.99 * i, ' ');
            append(0.5 * (1 - i / 1000.0), ' ');
            append(-0.3 * i / 1000.0, '\n');
        }
        std::ofstream(dut, std::ios::binary) << text;
    }
    window.options = "Simulate=true, DriverSetup=Points:100003; Start:10e6; Stop:6e9; Dut1:" + dut;
    AnalyzerEngine link(AnalyzerEdition::TwoPort, window, window);
    if (!link.LoadDriverLibrary(std::string(ZEMRA_DRIVER_DIR))) {
        Fail("the stand-in driver does not load");
    }
    link.ConnectAnalyzer();
    if (afterFixture) {
        link.ApplyModels();
    }
    for (auto _ : state) {
        const MeasurementOutcome outcome = link.MeasurePort(1, afterFixture);
        if (outcome.Result != MeasureResult::Success) {
            Fail(outcome.Message.c_str());
        }
        benchmark::DoNotOptimize(outcome.Trace->Reflection.data());
    }
    state.SetLabel(std::string(afterFixture ? "after" : "before") + " the fixture, 100003 points");
}

void ForEachEdition(benchmark::internal::Benchmark* family) {
    family->ArgName("edition")
        ->Arg(static_cast<int>(AnalyzerEdition::TwoPort))
        ->Arg(static_cast<int>(AnalyzerEdition::FourPort))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(BM_ApplyModels)->Apply(ForEachEdition);
BENCHMARK(BM_ApplyModelsWithStandInFileCheck)->Apply(ForEachEdition);
BENCHMARK(BM_ApplyOnePort)
    ->ArgName("footprint")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MeasurePort)->ArgName("after")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
