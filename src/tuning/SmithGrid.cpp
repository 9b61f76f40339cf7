/*
 * Samples curves in the reflection plane as polylines of 97 points each. The reactance and Q arcs
 * share one helper that walks the resistance from zero to infinity, while the circles are computed
 * directly from centre and radius. The admittance grid is the impedance grid with its signs
 * flipped, so a change to one shows in both.
 */
#include "tuning/SmithGrid.h"

#include "model/Rf.h"

#include <cmath>
#include <numbers>

namespace zemra {

namespace {

constexpr int Segments = 96;

// The reflections of z(r) for r from 0 to infinity, which ends at the open (reflection 1).
template <class Impedance> ChartLine FromShortToOpen(Impedance z) {
    // The tangent spreads the infinite range of r evenly by angle: k = 0 gives r = 0 and k = 48
    // gives r = 1. The last point is added by hand because the tangent has no finite value there.
    ChartLine line;
    line.reserve(Segments + 1);
    for (int k = 0; k < Segments; ++k)
        line.push_back(ReflectionOf(z(std::tan(std::numbers::pi / 2 * k / Segments)), 1.0));
    line.push_back(1.0);
    return line;
}

ChartLine Negated(ChartLine line) {
    for (TComplex& g : line)
        g = -g;
    return line;
}

} // namespace

std::vector<ChartLine> ImpedanceGrid(const std::vector<double>& resistances,
                                     const std::vector<double>& reactances) {
    std::vector<ChartLine> lines;
    for (const double r : resistances) {
        // Centre r / (1 + r), radius 1 / (1 + r): touches the unit circle at the open only.
        const TComplex centre(r / (1 + r), 0);
        const double radius = 1 / (1 + r);
        ChartLine circle;
        // The inclusive bound repeats the starting point and so closes the circle.
        for (int k = 0; k <= Segments; ++k)
            circle.push_back(centre + std::polar(radius, 2 * std::numbers::pi * k / Segments));
        lines.push_back(std::move(circle));
    }
    for (const double x : reactances)
        for (const double sign : {1.0, -1.0})
            lines.push_back(FromShortToOpen([&](double r) { return TComplex(r, sign * x); }));
    return lines;
}

std::vector<ChartLine> AdmittanceGrid(const std::vector<double>& conductances,
                                      const std::vector<double>& susceptances) {
    std::vector<ChartLine> lines = ImpedanceGrid(conductances, susceptances);
    // Replacing z by 1 / z negates its reflection, so these arcs end at -1.
    for (ChartLine& line : lines)
        line = Negated(std::move(line));
    return lines;
}

std::vector<ChartLine> ConstantQArcs(double q) {
    std::vector<ChartLine> lines;
    // The negated test also rejects NaN. An infinite q would make q * r NaN at r = 0.
    if (!(q > 0) || !std::isfinite(q))
        return lines;
    for (const double sign : {1.0, -1.0})
        lines.push_back(FromShortToOpen([&](double r) { return TComplex(r, sign * q * r); }));
    return lines;
}

ChartLine ReflectionCircle(double magnitude) {
    ChartLine circle;
    for (int k = 0; k <= Segments; ++k)
        circle.push_back(std::polar(magnitude, 2 * std::numbers::pi * k / Segments));
    return circle;
}

} // namespace zemra
