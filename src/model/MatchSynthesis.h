#pragma once

#include "PortModel.h"
#include "SParameters.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zemra {

// The largest |reflection| at the test port that counts as a match.
inline constexpr double MatchTolerance = 1e-9;

// The item text of a topology in the Model list ("Series L - Shunt C"); empty outside 0..8.
std::string_view TopologyName(std::int32_t topology);

// The two slots a topology's match solves for, in reported order: L and C for the L-C circuits,
// C1 and C2 for the C-C circuits, L1 and L2 for the L-L circuits.
std::array<ElementSlot, 2> MatchedSlots(std::int32_t topology);

// Reflection and impedance against the 50 ohm reference. An open load (reflection 1) has no finite
// impedance, a short (reflection -1) no finite admittance.
TComplex ReflectionOfImpedance(TComplex impedance);
TComplex ImpedanceOfReflection(TComplex reflection);

// The reflection at the test port of the circuit with the given effective values, at one frequency,
// with the load (its reflection) at the DUT port. Computed through ComputePortSParameters.
TComplex InputReflection(std::int32_t topology, const std::array<double, SlotCount>& values, double frequency,
                         TComplex loadReflection);

struct MatchSolution {
    std::array<double, 2> Exact{};   // values of MatchedSlots, in henry or farad
    double ExactReflection = 0;      // |reflection| at the test port with the exact values
    std::array<double, 2> Snapped{}; // the best pair of neighbouring scale values
    double SnappedReflection = 0;    // |reflection| at the test port with the snapped values
};

// The element values of the topology for which the test port sees 50 ohm at `frequency` (hertz)
// with the load at the DUT port. `values` are the port's effective values: the loss slots (R, G;
// R1, R2; G1, G2) are held, the two solved slots are ignored. Every returned solution reaches
// |reflection| <= MatchTolerance through ComputePortSParameters with non-negative finite values;
// a value of 0 stands for an absent element, as in the circuit computation. Empty when the load
// cannot be matched by this topology (or the topology code lies outside 0..8). `mode` is the value
// mode the snapped values follow. Solutions come in ascending order of the first value.
std::vector<MatchSolution> SynthesizeMatch(std::int32_t topology, TComplex loadReflection, double frequency,
                                           const std::array<double, SlotCount>& values, std::int32_t mode);

} // namespace zemra
