#pragma once

#include "model/PortModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zemra {

// The largest magnitude an element value of a kind may have: a thousand of the kind's largest unit
// (1000 H, 1000 F, 1000 MOhm, 1000 kS). Within these limits, and with frequencies up to
// LargestFrequency, every step of the circuit computation stays far inside the double range, so the
// S-parameters are always finite numbers.
double LargestElementValue(SlotKind kind);
inline constexpr double LargestFrequency = 1e18;

// Whether a value may be an element value of the slot: a finite number of at most the kind's
// largest magnitude (negative values are kept as an edited file may hold them).
bool ElementValueInRange(ElementSlot slot, double value);

// "-1000..1000 F": the range of the slot's values, for messages.
std::string ElementRangeText(ElementSlot slot);

// "C" of 1e+299 is outside -1000..1000 F: why a value is refused, for messages; `name` names it.
std::string ElementRangeProblem(const std::string& name, ElementSlot slot, double value);
// The same for a value typed into the window, which takes no negative value: the range it names is
// the one such a value may take, from 0.
std::string EnteredValueProblem(const std::string& name, ElementSlot slot, double value);

// Why a port's file cannot be computed with finite numbers, or an empty text: an element the
// topology uses lies outside its range (effective values, as computed with), or a frequency is not a
// finite number between -LargestFrequency and LargestFrequency.
std::string PortComputationProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                                   const std::vector<double>& frequencies);

} // namespace zemra
