#pragma once

#include "tuning/BandMatch.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zemra {

// The tolerance of a mode's parts, as a share of the value: E6 20 %, E12 10 %, E24 5 %, Smooth 2 %.
double DefaultTolerance(std::int32_t mode);

// The tolerance of each element of the topology's pair (MatchedSlots order), as a share of its
// value: `chosen` when the user gives one, else a library's own figure or the mode's default; 0 for
// a fixed part, which is the part measured.
std::array<double, 2> ElementTolerances(std::int32_t topology, std::int32_t mode, const BandElements* elements,
                                        std::optional<double> chosen);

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

// The factors of one trial for the pair's two elements (MatchedSlots order): each drawn uniformly
// from 1 - tolerance to 1 + tolerance. Trial k draws from its own stream, so a result depends on the
// seed alone, not on how the trials are shared among threads. A value is moved by multiplying it;
// a library part, which has no value of its own to move, by multiplying its impedance (an inductor)
// or its admittance (a capacitor), so its reactance and its loss move together.
std::array<double, 2> TrialFactors(const std::array<double, 2>& tolerances, std::uint64_t seed, std::uint64_t trial);
// The same for any number of elements (a footprint's fitted parts), factor i from tolerance i: the
// first two as the pair's.
void TrialFactors(std::span<const double> tolerances, std::uint64_t seed, std::uint64_t trial,
                  std::span<double> factors);
// The values of one trial: each present element of the pair moved by its factor; an absent one
// stays absent.
std::array<double, 2> TrialPair(std::array<double, 2> pair, const std::array<double, 2>& tolerances, std::uint64_t seed,
                                std::uint64_t trial);

struct YieldResult {
    double Yield = 0;       // the share of trials with a return loss of at least the target everywhere
    double WorstCornerDb = 0; // the smallest return loss over the loads at the four tolerance corners
    int Trials = 0;
};

// Monte Carlo of the pair's tolerances (ElementTolerances) over the loads, the elements formed as
// BandCircuit forms them: a trial passes when its |reflection|^2 stays at or below the target's at
// every frequency. A trial whose return loss lies within about 1e-9 dB of the target may be decided
// either way, as rounding goes. `threads` 0 uses half the cores.
YieldResult EstimateYield(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                          const BandLoads& loads, double targetDb, const std::array<double, 2>& tolerances, int trials,
                          std::uint64_t seed, unsigned threads = 0, const BandElements* elements = nullptr);

// The spread of the trials at each of the loads' frequencies: the smallest and largest return loss
// in dB, and the reflections at the test port of the first `cloudTrials` trials, trial-major. With
// several states per frequency (loads.States), a trial counts at each frequency on the state it
// matches worst there: the spread and the cloud are one per frequency, of that state.
// `threads` 0 uses half the cores; the result is the same with any.
struct ToleranceSpread {
    std::vector<double> MinDb, MaxDb;
    std::vector<TComplex> Cloud;
};

ToleranceSpread ComputeToleranceSpread(std::int32_t topology, std::array<double, 2> pair,
                                       const std::array<double, SlotCount>& values, const BandLoads& loads,
                                       const std::array<double, 2>& tolerances, int trials, std::uint64_t seed,
                                       int cloudTrials, const BandElements* elements = nullptr,
                                       unsigned threads = 0);

} // namespace zemra
