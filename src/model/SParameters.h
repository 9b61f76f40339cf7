#pragma once

#include "model/PortModel.h"
#include "model/Rf.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zemra {

// One port's two-port network, linear and normalised to 50 ohm at both ports; entry k belongs to
// frequency k.
struct PortSParameters {
    std::vector<TComplex> S11, S21, S12, S22;
};

// The S-parameters of a topology (any stored code; codes outside 0..8 form no element) with the
// given effective element values, at every frequency in hertz. `out` is resized to the list.
void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const std::vector<double>& frequencies, PortSParameters& out);

struct ElementModel;
struct ElementModels;

// The same with the elements formed by their models (see ElementModels.h); with nullptr, or models
// that form the topology's elements by their values alone, exactly the computation above. A
// footprint (FootprintCircuit) is computed from the models' pads, ComputeFootprintSParameters; the code
// without them forms no element, as the codes outside 0..8 do. Throws PartRangeError, before anything
// is computed, when a part file does not cover every frequency.
void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const ElementModels* models, const std::vector<double>& frequencies,
                            PortSParameters& out);

// The S-parameters of a footprint's ladder with one model for each pad (see FootprintLadder.h), at
// every frequency. A pad free for the search is computed as absent; FootprintComputationProblem says
// why a footprint cannot be computed. Throws PartRangeError, before anything is computed, when a part
// file does not cover every frequency, and std::invalid_argument for no pad or more than MostPads, or
// models that do not match the pads.
void ComputeFootprintSParameters(const Footprint& pads, std::span<const ElementModel> models,
                                 const std::vector<double>& frequencies, PortSParameters& out);

} // namespace zemra
