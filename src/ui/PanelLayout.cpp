#include "ui/PanelLayout.h"

#include "model/Topology.h"

namespace zemra {

namespace {

PanelRow Row(ElementSlot slot, std::string_view label) {
    return {slot, label, &UnitsOf(slot)};
}

} // namespace

const PanelLayout& LayoutLC() {
    using S = ElementSlot;
    static const PanelLayout layout{
        {Row(S::L, "L = "), Row(S::R, "R = "), Row(S::C, "C = "), Row(S::G, "G = ")}};
    return layout;
}

const PanelLayout& LayoutCC() {
    using S = ElementSlot;
    static const PanelLayout layout{
        {Row(S::C1, "C1 = "), Row(S::G1, "G1 = "), Row(S::C2, "C2 = "), Row(S::G2, "G2 = ")}};
    return layout;
}

const PanelLayout& LayoutLL() {
    using S = ElementSlot;
    static const PanelLayout layout{
        {Row(S::L1, "L1 = "), Row(S::R1, "R1 = "), Row(S::L2, "L2 = "), Row(S::R2, "R2 = ")}};
    return layout;
}

const PanelLayout* LayoutOf(std::int32_t circuit) {
    // The layout that shows the circuit's elements, as the topology table places them.
    const TopologyLayout* topology = TopologyOf(circuit);
    if (topology == nullptr)
        return nullptr;
    for (const PanelLayout* layout : {&LayoutLC(), &LayoutCC(), &LayoutLL()})
        for (const PanelRow& row : layout->Rows)
            if (row.Slot == topology->First.Value)
                return layout;
    return nullptr;
}

int PanelRowOf(ElementSlot slot) {
    for (const PanelLayout* layout : {&LayoutLC(), &LayoutCC(), &LayoutLL()}) {
        for (int row = 0; row < 4; ++row) {
            if (layout->Rows[static_cast<std::size_t>(row)].Slot == slot)
                return row;
        }
    }
    return -1;
}

} // namespace zemra
