#pragma once

#include "ResponseCurves.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zemra {

// What the Response window draws, for one state of its inputs.
struct CurveRequest {
    std::uint64_t Serial = 0;
    PortModel Model;
    std::shared_ptr<const DutData> Dut;
    std::shared_ptr<const std::vector<double>> Frequencies;
    // The markers' frequencies, marker 1 (f0) first.
    std::vector<double> MarkerFrequencies;
    // The DUT as measured beside the result, for an action that changes what is shown.
    bool WithRawDut = false;
};

struct CurveResult {
    std::uint64_t Serial = 0;
    ResponseTrace Trace;
    std::vector<TComplex> RawDut;
    std::vector<MarkerReading> Markers;
};

CurveResult ComputeCurves(const CurveRequest& request);

// Computes the curves of the newest request on a thread of its own. A request that arrives while
// another is computed replaces the one that waits, if any: older requests are dropped, never
// queued, so the result that follows a burst of requests is the one of the last. `done` runs on the
// worker thread with each result.
class CurveWorker {
public:
    explicit CurveWorker(std::function<void(CurveResult)> done);
    ~CurveWorker();
    CurveWorker(const CurveWorker&) = delete;
    CurveWorker& operator=(const CurveWorker&) = delete;

    void Submit(CurveRequest request);
    // Blocks until no request waits and none is computed, its `done` included.
    void WaitUntilIdle();
    // How many requests were dropped for a newer one.
    std::uint64_t Dropped() const;

private:
    void Run();

    std::function<void(CurveResult)> done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<CurveRequest> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::uint64_t dropped_ = 0;
    std::thread thread_;
};

} // namespace zemra
