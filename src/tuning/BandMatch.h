#pragma once

#include "PortModel.h"
#include "Topology.h"
#include "TouchstoneReader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zemra {

// A frequency band in hertz, both edges included.
struct FrequencyBand {
    double Low = 0;
    double High = 0;
};

// The loads a band match is judged on: the DUT file's own frequencies that lie inside any of the
// bands, in ascending order, each once, with the DUT's load reflection there. Nothing is
// interpolated, so every figure can be checked against the file.
struct BandLoads {
    std::vector<double> Frequencies; // hertz
    std::vector<TComplex> Loads;
};

BandLoads LoadsInBands(const DutData& dut, std::span<const FrequencyBand> bands);

// The search range of the band optimiser; 0 (the absent element) is always a candidate as well.
inline constexpr double SmallestSearchInductance = 1e-10;
inline constexpr double LargestSearchInductance = 1e-6;
inline constexpr double SmallestSearchCapacitance = 1e-13;
inline constexpr double LargestSearchCapacitance = 1e-9;

// The values of a mode's scale inside the search range for an element kind, ascending, 0 first.
std::vector<double> CandidateValues(ElementKind kind, std::int32_t mode);

// The admittance an element of the given value puts in its position at angular frequency omega,
// with the losses (and any other slot) of `values`. The optimiser and the tolerance analysis see
// elements only through this function.
TComplex ElementAdmittance(const CircuitElement& element, double value, const std::array<double, SlotCount>& values,
                           double omega);

// Return losses in dB over the evaluation frequencies: the smallest and the mean (infinite for a
// perfect match at a frequency).
struct BandScore {
    double WorstDb = 0;
    double MeanDb = 0;
    // The largest share of the power taken at the test port that the circuit's own losses take, in dB
    // (CircuitPower::Efficiency): a pair above LossyMatchDb matches by burning power.
    double CircuitLossDb = 0;
};

// The score of a pair of values given in MatchedSlots order, by EvaluateCircuit.
BandScore ScoreBandPair(std::int32_t topology, std::array<double, 2> pair, const std::array<double, SlotCount>& values,
                        const BandLoads& loads);

struct BandMatch {
    std::int32_t Topology = 0;
    bool Found = false;                 // false when no pair gives a finite reflection everywhere
    std::array<double, 2> Snapped{};    // in MatchedSlots order, values of the mode's scale or 0
    BandScore SnappedScore;
    std::array<double, 2> Continuous{}; // the best unsnapped pair, in MatchedSlots order
    double ContinuousWorstDb = 0;
};

// The pair of the mode's scale (or absent) that maximises the smallest return loss over the loads,
// a tie going to the larger mean return loss and then to the smaller values, searched over the whole
// grid: a pair is dropped only once one frequency shows it worse than the best found, so the result
// is the grid's optimum. Then the continuous optimum, found by a pattern search from it, which never
// ends worse. `threads` 0 uses every core.
BandMatch OptimiseBand(std::int32_t topology, const BandLoads& loads, const std::array<double, SlotCount>& values,
                       std::int32_t mode, unsigned threads = 0);

// The nine topologies in code order.
std::vector<BandMatch> OptimiseAllTopologies(const BandLoads& loads, const std::array<double, SlotCount>& values,
                                             std::int32_t mode, unsigned threads = 0);

// Whether one band match is better than another: larger worst return loss, then larger mean.
bool BetterBandMatch(const BandMatch& x, const BandMatch& y);

// The smallest worst-case return loss, in dB, that counts as a match of a topology.
inline constexpr double BandMatchFloorDb = 0.5;

} // namespace zemra
