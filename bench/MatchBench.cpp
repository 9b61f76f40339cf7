// Synthesis of all nine circuits for one load, as the match panel and zemra-match run it: lossy
// elements snapped to E24, and lossless ones in Smooth; and the finder's use case as the Response
// window asks it, with the load from a 100,003-point DUT file.

#include "tuning/MatchFinder.h"
#include "tuning/MatchSynthesis.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <numbers>

namespace {

using namespace zemra;

void SynthesizeAllTopologies(benchmark::State& state, bool lossy, std::int32_t mode) {
    std::array<double, SlotCount> values{};
    if (lossy) {
        values[CodeOf(ElementSlot::R)] = 0.8;
        values[CodeOf(ElementSlot::G)] = 2e-4;
        values[CodeOf(ElementSlot::R1)] = 0.5;
        values[CodeOf(ElementSlot::R2)] = 1.2;
        values[CodeOf(ElementSlot::G1)] = 1e-4;
        values[CodeOf(ElementSlot::G2)] = 3e-4;
    }
    const TComplex load = ReflectionOf({12.5, -30});
    std::size_t solutions = 0;
    for (auto _ : state) {
        for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
            const auto found = SynthesizeMatch(topology, load, 900e6, values, mode);
            solutions += found.size();
            benchmark::DoNotOptimize(found.data());
        }
    }
    state.counters["solutions"] =
        benchmark::Counter(static_cast<double>(solutions), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(SynthesizeAllTopologies, lossy_E24, true, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SynthesizeAllTopologies, lossless_Smooth, false, 3)->Unit(benchmark::kMicrosecond);

void FindMatchesAtADutsFrequency(benchmark::State& state) {
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    constexpr int points = 100'003;
    for (int i = 0; i < points; ++i) {
        const double f = 10e6 + (6e9 - 10e6) * i / (points - 1), w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        dut->Frequencies.push_back(f);
        dut->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    MatchQuery query;
    query.Frequency = 2.45e9;
    query.Dut = dut;
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        query.Topologies.push_back(t);
    query.Model = DefaultPortModel();
    query.Model.Base(ElementSlot::R) = 0.8;
    query.Model.Base(ElementSlot::G) = 2e-4;
    query.Mode = 2;
    for (auto _ : state) {
        const MatchFindings found = FindMatches(query);
        benchmark::DoNotOptimize(found.Topologies.data());
    }
}

BENCHMARK(FindMatchesAtADutsFrequency)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
