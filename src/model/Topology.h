#pragma once

#include "model/PortModel.h"

#include <array>
#include <complex>
#include <cstdint>
#include <string_view>

namespace zemra {

using TComplex = std::complex<double>;

// The reference impedance of both ports, in ohm.
inline constexpr double ReferenceOhms = 50.0;

// The admittance, in siemens, that stands for a series position without an element: a thru of
// 1 nanoohm. The circuit computation and everything that must agree with it use this one value.
inline constexpr double ThruAdmittance = 1e9;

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
};

inline constexpr bool IsTopology(std::int32_t topology) {
    return topology >= 0 && topology < TopologyCount;
}

// The layout of a topology code; nullptr for a code outside 0..8, which forms no element.
const TopologyLayout* TopologyOf(std::int32_t topology);

// The element's own immittance at angular frequency omega: R + j omega L for an inductor,
// G + j omega C for a capacitor.
TComplex OwnImmittance(double value, double loss, double omega);

// The admittance an element of own immittance `own` puts in its position: a series element whose
// impedance counts as zero is the thru, a shunt one that is no admittance at all is open.
TComplex PositionalOf(const CircuitElement& element, TComplex own);

// The admittance the element puts in its position at angular frequency omega, from the effective
// values: a series element whose impedance counts as zero is the thru, a shunt one that is no
// admittance at all is open. Every computation of a circuit goes through this one function.
TComplex PositionalAdmittance(const CircuitElement& element, const std::array<double, SlotCount>& values,
                              double omega);

} // namespace zemra
