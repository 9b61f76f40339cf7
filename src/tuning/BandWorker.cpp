#include "tuning/BandWorker.h"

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
    const std::array<double, SlotCount> values = FinderValues(request.Model, request.Losses);
    const std::int32_t mode = request.Model.Mode;
    const std::int32_t topology = request.Model.Circuit;
    try {
        if (request.Losses == MatchLosses::AsStored)
            result.Elements = ResolveBandElements(request.Parts, request.Model);
    } catch (const std::exception& e) {
        result.Error = e.what();
        return result;
    }
    const BandElements* elements = result.Elements.get();
    if (request.Optimise) {
        if (elements != nullptr)
            for (std::int32_t t = 0; t < TopologyCount; ++t)
                if (std::string problem = elements->CoverageProblem(t, result.Loads.Frequencies); !problem.empty()) {
                    result.Error = std::move(problem);
                    return result;
                }
        result.Matches = OptimiseAllTopologies(result.Loads, values, mode, 0, elements);
        for (const BandMatch& match : result.Matches)
            result.Yields.push_back(EstimateYield(match.Topology, match.Snapped, values, result.Loads, request.TargetDb,
                                                  ElementTolerances(match.Topology, mode, elements, request.Tolerance),
                                                  request.Trials, request.Seed, 0, elements));
    }
    if (!IsTopology(topology))
        return result;
    result.Pair = PortBandPair(request.Model, elements);
    result.PairTolerances = ElementTolerances(topology, mode, elements, request.Tolerance);
    BandCircuit circuit(topology, values, elements);
    circuit.Bind(result.Pair);
    for (const double f : result.Loads.Frequencies)
        if (std::string problem = circuit.RangeProblem(f); !problem.empty()) {
            result.Error = std::move(problem);
            return result;
        }
    result.PairYield = EstimateYield(topology, result.Pair, values, result.Loads, request.TargetDb,
                                     result.PairTolerances, request.Trials, request.Seed, 0, elements);
    BandLoads covered;
    for (std::size_t i = 0; i < dut.Frequencies.size() && i < dut.S.S11.size(); ++i)
        if (circuit.Covers(dut.Frequencies[i])) {
            covered.Frequencies.push_back(dut.Frequencies[i]);
            covered.Loads.push_back(dut.S.S11[i]);
        }
    result.EnvelopeFrequencies = covered.Frequencies;
    result.Envelope = ComputeToleranceSpread(topology, result.Pair, values, covered, result.PairTolerances,
                                             std::min(request.Trials, EnvelopeTrials), request.Seed, 0, elements);
    result.Cloud = ComputeToleranceSpread(topology, result.Pair, values, result.Loads, result.PairTolerances,
                                          CloudTrials, request.Seed, CloudTrials, elements)
                       .Cloud;
    return result;
}

BandResult BandFailed(const BandRequest& request, const std::string& reason) {
    BandResult result;
    result.Serial = request.Serial;
    result.Optimised = request.Optimise;
    result.Error = "could not be computed: " + reason;
    return result;
}

} // namespace zemra
