#pragma once

#include "tuning/BandStudy.h"
#include "tuning/CurveWorker.h"

#include <cstdint>
#include <string>

namespace zemra {

// What the Response window asks about a band: the tolerance spread and yield of the port's pair,
// and on request the band optima of the topologies the query names.
struct BandRequest {
    std::uint64_t Serial = 0;
    BandQuery Query;
};

struct BandResult {
    std::uint64_t Serial = 0;
    bool Optimised = false; // the query named topologies
    BandFindings Findings;
    // Why the study could not be made at all (out of memory, say); empty otherwise.
    std::string Failure{};
};

BandResult ComputeBand(const BandRequest& request);
// The result of a request whose study threw: nothing found, and why.
BandResult BandFailed(const BandRequest& request, const std::string& reason);

class BandWorker : public LatestRequestWorker<BandRequest, BandResult> {
public:
    explicit BandWorker(std::function<void(BandResult)> done)
        : LatestRequestWorker(ComputeBand, std::move(done), BandFailed) {}
};

} // namespace zemra
