// The band study of a footprint port: its spread, cloud and yield against a chain-matrix cascade of
// the pads worked out apart, with the fitted parts moved by each trial's factors; and a footprint
// search's row, once stored, given the same yield by the band study.

#include "tuning/BandStudy.h"

#include "FootprintReference.h"
#include "PartFiles.h"
#include "fileio/FileNames.h"
#include "model/PortEditing.h"
#include "tuning/FootprintSearch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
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

double RlDb(Z reflection) {
    return -20 * std::log10(std::abs(reflection));
}

// The pads of a footprint at angular frequency w with its fitted parts' values times the factors.
using RefPadsOf = std::function<std::vector<RefPad>(const std::vector<double>& factors, double w)>;

RefPad Series(std::function<Z(double)> z) {
    RefPad pad;
    pad.What = RefPad::Series;
    pad.Immittance = std::move(z);
    return pad;
}
RefPad Shunt(std::function<Z(double)> y) {
    RefPad pad;
    pad.What = RefPad::Shunt;
    pad.Immittance = std::move(y);
    return pad;
}

// The trials of a footprint over two states, worked out apart: the pads' chain matrices cascaded
// from the test port, the load's reflection taken through the resulting two-port.
struct RefTrials {
    RefPadsOf PadsOf;
    std::vector<double> Tolerances;
    std::shared_ptr<const DutData> A, B;
    std::uint64_t Seed = 1;

    std::vector<double> FactorsOf(int k) const {
        std::vector<double> factors(Tolerances.size());
        TrialFactors(Tolerances, Seed, static_cast<std::uint64_t>(k), factors);
        return factors;
    }
    // The return loss at f on the state the footprint matches worst there, and that reflection.
    double WorstState(const std::vector<double>& factors, double f, Z& reflection) const {
        const testing::RefS s = testing::ReferenceS(PadsOf(factors, TwoPiRef * f), f);
        double worst = 1e300;
        for (const Z load : {RefLoadAt(*A, f), RefLoadAt(*B, f)}) {
            const Z r = s.S11 + s.S21 * s.S12 * load / (1.0 - s.S22 * load);
            if (RlDb(r) < worst) {
                worst = RlDb(r);
                reflection = r;
            }
        }
        return worst;
    }
    double Worst(const std::vector<double>& factors, const std::vector<double>& band) const {
        Z unused;
        double worst = 1e300;
        for (const double f : band)
            worst = std::min(worst, WorstState(factors, f, unused));
        return worst;
    }
    // The trials' worst return loss over the band, one each.
    std::vector<double> TrialWorst(int trials, const std::vector<double>& band) const {
        std::vector<double> worst;
        for (int k = 0; k < trials; ++k)
            worst.push_back(Worst(FactorsOf(k), band));
        return worst;
    }
    double WorstCorner(const std::vector<double>& band) const {
        double corner = 1e300;
        std::vector<double> factors(Tolerances.size());
        for (std::uint32_t bits = 0; bits < (1u << factors.size()); ++bits) {
            for (std::size_t i = 0; i < factors.size(); ++i)
                factors[i] = bits & (1u << i) ? 1 + Tolerances[i] : 1 - Tolerances[i];
            corner = std::min(corner, Worst(factors, band));
        }
        return corner;
    }
};

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

std::vector<double> InBand(const DutData& dut) {
    std::vector<double> band;
    for (const double f : dut.Frequencies)
        if (f >= 2.4e9 && f <= 2.5e9)
            band.push_back(f);
    return band;
}

TEST(BandStudyFootprintTest, TheFittedPartsMoveWithinTheirToleranceOnTheWorstState) {
    const auto a = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    const auto b = Rlc(20, 2.6e-9, 1.9e-12, 2.2e9, 2.7e9, 26);
    BandQuery query;
    query.States = {{a, "a.s1p"}, {b, "b.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Model.Circuit = FootprintCircuit;
    query.Model.Pads = Parsed("shunt C 1.5p Q=60@2.4G; series L 3.3n R=0.8; series line Z0=70 len=6m eeff=2.9; "
                              "shunt L 8.2n; series R 3");
    query.Tolerance = 0.1;
    query.Trials = 400;
    query.Seed = 11;
    query.PortPair = true;
    // The Q's loss grows with its capacitance, the 0.8 ohm stays, the resistor moves.
    RefTrials ref;
    ref.PadsOf = [](const std::vector<double>& x, double w) {
        RefPad line;
        line.What = RefPad::Line;
        line.Z0 = 70;
        line.Length = 6e-3;
        line.Eeff = 2.9;
        const double c = 1.5e-12 * x[0];
        return std::vector<RefPad>{Shunt([=](double) { return Z{w * c / 60, w * c}; }),
                                   Series([=](double) { return Z{0.8, w * 3.3e-9 * x[1]}; }), line,
                                   Shunt([=](double) { return 1.0 / Z{0, w * 8.2e-9 * x[2]}; }),
                                   Series([=](double) { return Z{3 * x[3], 0}; })};
    };
    ref.Tolerances.assign(4, 0.1);
    ref.A = a;
    ref.B = b;
    ref.Seed = query.Seed;
    const std::vector<double> band = InBand(*a);
    ASSERT_EQ(band.size(), 11u);
    const std::vector<double> trialWorst = ref.TrialWorst(query.Trials, band);
    // The target at the trials' median, so that the yield decides something.
    query.TargetDb = Median(trialWorst);

    const BandFindings found = StudyBand(query);
    ASSERT_EQ(found.Fault, BandFindings::Problem::None) << found.Error;

    const auto passed = std::count_if(trialWorst.begin(), trialWorst.end(),
                                      [&](double rl) { return rl >= query.TargetDb; });
    EXPECT_NEAR(found.PairYield.Yield * query.Trials, double(passed), 2);
    EXPECT_EQ(found.PairYield.Trials, query.Trials);
    EXPECT_EQ(found.PairTolerances, (std::array{0.1, 0.1}));
    EXPECT_NEAR(found.PairYield.WorstCornerDb, ref.WorstCorner(band), 1e-6);

    // The spread over all of the first state's frequencies, the second state covering them.
    ASSERT_EQ(found.Spreads.size(), 1u);
    const StateSpread& spread = found.Spreads.front();
    ASSERT_EQ(spread.Frequencies, a->Frequencies);
    ASSERT_EQ(spread.Spread.MinDb.size(), a->Frequencies.size());
    ASSERT_EQ(spread.Spread.MaxDb.size(), a->Frequencies.size());
    Z unused;
    for (std::size_t i = 0; i < a->Frequencies.size(); ++i) {
        double low = 1e300, high = -1e300;
        for (int k = 0; k < query.Trials; ++k) {
            const double rl = ref.WorstState(ref.FactorsOf(k), a->Frequencies[i], unused);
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
            ref.WorstState(ref.FactorsOf(k), band[i], reflection);
            const TComplex dot = found.Cloud[std::size_t(k) * band.size() + i];
            EXPECT_NEAR(dot.real(), reflection.real(), 1e-9);
            EXPECT_NEAR(dot.imag(), reflection.imag(), 1e-9);
        }
}

// A library's part moves its admittance within the library's own tolerance, the inductor within the
// mode's, and a part file, the part measured, is held.
TEST(BandStudyFootprintTest, ALibraryPartMovesWithinTheLibrarysToleranceAndAPartFileIsHeld) {
    const auto a = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    const auto b = Rlc(20, 2.6e-9, 1.9e-12, 2.2e9, 2.7e9, 26);
    testing::TempDir dir;
    std::filesystem::create_directories(dir.Path / "lib");
    // The parts at the first state's own frequencies: nothing is interpolated there.
    const auto part = [&](double c) { return testing::CapacitorPart(c, 0.4e-9, 0.1); };
    for (int n = 1; n <= 4; ++n)
        testing::WriteBytes(dir.Path / "lib" / ("C" + std::to_string(n) + "p.s2p"),
                            testing::PartFileText(a->Frequencies, part(n * 1e-12), false));
    testing::WriteBytes(dir.Path / "lib" / "Zemra_PXI_Library.ini", "[Library]\nTolerance=7\n");
    testing::WriteBytes(dir.Path / "fixed.s2p", testing::PartFileText(a->Frequencies, part(0.8e-12), false));

    BandQuery query;
    query.States = {{a, "a.s1p"}, {b, "b.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Model.Circuit = FootprintCircuit;
    query.Model.Pads = Parsed("series L 3.3n; shunt library:\"" + NativeFromPath(dir.Path / "lib") +
                              "\"@series C 2.1p; series part:\"" + NativeFromPath(dir.Path / "fixed.s2p") +
                              "\"@series");
    query.Mode = 1; // E12: 10 %
    query.Trials = 400;
    query.Seed = 3;
    query.PortPair = true;
    RefTrials ref;
    ref.PadsOf = [&](const std::vector<double>& x, double w) {
        return std::vector<RefPad>{Series([=](double) { return Z{0, w * 3.3e-9 * x[0]}; }),
                                   Shunt([=](double f) { return x[1] / part(2e-12)(f); }),
                                   Series([=](double f) { return part(0.8e-12)(f); })};
    };
    ref.Tolerances = {0.10, 0.07};
    ref.A = a;
    ref.B = b;
    ref.Seed = query.Seed;
    const std::vector<double> band = InBand(*a);
    const std::vector<double> trialWorst = ref.TrialWorst(query.Trials, band);
    query.TargetDb = Median(trialWorst);

    const BandFindings found = StudyBand(query);
    ASSERT_EQ(found.Fault, BandFindings::Problem::None) << found.Error;
    EXPECT_EQ(found.PairTolerances, (std::array{0.07, 0.10}));
    const auto passed = std::count_if(trialWorst.begin(), trialWorst.end(),
                                      [&](double rl) { return rl >= query.TargetDb; });
    EXPECT_NEAR(found.PairYield.Yield * query.Trials, double(passed), 2);
    EXPECT_NEAR(found.PairYield.WorstCornerDb, ref.WorstCorner(band), 1e-6);
    // The spread over the parts' frequencies, the first state's.
    ASSERT_EQ(found.Spreads.size(), 1u);
    ASSERT_EQ(found.Spreads.front().Frequencies, a->Frequencies);
    Z unused;
    for (const std::size_t i : {std::size_t{0}, std::size_t{15}, std::size_t{30}}) {
        double low = 1e300;
        for (int k = 0; k < query.Trials; ++k)
            low = std::min(low, ref.WorstState(ref.FactorsOf(k), a->Frequencies[i], unused));
        EXPECT_NEAR(found.Spreads.front().Spread.MinDb[i], low, 1e-8);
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
