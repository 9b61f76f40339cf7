// The footprint search against an exhaustive search of the same grid worked out apart, with return
// loss and delivered power, one DUT state and two; its yield; the bounded search; what it refuses.

#include "tuning/FootprintSearch.h"

#include "BandReference.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

using testing::RefGrid;
using Z = std::complex<double>;

// A series R-L-C load sampled at `points` frequencies from f1 to f2.
std::shared_ptr<const DutData> Rlc(double r, double l, double c, double f1, double f2, int points) {
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = f1 + (f2 - f1) * i / (points - 1);
        const double w = 2 * std::numbers::pi * f;
        const TComplex z{r, w * l - 1 / (w * c)};
        dut->Frequencies.push_back(f);
        dut->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    return dut;
}

Footprint Parsed(const std::string& text) {
    Footprint pads;
    const std::string problem = ParseFootprint(text, pads);
    EXPECT_EQ(problem, "") << text;
    return pads;
}

// A pad of the reference: nothing, an ideal L or C in series or as a shunt, or the lossy fixed
// series pad.
struct RefElement {
    bool Shunt = false;
    char Kind = 0; // 0 absent, 'L', 'C', 'Z' (series, FixedSeries)
    double Value = 0;
    double Q = 0; // a constant Q: R = wL / Q, G = wC / Q
};

// The fixed series pad of the lossy case: L 2.2 nH with 3 ohm in series.
Z FixedSeries(double f) {
    return {3.0, 2 * std::numbers::pi * f * 2.2e-9};
}

// The chain matrix of the pads from the test port on, and from it what the test port sees of a
// load: |reflection|^2, and the delivered share of a 50 ohm source's available power.
struct RefFigures {
    double G2 = 0, Share = 0;
};
RefFigures RefAt(const std::vector<RefElement>& pads, double f, Z load) {
    const double w = 2 * std::numbers::pi * f;
    Z a = 1, b = 0, c = 0, d = 1;
    for (const RefElement& pad : pads) {
        if (pad.Kind == 0)
            continue;
        const Z x = pad.Kind == 'Z' ? FixedSeries(f) : w * pad.Value * Z{pad.Q > 0 ? 1 / pad.Q : 0.0, 1};
        // x is jwL + R, an impedance, or jwC + G, an admittance.
        Z pb = 0, pc = 0;
        if (!pad.Shunt)
            pb = pad.Kind == 'C' ? 1.0 / x : x;
        else
            pc = pad.Kind == 'L' ? 1.0 / x : x;
        const Z na = a + b * pc, nb = a * pb + b, nc = c + d * pc, nd = c * pb + d;
        a = na, b = nb, c = nc, d = nd;
    }
    const Z zl = 50.0 * (1.0 + load) / (1.0 - load);
    const Z zin = (a * zl + b) / (c * zl + d);
    const Z gin = (zin - 50.0) / (zin + 50.0);
    const Z sum = a + b / zl + 50.0 * c + 50.0 * d / zl;
    return {std::norm(gin), 200.0 * (1.0 / zl).real() / std::norm(sum)};
}

struct RefLoads {
    std::vector<double> Frequencies;
    std::vector<std::vector<Z>> Loads; // [frequency][state]
};

// The states at the first state's frequencies in the band, each other one by its own formula (the
// R-L-C loads are smooth, and the search interpolates between its points; the states share grids here).
RefLoads RefLoadsOf(const std::vector<std::shared_ptr<const DutData>>& states, double low, double high) {
    RefLoads ref;
    for (std::size_t k = 0; k < states[0]->Frequencies.size(); ++k)
        if (states[0]->Frequencies[k] >= low && states[0]->Frequencies[k] <= high) {
            ref.Frequencies.push_back(states[0]->Frequencies[k]);
            ref.Loads.emplace_back();
            for (const auto& state : states)
                ref.Loads.back().push_back(state->S.S11[k]);
        }
    return ref;
}

// Worst and mean over the frequencies of each frequency's worst state, in dB, larger better.
struct RefScore {
    double Worst = 1e300, Mean = 0, WorstRl = 1e300, WorstPower = 1e300;
};
RefScore Score(const std::vector<RefElement>& pads, const RefLoads& ref, bool power) {
    RefScore score;
    for (std::size_t f = 0; f < ref.Frequencies.size(); ++f) {
        double rl = 1e300, delivered = 1e300;
        for (const Z load : ref.Loads[f]) {
            const RefFigures x = RefAt(pads, ref.Frequencies[f], load);
            rl = std::min(rl, -10 * std::log10(x.G2));
            delivered = std::min(delivered, 10 * std::log10(x.Share));
        }
        const double figure = power ? delivered : rl;
        score.Worst = std::min(score.Worst, figure);
        score.Mean += figure / static_cast<double>(ref.Frequencies.size());
        score.WorstRl = std::min(score.WorstRl, rl);
        score.WorstPower = std::min(score.WorstPower, delivered);
    }
    return score;
}

// A free pad's choices in the reference: absent, then the grid's inductors (not for ?C), then its
// capacitors (not for ?L); typical parts have a Q of 30 (L) and 100 (C).
std::vector<RefElement> RefChoices(const FootprintPad& free, std::int32_t mode, bool typical) {
    const bool shunt = free.Where == Position::Shunt;
    std::vector<RefElement> choices{{shunt, 0, 0, 0}};
    for (const char kind : {'L', 'C'}) {
        const bool allowed = kind == 'L' ? free.Element != PadElement::FreeCapacitor
                                         : free.Element != PadElement::FreeInductor;
        for (const double v : RefGrid(kind == 'L', mode))
            if (allowed && v != 0)
                choices.push_back({shunt, kind, v, typical ? (kind == 'L' ? 30.0 : 100.0) : 0.0});
    }
    return choices;
}

// The reference of an assignment the search returned.
std::vector<RefElement> RefOf(const Footprint& pads) {
    std::vector<RefElement> ref;
    for (const FootprintPad& pad : pads) {
        RefElement& e = ref.emplace_back();
        e.Shunt = pad.Where == Position::Shunt;
        if (pad.Element == PadElement::Inductor && pad.Loss != 0)
            e.Kind = 'Z';
        else if (pad.Element == PadElement::Inductor)
            e.Kind = 'L';
        else if (pad.Element == PadElement::Capacitor)
            e.Kind = 'C';
        e.Value = pad.Value;
        e.Q = pad.Q;
    }
    return ref;
}

struct ExhaustiveCase {
    const char* Name;
    const char* Footprint;
    bool Power;
    bool TwoStates;
    bool Typical = false;
};

void PrintTo(const ExhaustiveCase& c, std::ostream* out) {
    *out << c.Name;
}

class FootprintExhaustiveTest : public ::testing::TestWithParam<ExhaustiveCase> {};

TEST_P(FootprintExhaustiveTest, TheOptimaAreTheGridsOwnWhateverTheThreads) {
    const ExhaustiveCase& c = GetParam();
    const auto free = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    const auto hand = Rlc(25, 3.6e-9, 1.3e-12, 2.3e9, 2.6e9, 31);
    FootprintQuery query;
    query.States = {{free, "free.s1p"}};
    if (c.TwoStates)
        query.States.push_back({hand, "hand.s1p"});
    query.Bands = {{2.4e9, 2.5e9}};
    query.Pads = Parsed(c.Footprint);
    query.Mode = 0; // E6
    query.Rank = c.Power ? BandRank::DeliveredPower : BandRank::ReturnLoss;
    query.Top = 4;
    query.Trials = 0;
    if (c.Typical)
        query.Losses = MatchLosses::TypicalParts;
    const FootprintFindings found = SearchFootprint(query);
    ASSERT_EQ(found.Fault, FootprintFindings::Problem::None) << found.Error;
    EXPECT_TRUE(found.Exact);

    // Every assignment of the E6 grid to the free pads, judged apart.
    std::vector<std::shared_ptr<const DutData>> states{free};
    if (c.TwoStates)
        states.push_back(hand);
    const RefLoads ref = RefLoadsOf(states, 2.4e9, 2.5e9);
    const std::vector<RefElement> fixed = RefOf(query.Pads);
    std::vector<std::size_t> freePads;
    std::vector<std::vector<RefElement>> choices;
    for (std::size_t k = 0; k < query.Pads.size(); ++k)
        if (IsFree(query.Pads[k])) {
            freePads.push_back(k);
            choices.push_back(RefChoices(query.Pads[k], 0, c.Typical));
        }
    ASSERT_EQ(freePads.size(), 3u);
    EXPECT_EQ(found.GridCandidates, choices[0].size() * choices[1].size() * choices[2].size());
    std::vector<RefScore> scores;
    std::vector<RefElement> pads = fixed;
    for (const RefElement& a : choices[0])
        for (const RefElement& b : choices[1])
            for (const RefElement& d : choices[2]) {
                pads[freePads[0]] = a;
                pads[freePads[1]] = b;
                pads[freePads[2]] = d;
                scores.push_back(Score(pads, ref, c.Power));
            }
    std::sort(scores.begin(), scores.end(),
              [](const RefScore& x, const RefScore& y) { return x.Worst > y.Worst; });
    ASSERT_EQ(found.Best.size(), 4u);
    for (std::size_t k = 0; k < found.Best.size(); ++k) {
        SCOPED_TRACE(k);
        const FootprintAssignment& best = found.Best[k];
        // The k-th best worst figure of the grid, and the search's own figures of its assignment.
        const RefScore mine = Score(RefOf(best.Pads), ref, c.Power);
        EXPECT_NEAR(mine.Worst, scores[k].Worst, 1e-9);
        EXPECT_NEAR(c.Power ? best.Score.WorstPowerDb : best.Score.WorstDb, mine.Worst, 1e-9);
        EXPECT_NEAR(c.Power ? best.Score.MeanPowerDb : best.Score.MeanDb, mine.Mean, 1e-9);
        EXPECT_NEAR(best.Score.WorstDb, mine.WorstRl, 1e-9);
        EXPECT_NEAR(best.Score.WorstPowerDb, mine.WorstPower, 1e-9);
        // The assignment reads back from its text, every free pad filled.
        Footprint back;
        EXPECT_EQ(ParseFootprint(FootprintText(best.Pads), back), "");
        EXPECT_EQ(back, best.Pads);
        EXPECT_EQ(FreePadProblem(best.Pads), "");
        for (const FootprintPad& pad : best.Pads)
            if (pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor) {
                EXPECT_EQ(pad.Q, !c.Typical ? 0.0 : pad.Element == PadElement::Inductor ? 30.0 : 100.0);
            }
    }

    // The same findings on one thread and on several.
    for (const unsigned threads : {1u, 3u}) {
        FootprintQuery again = query;
        again.Threads = threads;
        const FootprintFindings other = SearchFootprint(again);
        ASSERT_EQ(other.Best.size(), found.Best.size());
        for (std::size_t k = 0; k < found.Best.size(); ++k) {
            EXPECT_EQ(other.Best[k].Pads, found.Best[k].Pads) << threads << " " << k;
            EXPECT_EQ(other.Best[k].Score.MeanDb, found.Best[k].Score.MeanDb) << threads << " " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FootprintExhaustiveTest,
    ::testing::Values(ExhaustiveCase{"PiReturnLoss", "shunt ?; series ?; shunt ?", false, false},
                      ExhaustiveCase{"PiReturnLossTwoStates", "shunt ?; series ?; shunt ?", false, true},
                      // A lossy fixed pad between the free ones: the power counts what it burns.
                      ExhaustiveCase{"LossyPadPowerTwoStates",
                                     "shunt ?; series L 2.2n R=3; series ?; shunt ?", true, true},
                      ExhaustiveCase{"TeePower", "series ?; shunt ?; series ?", true, false},
                      // Typical parts' losses, written into the fitted pads.
                      ExhaustiveCase{"PiTypicalPartsPower", "shunt ?; series ?L; shunt ?", true, true, true}),
    [](const ::testing::TestParamInfo<ExhaustiveCase>& info) { return std::string(info.param.Name); });

TEST(FootprintSearchTest, TheYieldMovesEachFittedPartByItsTolerance) {
    const auto dut = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    FootprintQuery query;
    query.States = {{dut, "dut.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Pads = Parsed("shunt ?; series ?L; shunt ?C; series L 1n");
    query.Mode = 1;
    query.Top = 2;
    query.TargetDb = 12;
    query.Tolerance = 0.08;
    query.Trials = 2000;
    query.Seed = 7;
    const FootprintFindings found = SearchFootprint(query);
    ASSERT_EQ(found.Fault, FootprintFindings::Problem::None) << found.Error;
    const RefLoads ref = RefLoadsOf({dut}, 2.4e9, 2.5e9);
    for (const FootprintAssignment& best : found.Best) {
        SCOPED_TRACE(FootprintText(best.Pads));
        std::vector<std::size_t> fitted; // the fitted parts from the test port
        for (std::size_t k = 0; k < 3; ++k)
            if (best.Pads[k].Element == PadElement::Inductor || best.Pads[k].Element == PadElement::Capacitor)
                fitted.push_back(k);
        ASSERT_FALSE(fitted.empty());
        const std::vector<double> tolerances(fitted.size(), 0.08);
        const auto rlOf = [&](const std::vector<double>& factors) {
            std::vector<RefElement> pads = RefOf(best.Pads);
            for (std::size_t i = 0; i < fitted.size(); ++i)
                pads[fitted[i]].Value *= factors[i];
            return Score(pads, ref, false).WorstRl;
        };
        int passed = 0;
        std::vector<double> factors(fitted.size());
        for (int k = 0; k < query.Trials; ++k) {
            TrialFactors(tolerances, query.Seed, static_cast<std::uint64_t>(k), factors);
            passed += rlOf(factors) >= query.TargetDb ? 1 : 0;
        }
        EXPECT_NEAR(best.Yield.Yield * query.Trials, passed, 2);
        EXPECT_EQ(best.Yield.Trials, query.Trials);
        double corner = 1e300;
        for (std::uint32_t bits = 0; bits < (1u << fitted.size()); ++bits) {
            for (std::size_t i = 0; i < fitted.size(); ++i)
                factors[i] = bits & (1u << i) ? 1.08 : 0.92;
            corner = std::min(corner, rlOf(factors));
        }
        EXPECT_NEAR(best.Yield.WorstCornerDb, corner, 1e-6);
    }
}

TEST(FootprintSearchTest, JudgedLosslessTheFixedPadsComeBackWithTheirOwnLosses) {
    const auto dut = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    FootprintQuery query;
    query.States = {{dut, "dut.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Mode = 0;
    query.Losses = MatchLosses::Lossless;
    query.Pads = Parsed("shunt ?; series ?; series L 1n R=0.5");
    const FootprintFindings lossy = SearchFootprint(query);
    query.Pads = Parsed("shunt ?; series ?; series L 1n");
    const FootprintFindings bare = SearchFootprint(query);
    ASSERT_EQ(lossy.Fault, FootprintFindings::Problem::None) << lossy.Error;
    ASSERT_FALSE(lossy.Best.empty());
    ASSERT_EQ(lossy.Best.size(), bare.Best.size());
    const FootprintPad fixed = Parsed("shunt ?; series ?; series L 1n R=0.5")[2];
    for (std::size_t k = 0; k < lossy.Best.size(); ++k) {
        SCOPED_TRACE(FootprintText(lossy.Best[k].Pads));
        EXPECT_EQ(lossy.Best[k].Pads[2], fixed);
        EXPECT_EQ(lossy.Best[k].Pads[0], bare.Best[k].Pads[0]);
        EXPECT_EQ(lossy.Best[k].Pads[1], bare.Best[k].Pads[1]);
        EXPECT_EQ(lossy.Best[k].Score.WorstDb, bare.Best[k].Score.WorstDb) << "judged without the loss";
    }
}

TEST(FootprintSearchTest, BeyondThreeFreePadsTheBudgetBoundsTheSearchAndSaysSo) {
    const auto dut = Rlc(8, 6e-9, 0.9e-12, 2.3e9, 2.6e9, 31);
    FootprintQuery query;
    query.States = {{dut, "dut.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Pads = Parsed("shunt ?C; series ?L; shunt ?C; series ?L");
    query.Mode = 0;
    query.Top = 3;
    query.Trials = 0;
    // The whole grid fits the default budget: exact.
    const FootprintFindings exact = SearchFootprint(query);
    ASSERT_EQ(exact.Fault, FootprintFindings::Problem::None) << exact.Error;
    EXPECT_TRUE(exact.Exact);
    EXPECT_EQ(exact.GridCandidates, 26u * 26u * 26u * 26u);

    query.CandidateBudget = 60'000;
    const FootprintFindings bounded = SearchFootprint(query);
    ASSERT_EQ(bounded.Fault, FootprintFindings::Problem::None) << bounded.Error;
    EXPECT_FALSE(bounded.Exact);
    EXPECT_GT(bounded.Evaluated, 0u);
    EXPECT_LE(bounded.Evaluated, query.CandidateBudget);
    ASSERT_FALSE(bounded.Best.empty());
    EXPECT_LE(bounded.Best[0].Score.WorstDb, exact.Best[0].Score.WorstDb + 1e-12);
    // Its best is no worse than the best with every free pad absent.
    const RefLoads ref = RefLoadsOf({dut}, 2.4e9, 2.5e9);
    EXPECT_GE(bounded.Best[0].Score.WorstDb, Score(std::vector<RefElement>(4), ref, false).Worst - 1e-9);
}

TEST(FootprintSearchTest, WhatCannotBeSearchedIsRefused) {
    using Problem = FootprintFindings::Problem;
    const auto dut = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    struct Case {
        const char* Name;
        std::vector<DutState> States;
        Footprint Pads;
        FrequencyBand Band;
        Problem Fault;
        const char* Names; // what the error holds
    };
    const std::vector<Case> cases{
        {"no state", {}, Parsed("series ?"), {2.4e9, 2.5e9}, Problem::NoDut, ""},
        {"no free pad",
         {{dut, "d"}},
         Parsed("series L 1n; shunt C 1p"),
         {2.4e9, 2.5e9},
         Problem::Footprint,
         "no free pad"},
        {"band without points", {{dut, "d"}}, Parsed("series ?"), {1e9, 1.1e9}, Problem::NoFrequency, ""},
        {"state outside",
         {{dut, "d"}, {Rlc(12, 3e-9, 1.6e-12, 2.45e9, 2.6e9, 9), "hand.s1p"}},
         Parsed("series ?"),
         {2.4e9, 2.5e9},
         Problem::StateOutside,
         "hand.s1p"},
        {"unreadable part",
         {{dut, "d"}},
         Parsed("series ?; shunt part:/nonexistent/x.s2p@shunt"),
         {2.4e9, 2.5e9},
         Problem::Elements,
         "x.s2p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FootprintQuery query;
        query.States = c.States;
        query.Bands = {c.Band};
        query.Pads = c.Pads;
        const FootprintFindings found = SearchFootprint(query);
        EXPECT_EQ(found.Fault, c.Fault);
        EXPECT_NE(found.Error.find(c.Names), std::string::npos) << found.Error;
        EXPECT_TRUE(found.Best.empty());
    }
}

} // namespace
} // namespace zemra
