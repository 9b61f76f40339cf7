#pragma once

#include "tuning/CurveWorker.h"
#include "tuning/MatchFinder.h"

#include <cstdint>

namespace zemra {

// The match finder of the Response window, on a worker: the newest request wins.
struct MatchRequest {
    std::uint64_t Serial = 0;
    MatchQuery Query;
};

struct MatchResult {
    std::uint64_t Serial = 0;
    MatchFindings Findings;
};

MatchResult ComputeMatches(const MatchRequest& request);

class MatchWorker : public LatestRequestWorker<MatchRequest, MatchResult> {
public:
    explicit MatchWorker(std::function<void(MatchResult)> done)
        : LatestRequestWorker(ComputeMatches, std::move(done)) {}
};

} // namespace zemra
