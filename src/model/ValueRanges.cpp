/*
 * Decides whether element values and frequencies are small enough for the circuit computation, and
 * words the refusal when they are not. One set of largest magnitudes per slot kind feeds both the
 * tests and the messages, so a message names the same limit that was tested. The problem functions
 * return an empty text for an acceptable value, and no state is kept between calls.
 */
#include "model/ValueRanges.h"

#include "model/Topology.h"
#include "text/Numbers.h"

#include <cmath>

namespace zemra {

namespace {

const char* UnitOf(SlotKind kind) {
    switch (kind) {
    case SlotKind::Inductance:
        return "H";
    case SlotKind::Capacitance:
        return "F";
    case SlotKind::Resistance:
        return "Ohm";
    case SlotKind::Conductance:
        return "S";
    }
    return "";
}

} // namespace

double LargestElementValue(SlotKind kind) {
    switch (kind) {
    case SlotKind::Inductance:
    case SlotKind::Capacitance:
        return 1e3;
    case SlotKind::Resistance:
        return 1e9;
    case SlotKind::Conductance:
        return 1e6;
    }
    // Reached only by a kind that matches no case above; a limit of 0 then lets nothing but zero
    // through.
    return 0;
}

bool ElementValueInRange(ElementSlot slot, double value) {
    // The limit itself is in range: for an inductance 1000 and -1000 pass, 1000.1 does not.
    return std::isfinite(value) && std::fabs(value) <= LargestElementValue(KindOf(slot));
}

std::string ElementRangeText(ElementSlot slot) {
    const SlotKind kind = KindOf(slot);
    const std::string largest = NumberText(LargestElementValue(kind));
    return "-" + largest + ".." + largest + " " + UnitOf(kind);
}

std::string ElementRangeProblem(const std::string& name, ElementSlot slot, double value) {
    if (ElementValueInRange(slot, value))
        return {};
    if (!std::isfinite(value))
        return name + " is not a finite number";
    return name + " of " + NumberText(value) + " " + UnitOf(KindOf(slot)) + " is outside " +
           ElementRangeText(slot);
}

std::string EnteredValueProblem(const std::string& name, ElementSlot slot, double value) {
    // A capacitance of -5 passes the first test, which allows negative values, and is refused by
    // the second as outside 0..1000 F.
    if (ElementValueInRange(slot, value) && !(value < 0))
        return {};
    if (!std::isfinite(value))
        return name + " is not a finite number";
    const SlotKind kind = KindOf(slot);
    return name + " of " + NumberText(value) + " " + UnitOf(kind) + " is outside 0.." +
           NumberText(LargestElementValue(kind)) + " " + UnitOf(kind);
}

std::string PortComputationProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                                   const std::vector<double>& frequencies) {
    // A code outside 0..8 forms no element and uses no slot.
    if (const TopologyLayout* layout = TopologyOf(topology)) {
        // Only the slots in use are checked, so a value out of range in another slot does not stop
        // the computation. The first problem found is the one returned.
        for (const ElementSlot slot : layout->UsedSlots()) {
            if (std::string problem =
                    ElementRangeProblem(std::string(SlotNames[CodeOf(slot)]), slot, values[CodeOf(slot)]);
                !problem.empty())
                return "the element " + problem;
        }
    }
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        // Written as a negated <= so that NaN is refused too, as no comparison with NaN holds. The
        // message counts frequencies from 1.
        if (!(std::fabs(frequencies[i]) <= LargestFrequency))
            return "frequency " + std::to_string(i + 1) + " (" + NumberText(frequencies[i]) + " Hz) is outside -" +
                   NumberText(LargestFrequency) + ".." + NumberText(LargestFrequency) + " Hz";
    }
    return {};
}

} // namespace zemra
