/*
 * Supplies the fixed tables behind the four rows of the values group: slot, label text and units.
 * Each layout is built once, on first use, from one representative topology and then kept for the
 * life of the program. LayoutOf and PanelRowOf search the same three objects through Layouts, so
 * the pointers and references handed out stay valid and may be compared by address.
 */
#include "ui/PanelLayout.h"

#include "model/Topology.h"

#include <algorithm>
#include <string>

namespace zemra {

namespace {

// "L = ".
std::string_view LabelOf(ElementSlot slot) {
    // Static because a PanelRow keeps only a string_view: these strings must outlive the layouts
    // that point into them.
    static const std::array<std::string, SlotCount> labels = [] {
        std::array<std::string, SlotCount> texts;
        for (std::size_t code = 0; code < texts.size(); ++code)
            texts[code] = std::string(SlotNames[code]) + " = ";
        return texts;
    }();
    return labels[static_cast<std::size_t>(CodeOf(slot))];
}

// The rows of the slots a topology uses, in the order the topology table gives them.
PanelLayout RowsOf(CircuitTopology topology) {
    PanelLayout layout{};
    // The table entry is used without a null test, so topology has to be a code the table holds.
    const std::array<ElementSlot, 4> slots = TopologyOf(static_cast<std::int32_t>(topology))->UsedSlots();
    for (std::size_t row = 0; row < slots.size(); ++row)
        layout.Rows[row] = {slots[row], LabelOf(slots[row]), &UnitsOf(slots[row])};
    return layout;
}

// The three layouts, each shared by the topologies that use its slots.
const std::array<const PanelLayout*, 3>& Layouts() {
    static const std::array<const PanelLayout*, 3> layouts{&LayoutLC(), &LayoutCC(), &LayoutLL()};
    return layouts;
}

} // namespace

const PanelLayout& LayoutLC() {
    static const PanelLayout layout = RowsOf(CircuitTopology::SeriesLShuntC);
    return layout;
}

const PanelLayout& LayoutCC() {
    static const PanelLayout layout = RowsOf(CircuitTopology::SeriesCShuntC);
    return layout;
}

const PanelLayout& LayoutLL() {
    static const PanelLayout layout = RowsOf(CircuitTopology::SeriesLShuntL);
    return layout;
}

const PanelLayout* LayoutOf(std::int32_t circuit) {
    const TopologyLayout* topology = TopologyOf(circuit);
    if (topology == nullptr)
        return nullptr;
    const std::array<ElementSlot, 4> slots = topology->UsedSlots();
    for (const PanelLayout* layout : Layouts()) {
        // The order counts as well as the set: the same four slots in another order would not
        // match.
        if (std::equal(slots.begin(), slots.end(), layout->Rows.begin(),
                       [](ElementSlot slot, const PanelRow& row) { return slot == row.Slot; }))
            return layout;
    }
    return nullptr;
}

int PanelRowOf(ElementSlot slot) {
    // Layouts are searched in the order LC, CC, LL, and the first row holding the slot decides.
    for (const PanelLayout* layout : Layouts()) {
        for (int row = 0; row < 4; ++row) {
            if (layout->Rows[static_cast<std::size_t>(row)].Slot == slot)
                return row;
        }
    }
    return -1;
}

} // namespace zemra
