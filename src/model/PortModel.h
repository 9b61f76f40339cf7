#pragma once

#include "model/Footprint.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zemra {

// The twelve element values a port model carries. The codes are the storage order and are fixed.
enum class ElementSlot : int { R = 0, L, C, G, L1, L2, R1, R2, C1, C2, G1, G2 };
inline constexpr int SlotCount = 12;
inline constexpr int PortCount = 4;

inline constexpr ElementSlot SlotAt(int code) {
    return static_cast<ElementSlot>(code);
}
inline constexpr int CodeOf(ElementSlot slot) {
    return static_cast<int>(slot);
}

// Position in the Model list. Stored as a plain integer: a model file can hold any number.
enum class CircuitTopology : int {
    SeriesLShuntC = 0,
    ShuntCSeriesL,
    ShuntLSeriesC,
    SeriesCShuntL,
    ShuntLShuntC,
    SeriesCShuntC,
    ShuntCSeriesC,
    SeriesLShuntL,
    ShuntLSeriesL,
};
inline constexpr int TopologyCount = 9;
// The code after the topologies': the port's circuit is its footprint (see Footprint.h).
inline constexpr std::int32_t FootprintCircuit = 9;

enum class ModelAction : int { Embed = 0, Deembed = 1, None = 2 };
enum class ValueMode : int { E6 = 0, E12 = 1, E24 = 2, Smooth = 3 };

// Stored codes outside the enumerations read as None and Smooth.
inline constexpr ModelAction ActionOf(std::int32_t code) {
    return code == 0 ? ModelAction::Embed : code == 1 ? ModelAction::Deembed : ModelAction::None;
}
inline constexpr ValueMode ModeOf(std::int32_t code) {
    return code >= 0 && code <= 2 ? static_cast<ValueMode>(code) : ValueMode::Smooth;
}

enum class SlotKind { Inductance, Resistance, Capacitance, Conductance };
SlotKind KindOf(ElementSlot slot);

// One port's model. Circuit, Action and Mode hold the stored codes, which may lie outside their
// enumerations when they come from an edited file. The footprint is kept whatever the circuit, as
// each topology's values are, and is the circuit with the code FootprintCircuit.
struct PortModel {
    std::int32_t Circuit = 0;
    std::int32_t Action = 0;
    std::int32_t Mode = 0;
    std::array<double, SlotCount> BaseValue{};
    std::array<std::int32_t, SlotCount> TrackPosition{};
    Footprint Pads;

    double& Base(ElementSlot s) { return BaseValue[CodeOf(s)]; }
    double Base(ElementSlot s) const { return BaseValue[CodeOf(s)]; }
    std::int32_t& Track(ElementSlot s) { return TrackPosition[CodeOf(s)]; }
    std::int32_t Track(ElementSlot s) const { return TrackPosition[CodeOf(s)]; }

    friend bool operator==(const PortModel&, const PortModel&) = default;
};

// The reset defaults: 50 ohm, 1 nH, 1 pF, 20 mS, centred sliders, Series L - Shunt C, None, Smooth.
double DefaultBaseValue(ElementSlot slot);
PortModel DefaultPortModel();

// The four ports' models kept column-wise: the values of one slot of all ports lie next to each
// other (slot s of port p at s * 4 + p), and the integers hold the slider positions (0..47), then
// Circuit (48..51), Action (52..55) and Mode (56..59) of ports 0..3; the footprints beside them. A new
// table is all zeros, without footprints.
class PortModelTable {
public:
    double& BaseValue(ElementSlot s, int port) { return base_[CodeOf(s) * PortCount + port]; }
    double BaseValue(ElementSlot s, int port) const { return base_[CodeOf(s) * PortCount + port]; }
    std::int32_t& TrackPosition(ElementSlot s, int port) { return ints_[CodeOf(s) * PortCount + port]; }
    std::int32_t TrackPosition(ElementSlot s, int port) const { return ints_[CodeOf(s) * PortCount + port]; }
    std::int32_t& Circuit(int port) { return ints_[48 + port]; }
    std::int32_t Circuit(int port) const { return ints_[48 + port]; }
    std::int32_t& Action(int port) { return ints_[52 + port]; }
    std::int32_t Action(int port) const { return ints_[52 + port]; }
    std::int32_t& Mode(int port) { return ints_[56 + port]; }
    std::int32_t Mode(int port) const { return ints_[56 + port]; }
    Footprint& Pads(int port) { return pads_[static_cast<std::size_t>(port)]; }
    const Footprint& Pads(int port) const { return pads_[static_cast<std::size_t>(port)]; }

    PortModel Port(int port) const;
    void SetPort(int port, const PortModel& model);
    void ResetPort(int port) { SetPort(port, DefaultPortModel()); }

    const std::array<double, 48>& BaseTable() const { return base_; }
    const std::array<std::int32_t, 60>& IntegerTable() const { return ints_; }

    friend bool operator==(const PortModelTable&, const PortModelTable&) = default;

private:
    std::array<double, 48> base_{};
    std::array<std::int32_t, 60> ints_{};
    std::array<Footprint, PortCount> pads_{};
};

} // namespace zemra
