#pragma once

#include "model/ElementModels.h"
#include "model/Footprint.h"
#include "model/PortModel.h"
#include "model/Topology.h"

#include <array>
#include <cstdint>
#include <string>

namespace zemra {

// The edits of one port's model that the window and the tools make alike. Each changes the model
// (and the parts) only when it is taken.

// A typed value within this distance of the stored base value is that value again.
inline constexpr double SameValueTolerance = 1e-16;

enum class ValueEdit {
    Taken,
    // The stored base value again (within SameValueTolerance): nothing changes.
    Same,
    // Negative, infinite or not a number: refused without a reason to show.
    Refused,
    // Outside the slot's range (ElementValueInRange): refused, with ElementRangeProblem to show.
    OutOfRange,
};
// Setting a base value: the value becomes the slot's base value and its slider goes to 0.
ValueEdit SetBaseValue(PortModel& model, ElementSlot slot, double value);

// Storing a match: the topology becomes the port's circuit and the values the base values of the two
// elements, their sliders at 0. Why the pair is refused, or an empty text when it was stored: a topology
// outside 0..8, or a value that is negative or outside its slot's range.
std::string StoreMatch(PortModel& model, std::int32_t topology, const std::array<ElementSlot, 2>& elements,
                       const std::array<double, 2>& values);

// Storing a footprint: it becomes the port's footprint and the port's circuit FootprintCircuit; the
// topologies' values stay. Why it is refused, or an empty text when it was stored: a footprint
// FootprintProblem finds fault with, or one with a pad still free for the search.
std::string StoreFootprint(PortModel& model, const Footprint& pads);

// Where an element takes its loss, or its whole impedance, from.
enum class ElementSource {
    LossAsRG,    // its loss slot, R or G
    LossAsQ,     // a Q by a law
    PartFile,    // a measured part
    PartLibrary, // a folder of parts its value snaps to
    Ideal,       // no loss at all: the loss slot at 0
};
// Choosing an element's source. `chosen` gives what the source needs: Q, QFrequency and QLaw for a
// Q; Part and Fixture for a part file; Library and Fixture for a library. Entering a library, the
// value shown so far becomes the base value (the part nearest it is picked), its slider at 0. Leaving
// one, the element keeps `libraryValue`, the value of the part it had (0 while that is not known:
// then the base value stays), its slider at 0, since the slider's steps were parts, not the mode's.
// Why the choice is refused, or an empty text when it was taken: a Q or its frequency that is not a
// finite number above 0, or a law that is not 1 or 2.
std::string ChooseElementSource(PortModel& model, PortParts& parts, const CircuitElement& element,
                                ElementSource source, const SlotParts& chosen, double libraryValue);

// The footprint a port's topology is, pad for pad: its two elements (a series thru between two
// shunt ones) with their effective values and their losses as R or G, a Q by its law, a part file or
// a library (its part picked nearest the base value). What choosing the footprint starts from when the
// port has none; a single series thru for a code outside 0..8.
Footprint FootprintOfTopology(const PortModel& model, const PortParts& parts);

// Reset: the model at the defaults of a port; the element sources stay as they are.
void ResetPort(PortModel& model);

} // namespace zemra
