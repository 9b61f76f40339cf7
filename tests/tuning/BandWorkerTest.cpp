#include "tuning/BandWorker.h"

#include "model/ElementScales.h"

#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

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

BandRequest Request(bool optimise) {
    BandRequest request;
    request.Serial = 4;
    request.Dut = Antenna();
    request.Bands = {{2.4e9, 2.5e9}};
    request.Model.Mode = 2;
    request.Model.Circuit = 1;
    request.Model.Base(ElementSlot::L) = 9.1e-10;
    request.Model.Base(ElementSlot::C) = 2e-12;
    request.TargetDb = 15;
    request.Tolerance = 0.05;
    request.Trials = 2000;
    request.Optimise = optimise;
    return request;
}

TEST(BandWorkerTest, TheSpreadAndYieldOfThePortsPairAreTheToolsOwn) {
    const BandRequest request = Request(false);
    const BandResult result = ComputeBand(request);
    EXPECT_EQ(result.Serial, 4u);
    EXPECT_FALSE(result.Optimised);
    ASSERT_EQ(result.Loads.Frequencies.size(), 11u);
    EXPECT_EQ(result.Pair, (std::array{EffectiveValue(request.Model, ElementSlot::L),
                                       EffectiveValue(request.Model, ElementSlot::C)}));
    const YieldResult yield = EstimateYield(1, result.Pair, FinderValues(request.Model, MatchLosses::AsStored),
                                            result.Loads, 15, {0.05, 0.05}, 2000, request.Seed);
    EXPECT_EQ(result.PairYield.Yield, yield.Yield);
    EXPECT_EQ(result.PairYield.WorstCornerDb, yield.WorstCornerDb);
    EXPECT_EQ(result.EnvelopeFrequencies, request.Dut->Frequencies);
    ASSERT_EQ(result.Envelope.MinDb.size(), 31u);
    for (std::size_t f = 0; f < 31; ++f)
        EXPECT_LE(result.Envelope.MinDb[f], result.Envelope.MaxDb[f]);
    EXPECT_EQ(result.Cloud.size(), std::size_t(CloudTrials) * 11);
}

TEST(BandWorkerTest, OptimisingListsTheNineTopologiesWithTheirYields) {
    const BandResult result = ComputeBand(Request(true));
    ASSERT_TRUE(result.Optimised);
    ASSERT_EQ(result.Matches.size(), 9u);
    ASSERT_EQ(result.Yields.size(), 9u);
    const BandMatch direct = OptimiseBand(2, result.Loads, FinderValues(Request(true).Model, MatchLosses::AsStored), 2);
    EXPECT_EQ(result.Matches[2].Snapped, direct.Snapped);
}

TEST(BandWorkerTest, NoDutOrNoFrequencyInTheBandGivesNothing) {
    BandRequest request = Request(true);
    request.Bands = {{3e9, 4e9}};
    EXPECT_TRUE(ComputeBand(request).Loads.Frequencies.empty());
    EXPECT_TRUE(ComputeBand(request).Matches.empty());
    EXPECT_TRUE(ComputeBand(request).Optimised);
    request.Dut.reset();
    EXPECT_TRUE(ComputeBand(request).Envelope.MinDb.empty());
}

} // namespace
} // namespace zemra
