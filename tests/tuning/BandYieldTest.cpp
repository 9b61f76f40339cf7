/*
 * The tests check the tolerance trials behind a yield: the random generator, the draw of a trial
 * pair, the share of trials that reach a target, the worst corner and the spread over frequency.
 * Two kinds of reference are used. An independent Monte Carlo with another generator agrees only
 * statistically, while redrawing the same trials with TrialPair and judging them with separate
 * circuit arithmetic must agree almost trial for trial. The last tests add measured part files,
 * whose tolerance may come from their library.
 */
#include "tuning/BandYield.h"

#include "PartFiles.h"
#include "model/ElementModels.h"
#include "fileio/FileNames.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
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
    // The reflection is turned back into an impedance in 50 ohm. A load of exactly 1, an open
    // circuit, would divide by zero.
    TComplex z = 50.0 * (1.0 + load) / (1.0 - load);
    const TComplex zl{0, w * l};
    const TComplex yc{0, w * c};
    // The circuit is built from the load towards the port, so the element beside the load comes
    // first: the capacitor in topology 0, the coil otherwise. Any number but 0 is treated as
    // topology 1.
    if (topology == 0)
        z = 1.0 / (1.0 / z + yc) + zl;
    else
        z = 1.0 / (1.0 / (z + zl) + yc);
    // The factor of 20 goes with the magnitude, which is not squared here.
    return -20 * std::log10(std::abs((z - 50.0) / (z + 50.0)));
}

// One load for each of 41 frequencies, 2.5 MHz apart from 2.4 to 2.5 GHz, both ends included.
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
    // A mode above 3 falls back to the tightest of these tolerances.
    EXPECT_EQ(DefaultTolerance(7), 0.02);
}

TEST(BandYieldTest, TheGeneratorIsSplitMix64) {
    // The first outputs of splitmix64 from seed 0, as published with the algorithm.
    PortableRandom random(0);
    // Each call moves the generator on, so the three checks must stay in this order.
    EXPECT_EQ(random.Next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(random.Next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(random.Next(), 0x06C45D188009454Fu);
}

TEST(BandYieldTest, TrialsStayWithinTheToleranceAndAbsentStaysAbsent) {
    for (std::uint64_t k = 0; k < 1000; ++k) {
        // The second value is zero, an absent element, and must come out as exactly zero whatever
        // factor is drawn for it.
        const auto pair = TrialPair({2e-9, 0.0}, {0.05, 0.05}, 7, k);
        EXPECT_GE(pair[0], 2e-9 * 0.95);
        EXPECT_LE(pair[0], 2e-9 * 1.05);
        EXPECT_EQ(pair[1], 0.0);
    }
    // A trial is fixed by the pair, the tolerances, the seed and its number. Other tests rely on
    // this to redraw the very trials the program judged.
    EXPECT_EQ(TrialPair({1, 1}, {0.1, 0.1}, 7, 3), TrialPair({1, 1}, {0.1, 0.1}, 7, 3));
    EXPECT_NE(TrialPair({1, 1}, {0.1, 0.1}, 7, 3), TrialPair({1, 1}, {0.1, 0.1}, 8, 3));
}

struct YieldCase {
    std::int32_t Topology;
    double Tolerance;
    double Target;
};

TEST(BandYieldTest, YieldAgreesWithAnIndependentMonteCarlo) {
    const BandLoads loads = Antenna();
    // The target drops as the tolerance grows, so that each case has both passing and failing
    // trials. The limits of 0.02 and 0.98 below verify that, since a yield of 0 or 1 would prove
    // little.
    for (const YieldCase& c : {YieldCase{1, 0.05, 22}, YieldCase{1, 0.10, 20}, YieldCase{1, 0.20, 15}}) {
        SCOPED_TRACE(c.Topology);
        const BandMatch match = OptimiseBand(c.Topology, loads, {}, 2);
        ASSERT_TRUE(match.Found);
        const double l = match.Snapped[0], cap = match.Snapped[1]; // MatchedSlots order: L, C
        const YieldResult result = EstimateYield(c.Topology, match.Snapped, {}, loads, c.Target,
                                                 {c.Tolerance, c.Tolerance}, DefaultTrials, 12345);
        EXPECT_EQ(result.Trials, DefaultTrials);

        // Another generator and seed are used on purpose, so the two yields share no trials. With
        // 100000 trials the reference has a standard deviation of at most about 0.16 percentage
        // points, well inside the 1.5 allowed.
        std::mt19937_64 engine(99);
        std::uniform_real_distribution<double> spread(-c.Tolerance, c.Tolerance);
        const int trials = 100000;
        int passed = 0;
        for (int k = 0; k < trials; ++k) {
            const double lk = l * (1 + spread(engine)), ck = cap * (1 + spread(engine));
            bool ok = true;
            // The loop ends at the first frequency that misses the target, because one miss fails
            // the trial.
            for (std::size_t f = 0; f < loads.Frequencies.size() && ok; ++f)
                ok = RefReturnLoss(c.Topology, lk, ck, loads.Frequencies[f], loads.Loads[f]) >= c.Target;
            passed += ok ? 1 : 0;
        }
        const double reference = static_cast<double>(passed) / trials;
        EXPECT_NEAR(result.Yield * 100, reference * 100, 1.5);
        EXPECT_GT(reference, 0.02);
        EXPECT_LT(reference, 0.98);

        // No random draw is involved in the corners, so they are held to 1e-6 dB. Both values sit
        // at an end of their range, which gives four pairs over 41 frequencies.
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
    // The last argument is the number of threads, 1 here and 3 in the next call; all else is the
    // same.
    const YieldResult one = EstimateYield(0, pair, {}, loads, 6, {0.1, 0.1}, 2000, 5, 1);
    const YieldResult three = EstimateYield(0, pair, {}, loads, 6, {0.1, 0.1}, 2000, 5, 3);
    EXPECT_EQ(one.Yield, three.Yield);
}

TEST(BandYieldTest, TheSpreadHoldsEveryTrial) {
    const BandLoads loads = Antenna();
    const std::array<double, 2> pair{3.3e-9, 1.5e-12};
    // Of the 200 trials only the first 10 go into the cloud, but all 200 shape the limits.
    const ToleranceSpread spread = ComputeToleranceSpread(0, pair, {}, loads, {0.1, 0.1}, 200, 5, 10);
    ASSERT_EQ(spread.MinDb.size(), loads.Frequencies.size());
    EXPECT_EQ(spread.Cloud.size(), 10 * loads.Frequencies.size());
    // Each trial is redrawn with the same seed and must lie between the limits. The slack of 1e-9
    // dB covers the different arithmetic on the two sides, as the trials that set the limits touch
    // them.
    for (int k = 0; k < 200; ++k) {
        const auto trial = TrialPair(pair, {0.1, 0.1}, 5, static_cast<std::uint64_t>(k));
        for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
            const double rl = RefReturnLoss(0, trial[0], trial[1], loads.Frequencies[f], loads.Loads[f]);
            EXPECT_GE(rl, spread.MinDb[f] - 1e-9);
            EXPECT_LE(rl, spread.MaxDb[f] + 1e-9);
        }
    }
}

// The nine circuits worked out here apart, by impedances from the load: each element in layout order
// (the test port's first) with its index in MatchedSlots order, kind, position and loss slot.
struct RefElement {
    // The index follows the value, not the position: a coil with index 0 keeps it even where it is
    // laid out second.
    std::size_t Pair;
    // When false, Inductor means a capacitor and Series means an element to ground.
    bool Inductor, Series;
    // A coil names a resistance slot and a capacitor a conductance slot, which decides how the
    // loss is added to its reactance or susceptance.
    ElementSlot Loss;
};
// The row number is the topology. Row 1 reads as a shunt capacitor at the port and then a series
// coil at the load, the same circuit as topology 1 in RefReturnLoss.
constexpr std::array<std::array<RefElement, 2>, 9> RefLayouts{{
    {{{0, true, true, ElementSlot::R}, {1, false, false, ElementSlot::G}}},
    {{{1, false, false, ElementSlot::G}, {0, true, true, ElementSlot::R}}},
    {{{0, true, false, ElementSlot::R}, {1, false, true, ElementSlot::G}}},
    {{{1, false, true, ElementSlot::G}, {0, true, false, ElementSlot::R}}},
    {{{0, true, false, ElementSlot::R}, {1, false, false, ElementSlot::G}}},
    {{{0, false, true, ElementSlot::G1}, {1, false, false, ElementSlot::G2}}},
    {{{1, false, false, ElementSlot::G2}, {0, false, true, ElementSlot::G1}}},
    {{{0, true, true, ElementSlot::R1}, {1, true, false, ElementSlot::R2}}},
    {{{1, true, false, ElementSlot::R2}, {0, true, true, ElementSlot::R1}}},
}};

// |reflection|^2 at the test port with the pair's values; `q` > 0 gives every element a loss from that
// constant Q instead of its loss slot.
double RefSquaredReflection(std::int32_t topology, const std::array<double, 2>& pair,
                            const std::array<double, SlotCount>& values, double q, double f, TComplex load) {
    const double w = 2 * std::numbers::pi * f;
    TComplex z = 50.0 * (1.0 + load) / (1.0 - load);
    const auto& layout = RefLayouts[std::size_t(topology)];
    // The layout starts at the port but the impedance is built up from the load, so the second
    // element is applied first.
    for (const RefElement* e : {&layout[1], &layout[0]}) {
        const double value = pair[e->Pair];
        // The same formula serves both kinds: wL / Q is a resistance and wC / Q a conductance. A
        // coil of 2 nH at 2.45 GHz has about 30.8 ohm, so a Q of 35 gives it about 0.88 ohm.
        const double loss = q > 0 ? w * value / q : values[std::size_t(CodeOf(e->Loss))];
        const TComplex own{loss, w * value}; // R + jwL or G + jwC
        // `own` is an impedance for a coil and an admittance for a capacitor, so it is inverted
        // where the position needs the other form. Two absent elements would then divide by zero:
        // a series capacitor of zero counts as a wire, and a shunt coil of zero is left out. The
        // other two absent elements add zero by themselves.
        if (e->Series)
            z += e->Inductor ? own : (value == 0 && loss == 0 ? TComplex{} : 1.0 / own);
        else if (!(e->Inductor && value == 0 && loss == 0))
            z = 1.0 / (1.0 / z + (e->Inductor ? 1.0 / own : own));
    }
    return std::norm((z - 50.0) / (z + 50.0));
}

// The yield and the spread of the very trials the program draws (TrialFactors), judged here apart:
// every topology with the slots' losses, and with a loss from a Q. The target is the trials' median
// worst return loss, where the yield is the most sensitive; a trial within 1e-9 dB of it may go
// either way.
TEST(BandYieldTest, TheTrialsAreJudgedAsAnIndependentComputationJudgesThem) {
    // Each case finds a match, redraws its trials to get a target and reference limits, and then
    // asks the program for its yield and spread.
    const BandLoads loads = Antenna();
    // Losses are set in all the R and G slots, so whichever slots a topology uses are filled: 0.4
    // ohm for coils and 0.2 mS for capacitors.
    std::array<double, SlotCount> lossy{};
    for (const ElementSlot r : {ElementSlot::R, ElementSlot::R1, ElementSlot::R2})
        lossy[std::size_t(CodeOf(r))] = 0.4;
    for (const ElementSlot g : {ElementSlot::G, ElementSlot::G1, ElementSlot::G2})
        lossy[std::size_t(CodeOf(g))] = 2e-4;
    // Every value slot gets the same constant Q of 35, which must agree with the 35 passed to
    // RefSquaredReflection below.
    BandElements qLaws;
    for (const ElementSlot slot : ValueSlots) {
        qLaws.Models[slot].Q = 35;
        qLaws.Models[slot].Law = LossLaw::ConstantQ;
    }
    constexpr int Trials = 4000, SpreadTrials = 300;
    constexpr std::uint64_t Seed = 77;
    const std::array<double, 2> tolerances{0.08, 0.05};
    int judged = 0;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
        for (const bool q : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "topology " << topology << (q ? " with a Q" : " with R and G"));
            // Without elements the losses come from the slots in `lossy`. With them the Q sets the
            // losses, and the reference likewise ignores the slots once q is above 0.
            const BandElements* elements = q ? &qLaws : nullptr;
            const BandMatch match = OptimiseBand(topology, loads, lossy, 2, 0, elements);
            // A topology that cannot match this antenna is skipped, and `judged` counts the rest.
            // At least 12 of the 18 cases, nine topologies with two kinds of loss, must remain at
            // the end.
            if (!match.Found || match.SnappedScore.WorstDb < 3)
                continue;
            ++judged;
            std::vector<double> worst(Trials);
            // Limits are kept as squared reflections and turned into dB only when compared. The
            // starts of 0 and 1e300 give way to the first trial.
            std::vector<double> largest(loads.Frequencies.size(), 0), smallest(loads.Frequencies.size(), 1e300);
            for (int k = 0; k < Trials; ++k) {
                const auto trial = TrialPair(match.Snapped, tolerances, Seed, std::uint64_t(k));
                double w = 0;
                for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
                    const double g2 =
                        RefSquaredReflection(topology, trial, lossy, q ? 35 : 0, loads.Frequencies[f], loads.Loads[f]);
                    w = std::max(w, g2);
                    // The limits use only the first 300 trials, as the spread is asked for with
                    // that count, while the yield uses all 4000.
                    if (k < SpreadTrials) {
                        largest[f] = std::max(largest[f], g2);
                        smallest[f] = std::min(smallest[f], g2);
                    }
                }
                // The largest reflection over the band becomes the lowest return loss, the figure
                // that decides whether the trial passes.
                worst[k] = -10 * std::log10(w);
            }
            std::vector<double> sorted = worst;
            // Only the element at index 2000 has to be in its sorted place, so a partial sort is
            // enough.
            std::nth_element(sorted.begin(), sorted.begin() + Trials / 2, sorted.end());
            const double target = sorted[Trials / 2];
            int passed = 0, close = 0;
            for (const double w : worst) {
                // The target is one trial's own figure, so at least that trial lies within the
                // margin and `close` is never 0. Such trials may differ by rounding, and the yield
                // may be off by no more than their number.
                passed += w >= target ? 1 : 0;
                close += std::fabs(w - target) < 1e-9 ? 1 : 0;
            }
            for (const unsigned threads : {1u, 3u}) {
                const YieldResult result =
                    EstimateYield(topology, match.Snapped, lossy, loads, target, tolerances, Trials, Seed, threads, elements);
                // The yield is a share of the trials, so it is multiplied back and rounded to a
                // whole count before the comparison.
                EXPECT_LE(std::abs(std::lround(result.Yield * Trials) - passed), close) << threads << " threads";
            }
            // Three trials go into the cloud, and the last argument is the number of threads. The
            // limits from 1 and 3 threads must be identical, not merely close.
            const ToleranceSpread one = ComputeToleranceSpread(topology, match.Snapped, lossy, loads, tolerances,
                                                               SpreadTrials, Seed, 3, elements, 1);
            const ToleranceSpread three = ComputeToleranceSpread(topology, match.Snapped, lossy, loads, tolerances,
                                                                 SpreadTrials, Seed, 3, elements, 3);
            EXPECT_EQ(one.MinDb, three.MinDb);
            EXPECT_EQ(one.MaxDb, three.MaxDb);
            ASSERT_EQ(one.MinDb.size(), loads.Frequencies.size());
            ASSERT_EQ(one.Cloud.size(), 3 * loads.Frequencies.size());
            for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
                // Decibels turn the order round: the largest reflection gives the lowest return
                // loss and the smallest gives the highest.
                EXPECT_NEAR(one.MinDb[f], -10 * std::log10(largest[f]), 1e-9) << f;
                EXPECT_NEAR(one.MaxDb[f], -10 * std::log10(smallest[f]), 1e-9) << f;
                // The cloud: the second trial's reflection, trial-major.
                const auto trial = TrialPair(match.Snapped, tolerances, Seed, 1);
                // With 41 frequencies in each trial, the second trial fills entries 41 to 81,
                // hence the offset of one whole trial. Only the squared magnitude is compared, not
                // the phase.
                EXPECT_NEAR(std::norm(one.Cloud[loads.Frequencies.size() + f]),
                            RefSquaredReflection(topology, trial, lossy, q ? 35 : 0, loads.Frequencies[f], loads.Loads[f]),
                            1e-12);
            }
        }
    EXPECT_GE(judged, 12) << "most topologies match the antenna";
}

// A folder of capacitor parts of c with 0.4 nH and 0.25 ohm in series, measured series-thru from 2 to
// 3 GHz, and the library's own tolerance file when `tolerance` is not empty.
struct CapacitorLibrary {
    // One two-port file is written for each value into the same temporary folder, with the value
    // in its name. The tolerance is written as given, in percent: "8" is later read as 0.08.
    explicit CapacitorLibrary(const std::string& tolerance) {
        for (const double c : {1.0e-12, 1.5e-12, 1.8e-12, 2.2e-12, 2.7e-12, 3.3e-12})
            testing::WriteBytes(dir.Path / ("C" + testing::Exact(c) + ".s2p"),
                                testing::PartFileText(Points, Part(c), false));
        if (!tolerance.empty())
            testing::WriteBytes(dir.Path / std::string(LibrarySettingsFileName),
                                "[Library]\r\nTolerance=" + tolerance + "\r\n");
    }
    // Static, so that a test can compute the same impedance as the files hold without reading
    // them.
    static std::function<TComplex(double)> Part(double c) { return testing::CapacitorPart(c, 0.4e-9, 0.25); }
    std::string Folder() const { return NativeFromPath(dir.Path); }
    static inline const std::vector<double> Points{2e9, 2.2e9, 2.45e9, 2.7e9, 3e9};
    testing::TempDir dir;
};

TEST(BandYieldTest, EachElementHasItsOwnTolerance) {
    const CapacitorLibrary library("8");
    // This file is assigned to C1 as a single part, while C gets the whole folder. The two kinds
    // of choice are thus resolved side by side.
    testing::WriteBytes(library.dir.Path / "held.s2p", testing::PartFileText(CapacitorLibrary::Points,
                                                                             CapacitorLibrary::Part(2e-12), false));
    PortParts parts;
    parts[ElementSlot::C].Library = library.Folder();
    parts[ElementSlot::C1].Part = NativeFromPath(library.dir.Path / "held.s2p");
    const auto elements = ResolveBandElements(parts, DefaultPortModel());
    ASSERT_TRUE(elements);
    // The rows combine three sources: the mode's default, a library's own tolerance and a chosen
    // one. In row 1 the coil has no library and takes 5 % from mode 2, while the capacitor takes
    // the library's 8 %. A chosen 3 % overrides both, but a single part file stays at 0 even then.
    const struct {
        std::int32_t Topology, Mode;
        std::optional<double> Chosen;
        std::array<double, 2> Expected; // MatchedSlots order
    } cases[] = {
        {1, 2, std::nullopt, {0.05, 0.08}}, // L by E24, C by its library
        {1, 0, std::nullopt, {0.20, 0.08}},
        {1, 2, 0.03, {0.03, 0.03}},        // a chosen tolerance holds for every part that varies
        {5, 1, std::nullopt, {0.0, 0.10}}, // C1 is a part file: it is what was measured
        {5, 1, 0.03, {0.0, 0.03}},
        {7, 3, std::nullopt, {0.02, 0.02}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementTolerances(c.Topology, c.Mode, elements.get(), c.Chosen), c.Expected) << c.Topology;
    // With no resolved elements both values fall back to the mode's default.
    EXPECT_EQ(ElementTolerances(1, 1, nullptr, std::nullopt), (std::array{0.10, 0.10}));
}

TEST(BandYieldTest, TheYieldWithALibrarysToleranceAgreesWithAnIndependentMonteCarlo) {
    const CapacitorLibrary library("8");
    PortParts parts;
    parts[ElementSlot::C].Library = library.Folder();
    const auto elements = ResolveBandElements(parts, DefaultPortModel());
    ASSERT_TRUE(elements);
    const BandLoads loads = Antenna();
    // Snapped[1] is the equivalent value of one of the library's files, so the match points to a
    // measured part rather than to an ideal capacitor.
    const BandMatch match = OptimiseBand(1, loads, {}, 2, 0, elements.get());
    ASSERT_TRUE(match.Found);
    const double l = match.Snapped[0];
    // A zero would mean that the match has no capacitor, and there would be no part to look up.
    ASSERT_GT(match.Snapped[1], 0);

    // The chosen part, by the reference's own equivalent value of each file at its lowest frequency.
    std::function<TComplex(double)> part;
    // The file is found again by its capacitance at 2 GHz, taken from its reactance. The 0.4 nH in
    // series cancels part of that reactance, so the 1.5 pF file appears as about 1.66 pF and its
    // nominal value would not match.
    for (const double c : {1.0e-12, 1.5e-12, 1.8e-12, 2.2e-12, 2.7e-12, 3.3e-12}) {
        const auto z = testing::Interpolated(CapacitorLibrary::Points, CapacitorLibrary::Part(c), false);
        const double f = CapacitorLibrary::Points.front();
        if (std::fabs(-1 / (2 * std::numbers::pi * f * z(f).imag()) - match.Snapped[1]) <= 1e-9 * match.Snapped[1])
            part = z;
    }
    // An empty function would throw when worstDb calls it, so the test stops here if no file fits.
    ASSERT_TRUE(part);
    // Shunt C - Series L, the part's admittance moved by its factor.
    const auto worstDb = [&](double lk, double ck) {
        double worst = 1e300;
        for (std::size_t f = 0; f < loads.Frequencies.size(); ++f) {
            const double w = 2 * std::numbers::pi * loads.Frequencies[f];
            TComplex z = 50.0 * (1.0 + loads.Loads[f]) / (1.0 - loads.Loads[f]);
            // The two arguments differ in kind: lk is an inductance in henries and ck a factor
            // around 1. The factor scales the admittance of the whole measured part, its loss and
            // stray inductance included.
            z = 1.0 / (1.0 / (z + TComplex{0, w * lk}) + ck / part(loads.Frequencies[f]));
            worst = std::min(worst, -20 * std::log10(std::abs((z - 50.0) / (z + 50.0))));
        }
        return worst;
    };
    // These ranges must equal the tolerances asserted below, 5 % for the coil and 8 % for the
    // library's capacitor, or the two yields would describe different spreads.
    std::mt19937_64 engine(99);
    std::uniform_real_distribution<double> spreadL(-0.05, 0.05), spreadC(-0.08, 0.08);
    std::vector<double> worst(100000);
    for (double& w : worst) {
        const double lk = l * (1 + spreadL(engine));
        w = worstDb(lk, 1 + spreadC(engine));
    }
    // A target at the median makes the yield about one half, where it is the most sensitive.
    std::vector<double> sorted = worst;
    std::nth_element(sorted.begin(), sorted.begin() + 50000, sorted.end());
    const double target = sorted[50000];
    // The share is counted rather than taken as one half, because the sample at the target passes
    // too and equal values would count as well.
    const double reference =
        static_cast<double>(std::count_if(worst.begin(), worst.end(), [&](double w) { return w >= target; })) /
        static_cast<double>(worst.size());

    const std::array<double, 2> tolerances = ElementTolerances(1, 2, elements.get(), std::nullopt);
    ASSERT_EQ(tolerances, (std::array{0.05, 0.08}));
    const YieldResult result =
        EstimateYield(1, match.Snapped, {}, loads, target, tolerances, DefaultTrials, 12345, 0, elements.get());
    EXPECT_NEAR(result.Yield * 100, reference * 100, 1.5);

    // The corners mix both tolerances, 0.95 and 1.05 for the coil with 0.92 and 1.08 for the part.
    // The coil's factor multiplies its value, while the part's is passed as it is.
    double corner = 1e300;
    for (const double a : {0.95, 1.05})
        for (const double b : {0.92, 1.08})
            corner = std::min(corner, worstDb(l * a, b));
    EXPECT_NEAR(result.WorstCornerDb, corner, 1e-6);
}

} // namespace
} // namespace zemra
