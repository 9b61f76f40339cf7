#include "model/ValueRanges.h"

#include "text/Numbers.h"

#include <cmath>
#include <span>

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

// The slots a topology computes with; a code outside 0..8 forms no element and uses none.
std::span<const ElementSlot> UsedSlots(std::int32_t topology) {
    using S = ElementSlot;
    static constexpr S LC[] = {S::R, S::L, S::C, S::G};
    static constexpr S CC[] = {S::C1, S::G1, S::C2, S::G2};
    static constexpr S LL[] = {S::L1, S::R1, S::L2, S::R2};
    switch (static_cast<CircuitTopology>(topology)) {
    case CircuitTopology::SeriesLShuntC:
    case CircuitTopology::ShuntCSeriesL:
    case CircuitTopology::ShuntLSeriesC:
    case CircuitTopology::SeriesCShuntL:
    case CircuitTopology::ShuntLShuntC:
        return LC;
    case CircuitTopology::SeriesCShuntC:
    case CircuitTopology::ShuntCSeriesC:
        return CC;
    case CircuitTopology::SeriesLShuntL:
    case CircuitTopology::ShuntLSeriesL:
        return LL;
    }
    return {};
}

const char* SlotName(ElementSlot slot) {
    static constexpr const char* Names[SlotCount] = {"R", "L", "C", "G", "L1", "L2",
                                                      "R1", "R2", "C1", "C2", "G1", "G2"};
    return Names[CodeOf(slot)];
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
    return 0;
}

bool ElementValueInRange(ElementSlot slot, double value) {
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

std::string PortComputationProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                                   const std::vector<double>& frequencies) {
    for (const ElementSlot slot : UsedSlots(topology)) {
        if (std::string problem = ElementRangeProblem(SlotName(slot), slot, values[CodeOf(slot)]);
            !problem.empty())
            return "the element " + problem;
    }
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        if (!(std::fabs(frequencies[i]) <= LargestFrequency))
            return "frequency " + std::to_string(i + 1) + " (" + NumberText(frequencies[i]) + " Hz) is outside -" +
                   NumberText(LargestFrequency) + ".." + NumberText(LargestFrequency) + " Hz";
    }
    return {};
}

} // namespace zemra
