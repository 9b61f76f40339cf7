/*
 * Turns a band request into its study's findings or a failure reason, under the request's serial.
 */
#include "tuning/BandWorker.h"

namespace zemra {

BandResult ComputeBand(const BandRequest& request) {
    return {request.Serial, !request.Query.Topologies.empty(), StudyBand(request.Query)};
}

BandResult BandFailed(const BandRequest& request, const std::string& reason) {
    BandResult result;
    result.Serial = request.Serial;
    // Taken from the query, since Findings keeps its defaults here.
    result.Optimised = !request.Query.Topologies.empty();
    result.Failure = reason;
    return result;
}

} // namespace zemra
