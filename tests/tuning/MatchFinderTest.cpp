// The match finder as the Response window and zemra-match ask it: the load from a DUT between its
// points, the topologies in the order asked, the losses used, the best solution and a frequency the
// DUT does not cover.

#include "tuning/MatchFinder.h"

#include "BandReference.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zemra {
namespace {

using testing::RefSquaredReflection;

TEST(MatchFinderTest, EachSolutionMatchesTheDutsLoadWithTheLossesAsked) {
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    dut->Frequencies = {800e6, 1000e6};
    dut->S.S11 = {{0.30, 0.65}, {0.46, 0.77}};
    const TComplex between{0.38, 0.71}; // the load halfway, at 900 MHz

    MatchQuery query;
    query.Frequency = 900e6;
    query.Dut = dut;
    query.Topologies = {5, 0, 3};
    query.Model = DefaultPortModel();
    // The losses are nonzero so that the two passes below differ: the finder must keep them in the
    // first and report them as 0 in the second.
    query.Model.Base(ElementSlot::R) = 0.5;
    query.Model.Base(ElementSlot::G) = 1e-4;
    query.Model.Base(ElementSlot::G1) = 1e-4;
    query.Model.Base(ElementSlot::G2) = 1e-4;
    query.Mode = 1;
    for (const MatchLosses losses : {MatchLosses::AsStored, MatchLosses::Lossless}) {
        SCOPED_TRACE(losses == MatchLosses::Lossless ? "lossless" : "as stored");
        query.Losses = losses;
        const MatchFindings found = FindMatches(query);
        ASSERT_FALSE(found.OutsideDut);
        EXPECT_NEAR(std::abs(found.Load - between), 0, 1e-15);
        const double r = losses == MatchLosses::Lossless ? 0 : 0.5;
        EXPECT_EQ(found.Values[std::size_t(CodeOf(ElementSlot::R))], r);
        EXPECT_EQ(found.Values[std::size_t(CodeOf(ElementSlot::G2))],
                  losses == MatchLosses::Lossless ? 0 : 1e-4);

        ASSERT_EQ(found.Topologies.size(), 3u);
        double least = 2;
        for (std::size_t t = 0; t < 3; ++t) {
            const TopologyMatches& matches = found.Topologies[t];
            // The topologies are asked as 5, 0, 3, out of numerical order, so a result sorted by
            // number would fail here.
            EXPECT_EQ(matches.Topology, query.Topologies[t]);
            EXPECT_TRUE(matches.CoverageProblem.empty());
            // 20 + j80 ohm: the C-C and the L-C circuit match it, Series C - Shunt L cannot.
            EXPECT_EQ(matches.Solutions.empty(), matches.Topology == 3) << matches.Topology;
            for (const MatchSolution& s : matches.Solutions) {
                // The finder's values carry the losses, and the solution fills the two matched
                // slots. The reference then judges the match without the finder's own figures. It
                // returns the squared reflection, so the root is taken, and 1e-7 here means 1e-14
                // on the square.
                std::array<double, SlotCount> v = found.Values;
                const auto slots = MatchedSlots(matches.Topology);
                v[std::size_t(CodeOf(slots[0]))] = s.Exact[0];
                v[std::size_t(CodeOf(slots[1]))] = s.Exact[1];
                EXPECT_LE(std::sqrt(RefSquaredReflection(matches.Topology, v, 900e6, between)), 1e-7)
                    << matches.Topology;
                least = std::min(least, s.SnappedReflection);
            }
        }
        // Best holds two indices, first into Topologies and then into that entry's Solutions, and
        // must be set before it is followed. The reflections are compared, not the indices, so
        // either of two equally good solutions would pass.
        ASSERT_TRUE(found.Best);
        EXPECT_EQ(found.Topologies[found.Best->first].Solutions[found.Best->second].SnappedReflection, least);

        // The load given as it is finds the same.
        MatchQuery given = query;
        // The copy drops the DUT and takes the load the finder interpolated, bit for bit, so the
        // snapped values can be compared for equality. The query itself keeps its DUT for the next
        // pass and for the check after the loop.
        given.Dut.reset();
        given.Load = found.Load;
        const MatchFindings same = FindMatches(given);
        for (std::size_t t = 0; t < 3; ++t) {
            ASSERT_EQ(same.Topologies[t].Solutions.size(), found.Topologies[t].Solutions.size());
            for (std::size_t i = 0; i < same.Topologies[t].Solutions.size(); ++i)
                EXPECT_EQ(same.Topologies[t].Solutions[i].Snapped, found.Topologies[t].Solutions[i].Snapped);
        }
    }

    // Nothing is extrapolated.
    query.Frequency = 1.2e9;
    // 1.2 GHz lies above the DUT's last point at 1 GHz. The result then has no entry for the
    // topologies asked, so OutsideDut has to be looked at before Topologies is indexed.
    const MatchFindings outside = FindMatches(query);
    EXPECT_TRUE(outside.OutsideDut);
    EXPECT_TRUE(outside.Topologies.empty());
    EXPECT_FALSE(outside.Best);
}

TEST(MatchFinderTest, TypicalPartsMatchByTheirQWhateverThePortHolds) {
    MatchQuery query;
    query.Frequency = 900e6;
    query.Load = {0.38, 0.71};
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        query.Topologies.push_back(t);
    // The port's reset losses and a Q of 5 on its L are not what typical parts have.
    query.Model = DefaultPortModel();
    // The reference below is given the typical parts only, so if this Q of 5 got into a solution,
    // the reflection computed there would show it.
    auto stored = std::make_shared<ElementModels>();
    (*stored)[ElementSlot::L].Q = 5;
    (*stored)[ElementSlot::L].QFrequency = 900e6;
    query.Elements = stored;
    query.Losses = MatchLosses::TypicalParts;
    const MatchFindings found = FindMatches(query);
    for (int code = 0; code < SlotCount; ++code)
        if (IsLossSlot(SlotAt(code))) {
            // The losses come from the Q here, so the fixed loss slots must read 0; a value left
            // in one would add a second loss to the same element.
            EXPECT_EQ(found.Values[std::size_t(code)], 0) << code;
        }
    int solutions = 0;
    for (const TopologyMatches& matches : found.Topologies)
        for (const MatchSolution& s : matches.Solutions) {
            std::array<double, SlotCount> v = found.Values;
            const auto slots = MatchedSlots(matches.Topology);
            v[std::size_t(CodeOf(slots[0]))] = s.Exact[0];
            v[std::size_t(CodeOf(slots[1]))] = s.Exact[1];
            EXPECT_LE(std::sqrt(RefSquaredReflection(matches.Topology, v, 900e6, query.Load, testing::RefTypicalParts())),
                      1e-7)
                << matches.Topology;
            ++solutions;
        }
    // The loops pass over a topology without solutions, so this lower bound makes sure that
    // matches were really compared.
    EXPECT_GE(solutions, 4);
}

TEST(MatchFinderTest, LossesNeverSetAreTheResetDefaultsWithNoPart) {
    struct Case {
        const char* Name;
        std::function<void(PortModel&, PortParts&)> Change;
        bool NeverSet;
    };
    // The first two cases stay true because the circuit, the mode and the L and C values are no
    // losses. Each of the others changes one loss or part setting. A G of 0 counts as set too:
    // what matters is the difference from the default, not whether there is a loss.
    const std::vector<Case> cases{
        {"the reset defaults", [](PortModel&, PortParts&) {}, true},
        {"another circuit, mode and values", [](PortModel& m, PortParts&) {
             m.Circuit = 5;
             m.Mode = 2;
             m.Base(ElementSlot::C1) = 2.2e-12;
             m.Track(ElementSlot::L) = 3;
         }, true},
        {"an R typed", [](PortModel& m, PortParts&) { m.Base(ElementSlot::R2) = 0.5; }, false},
        {"a G of 0", [](PortModel& m, PortParts&) { m.Base(ElementSlot::G) = 0; }, false},
        {"a G's slider moved", [](PortModel& m, PortParts&) { m.Track(ElementSlot::G1) = -2; }, false},
        {"a Q", [](PortModel&, PortParts& p) { p[ElementSlot::L1].Q = 40; }, false},
        {"a part file", [](PortModel&, PortParts& p) { p[ElementSlot::C].Part = "c.s2p"; }, false},
        {"a library", [](PortModel&, PortParts& p) { p[ElementSlot::C2].Library = "caps"; }, false},
    };
    for (const Case& c : cases) {
        // Model and parts start afresh in each case, so no change carries over into the next.
        PortModel model = DefaultPortModel();
        PortParts parts;
        c.Change(model, parts);
        EXPECT_EQ(LossesNeverSet(model, parts), c.NeverSet) << c.Name;
    }
}

} // namespace
} // namespace zemra
