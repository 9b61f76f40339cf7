#include "BandWorker.h"

#include <algorithm>

namespace zemra {

BandResult ComputeBand(const BandRequest& request) {
    BandResult result;
    result.Serial = request.Serial;
    result.Optimised = request.Optimise;
    if (!request.Dut)
        return result;
    const DutData& dut = *request.Dut;
    result.Loads = LoadsInBands(dut, request.Bands);
    if (result.Loads.Frequencies.empty())
        return result;
    if (request.Optimise) {
        result.Matches = OptimiseAllTopologies(result.Loads, request.Values, request.Mode);
        for (const BandMatch& match : result.Matches)
            result.Yields.push_back(EstimateYield(match.Topology, match.Snapped, request.Values, result.Loads,
                                                  request.TargetDb, request.Tolerance, request.Trials, request.Seed));
    }
    result.PairYield = EstimateYield(request.Topology, request.Pair, request.Values, result.Loads, request.TargetDb,
                                     request.Tolerance, request.Trials, request.Seed);
    const FrequencyBand everything{dut.Frequencies.front(), dut.Frequencies.back()};
    const BandLoads all = LoadsInBands(dut, std::span(&everything, 1));
    result.EnvelopeFrequencies = all.Frequencies;
    result.Envelope = ComputeToleranceSpread(request.Topology, request.Pair, request.Values, all, request.Tolerance,
                                             std::min(request.Trials, EnvelopeTrials), request.Seed, 0);
    result.Cloud = ComputeToleranceSpread(request.Topology, request.Pair, request.Values, result.Loads,
                                          request.Tolerance, CloudTrials, request.Seed, CloudTrials)
                       .Cloud;
    return result;
}

} // namespace zemra
