// The band study: several DUT states judged on the worst state at every frequency, against an
// exhaustive search worked out apart; which frequencies are judged; what is refused.

#include "tuning/BandStudy.h"

#include "BandReference.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

using testing::InductorSlot;
using testing::RefDeliveredShare;
using testing::RefGrid;
using testing::RefModels;
using testing::RefSquaredReflection;

// A series R-L-C load sampled at `points` frequencies from f1 to f2.
std::shared_ptr<const DutData> Rlc(double r, double l, double c, double f1, double f2, int points) {
    // The points are spread evenly with both ends included, so 31 points from 2.3 to 2.6 GHz lie
    // 10 MHz apart. `points` must be at least 2: with 1 the step divides zero by zero and the
    // frequency becomes NaN.
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = f1 + (f2 - f1) * i / (points - 1);
        const double w = 2 * std::numbers::pi * f;
        // The reactances of the coil and the capacitor have opposite signs, so the load is
        // capacitive below its resonance and inductive above it.
        const TComplex z{r, w * l - 1 / (w * c)};
        dut->Frequencies.push_back(f);
        // The impedance is stored as its reflection against 50 ohm, the form in which a Touchstone
        // file gives S11.
        dut->S.S11.push_back((z - 50.0) / (z + 50.0));
    }
    return dut;
}

// The file's S11 at f, straight between its two neighbouring points.
TComplex RefLoadAt(const DutData& dut, double f) {
    // The search stops at the first point at or above f, so the frequencies must ascend. In a
    // 37-point grid from 2.25 to 2.65 GHz, 2.4 GHz falls between points 13 and 14 and gives k =
    // 14, t = 0.5. A frequency below the first point is extrapolated from the first two points.
    for (std::size_t k = 1; k < dut.Frequencies.size(); ++k)
        if (f <= dut.Frequencies[k]) {
            const double t = (f - dut.Frequencies[k - 1]) / (dut.Frequencies[k] - dut.Frequencies[k - 1]);
            // The real and imaginary parts are interpolated, not magnitude and phase, which would
            // give other values between the points.
            return dut.S.S11[k - 1] + t * (dut.S.S11[k] - dut.S.S11[k - 1]);
        }
    // Reached for a frequency above the last point, which then keeps the last load.
    return dut.S.S11.back();
}

// The loads the reference judges: per frequency, one per state.
struct RefStates {
    // These are the first state's own frequencies inside the band, in file order. The other states
    // add loads but no frequencies.
    std::vector<double> Frequencies;
    std::vector<std::vector<TComplex>> Loads; // [frequency][state]
};

// The first state sets the grid and every later state is interpolated onto it. Both band edges are
// inclusive, so a 10 MHz grid gives 11 frequencies from 2.4 to 2.5 GHz.
RefStates RefStatesInBand(const std::vector<std::shared_ptr<const DutData>>& states, double low,
                          double high) {
    RefStates ref;
    // At least one state is required, since front() on an empty vector is undefined.
    const DutData& first = *states.front();
    for (std::size_t k = 0; k < first.Frequencies.size(); ++k)
        if (first.Frequencies[k] >= low && first.Frequencies[k] <= high) {
            ref.Frequencies.push_back(first.Frequencies[k]);
            // This starts the row with state 0 exactly as measured. The loop below appends the
            // others in the order of `states`, so the second index of Loads is the state's number.
            ref.Loads.push_back({first.S.S11[k]});
            for (std::size_t s = 1; s < states.size(); ++s)
                ref.Loads.back().push_back(RefLoadAt(*states[s], first.Frequencies[k]));
        }
    return ref;
}

// The return loss of the worst state at each frequency, of the pair (MatchedSlots order).
std::vector<double> RefWorstStateDb(std::int32_t topology, const std::array<double, 2>& pair,
                                    const RefStates& ref) {
    // Slots outside the pair, the loss slots included, stay at zero, so a reference made from `v`
    // has just the two matching values.
    std::array<double, SlotCount> v{};
    const auto slots = MatchedSlots(topology);
    v[static_cast<std::size_t>(CodeOf(slots[0]))] = pair[0];
    v[static_cast<std::size_t>(CodeOf(slots[1]))] = pair[1];
    std::vector<double> db;
    for (std::size_t f = 0; f < ref.Frequencies.size(); ++f) {
        // The worst state is the one with the largest squared reflection, so the maximum is taken
        // before the logarithm. With squared reflections of 0.01 and 0.1 the frequency scores 10
        // dB, not 20 dB.
        double worst = 0;
        for (const TComplex load : ref.Loads[f])
            worst = std::max(worst, RefSquaredReflection(topology, v, ref.Frequencies[f], load));
        // The factor is 10 because the value is already squared; 20 would belong to the magnitude.
        db.push_back(-10 * std::log10(worst));
    }
    return db;
}

// Both defaults lie far below a real figure in dB, so a default score can start a running maximum
// and the first candidate replaces it.
struct RefScore {
    double Worst = -1e300;
    double Mean = -1e300;
};

// The score is the lowest dB value over the frequencies and the plain average of the dB values,
// not the dB of an average power. The mean is set to 0 here because the default of -1e300 would
// spoil the sum. `db` must not be empty, since the minimum is dereferenced.
RefScore ScoreOf(const std::vector<double>& db) {
    RefScore score{*std::min_element(db.begin(), db.end()), 0};
    for (const double x : db)
        score.Mean += x / static_cast<double>(db.size());
    return score;
}

// The reference repeats the study with its own circuit arithmetic and a full search of the grid,
// then compares loads, scores, yields and corners for each topology. The last part changes the
// list of states and looks at how the chosen pairs react.
TEST(BandStudyTest, SeveralStatesAreJudgedOnTheWorstStateAtEveryFrequency) {
    // An antenna in free space, and detuned in the hand, measured on another grid.
    const auto free = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    // This grid has a step of about 11.1 MHz against 10 MHz for the first state, so the study has
    // to interpolate it.
    const auto hand = Rlc(20, 3.4e-9, 1.4e-12, 2.25e9, 2.65e9, 37);
    BandQuery query;
    query.States = {{free, "free.s1p"}, {hand, "hand.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Mode = 1; // E12
    query.TargetDb = 9;
    query.Tolerance = 0.05;
    query.Trials = 3000;
    // The topologies are asked for in ascending order from 0, which lets the checks below use a
    // topology's number as the index into Matches and Yields.
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        query.Topologies.push_back(t);
    const BandFindings found = StudyBand(query);
    ASSERT_EQ(found.Fault, BandFindings::Problem::None) << found.Error;

    const RefStates ref = RefStatesInBand({free, hand}, 2.4e9, 2.5e9);
    // Both sides must have the same count before the loops below index them.
    ASSERT_EQ(found.Loads.FrequencyCount(), ref.Frequencies.size());
    ASSERT_EQ(found.Loads.States, 2u);
    for (std::size_t f = 0; f < ref.Frequencies.size(); ++f)
        for (std::size_t s = 0; s < 2; ++s) {
            // The study's loads are flat, frequency by frequency with the states side by side, and
            // the frequency is repeated for each state. The second state at the third frequency is
            // entry 2 * 2 + 1 = 5.
            EXPECT_EQ(found.Loads.Frequencies[2 * f + s], ref.Frequencies[f]);
            EXPECT_NEAR(std::abs(found.Loads.Loads[2 * f + s] - ref.Loads[f][s]), 0, 1e-12) << f << " " << s;
        }

    int counted = 0;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        SCOPED_TRACE(topology);
        const auto slots = MatchedSlots(topology);
        // Every pair of the E12 grid: the best worst-state return loss, and the best mean among the
        // pairs within rounding of it.
        std::vector<RefScore> scores;
        // The mean is left for a second pass, because which pairs tie for the best worst value is
        // known only once every pair has been scored.
        RefScore best;
        for (const double a : RefGrid(InductorSlot(slots[0]), 1))
            for (const double b : RefGrid(InductorSlot(slots[1]), 1)) {
                scores.push_back(ScoreOf(RefWorstStateDb(topology, {a, b}, ref)));
                best.Worst = std::max(best.Worst, scores.back().Worst);
            }
        // Ties in the worst value are broken by the mean. The margin of 1e-9 dB keeps rounding
        // from excluding a pair that is equally good.
        for (const RefScore& s : scores)
            if (s.Worst >= best.Worst - 1e-9)
                best.Mean = std::max(best.Mean, s.Mean);

        const BandMatch& match = found.Matches[static_cast<std::size_t>(topology)];
        ASSERT_TRUE(match.Found);
        // Scores are compared rather than the pairs themselves, so another pair that is just as
        // good is accepted.
        const RefScore snapped = ScoreOf(RefWorstStateDb(topology, match.Snapped, ref));
        EXPECT_NEAR(snapped.Worst, best.Worst, 1e-9);
        EXPECT_NEAR(snapped.Mean, best.Mean, 1e-9);
        EXPECT_NEAR(match.SnappedScore.WorstDb, snapped.Worst, 1e-9);
        EXPECT_NEAR(match.SnappedScore.MeanDb, snapped.Mean, 1e-9);
        // The continuous optimum is not bound to the E12 values, so it must reach at least what
        // the best grid pair reaches.
        EXPECT_GE(match.ContinuousWorstDb, snapped.Worst - 1e-9);
        EXPECT_NEAR(match.ContinuousWorstDb, ScoreOf(RefWorstStateDb(topology, match.Continuous, ref)).Worst,
                    1e-6);
        // The yield checks cover only topologies that pass BandCounts; `counted` records how many
        // did, so that the loop cannot pass by skipping them all.
        if (!BandCounts(match))
            continue;
        ++counted;

        // A trial passes only where both states reach the target at every frequency.
        const std::array<double, 2> tolerances{0.05, 0.05};
        int passed = 0, passedFree = 0;
        // The trials are redrawn with the query's own seed and numbers, so the two yields are
        // compared trial by trial rather than as statistics. That is why a difference of 2 in 3000
        // is enough slack.
        for (int k = 0; k < query.Trials; ++k) {
            const auto trial =
                TrialPair(match.Snapped, tolerances, query.Seed, static_cast<std::uint64_t>(k));
            const std::vector<double> both = RefWorstStateDb(topology, trial, ref);
            const std::vector<double> alone =
                RefWorstStateDb(topology, trial, RefStatesInBand({free}, 2.4e9, 2.5e9));
            passed += *std::min_element(both.begin(), both.end()) >= query.TargetDb ? 1 : 0;
            passedFree += *std::min_element(alone.begin(), alone.end()) >= query.TargetDb ? 1 : 0;
        }
        const YieldResult& yield = found.Yields[static_cast<std::size_t>(topology)];
        EXPECT_NEAR(yield.Yield * query.Trials, passed, 2);
        // The hand adds loads to the same frequencies and can only lower the worst value, so a
        // trial that passes with both states also passes in free space.
        EXPECT_LE(passed, passedFree);
        // The corners are the four pairs with each value at 5 % below or above nominal, judged at
        // every frequency and on both states.
        double corner = 1e300;
        for (const double a : {0.95, 1.05})
            for (const double b : {0.95, 1.05}) {
                const std::vector<double> db =
                    RefWorstStateDb(topology, {match.Snapped[0] * a, match.Snapped[1] * b}, ref);
                corner = std::min(corner, *std::min_element(db.begin(), db.end()));
            }
        EXPECT_NEAR(yield.WorstCornerDb, corner, 1e-6);
    }
    EXPECT_GE(counted, 2);
    ASSERT_TRUE(found.Best);
    // The best is compared with the topologies that count; one that does not may have a higher
    // figure without failing the test.
    for (std::size_t k = 0; k < found.Matches.size(); ++k)
        if (BandCounts(found.Matches[k])) {
            EXPECT_GE(found.Matches[*found.Best].SnappedScore.WorstDb, found.Matches[k].SnappedScore.WorstDb);
        }

    // The hand decides: judged in free space alone, the optimum of some circuit is another pair.
    BandQuery alone = query;
    // Only the hand is removed, so a change in a chosen pair can come from nothing else.
    alone.States.pop_back();
    const BandFindings freeOnly = StudyBand(alone);
    EXPECT_TRUE(std::any_of(query.Topologies.begin(), query.Topologies.end(), [&](std::int32_t t) {
        return freeOnly.Matches[std::size_t(t)].Snapped != found.Matches[std::size_t(t)].Snapped;
    }));
    // A state given twice changes nothing.
    BandQuery twice = alone;
    // The worst of two equal loads is that same load, so the checks below ask for exact equality
    // and leave no room for rounding.
    twice.States.push_back(twice.States.front());
    const BandFindings same = StudyBand(twice);
    for (std::size_t t = 0; t < same.Matches.size(); ++t) {
        EXPECT_EQ(same.Matches[t].Snapped, freeOnly.Matches[t].Snapped) << t;
        EXPECT_EQ(same.Matches[t].SnappedScore.MeanDb, freeOnly.Matches[t].SnappedScore.MeanDb) << t;
        EXPECT_EQ(same.Yields[t].Yield, freeOnly.Yields[t].Yield) << t;
    }
}

// Each row names the fault, the exact message and, through the fault, whether there are results. A
// refused study must return no matches at all.
TEST(BandStudyTest, AStateThatDoesNotCoverTheJudgedFrequenciesIsRefusedByName) {
    const auto free = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    // Error is compared even when it is empty, so a row without a message also checks that none
    // was written.
    struct Case {
        const char* Name;
        std::vector<DutState> States;
        std::vector<FrequencyBand> Bands;
        BandFindings::Problem Fault;
        std::string Error;
    };
    // In the row that succeeds, the first state has points every 10 MHz. Its last one below the
    // band edge of 2.555 GHz is 2.55 GHz, just where the other state ends, so the frequencies from
    // 2.40 to 2.55 GHz are judged: 16 of them.
    const std::vector<Case> cases = {
        {"starts inside the band",
         {{free, "free.s1p"}, {Rlc(20, 3e-9, 1.5e-12, 2.45e9, 2.6e9, 16), "case.s1p"}},
         {{2.4e9, 2.5e9}},
         BandFindings::Problem::StateOutside,
         "\"case.s1p\" covers 2.45e+09 to 2.6e+09 Hz, not all of the first state's frequencies in the bands, "
         "2.4e+09 to 2.5e+09 Hz"},
        // The first state's frequencies are what is judged: another state may stop short of the band's
        // edge where the first has no frequency.
        {"stops at the first state's last frequency in the band",
         {{free, "free.s1p"}, {Rlc(20, 3e-9, 1.5e-12, 2.2e9, 2.55e9, 8), "hand.s1p"}},
         {{2.4e9, 2.555e9}},
         BandFindings::Problem::None,
         ""},
        {"first state outside the band",
         {{free, "free.s1p"}},
         {{3e9, 4e9}},
         BandFindings::Problem::NoFrequency,
         ""},
        {"no state", {}, {{2.4e9, 2.5e9}}, BandFindings::Problem::NoDut, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BandQuery query;
        query.States = c.States;
        query.Bands = c.Bands;
        // One topology is enough, and it makes the number of matches 1 on success and 0 on
        // refusal.
        query.Topologies = {1};
        const BandFindings found = StudyBand(query);
        EXPECT_EQ(found.Fault, c.Fault);
        EXPECT_EQ(found.Error, c.Error);
        EXPECT_EQ(found.Matches.size(), c.Fault == BandFindings::Problem::None ? 1u : 0u);
        if (c.Fault == BandFindings::Problem::None) {
            EXPECT_EQ(found.Loads.FrequencyCount(), 16u);
        }
    }
}

// The delivered power in dB of the worst state at each frequency, of the pair (MatchedSlots order)
// formed as typical parts.
std::vector<double> RefWorstStatePowerDb(std::int32_t topology, const std::array<double, 2>& pair,
                                         const RefStates& ref) {
    // The values are placed by slot code because the pair comes in MatchedSlots order, which is
    // not the layout of `v`.
    std::array<double, SlotCount> v{};
    const auto slots = MatchedSlots(topology);
    v[static_cast<std::size_t>(CodeOf(slots[0]))] = pair[0];
    v[static_cast<std::size_t>(CodeOf(slots[1]))] = pair[1];
    const RefModels typical = testing::RefTypicalParts();
    std::vector<double> db;
    for (std::size_t f = 0; f < ref.Frequencies.size(); ++f) {
        // Power is judged the other way round from reflection: the smallest share is the worst.
        // The start of 1 means all power delivered, or 0 dB; a share of 0.5 gives about -3 dB.
        double worst = 1;
        for (const TComplex load : ref.Loads[f])
            worst = std::min(worst, RefDeliveredShare(topology, v, ref.Frequencies[f], load, typical));
        db.push_back(10 * std::log10(worst));
    }
    return db;
}

// The full search is run again with delivered power as the figure, so a pair is scored on what
// reaches the load through parts with loss and not on the reflection at the port.
TEST(BandStudyTest, TypicalPartsByDeliveredPowerAreJudgedOnTheWorstState) {
    const auto free = Rlc(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31);
    const auto hand = Rlc(20, 3.4e-9, 1.4e-12, 2.25e9, 2.65e9, 37);
    BandQuery query;
    query.States = {{free, "free.s1p"}, {hand, "hand.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    // The port keeps the reset losses, 50 ohm and 20 mS, which typical parts replace.
    query.Model = DefaultPortModel();
    query.Losses = MatchLosses::TypicalParts;
    query.Rank = BandRank::DeliveredPower;
    // The mode must agree with the last argument of RefGrid below, or the reference would search
    // another grid than the study.
    query.Mode = 1;
    query.Trials = 100;
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        query.Topologies.push_back(t);
    const BandFindings found = StudyBand(query);
    ASSERT_EQ(found.Fault, BandFindings::Problem::None) << found.Error;
    const RefStates ref = RefStatesInBand({free, hand}, 2.4e9, 2.5e9);
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        SCOPED_TRACE(topology);
        const auto slots = MatchedSlots(topology);
        std::vector<RefScore> scores;
        RefScore best;
        for (const double a : RefGrid(InductorSlot(slots[0]), 1))
            for (const double b : RefGrid(InductorSlot(slots[1]), 1)) {
                scores.push_back(ScoreOf(RefWorstStatePowerDb(topology, {a, b}, ref)));
                best.Worst = std::max(best.Worst, scores.back().Worst);
            }
        for (const RefScore& score : scores)
            if (score.Worst >= best.Worst - 1e-9)
                best.Mean = std::max(best.Mean, score.Mean);
        const BandMatch& match = found.Matches[static_cast<std::size_t>(topology)];
        ASSERT_TRUE(match.Found);
        const RefScore snapped = ScoreOf(RefWorstStatePowerDb(topology, match.Snapped, ref));
        EXPECT_NEAR(snapped.Worst, best.Worst, 1e-9);
        // The mean is checked from one side only and with a wider margin than the worst value, so
        // a pair that ties and has a slightly different mean is still accepted.
        EXPECT_GE(snapped.Mean, best.Mean - 1e-6);
        // The power figures have their own fields in the score, beside the return loss figures
        // checked in the first test.
        EXPECT_NEAR(match.SnappedScore.WorstPowerDb, snapped.Worst, 1e-9);
        EXPECT_NEAR(match.SnappedScore.MeanPowerDb, snapped.Mean, 1e-9);
    }
    // The best delivers the most at its worst frequency and state.
    ASSERT_TRUE(found.Best);
    for (std::size_t k = 0; k < found.Matches.size(); ++k)
        if (BandCounts(found.Matches[k])) {
            EXPECT_GE(found.Matches[*found.Best].SnappedScore.WorstPowerDb, found.Matches[k].SnappedScore.WorstPowerDb);
        }
}

TEST(BandStudyTest, ByDeliveredPowerAMatchThatBurnsPowerIsNeverTheBest) {
    // An antenna judged with the reset losses of every circuit, 50 ohm and 20 mS: by return loss a
    // circuit that terminates the port in its own loss is the best, by delivered power it is not.
    BandQuery query;
    query.States = {{Rlc(15, 2.5e-9, 2.2e-12, 2.3e9, 2.6e9, 31), "antenna.s1p"}};
    query.Bands = {{2.4e9, 2.5e9}};
    query.Model = DefaultPortModel();
    query.Mode = 2;
    query.Trials = 100;
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        query.Topologies.push_back(t);
    // The same query runs twice and only the rank differs, so a change in the kind of circuit that
    // wins comes from the ranking alone.
    for (const auto& [rank, lossyBest] : {std::pair{BandRank::ReturnLoss, true}, std::pair{BandRank::DeliveredPower, false}}) {
        SCOPED_TRACE(static_cast<int>(rank));
        query.Rank = rank;
        const BandFindings found = StudyBand(query);
        ASSERT_TRUE(found.Best);
        const BandMatch& best = found.Matches[*found.Best];
        EXPECT_EQ(IsLossy(best), lossyBest);
        for (const BandMatch& match : found.Matches)
            if (BandCounts(match)) {
                // Each ranking is checked by its own figure: the winner by return loss need not
                // lead in delivered power, nor the other way round.
                EXPECT_GE(WorstFigureDb(best.SnappedScore, rank), WorstFigureDb(match.SnappedScore, rank));
            }
    }
}

} // namespace
} // namespace zemra
