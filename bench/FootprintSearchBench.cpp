// The footprint search as zemra-match --footprint runs it, on an antenna-like DUT over a band of 201
// frequencies (and of 20,001, a large DUT's) with E24 values: a Pi of three free pads, a five-pad footprint with three free pads and
// two fixed (a lossy series inductor and a line), by return loss and by delivered power, one DUT
// state and two; and four free pads, bounded by the default budget. The yield is left out (Trials
// 0): it is the band study's, measured there. Real time counts, since the search spreads over the
// cores; threads 0 lets it choose.

#include "tuning/FootprintSearch.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

using namespace zemra;

// A lossy series R-L-C antenna sampled at `points` frequencies from 2.3 to 2.6 GHz.
std::shared_ptr<const DutData> Antenna(int points, double r, double l, double c) {
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = 2.3e9 + 0.3e9 * i / (points - 1);
        const double w = 2 * std::numbers::pi * f;
        const TComplex z{r, w * l - 1 / (w * c)};
        dut->Frequencies.push_back(f);
        dut->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    return dut;
}

const char* const Footprints[] = {
    "shunt ?; series ?; shunt ?",
    "series L 1.2n R=0.4; shunt ?; series ?; shunt ?; series line Z0=50 len=4m eeff=3.2",
    "shunt ?; series ?; shunt ?; series ?",
};

// Arguments: footprint (0 Pi, 1 five pads, 2 four free pads), rank (0 rl, 1 power), states (1 or 2),
// threads (0: as many as pay), points of the DUT over 300 MHz (603: 201 in the band; 60,003: 20,001).
void SearchFootprint(benchmark::State& state) {
    FootprintQuery query;
    const int points = static_cast<int>(state.range(4));
    query.States = {{Antenna(points, 15, 2.5e-9, 2.2e-12), "free.s1p"}};
    if (state.range(2) > 1)
        query.States.push_back({Antenna(points, 24, 2.9e-9, 1.9e-12), "hand.s1p"});
    query.Bands = {{2.4e9, 2.5e9}};
    if (!ParseFootprint(Footprints[state.range(0)], query.Pads).empty()) {
        state.SkipWithError("the footprint does not parse");
        return;
    }
    query.Mode = 2; // E24
    query.Rank = state.range(1) == 0 ? BandRank::ReturnLoss : BandRank::DeliveredPower;
    query.Trials = 0;
    query.Threads = static_cast<unsigned>(state.range(3));
    FootprintFindings found;
    for (auto _ : state) {
        found = SearchFootprint(query);
        benchmark::DoNotOptimize(found);
    }
    if (found.Fault != FootprintFindings::Problem::None || found.Best.empty()) {
        state.SkipWithError("the search found nothing");
        return;
    }
    state.counters["frequencies"] = static_cast<double>(found.Loads.FrequencyCount());
    state.counters["exact"] = found.Exact ? 1 : 0;
    state.counters["evaluated"] = static_cast<double>(found.Evaluated);
    state.counters["grid"] = static_cast<double>(found.GridCandidates);
    state.counters["worst_dB"] =
        query.Rank == BandRank::ReturnLoss ? found.Best[0].Score.WorstDb : found.Best[0].Score.WorstPowerDb;
}
BENCHMARK(SearchFootprint)
    ->ArgNames({"footprint", "power", "states", "threads", "points"})
    ->Args({0, 0, 1, 0, 603})
    ->Args({0, 0, 1, 1, 603})
    ->Args({0, 1, 1, 0, 603})
    ->Args({0, 0, 2, 0, 603})
    ->Args({1, 0, 1, 0, 603})
    ->Args({1, 0, 1, 1, 603})
    ->Args({1, 1, 2, 0, 603})
    ->Args({2, 0, 1, 0, 603})
    ->Args({0, 0, 1, 0, 60003})
    ->Args({1, 1, 2, 0, 60003})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
