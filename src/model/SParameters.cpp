#include "SParameters.h"

#include <cmath>

namespace zemra {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double ZeroLimit = 1e-12;
const TComplex Z0{50.0, 0.0};
// Stands for a series position without an element.
const TComplex ThruAdmittance{1e9, 0.0};

bool CountsAsZero(TComplex z) {
    return std::fabs(z.real()) <= ZeroLimit && std::fabs(z.imag()) <= ZeroLimit;
}

// Inductor: R in series with L. Capacitor: G in parallel with C.
TComplex InductorImpedance(double r, double l, double omega) {
    return {r, omega * l};
}
TComplex CapacitorAdmittance(double g, double c, double omega) {
    return {g, omega * c};
}

TComplex SeriesInductor(double r, double l, double omega) {
    const TComplex z = InductorImpedance(r, l, omega);
    return CountsAsZero(z) ? ThruAdmittance : TComplex{1.0, 0.0} / z;
}
TComplex ShuntInductor(double r, double l, double omega) {
    const TComplex z = InductorImpedance(r, l, omega);
    return CountsAsZero(z) ? TComplex{} : TComplex{1.0, 0.0} / z;
}
TComplex SeriesCapacitor(double g, double c, double omega) {
    const TComplex y = CapacitorAdmittance(g, c, omega);
    return CountsAsZero(y) ? ThruAdmittance : y;
}
TComplex ShuntCapacitor(double g, double c, double omega) {
    return CapacitorAdmittance(g, c, omega);
}

} // namespace

void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const std::vector<double>& frequencies, PortSParameters& out) {
    const std::size_t n = frequencies.size();
    out.S11.resize(n);
    out.S21.resize(n);
    out.S12.resize(n);
    out.S22.resize(n);

    const auto v = [&values](ElementSlot s) { return values[CodeOf(s)]; };
    const double R = v(ElementSlot::R), L = v(ElementSlot::L), C = v(ElementSlot::C), G = v(ElementSlot::G);
    const double L1 = v(ElementSlot::L1), L2 = v(ElementSlot::L2), R1 = v(ElementSlot::R1),
                 R2 = v(ElementSlot::R2);
    const double C1 = v(ElementSlot::C1), C2 = v(ElementSlot::C2), G1 = v(ElementSlot::G1),
                 G2 = v(ElementSlot::G2);

    const TComplex one{1.0, 0.0};
    const TComplex minusTwo{-2.0, 0.0};
    const TComplex rootZ0 = std::sqrt(Z0 * Z0);

    TComplex ya{}, yb{}, yc{};
    for (std::size_t k = 0; k < n; ++k) {
        const double w = TwoPi * frequencies[k];
        switch (static_cast<CircuitTopology>(topology)) {
        case CircuitTopology::SeriesLShuntC:
            ya = {};
            yb = SeriesInductor(R, L, w);
            yc = ShuntCapacitor(G, C, w);
            break;
        case CircuitTopology::ShuntCSeriesL:
            ya = ShuntCapacitor(G, C, w);
            yb = SeriesInductor(R, L, w);
            yc = {};
            break;
        case CircuitTopology::ShuntLSeriesC:
            ya = ShuntInductor(R, L, w);
            yb = SeriesCapacitor(G, C, w);
            yc = {};
            break;
        case CircuitTopology::SeriesCShuntL:
            ya = {};
            yb = SeriesCapacitor(G, C, w);
            yc = ShuntInductor(R, L, w);
            break;
        case CircuitTopology::ShuntLShuntC:
            ya = ShuntInductor(R, L, w);
            yb = ThruAdmittance;
            yc = ShuntCapacitor(G, C, w);
            break;
        case CircuitTopology::SeriesCShuntC:
            ya = {};
            yb = SeriesCapacitor(G1, C1, w);
            yc = ShuntCapacitor(G2, C2, w);
            break;
        case CircuitTopology::ShuntCSeriesC:
            ya = ShuntCapacitor(G2, C2, w);
            yb = SeriesCapacitor(G1, C1, w);
            yc = {};
            break;
        case CircuitTopology::SeriesLShuntL:
            ya = {};
            yb = SeriesInductor(R1, L1, w);
            yc = ShuntInductor(R2, L2, w);
            break;
        case CircuitTopology::ShuntLSeriesL:
            ya = ShuntInductor(R2, L2, w);
            yb = SeriesInductor(R1, L1, w);
            yc = {};
            break;
        default:
            // A code only an edited file can bring in: no element at all.
            break;
        }

        const TComplex y11 = ya + yb;
        const TComplex y12 = -yb;
        const TComplex y21 = -yb;
        const TComplex y22 = yb + yc;

        const TComplex a = one + y11 * Z0;
        const TComplex b = one + y22 * Z0;
        const TComplex cross = y12 * y21 * Z0 * Z0;
        const TComplex delta = a * b - cross;

        if (CountsAsZero(delta)) {
            out.S11[k] = {0.0, 0.0};
            out.S21[k] = {1.0, 0.0};
            out.S12[k] = {1.0, 0.0};
            out.S22[k] = {0.0, 0.0};
            continue;
        }
        out.S11[k] = ((one - y11 * Z0) * b + cross) / delta;
        out.S21[k] = minusTwo * y21 * rootZ0 / delta;
        out.S12[k] = minusTwo * y12 * rootZ0 / delta;
        out.S22[k] = (a * (one - y22 * Z0) + cross) / delta;
    }
}

} // namespace zemra
