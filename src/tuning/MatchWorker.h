#pragma once

#include "tuning/CurveWorker.h"
#include "tuning/MatchFinder.h"

#include <cstdint>
#include <string>

namespace zemra {

// The match finder of the Response window, on a worker: the newest request wins.
struct MatchRequest {
    std::uint64_t Serial = 0;
    MatchQuery Query;
};

struct MatchResult {
    std::uint64_t Serial = 0;
    MatchFindings Findings;
    // Why the search could not be made at all (out of memory, say); empty otherwise.
    std::string Failure{};
};

MatchResult ComputeMatches(const MatchRequest& request);
// The result of a request whose search threw: nothing found, and why.
MatchResult MatchesFailed(const MatchRequest& request, const std::string& reason);

class MatchWorker : public LatestRequestWorker<MatchRequest, MatchResult> {
public:
    explicit MatchWorker(std::function<void(MatchResult)> done)
        : LatestRequestWorker(ComputeMatches, std::move(done), MatchesFailed) {}
};

} // namespace zemra
