#include "ElementScales.h"

#include <cmath>
#include <span>

namespace zemra {

namespace {

// IEC 60063 preferred numbers, ascending.
constexpr double E6[] = {1.0, 1.5, 2.2, 3.3, 4.7, 6.8};
constexpr double E12[] = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
constexpr double E24[] = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                          3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

constexpr double SliderStep = 0.05;
constexpr double SmallestValue = 1e-14;

std::span<const double> SeriesOf(ValueMode mode) {
    switch (mode) {
    case ValueMode::E6:
        return E6;
    case ValueMode::E12:
        return E12;
    case ValueMode::E24:
        return E24;
    case ValueMode::Smooth:
        break;
    }
    return {};
}

double SnapToSeries(std::span<const double> series, double decade, double mantissa, int steps) {
    const int count = static_cast<int>(series.size());
    double best = 9.9;
    int nearest = 0;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(mantissa - series[i]) < best) {
            nearest = i;
            best = std::fabs(mantissa - series[i]);
        }
    }
    // A tie between the last entry and 10 keeps the last entry.
    if (std::fabs(mantissa - 10.0) < best) {
        decade *= 10.0;
        nearest = 0;
    }
    const int n = nearest + steps;
    if (n < 0)
        return series[count - 1] * (decade * 0.1);
    if (n > count - 1)
        return series[0] * (decade * 10.0);
    return series[n] * decade;
}

} // namespace

double SliderValue(double base, std::int32_t position) {
    if (position > 0)
        return base * (1.0 + SliderStep * position);
    return base / (1.0 - SliderStep * position);
}

double SnapToScale(double value, std::int32_t mode, int steps) {
    double x = value;
    if (x < SmallestValue)
        return 0.0;
    if (!(x > SmallestValue))
        x = SmallestValue; // also a value that is not a number
    // The decade of an infinite value has no integer exponent.
    if (std::isinf(x))
        return x;
    const int e = static_cast<int>(std::floor(std::log10(x)));
    const double d = std::pow(10.0, e);
    const double m = x / d;

    const std::span<const double> series = SeriesOf(ModeOf(mode));
    if (!series.empty())
        return SnapToSeries(series, d, m, steps);

    double h = std::pow(10.0, e - 2);
    if (!(h > SmallestValue))
        h = SmallestValue;
    const double r = std::floor((steps * h + x) / h + 0.5) * h;
    return r > 0.0 ? r : 0.0;
}

double EffectiveValue(const PortModel& model, ElementSlot slot) {
    return SnapToScale(SliderValue(model.Base(slot), model.Track(slot)), model.Mode, 0);
}

double EffectiveValue(const PortModelTable& table, int port, ElementSlot slot) {
    return SnapToScale(SliderValue(table.BaseValue(slot, port), table.TrackPosition(slot, port)),
                       table.Mode(port), 0);
}

std::array<double, SlotCount> EffectiveValues(const PortModel& model) {
    std::array<double, SlotCount> values{};
    for (int s = 0; s < SlotCount; ++s)
        values[s] = EffectiveValue(model, SlotAt(s));
    return values;
}

void StepValue(double& value, int rate, ElementSlot slot, std::int32_t mode) {
    if (!(value > 0.0)) {
        switch (KindOf(slot)) {
        case SlotKind::Inductance:
        case SlotKind::Capacitance:
            value = 1e-14;
            break;
        case SlotKind::Resistance:
            value = 1e-6;
            break;
        case SlotKind::Conductance:
            value = 1e-7;
            break;
        }
        return;
    }
    if (ModeOf(mode) != ValueMode::Smooth)
        value = SnapToScale(value, mode, rate > 0 ? 1 : -1);
    else
        value = SnapToScale(value, mode, rate);
}

} // namespace zemra
