#include "tuning/MatchWorker.h"

namespace zemra {

MatchResult ComputeMatches(const MatchRequest& request) {
    return {request.Serial, FindMatches(request.Query)};
}

} // namespace zemra
