#include "BandYield.h"

#include "MatchSynthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zemra {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double Infinity = std::numeric_limits<double>::infinity();

double ReturnLossDb(double squaredReflection) {
    return squaredReflection > 0 ? -10 * std::log10(squaredReflection) : Infinity;
}

struct Circuit {
    const TopologyLayout* Layout = nullptr;
    std::array<ElementSlot, 2> Slots{};
    std::array<double, SlotCount> Values{};

    TComplex Reflection(const std::array<double, 2>& pair, std::size_t f, const BandLoads& loads) {
        Values[CodeOf(Slots[0])] = pair[0];
        Values[CodeOf(Slots[1])] = pair[1];
        return EvaluateCircuit(*Layout, Values, TwoPi * loads.Frequencies[f], loads.Loads[f]).Reflection;
    }
};

Circuit MakeCircuit(std::int32_t topology, const std::array<double, SlotCount>& values) {
    return {TopologyOf(topology), MatchedSlots(topology), values};
}

// Whether every reflection stays at or below the limit (NaN fails).
bool Meets(Circuit& circuit, const std::array<double, 2>& pair, const BandLoads& loads, double limit) {
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f)
        if (!(std::norm(circuit.Reflection(pair, f, loads)) <= limit))
            return false;
    return true;
}

} // namespace

double DefaultTolerance(std::int32_t mode) {
    switch (ModeOf(mode)) {
    case ValueMode::E6:
        return 0.20;
    case ValueMode::E12:
        return 0.10;
    case ValueMode::E24:
        return 0.05;
    case ValueMode::Smooth:
        break;
    }
    return 0.02;
}

std::uint64_t PortableRandom::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::array<double, 2> TrialPair(std::array<double, 2> pair, double tolerance, std::uint64_t seed, std::uint64_t trial) {
    // The trial's stream starts from a hash of the seed and the trial number, far from its
    // neighbours' streams.
    PortableRandom stream(PortableRandom(seed ^ (trial * 0xD1B54A32D192ED03u)).Next());
    for (double& value : pair) {
        const double u = stream.Uniform();
        value *= 1 + tolerance * (2 * u - 1);
    }
    return pair;
}

YieldResult EstimateYield(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                          const BandLoads& loads, double targetDb, double tolerance, int trials, std::uint64_t seed,
                          unsigned threads) {
    YieldResult result;
    if (TopologyOf(topology) == nullptr || loads.Frequencies.empty() || trials <= 0)
        return result;
    result.Trials = trials;
    const double limit = std::pow(10.0, -targetDb / 10);

    Circuit corner = MakeCircuit(topology, values);
    double worst = 0;
    for (const double a : {1 - tolerance, 1 + tolerance})
        for (const double b : {1 - tolerance, 1 + tolerance})
            for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
                const double g2 = std::norm(corner.Reflection({pair[0] * a, pair[1] * b}, f, loads));
                if (!(g2 <= worst))
                    worst = std::isnan(g2) ? Infinity : g2;
            }
    result.WorstCornerDb = ReturnLossDb(worst);

    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::atomic<int> passed{0};
    const auto work = [&](unsigned index) {
        Circuit circuit = MakeCircuit(topology, values);
        int count = 0;
        for (int k = static_cast<int>(index); k < trials; k += static_cast<int>(threads))
            if (Meets(circuit, TrialPair(pair, tolerance, seed, static_cast<std::uint64_t>(k)), loads, limit))
                ++count;
        passed += count;
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
    result.Yield = static_cast<double>(passed.load()) / trials;
    return result;
}

ToleranceSpread ComputeToleranceSpread(std::int32_t topology, std::array<double, 2> pair,
                                       const std::array<double, SlotCount>& values, const BandLoads& loads,
                                       double tolerance, int trials, std::uint64_t seed, int cloudTrials) {
    ToleranceSpread spread;
    if (TopologyOf(topology) == nullptr)
        return spread;
    const std::size_t n = loads.Frequencies.size();
    spread.MinDb.assign(n, Infinity);
    spread.MaxDb.assign(n, -Infinity);
    Circuit circuit = MakeCircuit(topology, values);
    for (int k = 0; k < trials; ++k) {
        const std::array<double, 2> trial = TrialPair(pair, tolerance, seed, static_cast<std::uint64_t>(k));
        for (std::size_t f = 0; f < n; ++f) {
            const TComplex g = circuit.Reflection(trial, f, loads);
            const double db = ReturnLossDb(std::norm(g));
            spread.MinDb[f] = std::min(spread.MinDb[f], db);
            spread.MaxDb[f] = std::max(spread.MaxDb[f], db);
            if (k < cloudTrials)
                spread.Cloud.push_back(g);
        }
    }
    return spread;
}

} // namespace zemra
