// Band optimisation of the nine topologies and the tolerance Monte Carlo on an antenna-like DUT,
// over the number of evaluation frequencies, the value grid, the threads and the elements' losses
// (the slots' R and G, or a Q of 40 at 2.45 GHz on every element); and the band study as
// zemra-match --band runs it, for one to three DUT states. Real time counts, since the optimiser
// spreads over the cores.

#include "tuning/BandStudy.h"
#include "tuning/BandYield.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <numbers>

namespace {

using namespace zemra;

// A lossy series R-L-C antenna sampled at `points` frequencies across 2.3-2.6 GHz.
BandLoads Antenna(int points) {
    BandLoads loads;
    for (int i = 0; i < points; ++i) {
        const double f = 2.3e9 + 0.3e9 * i / (points - 1);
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
    const std::array<double, 2> pair{9.1e-10, 2e-12}; // Shunt C - Series L, E24, about 23 dB
    const std::array<double, SlotCount> values = Losses();
    const BandElements q = QLaws();
    const BandElements* elements = state.range(3) != 0 ? &q : nullptr;
    for (auto _ : state) {
        const YieldResult result =
            EstimateYield(1, pair, values, loads, 15, {0.05, 0.05}, static_cast<int>(state.range(0)), 1,
                          static_cast<unsigned>(state.range(2)), elements);
        benchmark::DoNotOptimize(result.Yield);
    }
}

BENCHMARK(MonteCarloYield)
    ->ArgNames({"trials", "points", "threads", "q"})
    ->Args({10000, 201, 2, 0})
    ->Args({10000, 201, 1, 0})
    ->Args({10000, 201, 2, 1})
    ->Args({10000, 101, 2, 0})
    ->Args({10000, 401, 2, 0})
    ->Args({40000, 201, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
