#pragma once

#include "model/ElementModels.h"
#include "model/PortModel.h"
#include "model/Rf.h"
#include "model/Topology.h"
#include "touchstone/TouchstoneReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zemra {

// How the port's circuit carries the load to the test port at one frequency, element by element, as
// the Smith chart draws it: each element's arc runs from the reflection before it (towards the load)
// to the one after it, through the reflections of the element at a share t of its immittance from 0
// to 1: Z + t Z_element for a series element, Y + t Y_element for a shunt one. A lossless element's
// arc is one of constant resistance or constant conductance; a lossy one's ends where the element
// puts the wave.
struct ElementArc {
    CircuitElement Element{};
    // The element's effective value, as computed with.
    double Value = 0;
    std::vector<TComplex> Path; // from before the element to after it
    // The impedance before a series element, the admittance before a shunt one (ohm or siemens);
    // not finite where the wave there has none (an open before a series element).
    TComplex Before;
    // Whether its value follows its slot: no part file takes its place.
    bool Tunable = false;
};

// The arcs of the port's circuit at `frequency`, from the load (the DUT's reflection there, or 50
// ohm without a DUT) to the test port, the element at the load first; `elements` forms the elements
// beyond their values, as the curves do. None where the DUT has no value at the frequency, or for a
// code that forms no circuit.
std::vector<ElementArc> ElementArcs(const PortModel& model, const DutData* dut, double frequency,
                                    const ElementModels* elements = nullptr);

// The element value that moves the arc's end to `reflection`, solved as a lossless element's: the
// reactance a series element must add (X = omega L, or -1 / (omega C)), the susceptance a shunt one
// must add (B = omega C, or -1 / (omega L)), from the point's impedance or admittance. nullopt where
// no value of the element's kind gives that change (an inductor cannot add negative reactance), or
// where the point or the arc's start has no finite impedance or admittance.
std::optional<double> ArcValueAt(const ElementArc& arc, TComplex reflection, double frequency);

// The sliders' positions run from -SliderLimit to SliderLimit.
inline constexpr std::int32_t SliderLimit = 44;

// The slider position of `slot` whose effective value (snapped to the model's mode, as the slider
// shows it) lies nearest `value` on a log scale; the position held where none is nearer.
std::int32_t SliderPositionFor(const PortModel& model, ElementSlot slot, double value);

} // namespace zemra
