// Synthesis of all nine circuits for one load, as the match panel and zemra-match run it: lossy
// elements snapped to E24, and lossless ones in Smooth.

#include "tuning/MatchSynthesis.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
