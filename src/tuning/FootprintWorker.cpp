/*
 * Runs a footprint search for the worker and copies the request's serial into the result, whether
 * it succeeds or fails.
 */
#include "tuning/FootprintWorker.h"

namespace zemra {

FootprintSearchResult ComputeFootprintSearch(const FootprintSearchRequest& request) {
    return {request.Serial, SearchFootprint(request.Query), {}};
}

FootprintSearchResult FootprintSearchFailed(const FootprintSearchRequest& request,
                                            const std::string& reason) {
    return {request.Serial, {}, reason};
}

} // namespace zemra
