#pragma once

#include "BandMatch.h"

#include <cstdint>
#include <vector>

namespace zemra {

// The tolerance of a mode's parts, as a share of the value: E6 20 %, E12 10 %, E24 5 %, Smooth 2 %.
double DefaultTolerance(std::int32_t mode);

inline constexpr int DefaultTrials = 10000;

// A small generator whose sequence is the same on every compiler and library: splitmix64, with
// doubles in [0, 1) from its top 53 bits.
class PortableRandom {
public:
    explicit PortableRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

// The values of one trial: each present element of the pair (MatchedSlots order) moved uniformly
// within +-tolerance of its value; an absent one stays absent. Trial k draws from its own stream,
// so a result depends on the seed alone, not on how the trials are shared among threads.
std::array<double, 2> TrialPair(std::array<double, 2> pair, double tolerance, std::uint64_t seed, std::uint64_t trial);

struct YieldResult {
    double Yield = 0;       // the share of trials with a return loss of at least the target everywhere
    double WorstCornerDb = 0; // the smallest return loss over the loads at the four tolerance corners
    int Trials = 0;
};

// Monte Carlo of the pair's tolerance over the loads. `threads` 0 uses every core.
YieldResult EstimateYield(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                          const BandLoads& loads, double targetDb, double tolerance, int trials, std::uint64_t seed,
                          unsigned threads = 0);

// The spread of the trials at each of the loads' frequencies: the smallest and largest return loss
// in dB, and the reflections at the test port of the first `cloudTrials` trials, trial-major.
struct ToleranceSpread {
    std::vector<double> MinDb, MaxDb;
    std::vector<TComplex> Cloud;
};

ToleranceSpread ComputeToleranceSpread(std::int32_t topology, std::array<double, 2> pair,
                                       const std::array<double, SlotCount>& values, const BandLoads& loads,
                                       double tolerance, int trials, std::uint64_t seed, int cloudTrials);

} // namespace zemra
