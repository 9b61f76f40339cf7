#include "tuning/BandYield.h"

#include "model/Rf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zemra {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Whether every reflection stays at or below the limit (NaN fails).
bool Meets(BandCircuit& circuit, const BandLoads& loads, double limit) {
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f)
        if (!(std::norm(circuit.Evaluate(loads.Frequencies[f], loads.Loads[f]).Reflection) <= limit))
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

std::array<double, 2> ElementTolerances(std::int32_t topology, std::int32_t mode, const BandElements* elements,
                                        std::optional<double> chosen) {
    const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
    std::array<double, 2> tolerances{};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto code = static_cast<std::size_t>(CodeOf(slots[i]));
        if (elements != nullptr && elements->Fixed(slots[i]))
            tolerances[i] = 0;
        else if (chosen)
            tolerances[i] = *chosen;
        else if (elements != nullptr && elements->FromLibrary(slots[i]) && elements->LibraryTolerances[code])
            tolerances[i] = *elements->LibraryTolerances[code];
        else
            tolerances[i] = DefaultTolerance(mode);
    }
    return tolerances;
}

std::array<double, 2> TrialFactors(const std::array<double, 2>& tolerances, std::uint64_t seed, std::uint64_t trial) {
    // The trial's stream starts from a hash of the seed and the trial number, far from its
    // neighbours' streams.
    PortableRandom stream(PortableRandom(seed ^ (trial * 0xD1B54A32D192ED03u)).Next());
    std::array<double, 2> factors{};
    for (std::size_t i = 0; i < 2; ++i) {
        const double u = stream.Uniform();
        factors[i] = 1 + tolerances[i] * (2 * u - 1);
    }
    return factors;
}

std::array<double, 2> TrialPair(std::array<double, 2> pair, const std::array<double, 2>& tolerances, std::uint64_t seed,
                                std::uint64_t trial) {
    const std::array<double, 2> factors = TrialFactors(tolerances, seed, trial);
    return {pair[0] * factors[0], pair[1] * factors[1]};
}

YieldResult EstimateYield(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                          const BandLoads& loads, double targetDb, const std::array<double, 2>& tolerances, int trials,
                          std::uint64_t seed, unsigned threads, const BandElements* elements) {
    YieldResult result;
    if (TopologyOf(topology) == nullptr || loads.Frequencies.empty() || trials <= 0)
        return result;
    result.Trials = trials;
    const double limit = std::pow(10.0, -targetDb / 10);

    BandCircuit corner(topology, values, elements);
    double worst = 0;
    for (const double a : {1 - tolerances[0], 1 + tolerances[0]})
        for (const double b : {1 - tolerances[1], 1 + tolerances[1]}) {
            corner.Bind(pair, {a, b});
            for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
                const double g2 = std::norm(corner.Evaluate(loads.Frequencies[f], loads.Loads[f]).Reflection);
                if (!(g2 <= worst))
                    worst = std::isnan(g2) ? Infinity : g2;
            }
        }
    result.WorstCornerDb = LossDb(worst);

    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::atomic<int> passed{0};
    const auto work = [&](unsigned index) {
        BandCircuit circuit(topology, values, elements);
        int count = 0;
        for (int k = static_cast<int>(index); k < trials; k += static_cast<int>(threads)) {
            circuit.Bind(pair, TrialFactors(tolerances, seed, static_cast<std::uint64_t>(k)));
            if (Meets(circuit, loads, limit))
                ++count;
        }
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
                                       const std::array<double, 2>& tolerances, int trials, std::uint64_t seed,
                                       int cloudTrials, const BandElements* elements) {
    ToleranceSpread spread;
    if (TopologyOf(topology) == nullptr)
        return spread;
    const std::size_t n = loads.Frequencies.size();
    spread.MinDb.assign(n, Infinity);
    spread.MaxDb.assign(n, -Infinity);
    BandCircuit circuit(topology, values, elements);
    for (int k = 0; k < trials; ++k) {
        circuit.Bind(pair, TrialFactors(tolerances, seed, static_cast<std::uint64_t>(k)));
        for (std::size_t f = 0; f < n; ++f) {
            const TComplex g = circuit.Evaluate(loads.Frequencies[f], loads.Loads[f]).Reflection;
            const double g2 = std::norm(g);
            const double db = std::isnan(g2) ? Infinity : LossDb(g2);
            spread.MinDb[f] = std::min(spread.MinDb[f], db);
            spread.MaxDb[f] = std::max(spread.MaxDb[f], db);
            if (k < cloudTrials)
                spread.Cloud.push_back(g);
        }
    }
    return spread;
}

} // namespace zemra
