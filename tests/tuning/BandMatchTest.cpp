#include "BandMatch.h"

#include "MatchSynthesis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace zemra {
namespace {

using S = ElementSlot;

// An independent reference: each topology as (test port first) which slot sits where, worked out by
// chain matrices from the load. A value of 0 with no loss is an absent element: a wire in series, an
// open in shunt; the two shunt elements of Shunt L - Shunt C sit side by side.
struct RefElement {
    S Value, Loss;
    bool Inductor, Series;
};
const std::array<std::array<RefElement, 2>, 9> RefCircuits{{
    {{{S::L, S::R, true, true}, {S::C, S::G, false, false}}},
    {{{S::C, S::G, false, false}, {S::L, S::R, true, true}}},
    {{{S::L, S::R, true, false}, {S::C, S::G, false, true}}},
    {{{S::C, S::G, false, true}, {S::L, S::R, true, false}}},
    {{{S::L, S::R, true, false}, {S::C, S::G, false, false}}},
    {{{S::C1, S::G1, false, true}, {S::C2, S::G2, false, false}}},
    {{{S::C2, S::G2, false, false}, {S::C1, S::G1, false, true}}},
    {{{S::L1, S::R1, true, true}, {S::L2, S::R2, true, false}}},
    {{{S::L2, S::R2, true, false}, {S::L1, S::R1, true, true}}},
}};

double RefSquaredReflection(std::int32_t topology, const std::array<double, SlotCount>& v, double f, TComplex load) {
    const double w = 2 * std::numbers::pi * f;
    TComplex zl = 50.0 * (1.0 + load) / (1.0 - load);
    // Walk from the DUT port towards the test port, as an impedance.
    const auto& circuit = RefCircuits[static_cast<std::size_t>(topology)];
    for (int k = 1; k >= 0; --k) {
        const RefElement& e = circuit[static_cast<std::size_t>(k)];
        const double value = v[static_cast<std::size_t>(CodeOf(e.Value))];
        const double loss = v[static_cast<std::size_t>(CodeOf(e.Loss))];
        if (value == 0 && loss == 0)
            continue;
        const TComplex own{loss, w * value};
        if (e.Series)
            zl += e.Inductor ? own : 1.0 / own;
        else
            zl = 1.0 / (1.0 / zl + (e.Inductor ? 1.0 / own : own));
    }
    return std::norm((zl - 50.0) / (zl + 50.0));
}

struct RefScore {
    double Worst; // dB
    double Mean;  // dB
};

RefScore RefScorePair(std::int32_t topology, std::array<double, 2> pair, std::array<double, SlotCount> v,
                      const BandLoads& loads) {
    const auto slots = MatchedSlots(topology);
    v[static_cast<std::size_t>(CodeOf(slots[0]))] = pair[0];
    v[static_cast<std::size_t>(CodeOf(slots[1]))] = pair[1];
    RefScore s{1e300, 0};
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
        const double rl = -10 * std::log10(RefSquaredReflection(topology, v, loads.Frequencies[f], loads.Loads[f]));
        s.Worst = std::min(s.Worst, rl);
        s.Mean += rl;
    }
    s.Mean /= static_cast<double>(loads.Frequencies.size());
    return s;
}

double Parsed(const std::string& text) {
    double x = 0;
    std::from_chars(text.data(), text.data() + text.size(), x);
    return x;
}

// The grid written out here: 0, then the E-series entries (two digits) or three significant digits
// (never finer than 0.01 pF) from the lower end of the range to its upper end.
std::vector<double> RefGrid(bool inductor, std::int32_t mode) {
    static const std::vector<int> e6{10, 15, 22, 33, 47, 68};
    static const std::vector<int> e12{10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
    static const std::vector<int> e24{10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                      33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};
    const int lowExponent = inductor ? -10 : -13; // 1e-10 H, 1e-13 F
    std::vector<double> grid{0.0};
    for (int e = lowExponent; e < lowExponent + 4; ++e) {
        if (mode <= 2) {
            for (int d : (mode == 0 ? e6 : mode == 1 ? e12 : e24))
                grid.push_back(Parsed(std::to_string(d) + "e" + std::to_string(e - 1)));
        } else {
            for (int k = 100; k < 1000; ++k)
                if (e - 2 >= -14 || k % 10 == 0)
                    grid.push_back(Parsed(std::to_string(k) + "e" + std::to_string(e - 2)));
        }
    }
    grid.push_back(Parsed("1e" + std::to_string(lowExponent + 4)));
    return grid;
}

bool InductorSlot(S slot) {
    return slot == S::L || slot == S::L1 || slot == S::L2;
}

struct RefBest {
    double Worst = -1e300;
    double BestMeanAtWorst = -1e300;
};

// Every pair of the grid; the best worst return loss, and the best mean among the pairs within
// `near` dB of it (rounding differences between the two computations decide nothing).
RefBest Exhaustive(std::int32_t topology, std::int32_t mode, const std::array<double, SlotCount>& v,
                   const BandLoads& loads, double near) {
    const auto slots = MatchedSlots(topology);
    const std::vector<double> g0 = RefGrid(InductorSlot(slots[0]), mode), g1 = RefGrid(InductorSlot(slots[1]), mode);
    std::vector<RefScore> scores;
    RefBest best;
    for (double a : g0)
        for (double b : g1) {
            scores.push_back(RefScorePair(topology, {a, b}, v, loads));
            best.Worst = std::max(best.Worst, scores.back().Worst);
        }
    for (const RefScore& s : scores)
        if (s.Worst >= best.Worst - near)
            best.BestMeanAtWorst = std::max(best.BestMeanAtWorst, s.Mean);
    return best;
}

// A series R-L-C antenna-like load, sampled at `points` frequencies from f1 to f2.
DutData RlcDut(double r, double l, double c, double f1, double f2, int points) {
    DutData dut;
    dut.Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = f1 + (f2 - f1) * i / (points - 1);
        const double w = 2 * std::numbers::pi * f;
        const TComplex z{r, w * l - 1 / (w * c)};
        dut.Frequencies.push_back(f);
        dut.S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    return dut;
}

// A lossless load: nothing passive matches it, every circuit returns all of the power.
DutData ReactiveDut(double f1, double f2, int points) {
    DutData dut;
    dut.Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = f1 + (f2 - f1) * i / (points - 1);
        dut.Frequencies.push_back(f);
        dut.S.S11.push_back(std::polar(1.0, 0.3 + 0.002 * i));
    }
    return dut;
}

TEST(BandMatchTest, TheLoadsAreTheFilesOwnFrequenciesInsideTheBands) {
    const DutData dut = RlcDut(20, 5e-9, 2e-12, 1e9, 2e9, 11); // 1.0, 1.1, ... 2.0 GHz
    // Edges included, overlapping bands give a frequency once, a band the wrong way round gives none.
    const std::vector<FrequencyBand> bands{{1.55e9, 1.52e9}, {1.25e9, 1.4e9}, {1.9e9, 2.5e9}, {1.35e9, 1.45e9}};
    const BandLoads loads = LoadsInBands(dut, bands);
    ASSERT_EQ(loads.Frequencies.size(), 4u);
    EXPECT_EQ(loads.Frequencies[0], dut.Frequencies[3]);
    EXPECT_EQ(loads.Frequencies[1], dut.Frequencies[4]);
    EXPECT_EQ(loads.Frequencies[2], dut.Frequencies[9]);
    EXPECT_EQ(loads.Frequencies[3], dut.Frequencies[10]);
    EXPECT_EQ(loads.Loads[2], dut.S.S11[9]);
    EXPECT_TRUE(LoadsInBands(dut, std::vector<FrequencyBand>{{2.1e9, 3e9}}).Frequencies.empty());
}

TEST(BandMatchTest, TheCandidatesAreTheModesScaleInTheRangeWithAbsentFirst) {
    for (std::int32_t mode = 0; mode < 4; ++mode)
        for (const bool inductor : {true, false}) {
            SCOPED_TRACE(std::to_string(mode) + (inductor ? " L" : " C"));
            const auto kind = inductor ? ElementKind::Inductor : ElementKind::Capacitor;
            EXPECT_EQ(CandidateValues(kind, mode), RefGrid(inductor, mode));
        }
    EXPECT_EQ(CandidateValues(ElementKind::Inductor, 2).size(), 4u * 24 + 2);
}

struct ExhaustiveCase {
    const char* Name;
    DutData Dut;
    std::vector<FrequencyBand> Bands;
    std::vector<std::int32_t> Modes;
    std::vector<std::int32_t> Topologies;
    bool Lossy;
};

TEST(BandMatchTest, TheSnappedOptimumIsTheGridsOptimum) {
    std::vector<std::int32_t> all;
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        all.push_back(t);
    const std::vector<ExhaustiveCase> cases{
        {"small resonant antenna", RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31), {{2.4e9, 2.5e9}}, {0, 1, 2}, all,
         false},
        {"high resistance, two bands", RlcDut(180, 12e-9, 0.5e-12, 0.7e9, 1.0e9, 31), {{0.7e9, 0.75e9}, {0.9e9, 0.95e9}},
         {0, 2}, all, true},
        {"capacitive low band", RlcDut(8, 1e-9, 20e-12, 100e6, 200e6, 21), {{120e6, 160e6}}, {1, 2}, all, false},
        {"unmatchable", ReactiveDut(1e9, 1.2e9, 11), {{1e9, 1.2e9}}, {2}, all, false},
        {"smooth, three frequencies", RlcDut(25, 6e-9, 1.2e-12, 1.8e9, 2.0e9, 3), {{1.8e9, 2.0e9}}, {3}, {0, 5}, false},
    };
    for (const ExhaustiveCase& c : cases) {
        const BandLoads loads = LoadsInBands(c.Dut, c.Bands);
        std::array<double, SlotCount> values{};
        if (c.Lossy) {
            for (const S loss : {S::R, S::R1, S::R2})
                values[static_cast<std::size_t>(CodeOf(loss))] = 0.3;
            for (const S loss : {S::G, S::G1, S::G2})
                values[static_cast<std::size_t>(CodeOf(loss))] = 2e-4;
        }
        for (const std::int32_t mode : c.Modes)
            for (const std::int32_t topology : c.Topologies) {
                SCOPED_TRACE(std::string(c.Name) + ", mode " + std::to_string(mode) + ", topology " +
                             std::to_string(topology));
                const BandMatch match = OptimiseBand(topology, loads, values, mode);
                ASSERT_TRUE(match.Found);
                const auto slots = MatchedSlots(topology);
                for (std::size_t i = 0; i < 2; ++i) {
                    const std::vector<double> grid = RefGrid(InductorSlot(slots[i]), mode);
                    EXPECT_TRUE(std::find(grid.begin(), grid.end(), match.Snapped[i]) != grid.end());
                }
                const double near = 1e-9;
                const RefBest best = Exhaustive(topology, mode, values, loads, near);
                const RefScore ours = RefScorePair(topology, match.Snapped, values, loads);
                EXPECT_NEAR(ours.Worst, best.Worst, near);
                EXPECT_GE(ours.Mean, best.BestMeanAtWorst - 1e-6);
                EXPECT_NEAR(match.SnappedScore.WorstDb, ours.Worst, 1e-6);
                EXPECT_NEAR(match.SnappedScore.MeanDb, ours.Mean, 1e-6);
                EXPECT_GE(match.ContinuousWorstDb, match.SnappedScore.WorstDb - 1e-9);
                const RefScore continuous = RefScorePair(topology, match.Continuous, values, loads);
                EXPECT_NEAR(continuous.Worst, match.ContinuousWorstDb, 1e-6);
            }
    }
}

TEST(BandMatchTest, TheScoreNamesThePowerTheCircuitBurns) {
    // A series capacitor of 0 F with 20 mS loss is a 50 ohm resistor before a 50 ohm load: 100 ohm at
    // the test port, and half of the power stays in the resistor.
    std::array<double, SlotCount> values{};
    values[static_cast<std::size_t>(CodeOf(S::G1))] = 0.02;
    BandLoads loads;
    loads.Frequencies = {1e9, 2e9};
    loads.Loads = {0.0, 0.0};
    const BandScore score = ScoreBandPair(5, {0.0, 0.0}, values, loads);
    EXPECT_NEAR(score.WorstDb, -20 * std::log10(50.0 / 150.0), 1e-9);
    EXPECT_NEAR(score.CircuitLossDb, 10 * std::log10(2.0), 1e-9);
    EXPECT_EQ(ScoreBandPair(5, {0.0, 1e-12}, {}, loads).CircuitLossDb, 0.0);
}

TEST(BandMatchTest, NoTopologyReachesTheFloorOnALosslessLoad) {
    const BandLoads loads = LoadsInBands(ReactiveDut(1e9, 1.2e9, 11), std::vector<FrequencyBand>{{1e9, 1.2e9}});
    for (const BandMatch& match : OptimiseAllTopologies(loads, {}, 2))
        EXPECT_LT(match.SnappedScore.WorstDb, BandMatchFloorDb) << match.Topology;
}

TEST(BandMatchTest, OneThreadAndManyFindTheSamePair) {
    const BandLoads loads =
        LoadsInBands(RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31), std::vector<FrequencyBand>{{2.4e9, 2.5e9}});
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        const BandMatch one = OptimiseBand(topology, loads, {}, 2, 1);
        const BandMatch three = OptimiseBand(topology, loads, {}, 2, 3);
        EXPECT_EQ(one.Snapped, three.Snapped) << topology;
    }
}

} // namespace
} // namespace zemra
