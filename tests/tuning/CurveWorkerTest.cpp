/*
 * Checks the background computations behind the curves: what ComputeCurves puts into a result, how
 * the workers treat a burst of requests, and what comes back when a computation fails. A request
 * goes in through Submit, is computed, and its result reaches a callback, which stores it under a
 * mutex; the test calls WaitUntilIdle before it looks. A newer request may displace a waiting one,
 * so serial numbers tie results to requests. The result and failure functions are also called
 * directly, without a worker.
 */
#include "tuning/CurveWorker.h"

#include "TestFiles.h"
#include "model/ElementScales.h"
#include "tuning/BandWorker.h"
#include "tuning/MatchWorker.h"
#include "tuning/PartRows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <stdexcept>

namespace zemra {
namespace {

// The frequencies are shared by pointer, so a burst of requests does not copy a long sweep each
// time. The slider position of the inductor makes the curves of different requests differ.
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
    // Both sides run the same calculation on the same input, so exact equality is right here.
    EXPECT_EQ(result.Trace.Reflection, expected.Reflection);
    ASSERT_EQ(result.Markers.size(), 2u);
    // 900 MHz falls between two points of this sweep, which are about 20 MHz apart, so the marker
    // must be computed at its own frequency and not taken from the nearest point.
    EXPECT_EQ(result.Markers[0].Reflection, ResponseAt(model, nullptr, 900e6));
    EXPECT_EQ(result.Markers[1].Reflection, ResponseAt(model, nullptr, 2.4e9));
    // No DUT was given, so there are no raw points to draw.
    EXPECT_TRUE(result.RawDut.empty());
}

TEST(CurveWorker, TheResultComesReadyToDrawWithTheDutsPoints) {
    // A DUT of 100,003 points with |reflection| beyond 1 at its top, drawn with the circuit in front.
    DutData dut;
    dut.Ports = 1;
    dut.Frequencies = LinearSweep(2.2e9, 2.7e9, 100003);
    for (std::size_t k = 0; k < dut.Frequencies.size(); ++k)
        dut.S.S11.push_back(std::polar(k + 10 < dut.Frequencies.size() ? 0.6 : 1.3, 1e-4 * double(k)));
    // The sweep uses the DUT's own frequencies, which lets the raw points be compared one by one.
    // The last ten of them have magnitude 1.3, the others 0.6.
    CurveRequest request = Request(3, 0, std::make_shared<const std::vector<double>>(dut.Frequencies));
    request.Dut = std::make_shared<const DutData>(dut);
    request.Model.Action = 0; // Embed
    request.WithRawDut = true;
    request.Columns = 500;
    const CurveResult result = ComputeCurves(request);
    ASSERT_EQ(result.RawDut.size(), dut.Frequencies.size());
    EXPECT_EQ(result.RawDut, dut.S.S11) << "the DUT at its own frequencies";
    // At most two points per column may remain for drawing: 1,000 from a sweep of 100,003.
    EXPECT_LE(result.Plot.ReturnLoss.size(), 2u * 500);
    EXPECT_LE(result.Plot.S21.size(), 2u * 500);
    EXPECT_EQ(result.ChartRadius, ChartRadius({&result.Trace.Reflection, &result.RawDut}, {}));
    // The chart has to grow beyond the unit circle to hold the raw points at 1.3.
    EXPECT_EQ(result.ChartRadius, 1.5);
    // The largest magnitude covers the circuit's curve and the markers, not the raw DUT. With the
    // running value as its first argument, std::max keeps it when the other is NaN.
    double largest = 0;
    for (const TComplex& g : result.Trace.Reflection)
        largest = std::max(largest, std::abs(g));
    for (const MarkerReading& m : result.Markers)
        largest = std::max(largest, m.Magnitude);
    EXPECT_DOUBLE_EQ(result.LargestMagnitude, largest);
}

TEST(CurveWorker, ABurstOfRequestsEndsWithTheLastOnesResult) {
    const auto frequencies = std::make_shared<const std::vector<double>>(LinearSweep(10e6, 6e9, 100003));
    // The callback writes to these variables from the worker, so they are declared before it and
    // destroyed after it.
    std::mutex mutex;
    std::vector<std::uint64_t> seen;
    CurveResult last;
    CurveWorker worker([&](CurveResult result) {
        const std::lock_guard lock(mutex);
        seen.push_back(result.Serial);
        last = std::move(result);
    });
    // How many requests get displaced depends on timing, so the test checks the sum of results and
    // drops, not either number. Neighbouring serials have different slider positions, 4 for
    // request 39 and 5 for request 40, so a stale curve would show.
    constexpr std::uint64_t Requests = 40;
    for (std::uint64_t serial = 1; serial <= Requests; ++serial)
        worker.Submit(Request(serial, int(serial % 7), frequencies));
    worker.WaitUntilIdle();
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty());
    // The last request has nothing newer to displace it, so its result must arrive, and arrive
    // last.
    EXPECT_EQ(seen.back(), Requests);
    // Results come in the order of their requests, and every request is either computed or dropped.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.size() + worker.Dropped(), Requests);
    EXPECT_EQ(last.Trace.Reflection,
              ComputeCurves(Request(Requests, int(Requests % 7), frequencies)).Trace.Reflection);
}

TEST(CurveWorker, TheDutReaderGivesTheFileOrWhyNot) {
    testing::TempDir directory;
    testing::WriteBytes(directory.Path / "good.s1p", "# MHz S RI R 50\n100 0.1 0.2\n200 0.3 0.4\n");
    // The data line lacks the imaginary part; it is the second line of the file, which the error
    // must name.
    testing::WriteBytes(directory.Path / "bad.s1p", "# MHz S RI R 50\n100 0.1\n");
    std::mutex mutex;
    std::vector<DutReadResult> results;
    DutReader reader([&](DutReadResult result) {
        const std::lock_guard lock(mutex);
        results.push_back(std::move(result));
    });
    // The fields are the serial, the port and the file name. Waiting after each submission makes
    // sure the first result is in before the second request goes out.
    reader.Submit({1, 2, (directory.Path / "good.s1p").string()});
    reader.WaitUntilIdle();
    reader.Submit({2, 2, (directory.Path / "bad.s1p").string()});
    reader.WaitUntilIdle();
    const std::lock_guard lock(mutex);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Serial, 1u);
    EXPECT_EQ(results[0].Port, 2);
    ASSERT_NE(results[0].Data, nullptr);
    // The file counts in MHz, the data in Hz: 100 becomes 100e6.
    EXPECT_EQ(results[0].Data->Frequencies, (std::vector<double>{100e6, 200e6}));
    EXPECT_TRUE(results[0].Error.empty());
    EXPECT_EQ(results[1].Data, nullptr);
    EXPECT_NE(results[1].Error.find("line 2"), std::string::npos) << results[1].Error;
}

// A computation that throws, a failed allocation included, gives the failure's result with the reason,
// and the worker goes on with the next request.
TEST(CurveWorker, AComputationThatThrowsGivesItsReasonAndTheWorkerGoesOn) {
    // Inside this test the name hides the helper function Request above.
    struct Request {
        std::uint64_t Serial;
    };
    struct Result {
        std::uint64_t Serial;
        std::string Text;
    };
    std::mutex mutex;
    std::vector<Result> results;
    // The three callables compute a result, deliver it, and turn a failure's reason into a result.
    // That last one keeps the serial, so a failed request is still answered.
    LatestRequestWorker<Request, Result> worker(
        [](const Request& request) -> Result {
            if (request.Serial == 1)
                throw std::bad_alloc();
            if (request.Serial == 2)
                throw std::length_error("too many points");
            if (request.Serial == 3)
                throw 42;
            return {request.Serial, "computed"};
        },
        [&](Result result) {
            const std::lock_guard lock(mutex);
            results.push_back(std::move(result));
        },
        [](const Request& request, const std::string& reason) { return Result{request.Serial, reason}; });
    for (std::uint64_t serial = 1; serial <= 4; ++serial) {
        worker.Submit({serial});
        // Without this wait a newer request could displace one that has not started, and fewer
        // than four results would come.
        worker.WaitUntilIdle();
    }
    const std::lock_guard lock(mutex);
    ASSERT_EQ(results.size(), 4u);
    // The text for bad_alloc is the worker's own, a standard exception's message is passed on, and
    // the thrown 42, which has no message, gets a general one.
    const char* const expected[] = {"there is not enough memory", "too many points", "an unknown error", "computed"};
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].Serial, i + 1);
        EXPECT_EQ(results[i].Text, expected[i]);
    }
}

// Each worker's failure keeps what the window matches its results by (serial, port, file, whether it
// optimised) and says why.
TEST(CurveWorker, EachWorkersFailureIsTheAnswerToItsRequest) {
    CurveRequest curves;
    curves.Serial = 5;
    const CurveResult curve = CurvesFailed(curves, "there is not enough memory");
    EXPECT_EQ(curve.Serial, 5u);
    EXPECT_EQ(curve.Failure, "there is not enough memory");
    EXPECT_TRUE(curve.Trace.Reflection.empty());

    // The reader's error names the file and puts the reason after it, where the other failures
    // carry the reason alone.
    const DutReadResult dut = DutReadFailed({6, 3, "big.s2p"}, "there is not enough memory");
    EXPECT_EQ(dut.Serial, 6u);
    EXPECT_EQ(dut.Port, 3);
    EXPECT_EQ(dut.FileName, "big.s2p");
    EXPECT_EQ(dut.Data, nullptr);
    EXPECT_EQ(dut.Error, "\"big.s2p\": cannot be read: there is not enough memory");

    // Whether a request optimises follows from its list of topologies: an empty one means it does
    // not. The failed result must still tell the two apart.
    for (const bool optimise : {false, true}) {
        BandRequest band;
        band.Serial = 7;
        if (optimise)
            band.Query.Topologies = {0, 4};
        const BandResult result = BandFailed(band, "there is not enough memory");
        EXPECT_EQ(result.Serial, 7u);
        EXPECT_EQ(result.Optimised, optimise);
        EXPECT_EQ(result.Failure, "there is not enough memory");
    }

    MatchRequest matches;
    matches.Serial = 9;
    const MatchResult found = MatchesFailed(matches, "there is not enough memory");
    EXPECT_EQ(found.Serial, 9u);
    EXPECT_EQ(found.Failure, "there is not enough memory");
    EXPECT_TRUE(found.Findings.Topologies.empty());

    PartRowRequest rows;
    rows.Serial = 8;
    rows.Port = 1;
    // Each row asked for comes back in its place with its slot and the reason, so the failure can
    // be shown on the row it belongs to.
    rows.Rows = {{ElementSlot::L, {}, 0, 0}, {ElementSlot::C, {}, 0, 0}};
    const PartRowResult shown = PartRowsFailed(rows, "there is not enough memory");
    EXPECT_EQ(shown.Serial, 8u);
    EXPECT_EQ(shown.Port, 1);
    ASSERT_EQ(shown.Rows.size(), 2u);
    EXPECT_EQ(shown.Rows[1].Slot, ElementSlot::C);
    EXPECT_EQ(shown.Rows[1].Error, "there is not enough memory");
}

TEST(CurveWorker, AnIdleWorkerStopsAtOnce) {
    // Nothing is ever submitted: waiting must return at once, and destroying the worker must not
    // hang on a request that never comes.
    CurveWorker worker([](CurveResult) {});
    worker.WaitUntilIdle();
    EXPECT_EQ(worker.Dropped(), 0u);
}

} // namespace
} // namespace zemra
