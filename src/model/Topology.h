#pragma once

#include "model/ElementKinds.h"
#include "model/Ladder.h"
#include "model/PortModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zemra {

// The storage names of the slots, in code order.
inline constexpr std::array<std::string_view, SlotCount> SlotNames{"R",  "L",  "C",  "G",  "L1", "L2",
                                                                   "R1", "R2", "C1", "C2", "G1", "G2"};

// One element of a circuit: an inductor is its loss resistance in series with its inductance, a
// capacitor its loss conductance in parallel with its capacitance.
struct CircuitElement {
    ElementSlot Value;
    ElementSlot Loss;
    ElementKind Kind;
    Position Where;
};

// How the two elements sit, seen from the test port.
enum class Layout {
    SeriesFirst, // series element at the test port, shunt element at the DUT port
    ShuntFirst,  // shunt element at the test port, series element towards the DUT port
    TwoShunts,   // a shunt element at each port with the thru between them
};

struct TopologyLayout {
    std::string_view Name; // the item text of the Model list
    Layout Arrangement;
    CircuitElement First;  // the element at the test port
    CircuitElement Second; // the element towards the DUT port

    // Both elements, the one at the test port first.
    constexpr std::array<const CircuitElement*, 2> Elements() const { return {&First, &Second}; }

    // The element whose value or loss the slot holds; nullptr for a slot the topology does not use.
    constexpr const CircuitElement* ElementOf(ElementSlot slot) const {
        for (const CircuitElement* element : Elements())
            if (element->Value == slot || element->Loss == slot)
                return element;
        return nullptr;
    }

    // The four slots the topology computes with, in the order the window's rows and the files show
    // them: the element of the lower value slot first, each value before its loss.
    constexpr std::array<ElementSlot, 4> UsedSlots() const {
        const bool firstLeads = CodeOf(First.Value) < CodeOf(Second.Value);
        const CircuitElement& a = firstLeads ? First : Second;
        const CircuitElement& b = firstLeads ? Second : First;
        return {a.Value, a.Loss, b.Value, b.Loss};
    }
};

inline constexpr bool IsTopology(std::int32_t topology) {
    return topology >= 0 && topology < TopologyCount;
}

// The layout of a topology code; nullptr for a code outside 0..8, which forms no element.
const TopologyLayout* TopologyOf(std::int32_t topology);

// The item text of a topology in the Model list ("Series L - Shunt C"); empty outside 0..8.
std::string_view TopologyName(std::int32_t topology);

// The element's own immittance at angular frequency omega: R + j omega L for an inductor,
// G + j omega C for a capacitor.
inline TComplex OwnImmittance(double value, double loss, double omega) {
    return {loss, omega * value};
}

// 1 / z, in the circuit computation's complex arithmetic (see CMakeLists.txt): an inductor's
// admittance from its impedance.
TComplex ReciprocalOf(TComplex z);

// The section an element of own immittance `own` forms in its position: an element whose own
// immittance counts as zero is absent, which leaves a link in the series position and nothing (an
// open) in a shunt position. A capacitor's own immittance is its admittance, so a shunt one is open
// as it is.
inline LadderSection SectionOf(ElementKind kind, Position where, TComplex own) {
    const bool series = where == Position::Series;
    const bool inductor = kind == ElementKind::Inductor;
    if (CountsAsZero(own) && (inductor || series))
        return series ? LadderSection::Link() : LadderSection::ShuntAdmittance({});
    const TComplex admittance = inductor ? ReciprocalOf(own) : own;
    return series ? LadderSection::SeriesAdmittance(admittance) : LadderSection::ShuntAdmittance(admittance);
}
inline LadderSection SectionOf(const CircuitElement& element, TComplex own) {
    return SectionOf(element.Kind, element.Where, own);
}

// The section the element forms at angular frequency omega from the effective values. Every
// computation of a circuit goes through this one function.
inline LadderSection SectionOf(const CircuitElement& element, const std::array<double, SlotCount>& values,
                               double omega) {
    return SectionOf(element,
                     OwnImmittance(values[CodeOf(element.Value)], values[CodeOf(element.Loss)], omega));
}

// The number of sections of the topology's ladder.
inline std::size_t LadderLength(const TopologyLayout& layout) {
    return layout.Arrangement == Layout::TwoShunts ? 3 : 2;
}

// Visits the topology's circuit as a ladder from the load to the test port, LadderLength sections:
// visit(section) for the second element's section, the link between two shunt elements and the
// first element's section. sectionOf(element) makes each element's section, the second element's
// before the first's.
template <class SectionOfElement, class Visit>
void ForEachSection(const TopologyLayout& layout, SectionOfElement&& sectionOf, Visit&& visit) {
    visit(sectionOf(layout.Second));
    if (layout.Arrangement == Layout::TwoShunts)
        visit(LadderSection::Link());
    visit(sectionOf(layout.First));
}

// Writes the topology's ladder (ForEachSection) to `at`.
template <class SectionOfElement>
void PutLadder(const TopologyLayout& layout, SectionOfElement&& sectionOf, LadderSection* at) {
    ForEachSection(layout, sectionOf, [&at](const LadderSection& section) { *at++ = section; });
}

} // namespace zemra
