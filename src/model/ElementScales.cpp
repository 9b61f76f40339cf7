#include "model/ElementScales.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <system_error>

namespace zemra {

namespace {

// IEC 60063 preferred numbers, ascending, as two significant digits.
constexpr int E6[] = {10, 15, 22, 33, 47, 68};
constexpr int E12[] = {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
constexpr int E24[] = {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                       33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};

constexpr double SliderStep = 0.05;
constexpr double SmallestValue = 1e-14;
constexpr int SmallestExponent = -14;

// A value's decimal digits: value = Digits * 10^(Exponent - 14), 10^14 <= Digits < 10^15.
//
// Snapping decides halves and ties on these fifteen significant digits rather than on the binary
// value: a slider product such as 3.3 * 1.15 lands a few units in the last bit beside the decimal
// 3.795 it stands for, and fifteen digits (all a double holds exactly) give that decimal back. The
// digits come from the correctly rounded std::to_chars, the same on every platform.
struct Decimal {
    std::int64_t Digits;
    int Exponent;
};
constexpr std::int64_t DigitsScale = 100'000'000'000'000; // 10^14

Decimal ToDecimal(double x) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14).ptr;
    // "d.dddddddddddddde-09"
    Decimal d{text[0] - '0', 0};
    const char* p = text + 2;
    for (; *p != 'e'; ++p)
        d.Digits = d.Digits * 10 + (*p - '0');
    ++p;
    if (*p == '+')
        ++p;
    std::from_chars(p, end, d.Exponent);
    return d;
}

// The double nearest to count * 10^exponent, correctly rounded; infinite beyond the range.
double FromDecimal(std::int64_t count, int exponent) {
    char text[48];
    char* p = std::to_chars(text, text + 24, count).ptr; // at most 20 characters
    *p = 'e';
    p = std::to_chars(p + 1, text + sizeof text, exponent).ptr;
    double value = 0.0;
    if (std::from_chars(text, p, value).ec == std::errc::result_out_of_range)
        return count > 0 && exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

std::span<const int> SeriesOf(ValueMode mode) {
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

int FloorDivide(int a, int b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// The nearest entry; of two at equal distance the smaller one, and a tie between the last entry and
// the next decade's first keeps the last entry. Then `steps` entries on, across decades.
double SnapToSeries(std::span<const int> series, Decimal x, int steps) {
    const int count = static_cast<int>(series.size());
    constexpr std::int64_t EntryScale = DigitsScale / 10; // two digits -> fifteen
    std::int64_t best = 10 * DigitsScale;
    int nearest = 0;
    for (int i = 0; i <= count; ++i) {
        const std::int64_t entry = (i < count ? series[i] : 100) * EntryScale;
        const std::int64_t distance = x.Digits > entry ? x.Digits - entry : entry - x.Digits;
        if (distance < best) {
            nearest = i;
            best = distance;
        }
    }
    const int n = nearest + steps;
    const int decade = x.Exponent + FloorDivide(n, count);
    const int index = n - FloorDivide(n, count) * count;
    return FromDecimal(series[index], decade - 1);
}

// Three significant digits, a half going up, after `steps` steps of the grid of the value's decade;
// the grid is never finer than the smallest value.
double SnapToGrid(Decimal x, int steps) {
    const int gridExponent = std::max(x.Exponent - 2, SmallestExponent);
    std::int64_t grid = 1'000'000'000'000; // 10^(Exponent - 2) in units of the digits
    for (int e = x.Exponent - 2; e < gridExponent; ++e)
        grid *= 10;
    // Whole steps move the rounded count by as many, which keeps the sum within 64 bits.
    const std::int64_t count = (x.Digits + grid / 2) / grid + steps;
    return count > 0 ? FromDecimal(count, gridExponent) : 0.0;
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
    const Decimal d = ToDecimal(x);
    const std::span<const int> series = SeriesOf(ModeOf(mode));
    if (!series.empty())
        return SnapToSeries(series, d, steps);
    return SnapToGrid(d, steps);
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
