#pragma once

#include "tuning/CurveWorker.h"
#include "tuning/FootprintSearch.h"

#include <cstdint>
#include <string>

namespace zemra {

// "Optimise footprint" in the Response window: the footprint search of the port's footprint.
struct FootprintSearchRequest {
    std::uint64_t Serial = 0;
    FootprintQuery Query;
};

struct FootprintSearchResult {
    std::uint64_t Serial = 0;
    FootprintFindings Findings;
    // Why the search could not be made at all (out of memory, say); empty otherwise.
    std::string Failure{};
};

FootprintSearchResult ComputeFootprintSearch(const FootprintSearchRequest& request);
// The result of a request whose search threw: nothing found, and why.
FootprintSearchResult FootprintSearchFailed(const FootprintSearchRequest& request, const std::string& reason);

class FootprintWorker : public LatestRequestWorker<FootprintSearchRequest, FootprintSearchResult> {
public:
    explicit FootprintWorker(std::function<void(FootprintSearchResult)> done)
        : LatestRequestWorker(ComputeFootprintSearch, std::move(done), FootprintSearchFailed) {}
};

} // namespace zemra
