/*
 * Checks the table of two-element topologies and the steps that turn an entry into ladder
 * sections. A topology code leads to a layout with the element at the test port first; SectionOf
 * makes a section of an element, and ForEachSection visits the sections from the load back to the
 * test port. The range check reads the same layout to decide which slots matter. Unknown codes
 * have no name and raise no range problem.
 */
#include "model/Topology.h"

#include "model/ValueRanges.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zemra {
namespace {

using S = ElementSlot;

TEST(Topology, EachTopologyAnswersForItsElementsAndSlots) {
    const struct {
        std::int32_t topology;
        std::string_view name;
        ElementSlot first, second; // value slots of the element at the test port and the one after it
        // Value before loss for each element, in a fixed order that does not follow the position:
        // topology 6 has C2 at the test port but still lists C1 and G1 first.
        std::array<ElementSlot, 4> used;
    } cases[] = {
        {0, "Series L - Shunt C", S::L, S::C, {S::L, S::R, S::C, S::G}},
        {1, "Shunt C - Series L", S::C, S::L, {S::L, S::R, S::C, S::G}},
        {2, "Shunt L - Series C", S::L, S::C, {S::L, S::R, S::C, S::G}},
        {3, "Series C - Shunt L", S::C, S::L, {S::L, S::R, S::C, S::G}},
        {4, "Shunt L - Shunt C", S::L, S::C, {S::L, S::R, S::C, S::G}},
        {5, "Series C - Shunt C", S::C1, S::C2, {S::C1, S::G1, S::C2, S::G2}},
        {6, "Shunt C - Series C", S::C2, S::C1, {S::C1, S::G1, S::C2, S::G2}},
        {7, "Series L - Shunt L", S::L1, S::L2, {S::L1, S::R1, S::L2, S::R2}},
        {8, "Shunt L - Series L", S::L2, S::L1, {S::L1, S::R1, S::L2, S::R2}},
    };
    for (const auto& c : cases) {
        const TopologyLayout& layout = *TopologyOf(c.topology);
        const std::string what = "topology " + std::to_string(c.topology);
        EXPECT_EQ(TopologyName(c.topology), c.name) << what;
        // The pointers must lead to the layout's own members, not to copies, and keep the order
        // from the test port.
        EXPECT_EQ(layout.Elements()[0], &layout.First) << what;
        EXPECT_EQ(layout.Elements()[1], &layout.Second) << what;
        EXPECT_EQ(layout.First.Value, c.first) << what;
        EXPECT_EQ(layout.Second.Value, c.second) << what;
        EXPECT_EQ(layout.UsedSlots(), c.used) << what;
        for (int code = 0; code < SlotCount; ++code) {
            const ElementSlot slot = SlotAt(code);
            const CircuitElement* element = layout.ElementOf(slot);
            const bool used = std::find(c.used.begin(), c.used.end(), slot) != c.used.end();
            // All twelve slots are asked, so the eight that a topology does not use must each give
            // null. The assertion stops the test before a wrong answer is followed further.
            ASSERT_EQ(element != nullptr, used) << what << " slot " << code;
            if (element != nullptr) {
                EXPECT_TRUE(element->Value == slot || element->Loss == slot) << what << " slot " << code;
            }
        }
    }
    for (const std::int32_t code : {-1, 9, 1000})
        EXPECT_EQ(TopologyName(code), "") << code;
}

// An element whose own immittance counts as zero is absent: a link in series, an open as a shunt;
// only a capacitor's own immittance is its admittance already.
TEST(Topology, AbsentElementsLeaveALinkOrAnOpen) {
    using K = ElementKind;
    using P = Position;
    // The first value is not exactly zero but small enough to count as such. The second gives 1 /
    // (3 + 4j) = (3 - 4j) / 25 = 0.12 - 0.16j when it is an impedance.
    const TComplex tiny{1e-13, -1e-13}, some{3, 4};
    const struct {
        K kind;
        P where;
        TComplex own;
        SectionKind section;
        TComplex admittance;
    } cases[] = {
        {K::Inductor, P::Series, {}, SectionKind::Link, {}},
        {K::Inductor, P::Series, tiny, SectionKind::Link, {}},
        {K::Inductor, P::Shunt, tiny, SectionKind::Shunt, {}},
        {K::Capacitor, P::Series, tiny, SectionKind::Link, {}},
        {K::Capacitor, P::Shunt, tiny, SectionKind::Shunt, tiny},
        {K::Inductor, P::Series, some, SectionKind::Series, {0.12, -0.16}},
        {K::Inductor, P::Shunt, some, SectionKind::Shunt, {0.12, -0.16}},
        {K::Capacitor, P::Series, some, SectionKind::Series, some},
        {K::Capacitor, P::Shunt, some, SectionKind::Shunt, some},
    };
    for (const auto& c : cases) {
        // The immittance is handed over directly, so the slots L and R can stay the same for the
        // capacitor rows.
        const LadderSection s = SectionOf({S::L, S::R, c.kind, c.where}, c.own);
        const std::string what = std::string(c.kind == K::Inductor ? "inductor" : "capacitor") +
                                 (c.where == P::Series ? " in series " : " as a shunt ") +
                                 std::to_string(c.own.real());
        EXPECT_EQ(s.Kind, c.section) << what;
        // The value of a section is an admittance here, whichever immittance the element started
        // from.
        EXPECT_FALSE(s.ByImpedance) << what;
        // The tolerance is finer than the tiny value, so a shunt capacitor has to keep its 1e-13
        // and not be rounded to zero. For a shunt inductor the inverse would be huge, a short; the
        // expected 0 is an open.
        EXPECT_NEAR(s.Value.real(), c.admittance.real(), 1e-15) << what;
        EXPECT_NEAR(s.Value.imag(), c.admittance.imag(), 1e-15) << what;
    }
}

TEST(Topology, TheLadderRunsFromTheLoadToTheTestPort) {
    const auto kinds = [](std::int32_t topology) {
        std::vector<SectionKind> seen;
        std::array<double, SlotCount> values{};
        // At 1 GHz 1 nH is about 6.28 ohm and 1 nF about 6.28 S. No element counts as absent, so a
        // link in the result comes from the topology itself.
        values.fill(1e-9);
        ForEachSection(
            *TopologyOf(topology),
            [&](const CircuitElement& element) { return SectionOf(element, values, 1e9); },
            [&](const LadderSection& s) { seen.push_back(s.Kind); });
        return seen;
    };
    using K = SectionKind;
    EXPECT_EQ(kinds(0), (std::vector{K::Shunt, K::Series})); // shunt C at the DUT, then series L
    EXPECT_EQ(kinds(1), (std::vector{K::Series, K::Shunt})); // series L, then shunt C at the test port
    EXPECT_EQ(kinds(4), (std::vector{K::Shunt, K::Link, K::Shunt})); // the thru between the two shunts
}

// The range check looks at the slots the topology uses, in the order its rows show them.
TEST(Topology, RangeProblemsNameTheUsedSlotsInRowOrder) {
    std::array<double, SlotCount> values{};
    values[CodeOf(S::L)] = 1e4;
    // R has the lowest slot code, but the rows show L before it, so the message for topology 0
    // must name L.
    values[CodeOf(S::R)] = 1e10;
    values[CodeOf(S::C1)] = 1e4;
    EXPECT_EQ(PortComputationProblem(0, values, {1e9}), "the element L of 10000 H is outside -1000..1000 H");
    EXPECT_EQ(PortComputationProblem(5, values, {1e9}), "the element C1 of 10000 F is outside -1000..1000 F");
    // Topology 7 uses L1, R1, L2 and R2, which are all 0; the large values in other slots must not
    // matter.
    EXPECT_EQ(PortComputationProblem(7, values, {1e9}), "");
    EXPECT_EQ(PortComputationProblem(9, values, {1e9}), "");
}

} // namespace
} // namespace zemra
