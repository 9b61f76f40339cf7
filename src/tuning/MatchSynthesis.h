#pragma once

#include "model/ElementModels.h"
#include "model/Ladder.h"
#include "model/PortModel.h"
#include "model/Rf.h"
#include "model/SParameters.h"
#include "model/Topology.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zemra {

// The largest |reflection| at the test port, by the exact evaluation, that counts as a match.
inline constexpr double MatchTolerance = 1e-9;

// The two slots a topology's match solves for, in reported order: L and C for the L-C circuits,
// C1 and C2 for the C-C circuits, L1 and L2 for the L-L circuits.
std::array<ElementSlot, 2> MatchedSlots(std::int32_t topology);

// The reflection at the test port of the circuit with the given effective values, at one frequency,
// with the load (its reflection) at the DUT port. Computed through ComputePortSParameters.
TComplex InputReflection(std::int32_t topology, const std::array<double, SlotCount>& values, double frequency,
                         TComplex loadReflection);

struct CircuitPower {
    TComplex Reflection;   // at the test port
    double Efficiency = 1; // the share of the power taken at the test port that reaches the load
};

// The circuit as drawn, with the load at its DUT port, worked out element by element with the
// element sections of the circuit computation (CarryWave): an absent series element and the link
// between two shunt elements are plain wires, which the circuit computation's thru stands for. A
// match judged here is neither lost in the thru's rounding nor made by the thru's resistance.
// `omega` in rad/s.
CircuitPower EvaluateCircuit(const TopologyLayout& layout, const std::array<double, SlotCount>& values,
                             double omega, TComplex loadReflection);

// The same with the elements formed by their models (nullptr: by their values alone), at `frequency`
// in hertz: a loss from a Q, a part file's impedance. Every evaluation of a circuit by the finder goes
// through the element function of the models.
CircuitPower EvaluateCircuit(const TopologyLayout& layout, const std::array<double, SlotCount>& values,
                             const ElementModels* models, double frequency, TComplex loadReflection);

// The share of the power a source at the test port offers that reaches the load: the mismatch and
// the circuit's own losses together (the transducer gain with a matched source). From a wave carried
// from the load with the reference `reference`: the load takes (1 - |load|^2) / reference of a unit
// incident voltage, and the source of EMF V + reference I offers |V + reference I|^2 / (4 reference).
// Never below 0; NaN when the wave is not a number.
inline double DeliveredShare(const LadderWave& wave, TComplex loadReflection, double reference) {
    const double share = 4 * (1.0 - std::norm(loadReflection)) / std::norm(wave.V + reference * wave.I);
    return share > 0 || std::isnan(share) ? share : 0.0;
}

// What a wave carried from the load (CarryWave, reference 50 ohm) says of the circuit.
inline CircuitPower PowerOf(const LadderWave& wave, TComplex loadReflection) {
    CircuitPower result;
    result.Reflection = wave.Reflection(ReferenceOhms);
    const double delivered = (1.0 - std::norm(loadReflection)) / ReferenceOhms;
    const double taken = (wave.V * std::conj(wave.I)).real();
    result.Efficiency = taken > 0 ? std::clamp(delivered / taken, 0.0, 1.0) : 1.0;
    return result;
}

// A solution whose circuit loses more than this (in dB) of the power it takes is marked.
inline constexpr double LossyMatchDb = 1.0;

struct MatchSolution {
    std::array<double, 2> Exact{};   // values of MatchedSlots, in henry or farad
    double ExactReflection = 0;      // |reflection| at the test port with the exact values
    std::array<double, 2> Snapped{}; // the best pair of neighbouring scale values or library parts
    // The parts of the snapped values: a library's part (its Snapped entry is the part's value in the
    // library), a part file held fixed, or nullptr for a value of the scale.
    std::array<std::shared_ptr<const PartData>, 2> SnappedParts{};
    double SnappedReflection = 0;    // |reflection| at the test port with the snapped values
    double Efficiency = 1;           // CircuitPower::Efficiency with the exact values
};

// The element values of the topology for which the test port sees 50 ohm at `frequency` (hertz)
// with the load at the DUT port. `values` are the port's effective values: the loss slots (R, G;
// R1, R2; G1, G2) are held, the two solved slots are ignored. Every returned solution reaches
// |reflection| <= MatchTolerance by EvaluateCircuit with non-negative finite values; a value of 0
// stands for an absent element, as in the circuit computation, so a single element that matches
// alone is a solution. Empty when the load
// cannot be matched by this topology (or the topology code lies outside 0..8). `mode` is the value
// mode the snapped values follow. Solutions come in ascending order of the first value.
std::vector<MatchSolution> SynthesizeMatch(std::int32_t topology, TComplex loadReflection, double frequency,
                                           const std::array<double, SlotCount>& values, std::int32_t mode);

// The same with the elements formed by their models. An element with a loss from a Q keeps that
// loss as its value changes. An element that is a part file is held fixed and the other is solved
// for alone: the one solution is the value (0 for an absent element) with the least |reflection|,
// which may lie above MatchTolerance; its Exact entry for the part is the part's equivalent value at
// the frequency (0 when its reactance has the other sign), its Snapped entry the slot's value as
// given. Empty when both elements are part files, or a part file does not cover the frequency.
// An element whose model has a library is solved for as by its value without a loss, and snapped to the
// library's parts next to the exact value instead of the mode's scale; each snapped pair is rated with
// the parts' own impedances; a part that does not reach the frequency is passed over.
std::vector<MatchSolution> SynthesizeMatch(std::int32_t topology, TComplex loadReflection, double frequency,
                                           const std::array<double, SlotCount>& values, std::int32_t mode,
                                           const ElementModels* models);

// Which losses the finder gives the elements: the port's stored ones, none, or those of typical
// parts, whatever the port holds: a constant Q of TypicalInductorQ for every inductor and
// TypicalCapacitorQ for every capacitor.
enum class MatchLosses { AsStored, Lossless, TypicalParts };
inline constexpr double TypicalInductorQ = 30;
inline constexpr double TypicalCapacitorQ = 100;

// The values the finder works with for a port: its effective values, every loss slot at 0 when
// lossless or with typical parts (whose losses come from their Q).
std::array<double, SlotCount> FinderValues(const PortModel& model, MatchLosses losses);

// The element models of typical parts, their Q given at `frequency` (which a constant Q does not
// depend on).
ElementModels TypicalPartModels(double frequency);

// Whether a port's losses were never set: every loss slot at its reset default (R = 50 ohm,
// G = 20 mS, the slider centred) and no slot with a Q, a part file or a library. Such losses stand
// for no part at all.
bool LossesNeverSet(const PortModel& model, const PortParts& parts);

// Whether a slot holds a loss (R, G, R1, R2, G1, G2).
bool IsLossSlot(ElementSlot slot);

} // namespace zemra
