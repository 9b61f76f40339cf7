#pragma once

#include "tuning/BandYield.h"
#include "tuning/CurveWorker.h"

#include <memory>
#include <optional>
#include <string>

namespace zemra {

// What the Response window asks about a band: the tolerance spread and yield of the port's pair,
// and on request the band optimum of every topology.
struct BandRequest {
    std::uint64_t Serial = 0;
    std::shared_ptr<const DutData> Dut;
    std::vector<FrequencyBand> Bands;
    PortModel Model{};                          // the port: its circuit, values, losses and mode
    PortParts Parts{};                          // its Q laws, part files and libraries
    MatchLosses Losses = MatchLosses::AsStored; // lossless: the elements' values alone, as the finder
    double TargetDb = 10;
    std::optional<double> Tolerance; // a share of the value; nullopt: each element's own (ElementTolerances)
    int Trials = DefaultTrials;
    std::uint64_t Seed = 1;
    bool Optimise = false;
};

inline constexpr int EnvelopeTrials = 500;
inline constexpr int CloudTrials = 40;

struct BandResult {
    std::uint64_t Serial = 0;
    bool Optimised = false;
    // Why nothing was computed: a part file that does not cover the band, a library that cannot be
    // read; empty otherwise.
    std::string Error;
    std::shared_ptr<const BandElements> Elements; // as resolved for the request, nullptr when none
    BandLoads Loads;                  // the DUT's frequencies inside the bands
    std::vector<BandMatch> Matches;   // the nine topologies, when optimised
    std::vector<YieldResult> Yields;  // of each snapped optimum, when optimised
    std::array<double, 2> Pair{};     // the port's pair, MatchedSlots order
    std::array<double, 2> PairTolerances{};
    YieldResult PairYield;            // of the port's pair
    std::vector<double> EnvelopeFrequencies; // the DUT's frequencies that the pair's parts cover
    ToleranceSpread Envelope;         // min-max return loss of EnvelopeTrials trials there
    std::vector<TComplex> Cloud;      // CloudTrials trials' reflections at the band's frequencies
};

BandResult ComputeBand(const BandRequest& request);
// The result of a request whose computation threw: nothing computed, and why.
BandResult BandFailed(const BandRequest& request, const std::string& reason);

class BandWorker : public LatestRequestWorker<BandRequest, BandResult> {
public:
    explicit BandWorker(std::function<void(BandResult)> done)
        : LatestRequestWorker(ComputeBand, std::move(done), BandFailed) {}
};

} // namespace zemra
