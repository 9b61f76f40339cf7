#include "MatchSynthesis.h"

#include "ElementScales.h"
#include "PartFiles.h"
#include "ResponseCurves.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zemra {
namespace {

using Z = std::complex<double>;
constexpr double Pi = 3.14159265358979323846;

// The reflection at the test port of a chain with a load, by the reference's own chain matrix.
double ReferenceReflection(const std::vector<testing::RefElement>& chain, double f, Z load) {
    testing::Chain m;
    for (const auto& e : chain)
        e.series ? m.Series(e.immittance(f)) : m.Shunt(e.immittance(f));
    const Z zl = 50.0 * (1.0 + load) / (1.0 - load);
    const Z v = m.a * zl + m.b, i = m.c * zl + m.d;
    return std::abs((v - 50.0 * i) / (v + 50.0 * i));
}

std::array<double, SlotCount> Values() {
    std::array<double, SlotCount> v{};
    v[CodeOf(ElementSlot::R)] = 0.7;
    v[CodeOf(ElementSlot::G)] = 2e-4;
    return v;
}

TEST(MatchParts, ALossFromQFollowsTheSolvedValues) {
    const double f = 915e6, w = 2 * Pi * f;
    const Z load = ReflectionOfImpedance({100, -50});
    for (const LossLaw law : {LossLaw::ConstantQ, LossLaw::SkinEffect}) {
        ElementModels models;
        models[ElementSlot::L] = {28, 2.4e9, law, nullptr};
        models[ElementSlot::C] = {90, 1e9, LossLaw::ConstantQ, nullptr};
        const double rShare = law == LossLaw::ConstantQ ? 1 / 28.0 : 2 * Pi * 2.4e9 / 28 * std::sqrt(f / 2.4e9) / w;
        const std::vector<MatchSolution> solutions = SynthesizeMatch(0, load, f, Values(), 3, &models);
        ASSERT_FALSE(solutions.empty());
        for (const MatchSolution& s : solutions) {
            const double l = s.Exact[0], c = s.Exact[1];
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
    return 1.0 / (1.0 / Z{0.6, 2 * Pi * f * 3.9e-9} + Z{0, 2 * Pi * f * 0.12e-12});
}

TEST(MatchParts, APartIsHeldAndTheOtherElementIsTheOneWithTheLeastReflection) {
    const std::vector<double> points = {500e6, 1e9, 2e9, 3e9};
    const double f = 1.4e9, w = 2 * Pi * f;
    const Z load = ReflectionOfImpedance({18, -22});
    ElementModels models;
    models[ElementSlot::L].Part = std::make_shared<const PartData>(
        "L3n9.s2p", PartFixture::SeriesThru, points,
        std::vector<Z>{testing::FixtureS21(InductorPart(500e6), false), testing::FixtureS21(InductorPart(1e9), false),
                       testing::FixtureS21(InductorPart(2e9), false), testing::FixtureS21(InductorPart(3e9), false)});
    const auto part = testing::Interpolated(points, InductorPart, false);
    // Topology 0 puts the part in series, topology 2 as a shunt; C with its G solved for.
    for (const std::int32_t topology : {0, 2}) {
        const std::vector<MatchSolution> solutions = SynthesizeMatch(topology, load, f, Values(), 3, &models);
        ASSERT_EQ(solutions.size(), 1u) << topology;
        const MatchSolution& s = solutions[0];
        const auto chainOf = [&](double c) {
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
        for (double c = 1e-15; c < 1e-9; c *= 1.0005)
            if (const double r = ReferenceReflection(chainOf(c), f, load); r < best) {
                best = r;
                bestC = c;
            }
        EXPECT_NEAR(s.Exact[1], bestC, 1e-3 * bestC) << topology;
        EXPECT_LE(s.ExactReflection, best + 1e-9) << topology;
        EXPECT_NEAR(s.ExactReflection, ReferenceReflection(chainOf(s.Exact[1]), f, load), 1e-9) << topology;
        // The part's slot shows the part's equivalent inductance at f.
        EXPECT_NEAR(s.Exact[0], part(f).imag() / w, 1e-15) << topology;
        EXPECT_LE(s.SnappedReflection, 1.0);
    }
}

TEST(MatchParts, NothingToSolveWithTwoPartsOrAPartThatDoesNotReachTheFrequency) {
    const auto part = std::make_shared<const PartData>("p.s2p", PartFixture::SeriesThru, std::vector<double>{1e9, 2e9},
                                                       std::vector<Z>{Z{0.5, -0.4}, Z{0.4, -0.5}});
    ElementModels both;
    both[ElementSlot::L].Part = part;
    both[ElementSlot::C].Part = part;
    EXPECT_TRUE(SynthesizeMatch(0, Z{0.3, 0.2}, 1.5e9, Values(), 3, &both).empty());
    ElementModels one;
    one[ElementSlot::L].Part = part;
    EXPECT_TRUE(SynthesizeMatch(0, Z{0.3, 0.2}, 3e9, Values(), 3, &one).empty());
    EXPECT_EQ(SynthesizeMatch(0, Z{0.3, 0.2}, 1.5e9, Values(), 3, &one).size(), 1u);
}

TEST(MatchParts, NominalModelsFindWhatTheFinderFindsWithoutThem) {
    const ElementModels nominal;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        const auto plain = SynthesizeMatch(topology, Z{0.4, -0.3}, 2e9, Values(), 1);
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
    const std::vector<double> f = {0.5e9, 1e9, 1.5e9, 2e9, 2.5e9};
    ResponseTrace trace;
    ComputeResponse(model, nullptr, f, trace, elements.get());
    PortSParameters inside;
    ComputePortSParameters(model.Circuit, EffectiveValues(model), elements.get(), {1e9, 1.5e9, 2e9}, inside);
    EXPECT_TRUE(std::isnan(trace.Reflection[0].real()));
    EXPECT_TRUE(std::isnan(trace.Reflection[4].real()));
    for (std::size_t k = 1; k <= 3; ++k)
        EXPECT_EQ(trace.Reflection[k], inside.S11[k - 1]) << k;
    EXPECT_EQ(ResponseAt(model, nullptr, 1.5e9, elements.get()), inside.S11[1]);
    EXPECT_FALSE(ReadMarker(model, nullptr, 3e9, elements.get()).Finite);
}

} // namespace
} // namespace zemra
