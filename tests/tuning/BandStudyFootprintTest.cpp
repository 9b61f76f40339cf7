// The band study of a footprint port: its spread, cloud and yield against a chain-matrix cascade of
// the pads worked out apart, with the fitted parts moved by each trial's factors; and a footprint
// search's row, once stored, given the same yield by the band study.

#include "tuning/BandStudy.h"

#include "FootprintReference.h"
#include "model/PortEditing.h"
#include "tuning/FootprintSearch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

using testing::RefPad;
using Z = std::complex<double>;

constexpr double TwoPiRef = 2 * std::numbers::pi;

// A series R-L-C load sampled at `points` frequencies from f1 to f2.
std::shared_ptr<const DutData> Rlc(double r, double l, double c, double f1, double f2, int points) {
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = f1 + (f2 - f1) * i / (points - 1);
        const double w = TwoPiRef * f;
        const TComplex z{r, w * l - 1 / (w * c)};
        dut->Frequencies.push_back(f);
        dut->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    return dut;
}

// The file's S11 at f, straight between its two neighbouring points.
Z RefLoadAt(const DutData& dut, double f) {
    for (std::size_t k = 1; k < dut.Frequencies.size(); ++k)
        if (f <= dut.Frequencies[k]) {
            const double t = (f - dut.Frequencies[k - 1]) / (dut.Frequencies[k] - dut.Frequencies[k - 1]);
            return dut.S.S11[k - 1] + t * (dut.S.S11[k] - dut.S.S11[k - 1]);
        }
    return dut.S.S11.back();
}

Footprint Parsed(const std::string& text) {
    Footprint pads;
    EXPECT_EQ(ParseFootprint(text, pads), "") << text;
    return pads;
}

// The reflection at the test port of "shunt C 1.5p Q=60@2.4G; series L 3.3n R=0.8; series line Z0=70
// len=6m eeff=2.9; shunt L 8.2n" with the three elements' values times the factors: the Q's loss
// grows with its capacitance, the 0.8 ohm stays.
Z RefReflection(const std::array<double, 3>& factors, double f, Z load) {
    const double w = TwoPiRef * f;
    std::vector<RefPad> pads(4);
    pads[0].What = RefPad::Shunt;
    pads[0].Immittance = [&](double) { const double c = 1.5e-12 * factors[0]; return Z{w * c / 60, w * c}; };
    pads[1].What = RefPad::Series;
    pads[1].Immittance = [&](double) { return Z{0.8, w * 3.3e-9 * factors[1]}; };
    pads[2].What = RefPad::Line;
    pads[2].Z0 = 70;
    pads[2].Length = 6e-3;
    pads[2].Eeff = 2.9;
    pads[3].What = RefPad::Shunt;
    pads[3].Immittance = [&](double) { return 1.0 / Z{0, w * 8.2e-9 * factors[2]}; };
    const testing::RefS s = testing::ReferenceS(pads, f);
    return s.S11 + s.S21 * s.S12 * load / (1.0 - s.S22 * load);
}

double RlDb(Z reflection) {
    return -20 * std::log10(std::abs(reflection));
}

TEST(BandStudyFootprintTest, TheFittedPartsMoveWithinTheirToleranceOnTheWorstState) {
    const auto a = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    const auto b = Rlc(20, 2.6e-9, 1.9e-12, 2.2e9, 2.7e9, 26);
    BandQuery query;
    query.States = {{a, "a.s1p"}, {b, "b.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Model.Circuit = FootprintCircuit;
    query.Model.Pads = Parsed("shunt C 1.5p Q=60@2.4G; series L 3.3n R=0.8; series line Z0=70 len=6m eeff=2.9; "
                              "shunt L 8.2n");
    query.Tolerance = 0.1;
    query.Trials = 400;
    query.Seed = 11;
    query.PortPair = true;

    const std::vector<double> tolerances(3, 0.1);
    const auto factorsOf = [&](int k) {
        std::array<double, 3> factors{};
        TrialFactors(tolerances, query.Seed, static_cast<std::uint64_t>(k), factors);
        return factors;
    };
    // Each trial's return loss at a frequency on the state it matches worst, and that reflection.
    const auto worstState = [&](const std::array<double, 3>& factors, double f, Z& reflection) {
        double worst = 1e300;
        for (const Z load : {Z(RefLoadAt(*a, f)), RefLoadAt(*b, f)}) {
            const Z r = RefReflection(factors, f, load);
            if (RlDb(r) < worst) {
                worst = RlDb(r);
                reflection = r;
            }
        }
        return worst;
    };
    std::vector<double> band;
    for (const double f : a->Frequencies)
        if (f >= 2.4e9 && f <= 2.5e9)
            band.push_back(f);
    ASSERT_EQ(band.size(), 11u);
    // The target at the trials' median, so that the yield decides something.
    std::vector<double> trialWorst;
    Z unused;
    for (int k = 0; k < query.Trials; ++k) {
        double worst = 1e300;
        for (const double f : band)
            worst = std::min(worst, worstState(factorsOf(k), f, unused));
        trialWorst.push_back(worst);
    }
    std::vector<double> sorted = trialWorst;
    std::nth_element(sorted.begin(), sorted.begin() + query.Trials / 2, sorted.end());
    query.TargetDb = sorted[std::size_t(query.Trials / 2)];

    const BandFindings found = StudyBand(query);
    ASSERT_EQ(found.Fault, BandFindings::Problem::None) << found.Error;

    const auto passed = std::count_if(trialWorst.begin(), trialWorst.end(),
                                      [&](double rl) { return rl >= query.TargetDb; });
    EXPECT_NEAR(found.PairYield.Yield * query.Trials, double(passed), 2);
    EXPECT_EQ(found.PairYield.Trials, query.Trials);
    EXPECT_EQ(found.PairTolerances, (std::array{0.1, 0.1}));
    double corner = 1e300;
    for (std::uint32_t bits = 0; bits < 8; ++bits) {
        std::array<double, 3> factors{};
        for (std::size_t i = 0; i < 3; ++i)
            factors[i] = bits & (1u << i) ? 1.1 : 0.9;
        for (const double f : band)
            corner = std::min(corner, worstState(factors, f, unused));
    }
    EXPECT_NEAR(found.PairYield.WorstCornerDb, corner, 1e-6);

    // The spread over all of the first state's frequencies, the second state covering them.
    ASSERT_EQ(found.Spreads.size(), 1u);
    const StateSpread& spread = found.Spreads.front();
    ASSERT_EQ(spread.Frequencies, a->Frequencies);
    ASSERT_EQ(spread.Spread.MinDb.size(), a->Frequencies.size());
    ASSERT_EQ(spread.Spread.MaxDb.size(), a->Frequencies.size());
    for (std::size_t i = 0; i < a->Frequencies.size(); ++i) {
        double low = 1e300, high = -1e300;
        for (int k = 0; k < query.Trials; ++k) {
            const double rl = worstState(factorsOf(k), a->Frequencies[i], unused);
            low = std::min(low, rl);
            high = std::max(high, rl);
        }
        EXPECT_NEAR(spread.Spread.MinDb[i], low, 1e-9) << a->Frequencies[i];
        EXPECT_NEAR(spread.Spread.MaxDb[i], high, 1e-9) << a->Frequencies[i];
    }

    // The cloud: the first trials at the band's frequencies, each on its worst state, trial-major.
    ASSERT_EQ(found.Cloud.size(), std::size_t(CloudTrials) * band.size());
    for (int k = 0; k < CloudTrials; ++k)
        for (std::size_t i = 0; i < band.size(); ++i) {
            Z reflection;
            worstState(factorsOf(k), band[i], reflection);
            const TComplex dot = found.Cloud[std::size_t(k) * band.size() + i];
            EXPECT_NEAR(dot.real(), reflection.real(), 1e-9);
            EXPECT_NEAR(dot.imag(), reflection.imag(), 1e-9);
        }
}

TEST(BandStudyFootprintTest, ASearchRowStoredHasTheSameYieldInTheBandStudy) {
    const auto a = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    const auto b = Rlc(20, 2.6e-9, 1.9e-12, 2.2e9, 2.7e9, 26);
    FootprintQuery search;
    search.States = {{a, "a.s1p"}, {b, "b.s1p"}};
    search.Bands = {{2.4e9, 2.5e9}};
    search.Pads = Parsed("series line Z0=70 len=6m eeff=2.9; shunt ?; series ?L; shunt ?C");
    search.Mode = 1;
    search.Top = 3;
    search.TargetDb = 9;
    search.Tolerance = 0.1;
    search.Trials = 1500;
    search.Seed = 5;
    const FootprintFindings found = SearchFootprint(search);
    ASSERT_EQ(found.Fault, FootprintFindings::Problem::None) << found.Error;
    ASSERT_EQ(found.Best.size(), 3u);
    bool decided = false;
    for (const FootprintAssignment& row : found.Best) {
        SCOPED_TRACE(FootprintText(row.Pads));
        BandQuery query;
        query.States = search.States;
        query.Bands = search.Bands;
        ASSERT_EQ(StoreFootprint(query.Model, row.Pads), "");
        query.Model.Mode = search.Mode;
        query.Mode = search.Mode;
        query.TargetDb = search.TargetDb;
        query.Tolerance = search.Tolerance;
        query.Trials = search.Trials;
        query.Seed = search.Seed;
        query.PortPair = true;
        const BandFindings study = StudyBand(query);
        ASSERT_EQ(study.Fault, BandFindings::Problem::None) << study.Error;
        EXPECT_EQ(study.PairYield.Yield, row.Yield.Yield);
        EXPECT_EQ(study.PairYield.WorstCornerDb, row.Yield.WorstCornerDb);
        EXPECT_EQ(study.PairYield.Trials, row.Yield.Trials);
        decided = decided || (row.Yield.Yield > 0 && row.Yield.Yield < 1);
    }
    EXPECT_TRUE(decided) << "no row's yield lies between 0 and 1";
}

} // namespace
} // namespace zemra
