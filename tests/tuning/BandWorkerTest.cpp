/*
 * These tests run ComputeBand on whole requests and compare its findings with direct calls to the
 * estimator, the spread and the optimiser. A request either judges the port's own pair, giving a
 * yield, a spread for each state and a cloud of reflections, or optimises the nine topologies.
 * Both kinds come from Request(), which the tests then alter. Because the direct calls use the
 * same seed, values and trial counts, results are compared exactly.
 */
#include "tuning/BandWorker.h"

#include "model/ElementScales.h"

#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

// The 31 points from 2.3 to 2.6 GHz lie 10 MHz apart, so the band from 2.4 to 2.5 GHz holds 11 of
// them. The counts of 31 and 11 in the tests below rest on this.
std::shared_ptr<const DutData> Antenna() {
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    for (int i = 0; i <= 30; ++i) {
        const double f = 2.3e9 + 10e6 * i, w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        dut->Frequencies.push_back(f);
        dut->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    return dut;
}

// The Response window's request: the port's pair, or with `optimise` the nine topologies' optima.
BandRequest Request(bool optimise) {
    BandRequest request;
    // An arbitrary number that the result must carry back, so that an answer can be matched to its
    // request.
    request.Serial = 4;
    BandQuery& query = request.Query;
    query.States = {{Antenna(), "antenna.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Model.Mode = 2;
    query.Model.Circuit = 1;
    query.Model.Base(ElementSlot::L) = 9.1e-10;
    query.Model.Base(ElementSlot::C) = 2e-12;
    query.Mode = 2;
    query.TargetDb = 15;
    query.Tolerance = 0.05;
    query.Trials = 2000;
    // Only one of the two is set: the topology list stays empty when the port's pair is judged.
    if (optimise)
        for (std::int32_t t = 0; t < TopologyCount; ++t)
            query.Topologies.push_back(t);
    else
        query.PortPair = true;
    return request;
}

TEST(BandWorkerTest, TheSpreadAndYieldOfThePortsPairAreTheToolsOwn) {
    const BandRequest request = Request(false);
    const BandResult result = ComputeBand(request);
    const BandFindings& found = result.Findings;
    EXPECT_EQ(result.Serial, 4u);
    EXPECT_FALSE(result.Optimised);
    ASSERT_EQ(found.Loads.Frequencies.size(), 11u);
    const PortModel& model = request.Query.Model;
    // The pair is in MatchedSlots order, L before C, although circuit 1 has its capacitor at the
    // port.
    EXPECT_EQ(found.Pair,
              (std::array{EffectiveValue(model, ElementSlot::L), EffectiveValue(model, ElementSlot::C)}));
    // The literals repeat what Request() puts in the query: circuit 1, 15 dB, 5 % and 2000 trials.
    // Changing one there means changing it here.
    const YieldResult yield = EstimateYield(1, found.Pair, FinderValues(model, MatchLosses::AsStored),
                                            found.Loads, 15, {0.05, 0.05}, 2000, request.Query.Seed);
    EXPECT_EQ(found.PairYield.Yield, yield.Yield);
    EXPECT_EQ(found.PairYield.WorstCornerDb, yield.WorstCornerDb);
    ASSERT_EQ(found.Spreads.size(), 1u);
    // The spread covers all 31 frequencies of the file, while the yield and the cloud use only the
    // 11 inside the band.
    EXPECT_EQ(found.Spreads[0].Frequencies, request.Query.States[0].Data->Frequencies);
    ASSERT_EQ(found.Spreads[0].Spread.MinDb.size(), 31u);
    for (std::size_t f = 0; f < 31; ++f)
        EXPECT_LE(found.Spreads[0].Spread.MinDb[f], found.Spreads[0].Spread.MaxDb[f]);
    EXPECT_EQ(found.Cloud.size(), std::size_t(CloudTrials) * 11);
}

TEST(BandWorkerTest, ADenseDutsCloudKeepsAFewThousandFrequenciesWithTheBandsEnds) {
    BandRequest request = Request(false);
    auto dense = std::make_shared<DutData>();
    dense->Ports = 1;
    // Steps of 10 kHz make 30001 points, of which those numbered 10000 to 20000 lie in the band,
    // 10001 in all. The yield still judges every one; only the cloud is thinned.
    for (int i = 0; i <= 30000; ++i) {
        const double f = 2.3e9 + 10e3 * i, w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        dense->Frequencies.push_back(f);
        dense->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    request.Query.States = {{dense, "dense.s1p"}};
    const BandFindings found = ComputeBand(request).Findings;
    const std::vector<double>& judged = found.Loads.Frequencies;
    ASSERT_EQ(judged.size(), 10001u);
    ASSERT_EQ(found.Cloud.size(), std::size_t(CloudTrials) * CloudFrequencies);

    // Each trial's first and last dots are its reflections at the band's ends.
    BandLoads ends;
    // With just the two edge frequencies there is nothing to thin, so this cloud shows what the
    // first and last dots must be.
    ends.Frequencies = {judged.front(), judged.back()};
    ends.Loads = {found.Loads.Loads.front(), found.Loads.Loads.back()};
    const ToleranceSpread alone =
        ComputeToleranceSpread(1, found.Pair, FinderValues(request.Query.Model, MatchLosses::AsStored), ends,
                               found.PairTolerances, CloudTrials, request.Query.Seed, CloudTrials);
    // Both clouds are stored trial by trial, but with different strides: CloudFrequencies dots in
    // the thinned one and 2 in the reference.
    for (std::size_t k = 0; k < std::size_t(CloudTrials); ++k) {
        EXPECT_EQ(found.Cloud[k * CloudFrequencies], alone.Cloud[k * 2]) << k;
        EXPECT_EQ(found.Cloud[k * CloudFrequencies + CloudFrequencies - 1], alone.Cloud[k * 2 + 1]) << k;
    }
}

TEST(BandWorkerTest, OptimisingListsTheNineTopologiesWithTheirYields) {
    const BandResult result = ComputeBand(Request(true));
    const BandFindings& found = result.Findings;
    ASSERT_TRUE(result.Optimised);
    ASSERT_EQ(found.Matches.size(), 9u);
    ASSERT_EQ(found.Yields.size(), 9u);
    // The optimiser is called directly for topology 2 on the loads the worker found, with the
    // request's mode, so the snapped pairs must be identical.
    const BandMatch direct =
        OptimiseBand(2, found.Loads, FinderValues(Request(true).Query.Model, MatchLosses::AsStored), 2);
    EXPECT_EQ(found.Matches[2].Snapped, direct.Snapped);
}

TEST(BandWorkerTest, NoDutOrNoFrequencyInTheBandGivesNothing) {
    BandRequest request = Request(true);
    // The antenna ends at 2.6 GHz, so none of its points lies in this band. Optimised stays true
    // even so: it tells what was asked for, not whether something was found.
    request.Query.Bands = {{3e9, 4e9}};
    EXPECT_TRUE(ComputeBand(request).Findings.Loads.Frequencies.empty());
    EXPECT_TRUE(ComputeBand(request).Findings.Matches.empty());
    EXPECT_TRUE(ComputeBand(request).Optimised);
    request.Query.States.clear();
    EXPECT_TRUE(ComputeBand(request).Findings.Spreads.empty());
}

} // namespace
} // namespace zemra
