#pragma once

#include "BandYield.h"
#include "CurveWorker.h"

#include <memory>

namespace zemra {

// What the Response window asks about a band: the tolerance spread and yield of the port's pair,
// and on request the band optimum of every topology.
struct BandRequest {
    std::uint64_t Serial = 0;
    std::shared_ptr<const DutData> Dut;
    std::vector<FrequencyBand> Bands;
    std::array<double, SlotCount> Values{}; // the element values and losses the finder uses
    std::int32_t Mode = 0;
    std::int32_t Topology = 0;     // the port's circuit
    std::array<double, 2> Pair{}; // its values, MatchedSlots order
    double TargetDb = 10;
    double Tolerance = 0.02;
    int Trials = DefaultTrials;
    std::uint64_t Seed = 1;
    bool Optimise = false;
};

inline constexpr int EnvelopeTrials = 500;
inline constexpr int CloudTrials = 40;

struct BandResult {
    std::uint64_t Serial = 0;
    bool Optimised = false;
    BandLoads Loads;                  // the DUT's frequencies inside the bands
    std::vector<BandMatch> Matches;   // the nine topologies, when optimised
    std::vector<YieldResult> Yields;  // of each snapped optimum, when optimised
    YieldResult PairYield;            // of the port's pair
    std::vector<double> EnvelopeFrequencies; // every DUT frequency
    ToleranceSpread Envelope;         // min-max return loss of EnvelopeTrials trials there
    std::vector<TComplex> Cloud;      // CloudTrials trials' reflections at the band's frequencies
};

BandResult ComputeBand(const BandRequest& request);

class BandWorker : public LatestRequestWorker<BandRequest, BandResult> {
public:
    explicit BandWorker(std::function<void(BandResult)> done) : LatestRequestWorker(ComputeBand, std::move(done)) {}
};

} // namespace zemra
