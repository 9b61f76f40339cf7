// Band optimisation of the nine topologies and the tolerance Monte Carlo on an antenna-like DUT,
// over the number of evaluation frequencies, the value grid, the threads and the elements' losses
// (the slots' R and G, or a Q of 40 at 2.45 GHz on every element); the band optimisation at the
// 20,001 frequencies a 100 MHz band holds of a 100,003-point DUT; and the band study as
// zemra-match --band runs it, for one to three DUT states. Real time counts, since the optimiser
// spreads over the cores; threads 0 lets it choose.

#include "tuning/BandStudy.h"
#include "tuning/BandYield.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace zemra;

// A lossy series R-L-C antenna sampled at `points` frequencies across `low` to `high`.
BandLoads Antenna(int points, double low = 2.3e9, double high = 2.6e9) {
    BandLoads loads;
    for (int i = 0; i < points; ++i) {
        const double f = low + (high - low) * i / (points - 1);
        const double w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        loads.Frequencies.push_back(f);
        loads.Loads.push_back((z - 50.0) / (z + 50.0));
    }
    return loads;
}

std::array<double, SlotCount> Losses() {
    std::array<double, SlotCount> values{};
    for (const ElementSlot r : {ElementSlot::R, ElementSlot::R1, ElementSlot::R2})
        values[CodeOf(r)] = 0.3;
    for (const ElementSlot g : {ElementSlot::G, ElementSlot::G1, ElementSlot::G2})
        values[CodeOf(g)] = 1e-4;
    return values;
}

// Every element's loss from a Q of 40 at 2.45 GHz, constant Q.
BandElements QLaws() {
    BandElements elements;
    for (const ElementSlot slot : ValueSlots) {
        elements.Models[slot].Q = 40;
        elements.Models[slot].QFrequency = 2.45e9;
        elements.Models[slot].Law = LossLaw::ConstantQ;
    }
    return elements;
}

// Arguments: points, mode, threads, Q laws (0 or 1).
void OptimiseNineTopologies(benchmark::State& state) {
    const BandLoads loads = Antenna(static_cast<int>(state.range(0)));
    const auto mode = static_cast<std::int32_t>(state.range(1));
    const auto threads = static_cast<unsigned>(state.range(2));
    const std::array<double, SlotCount> values = Losses();
    const BandElements q = QLaws();
    const BandElements* elements = state.range(3) != 0 ? &q : nullptr;
    for (auto _ : state) {
        const std::vector<BandMatch> matches = OptimiseAllTopologies(loads, values, mode, threads, elements);
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["grid_values"] = static_cast<double>(CandidateValues(ElementKind::Inductor, mode).size());
}

BENCHMARK(OptimiseNineTopologies)
    ->ArgNames({"points", "mode", "threads", "q"})
    ->Args({201, 2, 0, 0})
    ->Args({201, 2, 2, 0})
    ->Args({201, 2, 1, 0})
    ->Args({201, 2, 2, 1})
    ->Args({201, 2, 1, 1})
    ->Args({51, 2, 2, 0})
    ->Args({101, 2, 2, 0})
    ->Args({401, 2, 2, 0})
    ->Args({801, 2, 2, 0})
    ->Args({201, 0, 2, 0})
    ->Args({201, 1, 2, 0})
    ->Args({201, 3, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: trials, points, threads, Q laws (0 or 1).
void MonteCarloYield(benchmark::State& state) {
    const BandLoads loads = Antenna(static_cast<int>(state.range(1)));
    // Shunt C - Series L, E24, 12 dB at its worst corner: most trials meet the 13 dB target, so most
    // are judged at every frequency.
    const std::array<double, 2> pair{9.1e-10, 2e-12};
    const std::array<double, SlotCount> values = Losses();
    const BandElements q = QLaws();
    const BandElements* elements = state.range(3) != 0 ? &q : nullptr;
    YieldResult result;
    for (auto _ : state) {
        result = EstimateYield(1, pair, values, loads, 13, {0.05, 0.05}, static_cast<int>(state.range(0)), 1,
                               static_cast<unsigned>(state.range(2)), elements);
        // The whole result, which stays in memory: a lone double given to DoNotOptimize may not.
        benchmark::DoNotOptimize(result);
    }
    state.counters["yield"] = result.Yield;
}

// The frequencies of a 100,003-point DUT sweeping 2.2-2.7 GHz that lie in 2.4-2.5 GHz, 20,001 of them.
// Arguments: mode, threads, losses (0: the slots' light R and G; 1: the reset defaults, R = 50 ohm and
// G = 20 mS; 2: typical parts, a Q of 30 and 100), rank (0: return loss, 1: delivered power).
void OptimiseLargeBand(benchmark::State& state) {
    static const BandLoads loads = Antenna(20001, 2.4e9, 2.5e9);
    const auto mode = static_cast<std::int32_t>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    std::array<double, SlotCount> values = Losses();
    BandElements typical;
    typical.Models = TypicalPartModels(2.45e9);
    if (state.range(2) == 1)
        values = FinderValues(DefaultPortModel(), MatchLosses::AsStored);
    if (state.range(2) == 2)
        values = FinderValues(DefaultPortModel(), MatchLosses::TypicalParts);
    const BandElements* elements = state.range(2) == 2 ? &typical : nullptr;
    const BandRank rank = state.range(3) != 0 ? BandRank::DeliveredPower : BandRank::ReturnLoss;
    for (auto _ : state) {
        const std::vector<BandMatch> matches = OptimiseAllTopologies(loads, values, mode, threads, elements, rank);
        benchmark::DoNotOptimize(matches.data());
    }
}

BENCHMARK(OptimiseLargeBand)
    ->ArgNames({"mode", "threads", "losses", "rank"})
    ->Args({2, 0, 0, 0})
    ->Args({2, 1, 0, 0})
    ->Args({2, 0, 1, 0})
    ->Args({2, 0, 2, 0})
    ->Args({2, 0, 2, 1})
    ->Args({3, 0, 2, 1})
    ->Args({3, 1, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(MonteCarloYield)
    ->ArgNames({"trials", "points", "threads", "q"})
    ->Args({10000, 201, 2, 0})
    ->Args({10000, 201, 1, 0})
    ->Args({10000, 16700, 1, 0})
    ->Args({10000, 201, 2, 1})
    ->Args({10000, 101, 2, 0})
    ->Args({10000, 401, 2, 0})
    ->Args({40000, 201, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same yield as MonteCarloYield's first cases by the plainest loop: the same trials, Shunt C -
// Series L with its R and G worked out by impedances from the load with real arithmetic, one
// thread. EstimateYield should stay within twice its time.
void PlainYieldLoop(benchmark::State& state) {
    const BandLoads loads = Antenna(static_cast<int>(state.range(1)));
    const std::array<double, 2> pair{9.1e-10, 2e-12};
    const std::array<double, SlotCount> values = Losses();
    const double r = values[CodeOf(ElementSlot::R)], g = values[CodeOf(ElementSlot::G)];
    const int trials = static_cast<int>(state.range(0));
    const double limit = std::pow(10.0, -13 / 10.0);
    std::vector<TComplex> loadImpedance;
    std::vector<double> omega;
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
        loadImpedance.push_back(50.0 * (1.0 + loads.Loads[f]) / (1.0 - loads.Loads[f]));
        omega.push_back(2 * std::numbers::pi * loads.Frequencies[f]);
    }
    int passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (int k = 0; k < trials; ++k) {
            const std::array<double, 2> trial = TrialPair(pair, {0.05, 0.05}, 1, static_cast<std::uint64_t>(k));
            bool ok = true;
            for (std::size_t f = 0; f < omega.size() && ok; ++f) {
                const double zr = loadImpedance[f].real() + r, zi = loadImpedance[f].imag() + omega[f] * trial[0];
                const double n = zr * zr + zi * zi;
                const double yr = 50 * (zr / n + g), yi = 50 * (-zi / n + omega[f] * trial[1]);
                const double g2 = ((1 - yr) * (1 - yr) + yi * yi) / ((1 + yr) * (1 + yr) + yi * yi);
                ok = g2 <= limit;
            }
            passed += ok ? 1 : 0;
        }
        benchmark::DoNotOptimize(passed);
    }
    state.counters["yield"] = static_cast<double>(passed) / trials;
}

BENCHMARK(PlainYieldLoop)
    ->ArgNames({"trials", "points"})
    ->Args({10000, 201})
    ->Args({10000, 16700})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The tolerance spread the Response window draws under the return loss: 500 trials at every one of a
// 100,003-point DUT's frequencies.
void ToleranceSpreadOfLargeDut(benchmark::State& state) {
    const BandLoads loads = Antenna(100003);
    const std::array<double, 2> pair{9.1e-10, 2e-12};
    const std::array<double, SlotCount> values = Losses();
    for (auto _ : state) {
        const ToleranceSpread spread = ComputeToleranceSpread(1, pair, values, loads, {0.05, 0.05}, 500, 1, 0,
                                                              nullptr, static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(spread.MinDb.data());
    }
}

BENCHMARK(ToleranceSpreadOfLargeDut)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: DUT states, each detuned a little more, sampled every 0.5 MHz from 2.3 to 2.6 GHz: all
// nine topologies in E24 over the 201 frequencies inside 2.4-2.5 GHz, with the yields of 10,000 trials.
void StudyBandStates(benchmark::State& state) {
    BandQuery query;
    for (int s = 0; s < state.range(0); ++s) {
        auto dut = std::make_shared<DutData>();
        dut->Ports = 1;
        for (int i = 0; i < 601; ++i) {
            const double f = 2.3e9 + 0.3e9 * i / 600, w = 2 * std::numbers::pi * f;
            const TComplex z{15.0 + 4 * s, w * (2.5e-9 + 0.1e-9 * s) - 1 / (w * 2.2e-12)};
            dut->Frequencies.push_back(f);
            dut->S.S11.push_back((z - 50.0) / (z + 50.0));
        }
        query.States.push_back({dut, "state" + std::to_string(s)});
    }
    query.Bands = {{2.4e9, 2.5e9}};
    query.Mode = 2;
    query.TargetDb = 10;
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        query.Topologies.push_back(t);
    for (auto _ : state) {
        const BandFindings found = StudyBand(query);
        benchmark::DoNotOptimize(found.Matches.data());
    }
}

BENCHMARK(StudyBandStates)
    ->ArgNames({"states"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
