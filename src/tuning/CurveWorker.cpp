#include "CurveWorker.h"

#include <cmath>

namespace zemra {

CurveResult ComputeCurves(const CurveRequest& request) {
    CurveResult result;
    result.Serial = request.Serial;
    static const std::vector<double> none;
    const std::vector<double>& frequencies = request.Frequencies ? *request.Frequencies : none;
    ComputeResponse(request.Model, request.Dut.get(), frequencies, result.Trace);
    if (request.Dut && request.WithRawDut) {
        result.RawDut.reserve(frequencies.size());
        for (const double f : frequencies)
            result.RawDut.push_back(DutLoadAt(*request.Dut, f).value_or(TComplex(NAN, NAN)));
    }
    for (const double f : request.MarkerFrequencies)
        result.Markers.push_back(ReadMarker(request.Model, request.Dut.get(), f));
    return result;
}

CurveWorker::CurveWorker(std::function<void(CurveResult)> done)
    : done_(std::move(done)), thread_([this] { Run(); }) {}

CurveWorker::~CurveWorker() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void CurveWorker::Submit(CurveRequest request) {
    {
        const std::lock_guard lock(mutex_);
        if (pending_)
            ++dropped_;
        pending_ = std::move(request);
    }
    wake_.notify_one();
}

void CurveWorker::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

std::uint64_t CurveWorker::Dropped() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

void CurveWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
        if (stop_)
            return;
        CurveRequest request = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        lock.unlock();
        done_(ComputeCurves(request));
        lock.lock();
        busy_ = false;
        if (!pending_)
            idle_.notify_all();
    }
}

} // namespace zemra
