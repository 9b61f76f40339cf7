#pragma once

#include "model/ElementModels.h"
#include "model/Footprint.h"
#include "tuning/BandStudy.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zemra {

// The most free pads a footprint search takes, and the most it always searches over the whole grid.
inline constexpr std::size_t MostFreePads = 5;
inline constexpr std::size_t ExactFreePads = 3;

// The candidates a search of more than ExactFreePads free pads evaluates at most. A grid no larger
// is searched whole, and its result is exact all the same.
inline constexpr std::uint64_t DefaultCandidateBudget = 50'000'000;

// What a footprint search is asked, by the window's footprint panel and by zemra-match --footprint
// alike.
struct FootprintQuery {
    // As a band study's: the first state's frequencies inside the bands are judged, every other state
    // interpolated there.
    std::vector<DutState> States;
    std::vector<FrequencyBand> Bands;
    // The footprint with its free pads (?, ?L, ?C); a part or library pad's file as the pad gives it.
    Footprint Pads;
    // As stored: the fixed pads with their own losses, the fitted parts lossless; lossless: every
    // pad without its loss; typical parts: the fitted parts with the typical parts' Q, the fixed pads
    // with their own losses.
    MatchLosses Losses = MatchLosses::AsStored;
    std::int32_t Mode = 0; // the scale the free pads' values are taken from
    BandRank Rank = BandRank::ReturnLoss;
    std::size_t Top = 5; // the best assignments returned
    double TargetDb = 10;
    std::optional<double> Tolerance; // a share of the value; nullopt: the mode's (DefaultTolerance)
    int Trials = DefaultTrials;
    std::uint64_t Seed = 1;
    std::uint64_t CandidateBudget = DefaultCandidateBudget;
    unsigned Threads = 0; // 0: as many as pay, up to the cores
};

// One assignment of the free pads.
struct FootprintAssignment {
    Footprint Pads;  // the footprint with every free pad filled (L, C, thru or open), its fixed pads as given
    BandScore Score; // over the judged frequencies, each frequency's figure that of its worst state
    // Of the fitted parts' tolerances (the query's, or the mode's DefaultTolerance), the fixed pads
    // held as they are: trial k moves the fitted parts, in pad order from the test port, by the factors
    // TrialFactors draws for it; the worst corner is the smallest return loss at every corner.
    YieldResult Yield;
};

struct FootprintFindings {
    enum class Problem {
        None,
        NoDut,        // no state, or a state without data
        NoFrequency,  // no frequency of the first state lies inside the bands
        StateOutside, // a state does not cover the judged frequencies; Error names it
        Footprint,    // no free pad, more than MostFreePads, or a pad that cannot be computed; Error says
        Elements,     // a part file or library that cannot be read, or does not cover the bands
    };
    Problem Fault = Problem::None;
    std::string Error;
    BandLoads Loads; // every state at the judged frequencies
    // The best assignments, best first: larger worst figure under the rank, then larger mean, then
    // the smaller choices pad by pad (absent first, then inductors, then capacitors, each ascending).
    std::vector<FootprintAssignment> Best;
    bool Exact = false;               // the grid was searched whole: Best holds its optima
    std::uint64_t Evaluated = 0;      // candidates evaluated, each at one frequency or more
    std::uint64_t GridCandidates = 0; // the size of the whole grid (saturates at the largest value)
};

// A fixed pad as the losses choice judges it: lossless takes an element's and a line's loss away;
// as stored and typical parts leave it as it is.
FootprintPad JudgedPad(FootprintPad pad, MatchLosses losses);

// The fitted parts of a footprint with every pad chosen, in pad order from the test port: its
// inductors, capacitors, resistors and library parts of a value, as a bill of materials lists them
// with a tolerance. A part file is the part measured, a line the board's own trace: both are held.
std::vector<std::size_t> FittedParts(const Footprint& pads);

// The tolerance analysis of a footprint with every pad chosen and one model for each, as the pair's
// (EstimateYield, ComputeToleranceSpread): trial k moves the `fitted` pads (pad order from the test
// port) by the factors TrialFactors draws from `tolerances`, one each, every other pad held. The
// yield is the share of trials at or above the target at every point of the loads, the worst corner
// the smallest return loss at every corner; the spread and the cloud are as the pair's, a trial
// counting at each frequency on the state it matches worst. `threads` 0 uses half the cores; the
// result is the same with any.
YieldResult FootprintYield(const Footprint& pads, std::span<const ElementModel> models,
                           std::span<const std::size_t> fitted, std::span<const double> tolerances,
                           const BandLoads& loads, double targetDb, int trials, std::uint64_t seed,
                           unsigned threads = 0);
ToleranceSpread FootprintToleranceSpread(const Footprint& pads, std::span<const ElementModel> models,
                                         std::span<const std::size_t> fitted, std::span<const double> tolerances,
                                         const BandLoads& loads, int trials, std::uint64_t seed, int cloudTrials,
                                         unsigned threads = 0);

// The footprint search: each free pad takes every value of the mode's scale within its kind's search
// range (CandidateValues), or its absent element (a thru in series, open as a shunt); a ? pad both
// kinds. With at most ExactFreePads free pads, or a grid of at most the budget, every assignment is
// judged, a candidate dropped only once one frequency shows it worse than the Top-th best: the
// result is the grid's optimum. Beyond that the search is bounded by the budget and says so.
FootprintFindings SearchFootprint(const FootprintQuery& query);

} // namespace zemra
