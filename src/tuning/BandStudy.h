#pragma once

#include "tuning/BandYield.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zemra {

// One state of the DUT a matching network must work in (free space, in the hand, in its enclosure):
// what was measured, and the name a refusal gives it.
struct DutState {
    std::shared_ptr<const DutData> Data;
    std::string Name; // 8-bit text in the system's code page
};

// What a band study is asked, by the Response window and by zemra-match --band alike.
struct BandQuery {
    // The first state's frequencies inside the bands are judged; every other state is interpolated
    // there and must cover them.
    std::vector<DutState> States;
    std::vector<FrequencyBand> Bands;
    PortModel Model{};                          // the port as stored: its circuit, values and losses
    PortParts Parts{};                          // its Q laws, part files and libraries
    // lossless: the elements' values alone, as the finder; typical parts: TypicalPartModels instead of
    // the port's losses and parts
    MatchLosses Losses = MatchLosses::AsStored;
    std::int32_t Mode = 0; // the scale the optima are searched on
    // What the optima are searched for and ranked by.
    BandRank Rank = BandRank::ReturnLoss;
    double TargetDb = 10;
    std::optional<double> Tolerance; // a share of the value; nullopt: each element's own (ElementTolerances)
    int Trials = DefaultTrials;
    std::uint64_t Seed = 1;
    // The topologies whose band optima are found, in this order; none: no search.
    std::vector<std::int32_t> Topologies;
    // Whether the port's own pair, or its footprint, is judged: its yield, its tolerance spread and a
    // cloud of trials. A footprint's fitted parts (FittedParts) move within Tolerance, else a
    // library's own figure or the mode's DefaultTolerance, every other pad held, as the footprint
    // search's yield moves the parts it fits.
    bool PortPair = false;
};

inline constexpr int EnvelopeTrials = 500;
inline constexpr int CloudTrials = 40;
// The cloud is drawn a dot per pixel: this many of the judged frequencies at the most, evenly
// spread and both ends among them, cover any chart, and keep a dense DUT's cloud small.
inline constexpr std::size_t CloudFrequencies = 2048;

// The tolerance spread of the port's pair over one state's own frequencies that its parts cover.
struct StateSpread {
    std::vector<double> Frequencies;
    ToleranceSpread Spread; // min-max return loss of EnvelopeTrials trials there
};

// A library part the search leaves out, since it does not cover the bands' frequencies.
struct PartLeftOut {
    std::int32_t Topology = 0;
    std::string FileName;
};

struct BandFindings {
    enum class Problem {
        None,
        NoDut,        // no state, or a state without data
        NoFrequency,  // no frequency of the first state lies inside the bands
        StateOutside, // a state does not cover the judged frequencies; Error names it
        Elements,     // a part file or library that cannot be read, or does not cover the bands
        PortPair,     // a part of the port's pair does not cover the bands
    };
    Problem Fault = Problem::None;
    // What is wrong, for StateOutside, Elements and PortPair; empty otherwise.
    std::string Error;
    std::shared_ptr<const BandElements> Elements; // as resolved for the query, nullptr when none
    BandLoads Loads;                              // every state at the judged frequencies
    // The library parts left out, topology by topology as far as the search got.
    std::vector<PartLeftOut> PartsLeftOut;
    std::vector<BandMatch> Matches; // of the query's topologies, in its order
    std::vector<YieldResult>
        Yields; // of each snapped optimum that counts (BandCounts); empty figures otherwise
    // The best of the matches that count (BetterBandMatch under the query's rank), by its index;
    // nullopt when none counts.
    std::optional<std::size_t> Best;
    std::array<double, 2> Pair{}; // the port's pair, MatchedSlots order
    std::array<double, 2> PairTolerances{}; // of a footprint, its fitted parts' smallest and largest
    YieldResult PairYield;            // of the port's pair or footprint
    // Of the port's pair or footprint: over the first state's frequencies that its parts cover (and, with several
    // states, that every state covers), each trial counting on the state it matches worst there.
    std::vector<StateSpread> Spreads;
    // CloudTrials trials' reflections at the judged frequencies (CloudFrequencies of them at the most,
    // evenly spread), each on its worst state there.
    std::vector<TComplex> Cloud;
};

// Whether the snapped pair's circuit loses more than LossyMatchDb at a frequency: a match made by
// burning power in its losses, which is offered but marked.
bool IsLossy(const BandMatch& match);

// The bands of (lowest, highest) frequency pairs in hertz, as the band lists are read.
std::vector<FrequencyBand> FrequencyBands(const std::vector<std::pair<double, double>>& edges);

// Whether a band optimum counts as a match of its topology: found, and at least BandMatchFloorDb
// everywhere.
bool BandCounts(const BandMatch& match);

// The loads of several states at the first state's frequencies inside the bands, each other state
// interpolated there as a DUT is (DutLoadAt). Empty when no state is given or the first has no
// frequency in the bands; a state that does not cover those frequencies is named in `outside`.
BandLoads StateLoadsInBands(const std::vector<DutState>& states, std::span<const FrequencyBand> bands,
                            std::string& outside);

// The band study: the states' loads, the port's elements, the optima of the query's topologies
// with their yields, and the port's own pair. Every figure is judged at each frequency on the state
// the circuit matches worst (the highest |reflection| at the test port), and a trial of a yield
// passes only where every state passes at every frequency.
BandFindings StudyBand(const BandQuery& query);

} // namespace zemra
