/*
 * Runs one match search for a request and carries the request's serial into the result, found or
 * failed.
 */
#include "tuning/MatchWorker.h"

namespace zemra {

MatchResult ComputeMatches(const MatchRequest& request) {
    return {request.Serial, FindMatches(request.Query)};
}

MatchResult MatchesFailed(const MatchRequest& request, const std::string& reason) {
    MatchResult result;
    result.Serial = request.Serial;
    result.Failure = reason;
    return result;
}

} // namespace zemra
