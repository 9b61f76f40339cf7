#pragma once

#include "model/PortModel.h"

#include <cstdint>

namespace zemra {

// The base value moved by a slider position: +5 % of the base per step up, a division by
// (1 + 5 % per step) down, so +44 gives 3.2 x base and -44 gives base / 3.2.
double SliderValue(double base, std::int32_t position);

// Snaps a value to the scale of a mode (mode codes other than 0..2 are Smooth), then moves it by
// whole steps of that scale.
double SnapToScale(double value, std::int32_t mode, int steps);

// The one element value that is shown and computed with.
double EffectiveValue(const PortModel& model, ElementSlot slot);
double EffectiveValue(const PortModelTable& table, int port, ElementSlot slot);
std::array<double, SlotCount> EffectiveValues(const PortModel& model);

// The step of the in-place editor for a slot: one series entry per call in E6/E12/E24, `rate`
// grid steps in Smooth; a value of 0 or less (or not a number) jumps to the slot kind's start value.
void StepValue(double& value, int rate, ElementSlot slot, std::int32_t mode);

} // namespace zemra
