/*
 * Checks two-element matches, and the response drawn with real parts, against calculations made
 * independently in the tests. A load impedance becomes a reflection, SynthesizeMatch solves for it
 * with losses from a Q, a measured part or a library of parts, and the solved elements are rebuilt
 * as a chain whose reflection ReferenceReflection computes. Where the solver has to choose, the
 * tests search by themselves, over a fine scan of C or over neighbouring library parts, and
 * compare the outcome. The remaining tests cover inputs with nothing to solve, models that change
 * nothing, and frequencies a part does not reach.
 */
#include "tuning/MatchSynthesis.h"

#include "PartFiles.h"
#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "touchstone/PartFiles.h"
#include "tuning/ResponseCurves.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace zemra {
namespace {

using Z = std::complex<double>;
constexpr double Pi = 3.14159265358979323846;

// The reflection at the test port of a chain with a load, by the reference's own chain matrix.
double ReferenceReflection(const std::vector<testing::RefElement>& chain, double f, Z load) {
    testing::Chain m;
    // The elements are listed from the test port towards the load, and their order matters. A
    // series element gives its impedance and a shunt element its admittance.
    for (const auto& e : chain)
        e.series ? m.Series(e.immittance(f)) : m.Shunt(e.immittance(f));
    // The reflection is turned back into an impedance on 50 ohm: 0 gives 50 ohm and -1 gives 0
    // ohm. A load of exactly 1, an open, would divide by zero.
    const Z zl = 50.0 * (1.0 + load) / (1.0 - load);
    // With a current of 1 in the load, the voltage there is zl, and the chain matrix gives voltage
    // and current at the test port. Using both avoids forming v / i, which would fail for an input
    // that draws no current.
    const Z v = m.a * zl + m.b, i = m.c * zl + m.d;
    return std::abs((v - 50.0 * i) / (v + 50.0 * i));
}

// Losses for elements without a model of their own; the remaining slots are 0.
std::array<double, SlotCount> Values() {
    std::array<double, SlotCount> v{};
    v[CodeOf(ElementSlot::R)] = 0.7;
    v[CodeOf(ElementSlot::G)] = 2e-4;
    return v;
}

TEST(MatchParts, ALossFromQFollowsTheSolvedValues) {
    const double f = 915e6, w = 2 * Pi * f;
    const Z load = ReflectionOf({100, -50});
    for (const LossLaw law : {LossLaw::ConstantQ, LossLaw::SkinEffect}) {
        ElementModels models;
        models[ElementSlot::L] = {28, 2.4e9, law, nullptr};
        models[ElementSlot::C] = {90, 1e9, LossLaw::ConstantQ, nullptr};
        // The ratio of the inductor's resistance to its reactance at f. With constant Q it is
        // 1/28, about 0.036. With skin effect the resistance at 2.4 GHz is scaled by the root of
        // the frequency ratio, which at 915 MHz gives about 0.058, a Q near 17 instead of 28.
        const double rShare = law == LossLaw::ConstantQ ? 1 / 28.0 : 2 * Pi * 2.4e9 / 28 * std::sqrt(f / 2.4e9) / w;
        const std::vector<MatchSolution> solutions = SynthesizeMatch(0, load, f, Values(), 3, &models);
        // Without a solution the loop below would check nothing and pass.
        ASSERT_FALSE(solutions.empty());
        for (const MatchSolution& s : solutions) {
            const double l = s.Exact[0], c = s.Exact[1];
            // The losses scale with the solved L and C, and the fixed R and G from Values() are
            // left out on purpose: a Q takes their place. If the solver added them as well, the
            // reflection would not come down to 1e-8.
            const std::vector<testing::RefElement> chain = {
                {true, [&](double) { return Z{w * l * rShare, w * l}; }},
                {false, [&](double) { return Z{w * c / 90, w * c}; }},
            };
            EXPECT_LT(ReferenceReflection(chain, f, load), 1e-8) << l << " " << c;
        }
    }
}

// A 3.9 nH part with 0.6 ohm and 0.12 pF across it.
Z InductorPart(double f) {
    // The two branches add as admittances. They resonate near 7.4 GHz, so the part stays inductive
    // up to the 3 GHz used here; at 1.4 GHz it acts like about 4.05 nH.
    return 1.0 / (1.0 / Z{0.6, 2 * Pi * f * 3.9e-9} + Z{0, 2 * Pi * f * 0.12e-12});
}

TEST(MatchParts, APartIsHeldAndTheOtherElementIsTheOneWithTheLeastReflection) {
    const std::vector<double> points = {500e6, 1e9, 2e9, 3e9};
    const double f = 1.4e9, w = 2 * Pi * f;
    const Z load = ReflectionOf({18, -22});
    ElementModels models;
    models[ElementSlot::L].Part = std::make_shared<const PartData>(
        "L3n9.s2p", PartFixture::SeriesThru, points,
        std::vector<Z>{testing::FixtureS21(InductorPart(500e6), false), testing::FixtureS21(InductorPart(1e9), false),
                       testing::FixtureS21(InductorPart(2e9), false), testing::FixtureS21(InductorPart(3e9), false)});
    // 1.4 GHz lies between two points of the part, so the reference interpolates from the same
    // points too. The formula of InductorPart would give a slightly different impedance there.
    const auto part = testing::Interpolated(points, InductorPart, false);
    // Topology 0 puts the part in series, topology 2 as a shunt; C with its G solved for.
    for (const std::int32_t topology : {0, 2}) {
        const std::vector<MatchSolution> solutions = SynthesizeMatch(topology, load, f, Values(), 3, &models);
        ASSERT_EQ(solutions.size(), 1u) << topology;
        const MatchSolution& s = solutions[0];
        const auto chainOf = [&](double c) {
            // C and its G form an admittance, inverted when C is in series. The closure copies c,
            // which is gone once chainOf returns; the inductor's closure may hold references
            // because what it uses outlives the chain.
            const testing::RefElement cap{topology == 2, [=](double) {
                                              const Z y{2e-4, w * c};
                                              return topology == 2 ? 1.0 / y : y;
                                          }};
            const testing::RefElement ind{topology == 0, [&](double x) {
                                              return topology == 0 ? part(x) : 1.0 / part(x);
                                          }};
            return std::vector<testing::RefElement>{ind, cap};
        };
        // The reference's own search: a fine scan of C from 1 fF to 1 nF, and the absent C.
        double bestC = 0, best = ReferenceReflection(chainOf(0), f, load);
        // Each step raises C by 0.05 percent, about 27600 steps in all, so the scan lands within
        // one step of a smooth minimum. That is why C is compared to 0.1 percent below.
        for (double c = 1e-15; c < 1e-9; c *= 1.0005)
            if (const double r = ReferenceReflection(chainOf(c), f, load); r < best) {
                best = r;
                bestC = c;
            }
        // If the scan finds the absent C best, bestC is 0 and so is the tolerance, and the solver
        // must then return exactly 0.
        EXPECT_NEAR(s.Exact[1], bestC, 1e-3 * bestC) << topology;
        // The solver may do better than the scan, whose steps can miss the minimum, but not worse.
        EXPECT_LE(s.ExactReflection, best + 1e-9) << topology;
        EXPECT_NEAR(s.ExactReflection, ReferenceReflection(chainOf(s.Exact[1]), f, load), 1e-9) << topology;
        // The part's slot shows the part's equivalent inductance at f.
        EXPECT_NEAR(s.Exact[0], part(f).imag() / w, 1e-15) << topology;
        EXPECT_LE(s.SnappedReflection, 1.0);
    }
}

// A library part of the reference: its file's name, its value (its reactance at the file's lowest
// frequency as an inductance or capacitance) and its impedance as the program reads it from the file.
struct RefPart {
    std::string name;
    double value;
    std::function<Z(double)> z;
};

// Writes a library of parts of the impedances z(nominal, f) and returns the reference's view of it.
std::vector<RefPart> WriteLibrary(const std::filesystem::path& folder, const std::string& prefix,
                                  const std::vector<double>& nominals, std::function<Z(double, double)> z,
                                  bool inductors) {
    // The lowest point is 10 MHz, where the parasitics hardly count, so the values derived from it
    // come out close to the nominal ones.
    const std::vector<double> points = {10e6, 1e9, 2e9, 3e9};
    std::vector<RefPart> parts;
    for (std::size_t n = 0; n < nominals.size(); ++n) {
        const auto own = [z, nominal = nominals[n]](double f) { return z(nominal, f); };
        const std::string name = prefix + std::to_string(n) + ".s2p";
        // File and reference are made from the same points and the same function, so both
        // interpolate the same samples.
        testing::WriteBytes(folder / name, testing::PartFileText(points, own, false));
        // An inductor's reactance is wL and a capacitor's is -1/(wC), so C is -1/(wx). For 1 pF at
        // 10 MHz, x is about -15.9 kohm.
        const double x = own(points[0]).imag(), w = 2 * Pi * points[0];
        parts.push_back({name, inductors ? x / w : -1 / (w * x), testing::Interpolated(points, own, false)});
    }
    // Nearest and Neighbours rely on this order: parts adjacent in the list are adjacent in value,
    // and the first of two equally near parts is the smaller.
    std::sort(parts.begin(), parts.end(), [](const RefPart& a, const RefPart& b) { return a.value < b.value; });
    return parts;
}

// The part nearest a value; of two at the same distance the smaller one.
std::size_t Nearest(const std::vector<RefPart>& parts, double value) {
    // Only a strictly smaller distance replaces the part held. Between 1 and 2, a value of 1.5
    // therefore keeps 1. The list must not be empty, since index 0 is returned without a check.
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (std::fabs(parts[i].value - value) < std::fabs(parts[nearest].value - value))
            nearest = i;
    return nearest;
}

// The nearest part and one on each side of it.
std::vector<const RefPart*> Neighbours(const std::vector<RefPart>& parts, double value) {
    const std::size_t nearest = Nearest(parts, value);
    std::vector<const RefPart*> next;
    // The range is cut off at the ends of the list, so the first or last part comes with one
    // neighbour instead of two. The pointers lead into parts and hold only while that vector is
    // left unchanged.
    for (std::size_t i = nearest == 0 ? 0 : nearest - 1; i <= std::min(nearest + 1, parts.size() - 1); ++i)
        next.push_back(&parts[i]);
    return next;
}

// A slot without a part yields a readable name, so a missing part shows up as a failed comparison
// and not as a null access.
std::string FileNameOf(const std::shared_ptr<const PartData>& part) {
    return part ? std::filesystem::path(part->FileName()).filename().string() : std::string("(none)");
}

TEST(MatchParts, ALibrarySlotSnapsToThePartsNextToTheExactValueRatedByTheirOwnImpedances) {
    // Inductors with 0.1 pF across them and capacitors with 0.6 nH in series: near their
    // self-resonance both act larger than their values, so the nearest part by value is often not the
    // best one.
    testing::TempDir inductorFolder, capacitorFolder;
    std::vector<double> henries, farads;
    for (int n = 1; n <= 20; ++n) {
        henries.push_back(n * 1e-9);
        farads.push_back(n * 0.5e-12);
    }
    // By this formula the 20 nH part acts like about 37 nH at 2.4 GHz.
    const std::vector<RefPart> inductors = WriteLibrary(
        inductorFolder.Path, "L", henries,
        [](double l, double f) { return 1.0 / (1.0 / Z{0.4, 2 * Pi * f * l} + Z{0, 2 * Pi * f * 0.1e-12}); }, true);
    // By this formula the 5 pF part acts like about 16 pF at 2.4 GHz, and the 10 pF part is past
    // its resonance and acts as an inductor.
    const std::vector<RefPart> capacitors = WriteLibrary(
        capacitorFolder.Path, "C", farads,
        [](double c, double f) { return Z{0.2, 2 * Pi * f * 0.6e-9 - 1 / (2 * Pi * f * c)}; }, false);
    PortParts parts;
    parts[ElementSlot::L].Library = NativeFromPath(inductorFolder.Path);
    parts[ElementSlot::C].Library = NativeFromPath(capacitorFolder.Path);
    const ElementModels models = ResolveElementModels(parts, DefaultPortModel());

    const double f = 2.4e9;
    int solved = 0, unlikeNominal = 0;
    for (const Z zl : {Z{12, -8}, Z{20, 15}, Z{8, -30}, Z{80, 60}, Z{100, 40}, Z{150, 80}}) {
        const Z load = ReflectionOf(zl);
        // Topology 0: series L, shunt C; topology 2: shunt L, series C.
        for (const std::int32_t topology : {0, 2}) {
            const bool inductorInSeries = topology == 0;
            const std::vector<MatchSolution> solutions = SynthesizeMatch(topology, load, f, Values(), 3, &models);
            for (const MatchSolution& s : solutions) {
                // A load that a topology cannot match adds nothing here and is no failure; the
                // total is checked at the end.
                ++solved;
                // From the test port: series L then shunt C, or shunt L then series C.
                const auto reflection = [&](const RefPart& l, const RefPart& c) {
                    const auto admittance = [](const RefPart& p) {
                        return [z = p.z](double x) { return 1.0 / z(x); };
                    };
                    if (inductorInSeries)
                        return ReferenceReflection({{true, l.z}, {false, admittance(c)}}, f, load);
                    return ReferenceReflection({{false, admittance(l)}, {true, c.z}}, f, load);
                };
                const RefPart* bestL = nullptr;
                const RefPart* bestC = nullptr;
                // Passive parts reflect at most 1, so the first pair rated replaces this. Up to
                // three inductors times three capacitors are tried.
                double best = 2;
                for (const RefPart* l : Neighbours(inductors, s.Exact[0]))
                    for (const RefPart* c : Neighbours(capacitors, s.Exact[1]))
                        if (const double r = reflection(*l, *c); r < best) {
                            best = r;
                            bestL = l;
                            bestC = c;
                        }
                const std::string what = "load " + testing::Exact(zl.real()) + testing::Exact(zl.imag()) +
                                         "j, topology " + std::to_string(topology);
                ASSERT_NE(bestL, nullptr);
                EXPECT_EQ(FileNameOf(s.SnappedParts[0]), bestL->name) << what;
                EXPECT_EQ(FileNameOf(s.SnappedParts[1]), bestC->name) << what;
                EXPECT_NEAR(s.Snapped[0], bestL->value, 1e-12 * bestL->value) << what;
                EXPECT_NEAR(s.Snapped[1], bestC->value, 1e-12 * bestC->value) << what;
                EXPECT_NEAR(s.SnappedReflection, best, 1e-9) << what;
                // Counts the solutions where the best pair is not the pair nearest by value.
                // Addresses can be compared because bestL and bestC point into the same lists. If
                // this stayed 0, a solver that simply took the nearest parts would pass as well.
                if (bestL != &inductors[Nearest(inductors, s.Exact[0])] ||
                    bestC != &capacitors[Nearest(capacitors, s.Exact[1])])
                    ++unlikeNominal;
            }
        }
    }
    // The loads are chosen so that the parts' impedances overrule their values somewhere.
    EXPECT_GE(solved, 4);
    EXPECT_GT(unlikeNominal, 0);
}

TEST(MatchParts, NothingToSolveWithTwoPartsOrAPartThatDoesNotReachTheFrequency) {
    const auto part = std::make_shared<const PartData>("p.s2p", PartFixture::SeriesThru, std::vector<double>{1e9, 2e9},
                                                       std::vector<Z>{Z{0.5, -0.4}, Z{0.4, -0.5}});
    // With a part in both slots no element is left to solve for, although 1.5 GHz is within the
    // range of the part.
    ElementModels both;
    both[ElementSlot::L].Part = part;
    both[ElementSlot::C].Part = part;
    EXPECT_TRUE(SynthesizeMatch(0, Z{0.3, 0.2}, 1.5e9, Values(), 3, &both).empty());
    ElementModels one;
    one[ElementSlot::L].Part = part;
    // 3 GHz is above the part's last point at 2 GHz. The next line asks the same at 1.5 GHz and
    // gets a solution, so it is the frequency that rules it out.
    EXPECT_TRUE(SynthesizeMatch(0, Z{0.3, 0.2}, 3e9, Values(), 3, &one).empty());
    EXPECT_EQ(SynthesizeMatch(0, Z{0.3, 0.2}, 1.5e9, Values(), 3, &one).size(), 1u);
}

TEST(MatchParts, NominalModelsFindWhatTheFinderFindsWithoutThem) {
    const ElementModels nominal;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        const auto plain = SynthesizeMatch(topology, Z{0.4, -0.3}, 2e9, Values(), 1);
        // Models without Q, part or library must leave the losses from Values() in force. The
        // results are compared for exact equality, not within a tolerance.
        const auto withModels = SynthesizeMatch(topology, Z{0.4, -0.3}, 2e9, Values(), 1, &nominal);
        ASSERT_EQ(plain.size(), withModels.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].Exact, withModels[i].Exact);
            EXPECT_EQ(plain[i].Snapped, withModels[i].Snapped);
        }
    }
}

TEST(MatchParts, TheResponseIsDrawnWithThePartsAndNotWhereTheyDoNotReach) {
    PortModel model = DefaultPortModel();
    const auto elements = std::make_shared<ElementModels>();
    (*elements)[ElementSlot::C].Part = std::make_shared<const PartData>(
        "c.s2p", PartFixture::ShuntThru, std::vector<double>{1e9, 2e9}, std::vector<Z>{Z{0.3, 0.4}, Z{0.2, 0.45}});
    (*elements)[ElementSlot::L] = {40, 1e9, LossLaw::ConstantQ, nullptr};
    // The first and last frequencies lie outside the part's 1 to 2 GHz. Its two end points are
    // asked as well and count as covered.
    const std::vector<double> f = {0.5e9, 1e9, 1.5e9, 2e9, 2.5e9};
    ResponseTrace trace;
    ComputeResponse(model, nullptr, f, trace, elements.get());
    PortSParameters inside;
    // Only the three covered frequencies are computed here, so entry k of the trace corresponds to
    // entry k - 1.
    ComputePortSParameters(model.Circuit, EffectiveValues(model), elements.get(), {1e9, 1.5e9, 2e9}, inside);
    // A frequency the part does not reach keeps its place in the trace as NaN, so the trace stays
    // aligned with the frequencies asked.
    EXPECT_TRUE(std::isnan(trace.Reflection[0].real()));
    EXPECT_TRUE(std::isnan(trace.Reflection[4].real()));
    for (std::size_t k = 1; k <= 3; ++k)
        EXPECT_EQ(trace.Reflection[k], inside.S11[k - 1]) << k;
    // A single frequency must give the very value of the sweep; 1.5 GHz is the middle one of the
    // three.
    EXPECT_EQ(ResponseAt(model, nullptr, 1.5e9, elements.get()), inside.S11[1]);
    EXPECT_FALSE(ReadMarker(model, nullptr, 3e9, elements.get()).Finite);
}

} // namespace
} // namespace zemra
