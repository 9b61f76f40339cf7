#include "tuning/BandWorker.h"

namespace zemra {

BandResult ComputeBand(const BandRequest& request) {
    return {request.Serial, !request.Query.Topologies.empty(), StudyBand(request.Query)};
}

} // namespace zemra
