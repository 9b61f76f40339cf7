#include "CurveWorker.h"

#include "ElementScales.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace zemra {
namespace {

CurveRequest Request(std::uint64_t serial, int track,
                     std::shared_ptr<const std::vector<double>> frequencies) {
    CurveRequest request;
    request.Serial = serial;
    request.Model = DefaultPortModel();
    request.Model.Track(ElementSlot::L) = track;
    request.Frequencies = std::move(frequencies);
    request.MarkerFrequencies = {900e6, 2.4e9};
    return request;
}

TEST(CurveWorker, TheResultIsTheCircuitsOwnCurve) {
    const auto frequencies = std::make_shared<const std::vector<double>>(LinearSweep(10e6, 6e9, 301));
    const CurveResult result = ComputeCurves(Request(7, 3, frequencies));
    EXPECT_EQ(result.Serial, 7u);
    PortModel model = DefaultPortModel();
    model.Track(ElementSlot::L) = 3;
    ResponseTrace expected;
    ComputeResponse(model, nullptr, *frequencies, expected);
    EXPECT_EQ(result.Trace.Reflection, expected.Reflection);
    ASSERT_EQ(result.Markers.size(), 2u);
    EXPECT_EQ(result.Markers[0].Reflection, ResponseAt(model, nullptr, 900e6));
    EXPECT_EQ(result.Markers[1].Reflection, ResponseAt(model, nullptr, 2.4e9));
    EXPECT_TRUE(result.RawDut.empty());
}

TEST(CurveWorker, ABurstOfRequestsEndsWithTheLastOnesResult) {
    const auto frequencies = std::make_shared<const std::vector<double>>(LinearSweep(10e6, 6e9, 100003));
    std::mutex mutex;
    std::vector<std::uint64_t> seen;
    CurveResult last;
    CurveWorker worker([&](CurveResult result) {
        const std::lock_guard lock(mutex);
        seen.push_back(result.Serial);
        last = std::move(result);
    });
    constexpr std::uint64_t Requests = 40;
    for (std::uint64_t serial = 1; serial <= Requests; ++serial)
        worker.Submit(Request(serial, int(serial % 7), frequencies));
    worker.WaitUntilIdle();
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Requests);
    // Results come in the order of their requests, and every request is either computed or dropped.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.size() + worker.Dropped(), Requests);
    EXPECT_EQ(last.Trace.Reflection,
              ComputeCurves(Request(Requests, int(Requests % 7), frequencies)).Trace.Reflection);
}

TEST(CurveWorker, AnIdleWorkerStopsAtOnce) {
    CurveWorker worker([](CurveResult) {});
    worker.WaitUntilIdle();
    EXPECT_EQ(worker.Dropped(), 0u);
}

} // namespace
} // namespace zemra
