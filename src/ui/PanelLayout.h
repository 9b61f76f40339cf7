#pragma once

#include "model/PortModel.h"
#include "ui/MeasureUnits.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zemra {

// One of the four rows of the values group: label LBn, value panel Editn and slider TBn.
struct PanelRow {
    ElementSlot Slot;
    std::string_view Label; // "L = "
    const TMeasureUnits* Units;
};

// Which slot each row shows, row 1 first.
struct PanelLayout {
    std::array<PanelRow, 4> Rows;
};

const PanelLayout& LayoutLC(); // L, R, C, G: topologies 0-4
const PanelLayout& LayoutCC(); // C1, G1, C2, G2: topologies 5-6
const PanelLayout& LayoutLL(); // L1, R1, L2, R2: topologies 7-8

// The layout of a stored topology code; nullptr for a code outside 0..8, which has none.
const PanelLayout* LayoutOf(std::int32_t circuit);

// The row (0..3) that shows the slot in the layout it belongs to; -1 for a code that is no slot.
int PanelRowOf(ElementSlot slot);

} // namespace zemra
