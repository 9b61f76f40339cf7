#pragma once

// The circuit arithmetic of the band tests, worked out apart from the program's: each topology's
// reflection by impedances from the load, and the value grids written out digit by digit.

#include "model/PortModel.h"
#include "model/SParameters.h"

#include <array>
#include <charconv>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace zemra::testing {

// An independent reference: each topology as (test port first) which slot sits where, worked out by
// chain matrices from the load. A value of 0 with no loss is an absent element: a wire in series, an
// open in shunt; the two shunt elements of Shunt L - Shunt C sit side by side.
struct RefCircuitElement {
    ElementSlot Value, Loss;
    bool Inductor, Series;
};
inline const std::array<std::array<RefCircuitElement, 2>, 9> RefCircuits{{
    {{{ElementSlot::L, ElementSlot::R, true, true}, {ElementSlot::C, ElementSlot::G, false, false}}},
    {{{ElementSlot::C, ElementSlot::G, false, false}, {ElementSlot::L, ElementSlot::R, true, true}}},
    {{{ElementSlot::L, ElementSlot::R, true, false}, {ElementSlot::C, ElementSlot::G, false, true}}},
    {{{ElementSlot::C, ElementSlot::G, false, true}, {ElementSlot::L, ElementSlot::R, true, false}}},
    {{{ElementSlot::L, ElementSlot::R, true, false}, {ElementSlot::C, ElementSlot::G, false, false}}},
    {{{ElementSlot::C1, ElementSlot::G1, false, true}, {ElementSlot::C2, ElementSlot::G2, false, false}}},
    {{{ElementSlot::C2, ElementSlot::G2, false, false}, {ElementSlot::C1, ElementSlot::G1, false, true}}},
    {{{ElementSlot::L1, ElementSlot::R1, true, true}, {ElementSlot::L2, ElementSlot::R2, true, false}}},
    {{{ElementSlot::L2, ElementSlot::R2, true, false}, {ElementSlot::L1, ElementSlot::R1, true, true}}},
}};

// How the reference forms an element beyond its value and loss slot: a constant Q, or a part's
// impedance from its file's S21 points interpolated by the reference's own formulas, its own
// immittance (impedance of an inductor, admittance of a capacitor) taken Scale times.
struct RefModel {
    double Q = 0;
    std::function<TComplex(double)> Part;
    double Scale = 1;
};
using RefModels = std::array<RefModel, SlotCount>;

inline double RefSquaredReflection(std::int32_t topology, const std::array<double, SlotCount>& v, double f,
                                   TComplex load, const RefModels& models = {}) {
    const double w = 2 * std::numbers::pi * f;
    TComplex zl = 50.0 * (1.0 + load) / (1.0 - load);
    // Walk from the DUT port towards the test port, as an impedance.
    const auto& circuit = RefCircuits[static_cast<std::size_t>(topology)];
    for (int k = 1; k >= 0; --k) {
        const RefCircuitElement& e = circuit[static_cast<std::size_t>(k)];
        const double value = v[static_cast<std::size_t>(CodeOf(e.Value))];
        const RefModel& m = models[static_cast<std::size_t>(CodeOf(e.Value))];
        TComplex own;
        if (m.Part) {
            const TComplex z = m.Part(f);
            own = (e.Inductor ? z : 1.0 / z) * m.Scale;
        } else {
            own = {m.Q > 0 ? w * value / m.Q : v[static_cast<std::size_t>(CodeOf(e.Loss))], w * value};
            if (own == TComplex{})
                continue;
        }
        if (e.Series)
            zl += e.Inductor ? own : 1.0 / own;
        else
            zl = 1.0 / (1.0 / zl + (e.Inductor ? 1.0 / own : own));
    }
    return std::norm((zl - 50.0) / (zl + 50.0));
}

// The share of the power a 50 ohm source at the test port offers that reaches the load, worked out
// apart from the wave: the circuit's chain matrix, test port first, gives S21 and S22, and the
// transducer gain with a matched source is |S21|^2 (1 - |load|^2) / |1 - S22 load|^2. Elements are
// formed as RefSquaredReflection forms them.
inline double RefDeliveredShare(std::int32_t topology, const std::array<double, SlotCount>& v, double f,
                                TComplex load, const RefModels& models = {}) {
    const double w = 2 * std::numbers::pi * f, z0 = 50;
    TComplex a{1}, b{}, c{}, d{1};
    for (const RefCircuitElement& e : RefCircuits[static_cast<std::size_t>(topology)]) {
        const double value = v[static_cast<std::size_t>(CodeOf(e.Value))];
        const RefModel& m = models[static_cast<std::size_t>(CodeOf(e.Value))];
        TComplex own;
        if (m.Part) {
            const TComplex z = m.Part(f);
            own = (e.Inductor ? z : 1.0 / z) * m.Scale;
        } else {
            own = {m.Q > 0 ? w * value / m.Q : v[static_cast<std::size_t>(CodeOf(e.Loss))], w * value};
            if (own == TComplex{})
                continue;
        }
        // (a b; c d) times the element's chain matrix.
        if (e.Series) {
            const TComplex z = e.Inductor ? own : 1.0 / own;
            b += a * z;
            d += c * z;
        } else {
            const TComplex y = e.Inductor ? 1.0 / own : own;
            a += b * y;
            c += d * y;
        }
    }
    const TComplex den = a + b / z0 + c * z0 + d;
    const TComplex s21 = 2.0 / den, s22 = (-a + b / z0 - c * z0 + d) / den;
    return std::norm(s21) * (1 - std::norm(load)) / std::norm(1.0 - s22 * load);
}

// Typical parts as the reference forms them: a Q of 30 for every inductor and 100 for every capacitor.
inline RefModels RefTypicalParts() {
    RefModels models{};
    for (int code = 0; code < SlotCount; ++code) {
        const ElementSlot slot = SlotAt(code);
        if (slot == ElementSlot::L || slot == ElementSlot::L1 || slot == ElementSlot::L2)
            models[static_cast<std::size_t>(code)].Q = 30;
        if (slot == ElementSlot::C || slot == ElementSlot::C1 || slot == ElementSlot::C2)
            models[static_cast<std::size_t>(code)].Q = 100;
    }
    return models;
}

inline double RefNumber(const std::string& text) {
    double x = 0;
    std::from_chars(text.data(), text.data() + text.size(), x);
    return x;
}

// The grid written out here: 0, then the E-series entries (two digits) or three significant digits
// (never finer than 0.01 pF) from the lower end of the range to its upper end.
inline std::vector<double> RefGrid(bool inductor, std::int32_t mode) {
    static const std::vector<int> e6{10, 15, 22, 33, 47, 68};
    static const std::vector<int> e12{10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
    static const std::vector<int> e24{10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                      33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};
    const int lowExponent = inductor ? -10 : -13; // 1e-10 H, 1e-13 F
    std::vector<double> grid{0.0};
    for (int e = lowExponent; e < lowExponent + 4; ++e) {
        if (mode <= 2) {
            for (int d : (mode == 0 ? e6 : mode == 1 ? e12 : e24))
                grid.push_back(RefNumber(std::to_string(d) + "e" + std::to_string(e - 1)));
        } else {
            for (int k = 100; k < 1000; ++k)
                if (e - 2 >= -14 || k % 10 == 0)
                    grid.push_back(RefNumber(std::to_string(k) + "e" + std::to_string(e - 2)));
        }
    }
    grid.push_back(RefNumber("1e" + std::to_string(lowExponent + 4)));
    return grid;
}

inline bool InductorSlot(ElementSlot slot) {
    return slot == ElementSlot::L || slot == ElementSlot::L1 || slot == ElementSlot::L2;
}

} // namespace zemra::testing
