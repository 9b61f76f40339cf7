#pragma once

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

enum class ElementKind { Inductor, Capacitor };
enum class Position { Series, Shunt };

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
TComplex OwnImmittance(double value, double loss, double omega);

// The section an element of own immittance `own` forms in its position: an element whose own
// immittance counts as zero is absent, which leaves a link in the series position and nothing (an
// open) in a shunt position.
LadderSection SectionOf(const CircuitElement& element, TComplex own);

// The section the element forms at angular frequency omega from the effective values. Every
// computation of a circuit goes through this one function.
LadderSection SectionOf(const CircuitElement& element, const std::array<double, SlotCount>& values, double omega);

// A topology's circuit as a ladder, from the load to the test port: the second element's section,
// the link between two shunt elements, the first element's section.
class TopologyLadder {
public:
    TopologyLadder(const TopologyLayout& layout, const LadderSection& first, const LadderSection& second);
    // What a code outside 0..8 forms: a series position that holds nothing, so the ports are not
    // connected.
    static TopologyLadder Unconnected();

    std::span<const LadderSection> Sections() const { return {sections_.data(), count_}; }

private:
    TopologyLadder() = default;

    std::array<LadderSection, 3> sections_{};
    std::size_t count_ = 0;
};

} // namespace zemra
