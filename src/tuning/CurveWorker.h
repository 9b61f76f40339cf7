#pragma once

#include "model/ElementModels.h"
#include "text/ExceptionText.h"
#include "tuning/ElementArcs.h"
#include "tuning/ResponseCurves.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zemra {

// What the Response window draws, for one state of its inputs.
struct CurveRequest {
    std::uint64_t Serial = 0;
    PortModel Model;
    // The port's losses from Q and part files; the worker reads the part files.
    PortParts Parts{};
    std::shared_ptr<const DutData> Dut;
    std::shared_ptr<const std::vector<double>> Frequencies;
    // The markers' frequencies, marker 1 (f0) first.
    std::vector<double> MarkerFrequencies;
    // The DUT as measured beside the result, for an action that changes what is shown.
    bool WithRawDut = false;
    // The frequency plot's pixel columns, which its curves are reduced to, and the most ticks its
    // loss axis has room to label (0: no limit).
    int Columns = 100;
    int LossTicks = 0;
    // The marker search: the bands its best match is looked for in (hertz), and the return loss its
    // edges lie at.
    std::vector<std::pair<double, double>> SearchBands;
    double SearchLevelDb = 10;
};

struct CurveResult {
    std::uint64_t Serial = 0;
    ResponseTrace Trace;
    std::vector<TComplex> RawDut;
    std::vector<MarkerReading> Markers;
    // What the window draws of it, worked out here so that the window's thread reads no point of it:
    // the plot's reduced curves and axes, the chart's radius for the trace, the raw DUT and the
    // markers, and the largest finite |reflection| of the trace and the markers.
    PlotCurves Plot;
    double ChartRadius = 1;
    double LargestMagnitude = 0;
    // The path of the circuit at marker 1 (f0), element by element from the load.
    std::vector<ElementArc> Arcs;
    // The best match over the whole trace and within the search bands, with their edges.
    MarkerSearch SweepSearch;
    MarkerSearch BandSearch;
    // The elements as read for the request, for what the window computes on its own; nullptr
    // without any. Error says why a part file could not be read, in which case the circuit is drawn
    // without the port's losses from Q and part files.
    std::shared_ptr<const ElementModels> Elements{};
    std::string Error{};
    // Why nothing could be computed at all (the trace is then empty); empty otherwise.
    std::string Failure{};
};

CurveResult ComputeCurves(const CurveRequest& request);
// The result of a request whose computation threw: nothing drawn, and why.
CurveResult CurvesFailed(const CurveRequest& request, const std::string& reason);

// Works on the newest request on a thread of its own. A request that arrives while another is
// worked on replaces the one that waits, if any: older requests are dropped, never queued, so the
// result that follows a burst of requests is the one of the last. `done` runs on the worker thread
// with each result. A computation that throws (out of memory included) gives the result `failed`
// makes of the request and the reason instead, so the window shows a message where the result would
// have gone; nothing a computation throws ends the program.
template <class Request, class Result> class LatestRequestWorker {
public:
    using Failure = std::function<Result(const Request&, const std::string& reason)>;

    LatestRequestWorker(std::function<Result(const Request&)> work, std::function<void(Result)> done,
                        Failure failed)
        : work_(std::move(work)), done_(std::move(done)), failed_(std::move(failed)), thread_([this] { Run(); }) {}
    ~LatestRequestWorker() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    LatestRequestWorker(const LatestRequestWorker&) = delete;
    LatestRequestWorker& operator=(const LatestRequestWorker&) = delete;

    void Submit(Request request) {
        {
            const std::lock_guard lock(mutex_);
            if (pending_)
                ++dropped_;
            pending_ = std::move(request);
        }
        wake_.notify_one();
    }
    // Blocks until no request waits and none is worked on, its `done` included.
    void WaitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !pending_ && !busy_; });
    }
    // How many requests were dropped for a newer one.
    std::uint64_t Dropped() const {
        const std::lock_guard lock(mutex_);
        return dropped_;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
            if (stop_)
                return;
            Request request = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            lock.unlock();
            Deliver(request);
            lock.lock();
            busy_ = false;
            if (!pending_)
                idle_.notify_all();
        }
    }

    void Deliver(const Request& request) {
        std::string reason;
        try {
            done_(work_(request));
            return;
        } catch (...) {
            reason = ExceptionText(std::current_exception());
        }
        try {
            done_(failed_(request, reason));
        } catch (...) {
            // Not even the message could be made: the request goes unanswered, the worker goes on.
        }
    }

    std::function<Result(const Request&)> work_;
    std::function<void(Result)> done_;
    Failure failed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Request> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::uint64_t dropped_ = 0;
    std::thread thread_;
};

// The curves of the Response window, newest request first.
class CurveWorker : public LatestRequestWorker<CurveRequest, CurveResult> {
public:
    explicit CurveWorker(std::function<void(CurveResult)> done)
        : LatestRequestWorker(ComputeCurves, std::move(done), CurvesFailed) {}
};

// A DUT file to read for a port, and what came of it: the data, or why it could not be read.
struct DutReadRequest {
    std::uint64_t Serial = 0;
    int Port = 0;
    std::filesystem::path FileName;
    // The file's port the circuit sees (1 to the file's ports), and the file when it was read
    // before: then only the port changes and nothing is read.
    int DutPort = 1;
    std::shared_ptr<const DutData> File = nullptr;
};
struct DutReadResult {
    std::uint64_t Serial = 0;
    int Port = 0;
    std::filesystem::path FileName;
    // The device seen at DutPort, its other ports ending in 50 ohm; a port the file does not have (a
    // choice kept from a file since rewritten) is port 1.
    std::shared_ptr<const DutData> Data;
    int DutPort = 1;
    // The file as read, with all its ports.
    std::shared_ptr<const DutData> File = nullptr;
    std::string Error;
};
DutReadResult ReadDut(const DutReadRequest& request);
// The result of a read that threw: no data, and why, naming the file.
DutReadResult DutReadFailed(const DutReadRequest& request, const std::string& reason);

class DutReader : public LatestRequestWorker<DutReadRequest, DutReadResult> {
public:
    explicit DutReader(std::function<void(DutReadResult)> done)
        : LatestRequestWorker(ReadDut, std::move(done), DutReadFailed) {}
};

} // namespace zemra
