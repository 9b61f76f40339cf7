/*
 * Checks the search for the best pair of matching elements over a band against a brute-force
 * search with separate reference formulas. RlcDut or ReactiveDut makes a load, LoadsInBands takes
 * its points inside the bands, and OptimiseBand picks a pair. The tests then score that pair and
 * all pairs of the candidates with the reference. Mostly scores are compared and not pairs, since
 * different pairs can tie within rounding. Pairs follow the order of MatchedSlots, while slot
 * values are indexed by CodeOf. The worst figure in the band ranks a pair, and the mean decides
 * between equals.
 */
#include "tuning/BandMatch.h"

#include "BandReference.h"
#include "PartFiles.h"
#include "fileio/FileNames.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace zemra {
namespace {

using S = ElementSlot;
using testing::InductorSlot;
using testing::RefGrid;
using testing::RefModel;
using testing::RefModels;
using testing::RefSquaredReflection;

// Larger is better for both. Worst is the lowest return loss over the frequencies, and Mean
// averages the dB figures themselves, not the powers.
struct RefScore {
    double Worst; // dB
    double Mean;  // dB
};

// v is a copy: the two matched slots are overwritten with the pair, and the other slots, such as
// the losses, keep the caller's values. loads must hold at least one frequency, as the mean is
// divided by their number.
RefScore RefScorePair(std::int32_t topology, std::array<double, 2> pair, std::array<double, SlotCount> v,
                      const BandLoads& loads, const RefModels& models = {}) {
    const auto slots = MatchedSlots(topology);
    v[static_cast<std::size_t>(CodeOf(slots[0]))] = pair[0];
    v[static_cast<std::size_t>(CodeOf(slots[1]))] = pair[1];
    RefScore s{1e300, 0};
    for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
        // The reference gives the squared magnitude of the reflection, hence 10 and not 20 before
        // the logarithm: 0.01 is a return loss of 20 dB.
        const double rl =
            -10 * std::log10(RefSquaredReflection(topology, v, loads.Frequencies[f], loads.Loads[f], models));
        s.Worst = std::min(s.Worst, rl);
        s.Mean += rl;
    }
    s.Mean /= static_cast<double>(loads.Frequencies.size());
    return s;
}

// Both start far below any finite score, so the first pair scored replaces Worst.
struct RefBest {
    double Worst = -1e300;
    double BestMeanAtWorst = -1e300;
};

// A candidate of the reference search: a value, and how its slot forms it.
struct RefCandidate {
    double Value;
    RefModel Model;
};

// Gives each value of the grid the same model.
std::vector<RefCandidate> RefValues(const std::vector<double>& grid, const RefModel& model = {}) {
    std::vector<RefCandidate> candidates;
    for (const double value : grid)
        candidates.push_back({value, model});
    return candidates;
}

// Every pair of the candidates (MatchedSlots order); the best worst return loss, and the best mean
// among the pairs within `near` dB of it (rounding differences between the two computations decide
// nothing).
RefBest ExhaustiveOver(std::int32_t topology, const std::array<std::vector<RefCandidate>, 2>& candidates,
                       const std::array<double, SlotCount>& v, const BandLoads& loads, double near) {
    const auto slots = MatchedSlots(topology);
    std::vector<RefScore> scores;
    RefBest best;
    for (const RefCandidate& a : candidates[0])
        for (const RefCandidate& b : candidates[1]) {
            // Built anew for each pair, so that only the two matched slots carry a model and
            // nothing is left over from the pair before.
            RefModels models{};
            models[static_cast<std::size_t>(CodeOf(slots[0]))] = a.Model;
            models[static_cast<std::size_t>(CodeOf(slots[1]))] = b.Model;
            scores.push_back(RefScorePair(topology, {a.Value, b.Value}, v, loads, models));
            best.Worst = std::max(best.Worst, scores.back().Worst);
        }
    // A second pass is needed because the final best worst value is known only after all pairs are
    // scored. With a best of 10 dB and `near` of 1e-9, a pair at 9.9999999995 dB still counts as
    // equal, and its mean takes part.
    for (const RefScore& s : scores)
        if (s.Worst >= best.Worst - near)
            best.BestMeanAtWorst = std::max(best.BestMeanAtWorst, s.Mean);
    return best;
}

// Every pair of the grid.
RefBest Exhaustive(std::int32_t topology, std::int32_t mode, const std::array<double, SlotCount>& v,
                   const BandLoads& loads, double near) {
    const auto slots = MatchedSlots(topology);
    return ExhaustiveOver(topology,
                          {RefValues(RefGrid(InductorSlot(slots[0]), mode)), RefValues(RefGrid(InductorSlot(slots[1]), mode))},
                          v, loads, near);
}

// A series R-L-C antenna-like load, sampled at `points` frequencies from f1 to f2.
DutData RlcDut(double r, double l, double c, double f1, double f2, int points) {
    DutData dut;
    dut.Ports = 1;
    for (int i = 0; i < points; ++i) {
        const double f = f1 + (f2 - f1) * i / (points - 1);
        const double w = 2 * std::numbers::pi * f;
        // Resistance plus the reactance of the inductor less that of the capacitor; it becomes a
        // reflection at 50 ohm below.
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
        // Magnitude 1 at each frequency, with a phase that moves on by 0.002 rad a point, so the
        // load is not the same across the band.
        dut.S.S11.push_back(std::polar(1.0, 0.3 + 0.002 * i));
    }
    return dut;
}

TEST(BandMatchTest, TheLoadsAreTheFilesOwnFrequenciesInsideTheBands) {
    const DutData dut = RlcDut(20, 5e-9, 2e-12, 1e9, 2e9, 11); // 1.0, 1.1, ... 2.0 GHz
    // Edges included, overlapping bands give a frequency once, a band the wrong way round gives none.
    const std::vector<FrequencyBand> bands{{1.55e9, 1.52e9}, {1.25e9, 1.4e9}, {1.9e9, 2.5e9}, {1.35e9, 1.45e9}};
    // The second band takes 1.3 and 1.4 GHz and the third 1.9 and 2.0 GHz, which are points 3, 4,
    // 9 and 10. The last band holds 1.4 GHz once more, which must not add a fifth entry.
    const BandLoads loads = LoadsInBands(dut, bands);
    ASSERT_EQ(loads.Frequencies.size(), 4u);
    // Exact equality shows that the file's points are taken as they are, without interpolation.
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
            // Comparing whole vectors checks the order as well as the values. The search relies on
            // that order when a tie has to go to the smaller value.
            EXPECT_EQ(CandidateValues(kind, mode), RefGrid(inductor, mode));
        }
    // The size, 98, is written out too, so a grid with values lost in both places would not pass.
    EXPECT_EQ(CandidateValues(ElementKind::Inductor, 2).size(), 4u * 24 + 2);
}

// A load and its bands, to be tried in each listed mode with each listed topology. Lossy fills the
// R and G slots, which otherwise stay zero.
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
    // The reference tries the product of two grids at every frequency. Two inductors in mode 2
    // already give 98 * 98 = 9604 pairs, so mode 3 is paired with three frequencies and two
    // topologies.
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
        // Slots start at zero. The R and G values set below stay fixed during the search, while
        // the two matched slots are replaced by each candidate pair.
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
                    // The snapped value must be exactly a grid value, not one close to it.
                    EXPECT_TRUE(std::find(grid.begin(), grid.end(), match.Snapped[i]) != grid.end());
                }
                const double near = 1e-9;
                const RefBest best = Exhaustive(topology, mode, values, loads, near);
                const RefScore ours = RefScorePair(topology, match.Snapped, values, loads);
                // The pair itself is not compared, because another pair within rounding of the
                // best would be just as right.
                EXPECT_NEAR(ours.Worst, best.Worst, near);
                // Catches a tie broken the wrong way, which the check on the worst value would let
                // pass. It is one-sided because only a lower mean is wrong.
                EXPECT_GE(ours.Mean, best.BestMeanAtWorst - 1e-6);
                // The score reported with the match must agree with the reference's score of the
                // same pair.
                EXPECT_NEAR(match.SnappedScore.WorstDb, ours.Worst, 1e-6);
                EXPECT_NEAR(match.SnappedScore.MeanDb, ours.Mean, 1e-6);
                // The continuous search is free to take the snapped values too, so it can't end
                // below them by more than rounding.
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
    // A reflection of 0 is a 50 ohm load.
    loads.Loads = {0.0, 0.0};
    const BandScore score = ScoreBandPair(5, {0.0, 0.0}, values, loads);
    // 100 ohm against 50 reflects (100 - 50) / (100 + 50) = 1/3, a return loss of about 9.54 dB.
    // Half of the power lost in the circuit is about 3.01 dB.
    EXPECT_NEAR(score.WorstDb, -20 * std::log10(50.0 / 150.0), 1e-9);
    EXPECT_NEAR(score.CircuitLossDb, 10 * std::log10(2.0), 1e-9);
    // With all losses at zero the circuit loss must be exactly 0, not a small remainder of
    // rounding.
    EXPECT_EQ(ScoreBandPair(5, {0.0, 1e-12}, {}, loads).CircuitLossDb, 0.0);
}

TEST(BandMatchTest, NoTopologyReachesTheFloorOnALosslessLoad) {
    const BandLoads loads = LoadsInBands(ReactiveDut(1e9, 1.2e9, 11), std::vector<FrequencyBand>{{1e9, 1.2e9}});
    // A lossless circuit before a lossless load reflects everything, a return loss of 0 dB, so
    // each topology has to stay below the floor.
    for (const BandMatch& match : OptimiseAllTopologies(loads, {}, 2))
        EXPECT_LT(match.SnappedScore.WorstDb, BandMatchFloorDb) << match.Topology;
}

TEST(BandMatchTest, OneThreadAndManyFindTheSamePair) {
    const BandLoads loads =
        LoadsInBands(RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31), std::vector<FrequencyBand>{{2.4e9, 2.5e9}});
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        // The last argument is the number of threads. How the work is divided must not decide
        // between pairs that are equal or nearly so, and therefore the values are compared
        // exactly.
        const BandMatch one = OptimiseBand(topology, loads, {}, 2, 1);
        const BandMatch three = OptimiseBand(topology, loads, {}, 2, 3);
        EXPECT_EQ(one.Snapped, three.Snapped) << topology;
    }
}

// A 3.9 nH inductor part with 0.6 ohm, and 0.12 pF across it.
TComplex InductorPart(double f) {
    const double w = 2 * std::numbers::pi * f;
    return 1.0 / (1.0 / TComplex{0.6, w * 3.9e-9} + TComplex{0, w * 0.12e-12});
}

// A capacitor part of c with 0.4 nH and 0.25 ohm in series.
std::function<TComplex(double)> CapacitorPart(double c) {
    return testing::CapacitorPart(c, 0.4e-9, 0.25);
}

// The reference's equivalent value of a part at a frequency, from its own interpolated impedance.
double RefEquivalent(const RefModel& m, double f, bool inductor) {
    const double w = 2 * std::numbers::pi * f, x = m.Part(f).imag();
    return inductor ? x / w : -1 / (w * x);
}

// What the slots hold besides plain values: a Q for all of them, one part file in L, or a folder
// of part files in C.
enum class Holds { QLaw, PartFile, Library };

struct PartsCase {
    const char* Name;
    Holds What;
    std::int32_t Mode;
    std::vector<std::int32_t> Topologies;
};

TEST(BandMatchTest, TheSnappedOptimumIsTheGridsOptimumWithQLawsPartFilesAndLibraries) {
    testing::TempDir dir;
    const std::vector<double> inductorPoints{1e9, 2e9, 3e9, 4e9};
    testing::WriteBytes(dir.Path / "L3n9.s2p", testing::PartFileText(inductorPoints, InductorPart, false));
    // Interpolated from the same points that were written to the file. Using the formula directly
    // would differ from the file between those points and fail the comparison.
    const RefModel inductor{0, testing::Interpolated(inductorPoints, InductorPart, false), 1};
    // A small library of capacitors, with one whose file stops below the band.
    std::filesystem::create_directories(dir.Path / "caps");
    const std::vector<double> capacitorPoints{1e9, 1.5e9, 2e9, 2.5e9, 3e9, 4e9};
    // The first candidate, 0 with a plain model, leaves the capacitor out; the search may choose
    // that too.
    std::vector<RefCandidate> library{{0.0, {}}};
    for (const double c : {0.5e-12, 0.8e-12, 1.0e-12, 1.5e-12, 2.2e-12, 3.3e-12, 4.7e-12}) {
        testing::WriteBytes(dir.Path / "caps" / ("C" + testing::Exact(c) + ".s2p"),
                            testing::PartFileText(capacitorPoints, CapacitorPart(c), false));
        RefModel part{0, testing::Interpolated(capacitorPoints, CapacitorPart(c), false), 1};
        // A library part is known by its equivalent value at the file's first frequency, here 1
        // GHz, and not by its nominal value. The snapped result is looked up by this number below.
        library.push_back({RefEquivalent(part, capacitorPoints.front(), false), part});
    }
    // Ends at 2 GHz, below the band, so the search has to leave it out and report it. It is not
    // added to the reference's candidates.
    testing::WriteBytes(dir.Path / "caps" / "short.s2p",
                        testing::PartFileText({0.1e9, 1e9, 2e9}, CapacitorPart(1.2e-12), false));

    const BandLoads loads = LoadsInBands(RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31), std::vector<FrequencyBand>{{2.4e9, 2.5e9}});
    std::array<double, SlotCount> values{};
    values[static_cast<std::size_t>(CodeOf(S::R))] = 0.3;
    values[static_cast<std::size_t>(CodeOf(S::G))] = 2e-4;
    values[static_cast<std::size_t>(CodeOf(S::L))] = 5e-9; // a part file's slot value plays no part

    const std::vector<PartsCase> cases{
        {"Q of 30 everywhere", Holds::QLaw, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"inductor part file", Holds::PartFile, 2, {0, 1, 2, 3, 4}},
        {"capacitor library", Holds::Library, 2, {0, 1, 2, 3, 4}},
    };
    // Each case sets up the same contents twice: as PortParts for the search and as candidates
    // with models for the reference.
    for (const PartsCase& c : cases) {
        PortParts parts;
        const RefModel q{30, {}, 1};
        if (c.What == Holds::QLaw)
            for (const S slot : ValueSlots)
                parts[slot] = {30, 2.45e9, 1, "", 0, ""};
        if (c.What == Holds::PartFile)
            parts[S::L].Part = NativeFromPath(dir.Path / "L3n9.s2p");
        if (c.What == Holds::Library)
            parts[S::C].Library = NativeFromPath(dir.Path / "caps");
        const std::shared_ptr<const BandElements> elements = ResolveBandElements(parts, DefaultPortModel());
        ASSERT_TRUE(elements);
        // Mirrors what the search may choose for a slot. A slot with a part file has a single
        // candidate, so only the other slot varies; slots without parts fall through to the plain
        // grid.
        const auto candidatesOf = [&](S slot) {
            if (c.What == Holds::QLaw)
                return RefValues(RefGrid(InductorSlot(slot), c.Mode), q);
            if (c.What == Holds::PartFile && slot == S::L)
                return std::vector<RefCandidate>{{values[static_cast<std::size_t>(CodeOf(S::L))], inductor}};
            if (c.What == Holds::Library && slot == S::C)
                return library;
            return RefValues(RefGrid(InductorSlot(slot), c.Mode));
        };
        for (const std::int32_t topology : c.Topologies) {
            SCOPED_TRACE(std::string(c.Name) + ", topology " + std::to_string(topology));
            const auto slots = MatchedSlots(topology);
            const std::array<std::vector<RefCandidate>, 2> candidates{candidatesOf(slots[0]), candidatesOf(slots[1])};
            // The search gets a bare pointer, so `elements` has to stay alive through this call
            // and the later ones that use it.
            const BandMatch match = OptimiseBand(topology, loads, values, c.Mode, 0, elements.get());
            ASSERT_TRUE(match.Found);
            // Each snapped value is one of the slot's candidates: a grid value, a part's value, the held
            // part's slot value.
            RefModels ours{};
            // Finds the candidate behind each snapped value to recover its model, without which
            // the pair could not be scored again. The tolerance is relative, so a value of 0
            // matches only exactly.
            for (std::size_t i = 0; i < 2; ++i) {
                const auto found = std::find_if(candidates[i].begin(), candidates[i].end(), [&](const RefCandidate& r) {
                    return std::fabs(r.Value - match.Snapped[i]) <= 1e-12 * r.Value;
                });
                ASSERT_NE(found, candidates[i].end()) << match.Snapped[i];
                ours[static_cast<std::size_t>(CodeOf(slots[i]))] = found->Model;
            }
            const double near = 1e-9;
            const RefBest best = ExhaustiveOver(topology, candidates, values, loads, near);
            const RefScore score = RefScorePair(topology, match.Snapped, values, loads, ours);
            EXPECT_NEAR(score.Worst, best.Worst, near);
            EXPECT_GE(score.Mean, best.BestMeanAtWorst - 1e-6);
            EXPECT_NEAR(match.SnappedScore.WorstDb, score.Worst, 1e-6);
            EXPECT_NEAR(match.SnappedScore.MeanDb, score.Mean, 1e-6);
            EXPECT_GE(match.ContinuousWorstDb, match.SnappedScore.WorstDb - 1e-9);
            if (c.What == Holds::PartFile) {
                // A slot that holds a part is not optimised: the result hands back the slot's own
                // 5 nH. The value to show comes from the file instead, about 3.97 nH at its first
                // frequency.
                EXPECT_EQ(match.Continuous[0], values[static_cast<std::size_t>(CodeOf(S::L))]);
                EXPECT_NEAR(ShownBandValue(elements.get(), S::L, match.Snapped[0]),
                            RefEquivalent(inductor, inductorPoints.front(), true), 1e-20);
            }
            if (c.What == Holds::Library) {
                EXPECT_EQ(match.Continuous[1], match.Snapped[1]); // a library's parts have nothing between them
                // Only the file that stops at 2 GHz may be reported; the seven others cover the
                // band.
                const std::vector<std::string> left = elements->PartsLeftOut(topology, loads.Frequencies);
                ASSERT_EQ(left.size(), 1u);
                EXPECT_NE(left[0].find("short.s2p"), std::string::npos);
            }
        }
    }
}

TEST(BandMatchTest, APartFileThatDoesNotCoverTheBandIsNamed) {
    testing::TempDir dir;
    testing::WriteBytes(dir.Path / "L3n9.s2p", testing::PartFileText({1e9, 2e9}, InductorPart, false));
    PortParts parts;
    parts[S::L].Part = NativeFromPath(dir.Path / "L3n9.s2p");
    const std::shared_ptr<const BandElements> elements = ResolveBandElements(parts, DefaultPortModel());
    ASSERT_TRUE(elements);
    // The file ends at 2 GHz, so 2.4 GHz is not covered and the message must name the file. A
    // frequency exactly at the end, as in the next check, counts as covered.
    EXPECT_NE(elements->CoverageProblem(0, {1.5e9, 2.4e9}).find("L3n9.s2p"), std::string::npos);
    EXPECT_EQ(elements->CoverageProblem(0, {1.5e9, 2e9}), "");
    EXPECT_EQ(elements->CoverageProblem(5, {2.4e9}), ""); // C1 and C2 hold no part
    // With no parts there is nothing to resolve, and the result is null, which OptimiseBand also
    // accepts for plain slots.
    EXPECT_EQ(ResolveBandElements({}, DefaultPortModel()), nullptr);
}

// The reference's figure of a pair (MatchedSlots order) at each frequency, that of its worst state:
// the return loss, or the delivered power, in dB.
std::vector<double> RefFiguresDb(BandRank rank, std::int32_t topology, std::array<double, 2> pair,
                                 std::array<double, SlotCount> v, const BandLoads& loads, const RefModels& models = {}) {
    const auto slots = MatchedSlots(topology);
    v[static_cast<std::size_t>(CodeOf(slots[0]))] = pair[0];
    v[static_cast<std::size_t>(CodeOf(slots[1]))] = pair[1];
    std::vector<double> figures;
    // Each run of States entries belongs to one frequency, so with States = 2 six loads give three
    // figures. States must be at least 1, or the loop would not advance, and the number of loads
    // must be a multiple of it.
    for (std::size_t f = 0; f < loads.Frequencies.size(); f += loads.States) {
        double worst = INFINITY;
        for (std::size_t p = f; p < f + loads.States; ++p) {
            const double x = loads.Frequencies[p];
            const TComplex load = loads.Loads[p];
            // Both figures are larger when better, so the minimum is the worst state under either
            // rank.
            worst = std::min(worst, rank == BandRank::ReturnLoss
                                        ? -10 * std::log10(RefSquaredReflection(topology, v, x, load, models))
                                        : 10 * std::log10(testing::RefDeliveredShare(topology, v, x, load, models)));
        }
        figures.push_back(worst);
    }
    return figures;
}

// Needs at least one figure. A figure of minus infinity, where no power arrives, makes both the
// worst and the mean minus infinity.
RefScore RefScoreOf(const std::vector<double>& figures) {
    RefScore s{*std::min_element(figures.begin(), figures.end()), 0};
    for (const double x : figures)
        s.Mean += x / static_cast<double>(figures.size());
    return s;
}

// The losses of the cases below: the slots' R and G, or typical parts.
struct Losses {
    const char* Name;
    std::array<double, SlotCount> Values{};
    bool Typical = false;
};

std::vector<Losses> LossCases() {
    // The order matters: index 0 must stay the light losses, which the last test takes by index.
    std::vector<Losses> cases{{"light R and G"}, {"the reset defaults, 50 ohm and 20 mS"}, {"typical parts", {}, true}};
    for (const S r : {S::R, S::R1, S::R2}) {
        cases[0].Values[static_cast<std::size_t>(CodeOf(r))] = 0.3;
        cases[1].Values[static_cast<std::size_t>(CodeOf(r))] = 50;
    }
    for (const S g : {S::G, S::G1, S::G2}) {
        cases[0].Values[static_cast<std::size_t>(CodeOf(g))] = 2e-4;
        cases[1].Values[static_cast<std::size_t>(CodeOf(g))] = 0.02;
    }
    return cases;
}

TEST(BandMatchTest, TheDeliveredPowerIsTheTransducerGainOfTheCircuit) {
    const BandLoads loads =
        LoadsInBands(RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 13), std::vector<FrequencyBand>{{2.3e9, 2.6e9}});
    // Filled by hand rather than through ResolveBandElements, as there are no part files to read.
    BandElements typical;
    typical.Models = TypicalPartModels(2.45e9);
    // Covers both elements absent, each one alone, and both present.
    const std::vector<std::array<double, 2>> pairs{{0, 0}, {3.3e-9, 0}, {0, 1.2e-12}, {9.1e-10, 2e-12}};
    for (const Losses& losses : LossCases())
        for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
            for (std::array<double, 2> pair : pairs) {
                // The C-C and L-L circuits take the pair as capacitances or inductances.
                for (std::size_t i = 0; i < 2; ++i)
                    if (!InductorSlot(MatchedSlots(topology)[i]) && pair[i] > 1e-10)
                        pair[i] *= 1e-3;
                    else if (InductorSlot(MatchedSlots(topology)[i]) && pair[i] < 1e-10 && pair[i] > 0)
                        pair[i] *= 1e3;
                SCOPED_TRACE(std::string(losses.Name) + ", topology " + std::to_string(topology) + ", " +
                             std::to_string(pair[0]) + ", " + std::to_string(pair[1]));
                const BandScore score =
                    ScoreBandPair(topology, pair, losses.Values, loads, losses.Typical ? &typical : nullptr);
                const RefScore ref = RefScoreOf(RefFiguresDb(BandRank::DeliveredPower, topology, pair, losses.Values,
                                                             loads, losses.Typical ? testing::RefTypicalParts() : RefModels{}));
                EXPECT_NEAR(score.WorstPowerDb, ref.Worst, 1e-9);
                EXPECT_NEAR(score.MeanPowerDb, ref.Mean, 1e-9);
                // A passive circuit can't deliver more than is available, so the figure is at most
                // 0 dB; the margin is for rounding.
                EXPECT_LE(score.WorstPowerDb, 1e-12);
            }
    // Without losses all that the test port takes reaches the load: the reference's power is its
    // mismatch, 1 - |reflection|^2, worked out the other way.
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
        for (std::size_t p = 0; p < loads.Frequencies.size(); ++p) {
            // No losses are set here, which the comparison requires: any power burnt in the
            // circuit would count as taken at the test port but never reach the load.
            std::array<double, SlotCount> v{};
            v[static_cast<std::size_t>(CodeOf(MatchedSlots(topology)[0]))] = InductorSlot(MatchedSlots(topology)[0]) ? 2e-9 : 1e-12;
            v[static_cast<std::size_t>(CodeOf(MatchedSlots(topology)[1]))] = InductorSlot(MatchedSlots(topology)[1]) ? 5e-9 : 3e-12;
            const double f = loads.Frequencies[p];
            EXPECT_NEAR(testing::RefDeliveredShare(topology, v, f, loads.Loads[p]),
                        1 - RefSquaredReflection(topology, v, f, loads.Loads[p]), 1e-12);
        }
}

TEST(BandMatchTest, ByDeliveredPowerTheSnappedOptimumIsTheGridsOptimum) {
    const BandLoads loads =
        LoadsInBands(RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 31), std::vector<FrequencyBand>{{2.4e9, 2.5e9}});
    BandElements typical;
    typical.Models = TypicalPartModels(2.45e9);
    for (const Losses& losses : LossCases())
        for (const std::int32_t mode : {0, 1})
            for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
                SCOPED_TRACE(std::string(losses.Name) + ", mode " + std::to_string(mode) + ", topology " +
                             std::to_string(topology));
                const RefModels models = losses.Typical ? testing::RefTypicalParts() : RefModels{};
                const auto slots = MatchedSlots(topology);
                RefScore best{-INFINITY, -INFINITY};
                std::vector<std::pair<RefScore, std::array<double, 2>>> scores;
                // Scores the full grid, since the best worst figure has to be known before ties
                // can be judged by their mean.
                for (const double a : RefGrid(InductorSlot(slots[0]), mode))
                    for (const double b : RefGrid(InductorSlot(slots[1]), mode)) {
                        scores.push_back({RefScoreOf(RefFiguresDb(BandRank::DeliveredPower, topology, {a, b},
                                                                  losses.Values, loads, models)),
                                          {a, b}});
                        best.Worst = std::max(best.Worst, scores.back().first.Worst);
                    }
                const double near = 1e-9;
                // Among the pairs within 1e-9 dB of the best worst figure, keeps the best mean as
                // the bar for the search.
                for (const auto& [score, pair] : scores)
                    if (score.Worst >= best.Worst - near)
                        best.Mean = std::max(best.Mean, score.Mean);

                // Only the rank differs from a search by return loss, so the checks read the power
                // figures of the result.
                const BandMatch match = OptimiseBand(topology, loads, losses.Values, mode, 0,
                                                     losses.Typical ? &typical : nullptr, BandRank::DeliveredPower);
                ASSERT_TRUE(match.Found);
                const RefScore ours = RefScoreOf(
                    RefFiguresDb(BandRank::DeliveredPower, topology, match.Snapped, losses.Values, loads, models));
                EXPECT_NEAR(ours.Worst, best.Worst, near);
                EXPECT_GE(ours.Mean, best.Mean - 1e-6);
                EXPECT_NEAR(match.SnappedScore.WorstPowerDb, ours.Worst, 1e-9);
                // The unsnapped optimum is never worse, and its figure is its own.
                const RefScore continuous = RefScoreOf(
                    RefFiguresDb(BandRank::DeliveredPower, topology, match.Continuous, losses.Values, loads, models));
                EXPECT_GE(continuous.Worst, ours.Worst - 1e-9);
                EXPECT_NEAR(match.ContinuousPowerDb, continuous.Worst, 1e-9);
            }
}

TEST(BandMatchTest, AnExactTieGoesToTheLargerMeanThenToTheSmallerValues) {
    // Shunt L - Shunt C before a short: no pair changes anything there, and every pair reflects all of
    // the power, exactly. At a second frequency the load can be matched: the pair's mean decides.
    BandLoads shortOnly;
    shortOnly.Frequencies = {1e9, 1.1e9, 1.2e9};
    shortOnly.Loads = {-1.0, -1.0, -1.0};
    BandLoads shortAndLoad;
    shortAndLoad.Frequencies = {1e9, 1.1e9};
    // An impedance of 20 + 30j ohm, which the circuit can bring closer to 50 ohm.
    shortAndLoad.Loads = {-1.0, ReflectionOf({20, 30})};
    struct Case {
        const char* Name;
        // A reference, so the loads declared above must outlive the table.
        const BandLoads& Loads;
        BandRank Rank;
        bool MeanDecides;
    };
    const std::vector<Case> cases{
        {"shorts, return loss", shortOnly, BandRank::ReturnLoss, false},
        {"shorts, delivered power", shortOnly, BandRank::DeliveredPower, false},
        {"a short and a load, return loss", shortAndLoad, BandRank::ReturnLoss, true},
        // Nothing reaches a short: the mean is minus infinity for every pair.
        {"a short and a load, delivered power", shortAndLoad, BandRank::DeliveredPower, false},
    };
    const std::int32_t topology = 4, mode = 1;
    const auto slots = MatchedSlots(topology);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The reference: the best return loss at the second frequency, the smaller values first.
        std::array<double, 2> expected{};
        double bestDb = -INFINITY;
        // The short gives 0 dB for every pair, which is the worst value for all of them. The mean
        // is then half the return loss at the second frequency, so ranking by that frequency alone
        // gives the same order.
        if (c.MeanDecides)
            for (const double a : RefGrid(InductorSlot(slots[0]), mode))
                for (const double b : RefGrid(InductorSlot(slots[1]), mode)) {
                    std::array<double, SlotCount> v{};
                    v[static_cast<std::size_t>(CodeOf(slots[0]))] = a;
                    v[static_cast<std::size_t>(CodeOf(slots[1]))] = b;
                    const double db =
                        -10 * std::log10(RefSquaredReflection(topology, v, c.Loads.Frequencies[1], c.Loads.Loads[1]));
                    // The grids run upwards and the first slot is the outer loop, so smaller
                    // values come first. The margin keeps a later pair that is better only by
                    // rounding from replacing them.
                    if (db > bestDb + 1e-9) {
                        bestDb = db;
                        expected = {a, b};
                    }
                }
        // With four threads, larger values may be scored before smaller ones, and the tie must
        // still go to the smaller.
        for (const unsigned threads : {1u, 4u}) {
            const BandMatch match = OptimiseBand(topology, c.Loads, {}, mode, threads, nullptr, c.Rank);
            ASSERT_TRUE(match.Found);
            EXPECT_EQ(match.Snapped, expected) << threads << " threads";
        }
    }
}

TEST(BandMatchTest, OneThreadAndManyFindTheSamePairOnTheSmoothGrid) {
    // The smooth grid is large enough to be spread over the cores by itself.
    const BandLoads loads =
        LoadsInBands(RlcDut(12, 3e-9, 1.6e-12, 2.3e9, 2.6e9, 61), std::vector<FrequencyBand>{{2.4e9, 2.5e9}});
    // The light R and G losses.
    const std::array<double, SlotCount> values = LossCases()[0].Values;
    for (const BandRank rank : {BandRank::ReturnLoss, BandRank::DeliveredPower})
        for (const std::int32_t topology : {1, 5}) {
            // The run with one thread is the standard that the runs with thread arguments 0 and 5
            // must match exactly, under both ranks.
            const BandMatch one = OptimiseBand(topology, loads, values, 3, 1, nullptr, rank);
            EXPECT_EQ(OptimiseBand(topology, loads, values, 3, 0, nullptr, rank).Snapped, one.Snapped) << topology;
            EXPECT_EQ(OptimiseBand(topology, loads, values, 3, 5, nullptr, rank).Snapped, one.Snapped) << topology;
        }
}

} // namespace
} // namespace zemra
