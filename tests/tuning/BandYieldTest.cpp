#include "BandYield.h"

#include "MatchSynthesis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace zemra {
namespace {

// The circuit worked out here apart: Series L - Shunt C (topology 0) and Shunt C - Series L
// (topology 1), lossless, by impedances from the load.
double RefReturnLoss(std::int32_t topology, double l, double c, double f, TComplex load) {
    const double w = 2 * std::numbers::pi * f;
    TComplex z = 50.0 * (1.0 + load) / (1.0 - load);
    const TComplex zl{0, w * l};
    const TComplex yc{0, w * c};
    if (topology == 0)
        z = 1.0 / (1.0 / z + yc) + zl;
    else
        z = 1.0 / (1.0 / (z + zl) + yc);
    return -20 * std::log10(std::abs((z - 50.0) / (z + 50.0)));
}

BandLoads Antenna() {
    BandLoads loads;
    for (int i = 0; i <= 40; ++i) {
        const double f = 2.4e9 + 2.5e6 * i;
        const double w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        loads.Frequencies.push_back(f);
        loads.Loads.push_back((z - 50.0) / (z + 50.0));
    }
    return loads;
}

TEST(BandYieldTest, DefaultTolerancesFollowTheMode) {
    EXPECT_EQ(DefaultTolerance(0), 0.20);
    EXPECT_EQ(DefaultTolerance(1), 0.10);
    EXPECT_EQ(DefaultTolerance(2), 0.05);
    EXPECT_EQ(DefaultTolerance(3), 0.02);
    EXPECT_EQ(DefaultTolerance(7), 0.02);
}

TEST(BandYieldTest, TheGeneratorIsSplitMix64) {
    // The first outputs of splitmix64 from seed 0, as published with the algorithm.
    PortableRandom random(0);
    EXPECT_EQ(random.Next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(random.Next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(random.Next(), 0x06C45D188009454Fu);
}

TEST(BandYieldTest, TrialsStayWithinTheToleranceAndAbsentStaysAbsent) {
    for (std::uint64_t k = 0; k < 1000; ++k) {
        const auto pair = TrialPair({2e-9, 0.0}, 0.05, 7, k);
        EXPECT_GE(pair[0], 2e-9 * 0.95);
        EXPECT_LE(pair[0], 2e-9 * 1.05);
        EXPECT_EQ(pair[1], 0.0);
    }
    EXPECT_EQ(TrialPair({1, 1}, 0.1, 7, 3), TrialPair({1, 1}, 0.1, 7, 3));
    EXPECT_NE(TrialPair({1, 1}, 0.1, 7, 3), TrialPair({1, 1}, 0.1, 8, 3));
}

struct YieldCase {
    std::int32_t Topology;
    double Tolerance;
    double Target;
};

TEST(BandYieldTest, YieldAgreesWithAnIndependentMonteCarlo) {
    const BandLoads loads = Antenna();
    for (const YieldCase& c : {YieldCase{1, 0.05, 22}, YieldCase{1, 0.10, 20}, YieldCase{1, 0.20, 15}}) {
        SCOPED_TRACE(c.Topology);
        const BandMatch match = OptimiseBand(c.Topology, loads, {}, 2);
        ASSERT_TRUE(match.Found);
        const double l = match.Snapped[0], cap = match.Snapped[1]; // MatchedSlots order: L, C
        const YieldResult result = EstimateYield(c.Topology, match.Snapped, {}, loads, c.Target, c.Tolerance,
                                                 DefaultTrials, 12345);
        EXPECT_EQ(result.Trials, DefaultTrials);

        std::mt19937_64 engine(99);
        std::uniform_real_distribution<double> spread(-c.Tolerance, c.Tolerance);
        const int trials = 100000;
        int passed = 0;
        for (int k = 0; k < trials; ++k) {
            const double lk = l * (1 + spread(engine)), ck = cap * (1 + spread(engine));
            bool ok = true;
            for (std::size_t f = 0; f < loads.Frequencies.size() && ok; ++f)
                ok = RefReturnLoss(c.Topology, lk, ck, loads.Frequencies[f], loads.Loads[f]) >= c.Target;
            passed += ok ? 1 : 0;
        }
        const double reference = static_cast<double>(passed) / trials;
        EXPECT_NEAR(result.Yield * 100, reference * 100, 1.5);
        EXPECT_GT(reference, 0.02);
        EXPECT_LT(reference, 0.98);

        double corner = 1e300;
        for (const double a : {1 - c.Tolerance, 1 + c.Tolerance})
            for (const double b : {1 - c.Tolerance, 1 + c.Tolerance})
                for (std::size_t f = 0; f < loads.Frequencies.size(); ++f)
                    corner = std::min(corner, RefReturnLoss(c.Topology, l * a, cap * b, loads.Frequencies[f],
                                                            loads.Loads[f]));
        EXPECT_NEAR(result.WorstCornerDb, corner, 1e-6);
    }
}

TEST(BandYieldTest, TheYieldDependsOnTheSeedAloneNotOnTheThreads) {
    const BandLoads loads = Antenna();
    const std::array<double, 2> pair{3.3e-9, 1.5e-12};
    const YieldResult one = EstimateYield(0, pair, {}, loads, 6, 0.1, 2000, 5, 1);
    const YieldResult three = EstimateYield(0, pair, {}, loads, 6, 0.1, 2000, 5, 3);
    EXPECT_EQ(one.Yield, three.Yield);
}

TEST(BandYieldTest, TheSpreadHoldsEveryTrial) {
    const BandLoads loads = Antenna();
    const std::array<double, 2> pair{3.3e-9, 1.5e-12};
    const ToleranceSpread spread = ComputeToleranceSpread(0, pair, {}, loads, 0.1, 200, 5, 10);
    ASSERT_EQ(spread.MinDb.size(), loads.Frequencies.size());
    EXPECT_EQ(spread.Cloud.size(), 10 * loads.Frequencies.size());
    for (int k = 0; k < 200; ++k) {
        const auto trial = TrialPair(pair, 0.1, 5, static_cast<std::uint64_t>(k));
        for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
            const double rl = RefReturnLoss(0, trial[0], trial[1], loads.Frequencies[f], loads.Loads[f]);
            EXPECT_GE(rl, spread.MinDb[f] - 1e-9);
            EXPECT_LE(rl, spread.MaxDb[f] + 1e-9);
        }
    }
}

} // namespace
} // namespace zemra
