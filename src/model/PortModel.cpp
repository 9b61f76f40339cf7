/*
 * Sorts the element slots by physical quantity, derives a port's defaults from that, and copies
 * single ports between PortModel and the column-wise table. Port and SetPort mirror each other: a
 * field added to PortModel must be added to both, or it is lost on the way through the table.
 */
#include "model/PortModel.h"

namespace zemra {

SlotKind KindOf(ElementSlot slot) {
    switch (slot) {
    case ElementSlot::L:
    case ElementSlot::L1:
    case ElementSlot::L2:
        return SlotKind::Inductance;
    case ElementSlot::R:
    case ElementSlot::R1:
    case ElementSlot::R2:
        return SlotKind::Resistance;
    case ElementSlot::C:
    case ElementSlot::C1:
    case ElementSlot::C2:
        return SlotKind::Capacitance;
    case ElementSlot::G:
    case ElementSlot::G1:
    case ElementSlot::G2:
        return SlotKind::Conductance;
    }
    // Reached only by a code outside the twelve slots, which SlotAt's unchecked cast can produce.
    return SlotKind::Resistance;
}

double DefaultBaseValue(ElementSlot slot) {
    switch (KindOf(slot)) {
    case SlotKind::Inductance:
        return 1e-9;
    case SlotKind::Resistance:
        return 50.0;
    case SlotKind::Capacitance:
        return 1e-12;
    case SlotKind::Conductance:
        return 0.02;
    }
    return 0.0;
}

PortModel DefaultPortModel() {
    PortModel m;
    m.Circuit = static_cast<std::int32_t>(CircuitTopology::SeriesLShuntC);
    m.Action = static_cast<std::int32_t>(ModelAction::None);
    m.Mode = static_cast<std::int32_t>(ValueMode::Smooth);
    // Sliders and footprint are left as PortModel initialises them: centred at 0 and empty.
    for (int s = 0; s < SlotCount; ++s)
        m.BaseValue[s] = DefaultBaseValue(SlotAt(s));
    return m;
}

PortModel PortModelTable::Port(int port) const {
    PortModel m;
    m.Circuit = Circuit(port);
    m.Action = Action(port);
    m.Mode = Mode(port);
    m.Pads = Pads(port);
    // Gathers one port's column: slot C (code 2) of port 1 comes from index 2 * 4 + 1 = 9. The
    // port must be 0..3, since port 4 would index the next slot's port 0.
    for (int s = 0; s < SlotCount; ++s) {
        m.BaseValue[s] = BaseValue(SlotAt(s), port);
        m.TrackPosition[s] = TrackPosition(SlotAt(s), port);
    }
    return m;
}

void PortModelTable::SetPort(int port, const PortModel& model) {
    Circuit(port) = model.Circuit;
    Action(port) = model.Action;
    Mode(port) = model.Mode;
    Pads(port) = model.Pads;
    for (int s = 0; s < SlotCount; ++s) {
        BaseValue(SlotAt(s), port) = model.BaseValue[s];
        TrackPosition(SlotAt(s), port) = model.TrackPosition[s];
    }
}

} // namespace zemra
