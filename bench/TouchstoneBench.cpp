// Apply's hot path for two ports of a 100,003-point sweep: the circuit computation plus the Touchstone
// writer, next to a writer built on fprintf("%.8E") that writes the same files from the same data.
// After the benchmarks it prints both times and their ratio.

#include "ElementScales.h"
#include "SParameters.h"
#include "Touchstone.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace {

using namespace zemra;
namespace fs = std::filesystem;

constexpr std::size_t Points = 100'003;
constexpr int Ports = 2;
constexpr const char* Date = "12/15/25 09:41:07";

struct Port {
    std::int32_t topology;
    std::array<double, SlotCount> values;
};

Port MakePort(CircuitTopology topology, std::initializer_list<std::pair<ElementSlot, double>> bases) {
    PortModel model = DefaultPortModel();
    model.Mode = static_cast<std::int32_t>(ValueMode::E24);
    model.Circuit = static_cast<std::int32_t>(topology);
    for (const auto& [slot, value] : bases)
        model.Base(slot) = value;
    return {model.Circuit, EffectiveValues(model)};
}

struct Fixture {
    std::vector<double> frequencies;
    std::array<Port, Ports> ports;
    std::array<PortSParameters, Ports> computed;
    fs::path directory;

    Fixture() {
        // A linear sweep of 10 MHz .. 6 GHz.
        frequencies.resize(Points);
        for (std::size_t i = 0; i < Points; ++i)
            frequencies[i] = 10e6 + (6e9 - 10e6) * static_cast<double>(i) / static_cast<double>(Points - 1);
        // A lossy series inductor with a shunt capacitor, and a series/shunt capacitor pair.
        ports[0] = MakePort(CircuitTopology::SeriesLShuntC, {{ElementSlot::L, 2.7e-9},
                                                             {ElementSlot::R, 0.35},
                                                             {ElementSlot::C, 1.2e-12},
                                                             {ElementSlot::G, 2e-4}});
        ports[1] = MakePort(CircuitTopology::SeriesCShuntC, {{ElementSlot::C1, 3.3e-12},
                                                             {ElementSlot::G1, 1e-4},
                                                             {ElementSlot::C2, 0.82e-12},
                                                             {ElementSlot::G2, 5e-5}});
        for (int p = 0; p < Ports; ++p)
            ComputePortSParameters(ports[p].topology, ports[p].values, frequencies, computed[p]);
        directory = fs::temp_directory_path() / ("zemra-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory);
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    std::string FileName(const char* kind, int port) const {
        return (directory / (std::string(kind) + "Port" + std::to_string(port + 1) + ".s2p")).string();
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

bool ReferenceWrite(const std::string& fileName, const std::vector<double>& f, const PortSParameters& s) {
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "! Date: %s\r\n! Frequency     ", Date);
    for (int column = 0; column < 4; ++column)
        std::fprintf(file, "\t%-31s", (SParameterName(column) + ": RI").c_str());
    std::fprintf(file, "\r\n# Hz S RI R 50\r\n");
    for (std::size_t i = 0; i < f.size(); ++i) {
        std::fprintf(file, "%.8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\t% .8E\r\n", f[i],
                     s.S11[i].real(), s.S11[i].imag(), s.S21[i].real(), s.S21[i].imag(), s.S12[i].real(),
                     s.S12[i].imag(), s.S22[i].real(), s.S22[i].imag());
    }
    return std::fclose(file) == 0;
}

void ComputeAndWrite(benchmark::State& state) {
    Fixture& data = Data();
    PortSParameters s;
    for (auto _ : state) {
        for (int p = 0; p < Ports; ++p) {
            ComputePortSParameters(data.ports[p].topology, data.ports[p].values, data.frequencies, s);
            if (!WriteTouchstoneFile(data.FileName("Fast", p), data.frequencies, s, Date))
                state.SkipWithError("the Touchstone writer failed");
        }
    }
}

void FprintfReference(benchmark::State& state) {
    Fixture& data = Data();
    for (auto _ : state) {
        for (int p = 0; p < Ports; ++p) {
            if (!ReferenceWrite(data.FileName("Reference", p), data.frequencies, data.computed[p]))
                state.SkipWithError("the reference writer failed");
        }
    }
}

BENCHMARK(ComputeAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FprintfReference)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string FileText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the fastest wall-clock and processor time per iteration of each benchmark while the console
// shows the runs.
class Recorder : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = std::numeric_limits<double>::quiet_NaN();
        double cpu = std::numeric_limits<double>::quiet_NaN();
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const auto iterations = static_cast<double>(run.iterations);
            Times& t = fastest_[run.run_name.function_name];
            t.real = std::fmin(t.real, run.real_accumulated_time / iterations);
            t.cpu = std::fmin(t.cpu, run.cpu_accumulated_time / iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Times Of(const std::string& name) const {
        const auto entry = fastest_.find(name);
        return entry == fastest_.end() ? Times{} : entry->second;
    }

private:
    std::map<std::string, Times> fastest_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Both writers must produce the same files, or the comparison means nothing.
    Fixture& data = Data();
    for (int p = 0; p < Ports; ++p) {
        const bool written =
            WriteTouchstoneFile(data.FileName("Fast", p), data.frequencies, data.computed[p], Date) &&
            ReferenceWrite(data.FileName("Reference", p), data.frequencies, data.computed[p]);
        if (!written || FileText(data.FileName("Fast", p)) != FileText(data.FileName("Reference", p))) {
            std::fprintf(stderr, "The two writers do not write the same file for port %d.\n", p + 1);
            return 1;
        }
    }

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const Recorder::Times fast = recorder.Of("ComputeAndWrite");
    const Recorder::Times reference = recorder.Of("FprintfReference");
    std::printf("\n%d ports x %zu points written to %s; the reference writes from the same computed data\n",
                Ports, Points, data.directory.parent_path().string().c_str());
    std::printf("                      wall clock    processor\n");
    std::printf("compute + write:    %9.2f ms %9.2f ms\n", fast.real * 1e3, fast.cpu * 1e3);
    std::printf("fprintf reference:  %9.2f ms %9.2f ms\n", reference.real * 1e3, reference.cpu * 1e3);
    std::printf("ratio:              %9.2f    %9.2f     (target >= 8)\n", reference.real / fast.real,
                reference.cpu / fast.cpu);
    benchmark::Shutdown();
    return 0;
}
