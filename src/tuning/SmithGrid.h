#pragma once

#include <complex>
#include <vector>

namespace zemra {

// A line of the Smith chart as reflections, drawn point to point.
using ChartLine = std::vector<std::complex<double>>;

// The impedance grid: circles of constant normalised resistance and arcs of constant normalised
// reactance (both signs), each ending on the unit circle and never leaving it, so a picture needs no
// clipping to keep them inside.
std::vector<ChartLine> ImpedanceGrid(const std::vector<double>& resistances,
                                     const std::vector<double>& reactances);

// The admittance grid: the impedance grid turned half a circle (conductance and susceptance).
std::vector<ChartLine> AdmittanceGrid(const std::vector<double>& conductances,
                                      const std::vector<double>& susceptances);

// The two arcs of constant Q = |X| / R above and below the real axis, inside the unit circle.
std::vector<ChartLine> ConstantQArcs(double q);

// A circle of reflections about the centre of the chart: constant |reflection|, and so constant VSWR.
ChartLine ReflectionCircle(double magnitude);

} // namespace zemra
