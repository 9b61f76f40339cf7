// What losses from Q and part files add to Apply, and what scanning a part library costs:
// - two ports' Touchstone files of a 100,003-point sweep, computed and written side by side as Apply
//   writes them (argument 0: elements by their values alone; 1: every element's loss from a Q;
//   2: a part file of 801 points in each port and a loss from a Q in the other element);
// - a folder of 1,000 part files of 201 points each scanned into a library, and the cached look-up
//   that finds the folder unchanged.
// After the benchmarks it prints the extra cost of 1 and 2 over 0 (the medians, with repetitions).

#include "model/ElementModels.h"
#include "model/ElementScales.h"
#include "model/Rf.h"
#include "touchstone/PartFiles.h"
#include "touchstone/Touchstone.h"
#include "touchstone/TouchstoneBatch.h"

#include <array>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

using namespace zemra;
namespace fs = std::filesystem;
using Z = std::complex<double>;

constexpr std::size_t Points = 100'003;

std::string Exact(double value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A part file of `points` points from 1 MHz to 8 GHz with the S21 of impedance z through a
// series-thru fixture.
std::string PartText(std::size_t points, double inductance, double capacitance) {
    std::string text = "# Hz S RI R 50\n";
    for (std::size_t i = 0; i < points; ++i) {
        const double f = 1e6 + (8e9 - 1e6) * static_cast<double>(i) / static_cast<double>(points - 1);
        const double w = TwoPi * f;
        const Z z = inductance > 0 ? Z{0.3, w * inductance} : Z{0.2, -1 / (w * capacitance)};
        const Z s21 = 100.0 / (100.0 + z);
        text += Exact(f) + " 0 0 " + Exact(s21.real()) + " " + Exact(s21.imag()) + " " + Exact(s21.real()) + " " +
                Exact(s21.imag()) + " 0 0\n";
    }
    return text;
}

struct Fixture {
    fs::path directory;
    std::vector<double> frequencies;
    std::array<PortModel, 2> ports;
    std::array<PortParts, 3 * 2> parts; // per kind and port

    Fixture() {
        directory = fs::temp_directory_path() / ("zemra-parts-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(directory / "library");
        frequencies.resize(Points);
        for (std::size_t i = 0; i < Points; ++i)
            frequencies[i] = 10e6 + (6e9 - 10e6) * static_cast<double>(i) / static_cast<double>(Points - 1);
        ports[0] = DefaultPortModel();
        ports[0].Circuit = static_cast<std::int32_t>(CircuitTopology::SeriesLShuntC);
        ports[0].Base(ElementSlot::L) = 2.7e-9;
        ports[0].Base(ElementSlot::C) = 1.2e-12;
        ports[1] = DefaultPortModel();
        ports[1].Circuit = static_cast<std::int32_t>(CircuitTopology::SeriesCShuntC);
        ports[1].Base(ElementSlot::C1) = 3.3e-12;
        ports[1].Base(ElementSlot::C2) = 0.82e-12;
        std::ofstream(directory / "L.s2p") << PartText(801, 2.7e-9, 0);
        std::ofstream(directory / "C.s2p") << PartText(801, 0, 3.3e-12);
        parts[2 + 0][ElementSlot::L] = {45, 1e9, 1, {}, 0, {}};
        parts[2 + 0][ElementSlot::C] = {200, 1e9, 2, {}, 0, {}};
        parts[2 + 1][ElementSlot::C1] = {150, 1e9, 1, {}, 0, {}};
        parts[2 + 1][ElementSlot::C2] = {300, 2e9, 2, {}, 0, {}};
        parts[4 + 0][ElementSlot::L] = {0, 0, 0, directory / "L.s2p", 0, {}};
        parts[4 + 0][ElementSlot::C] = {200, 1e9, 2, {}, 0, {}};
        parts[4 + 1][ElementSlot::C1] = {0, 0, 0, directory / "C.s2p", 0, {}};
        parts[4 + 1][ElementSlot::C2] = {300, 2e9, 2, {}, 0, {}};
        for (int n = 0; n < 1000; ++n)
            std::ofstream(directory / "library" / ("L" + std::to_string(n) + ".s2p"))
                << PartText(201, (1 + n) * 0.1e-9, 0);
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Apply's part for two ports: the elements resolved, every port's numbers checked before any file
// is touched, both files computed and written side by side.
void BM_ApplyTwoPorts(benchmark::State& state) {
    Fixture& data = Data();
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<PortFileJob> jobs;
        for (int p = 0; p < 2; ++p)
            jobs.push_back(
                {data.directory / ("Port" + std::to_string(p + 1) + ".s2p"), data.ports[p].Circuit,
                 EffectiveValues(data.ports[p]),
                 ResolvePortElements(data.parts[static_cast<std::size_t>(kind * 2 + p)], data.ports[p])});
        for (const PortFileJob& job : jobs)
            if (const std::string problem = PortFileProblem(job, data.frequencies); !problem.empty())
                state.SkipWithError(problem.c_str());
        TouchstoneBatch files(std::move(jobs), data.frequencies, "date", BatchThreadCount(2), Durability::Cached);
        for (std::size_t i = 0; i < 2; ++i) {
            std::string reason;
            if (!files.PutInPlace(i, reason))
                state.SkipWithError(reason.c_str());
        }
    }
}
BENCHMARK(BM_ApplyTwoPorts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The computation alone, on this thread (processor time is steady where other programs load the
// machine): what the files add does not differ.
void BM_ComputeTwoPorts(benchmark::State& state) {
    Fixture& data = Data();
    const int kind = static_cast<int>(state.range(0));
    std::array<std::shared_ptr<const ElementModels>, 2> elements;
    for (int p = 0; p < 2; ++p)
        elements[std::size_t(p)] = ResolvePortElements(data.parts[static_cast<std::size_t>(kind * 2 + p)], data.ports[p]);
    PortSParameters s;
    for (auto _ : state)
        for (int p = 0; p < 2; ++p) {
            ComputePortSParameters(data.ports[p].Circuit, EffectiveValues(data.ports[p]), elements[std::size_t(p)].get(),
                                   data.frequencies, s);
            benchmark::DoNotOptimize(s.S11.data());
        }
}
BENCHMARK(BM_ComputeTwoPorts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LibraryScan(benchmark::State& state) {
    Fixture& data = Data();
    const fs::path folder = data.directory / "library";
    for (auto _ : state) {
        const PartLibrary library(folder, ElementKind::Inductor, PartFixture::SeriesThru);
        if (library.Parts().size() != 1000)
            state.SkipWithError("the library lost parts");
        benchmark::DoNotOptimize(library.Parts().data());
    }
}
BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The look-up of a library whose folder did not change: the folder listed and each file's size and
// time looked at, nothing read.
void BM_LibraryCached(benchmark::State& state) {
    Fixture& data = Data();
    const fs::path folder = data.directory / "library";
    CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru);
    for (auto _ : state)
        benchmark::DoNotOptimize(CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru));
}
BENCHMARK(BM_LibraryCached)->Unit(benchmark::kMicrosecond);

// Prints the extra cost of the Q laws and the part files over Apply without them.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the runs.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.benchmark_name();
            for (int kind = 0; kind < 3; ++kind) {
                if (name.rfind("BM_ApplyTwoPorts/" + std::to_string(kind), 0) == 0 && run.iterations > 0)
                    seconds_[kind] = run.GetAdjustedRealTime();
                if (name.rfind("BM_ComputeTwoPorts/" + std::to_string(kind), 0) == 0 && run.iterations > 0)
                    computeSeconds_[kind] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto print = [](std::map<int, double>& times, const char* what) {
            if (times.count(0) == 0)
                return;
            for (int kind : {1, 2})
                if (times.count(kind) != 0)
                    std::printf("%s, 2 ports x %zu points, %s: %+.1f %% over elements by their values alone\n", what,
                                Points, kind == 1 ? "losses from Q" : "part files and Q",
                                100 * (times[kind] / times[0] - 1));
        };
        print(seconds_, "Apply (wall clock)");
        print(computeSeconds_, "Computation (processor time)");
    }

private:
    std::map<int, double> seconds_;
    std::map<int, double> computeSeconds_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
