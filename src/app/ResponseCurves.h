#pragma once

#include "PortModel.h"
#include "SParameters.h"
#include "TouchstoneReader.h"

#include <cstddef>
#include <vector>

namespace zemra {

// The reflection the analyzer shows at a port's test port, and the circuit's transmission, over a
// frequency list. Without a DUT: the circuit's own S11 with 50 ohm at its DUT side. With one, the
// port's action decides: Embed shows the DUT through the circuit, Deembed the DUT with the circuit
// removed, None the DUT itself. Entries the DUT file does not cover (or a de-embedding that has no
// finite result) are not a number.
struct ResponseTrace {
    std::vector<double> Frequencies;
    std::vector<TComplex> Reflection;
    std::vector<double> ReturnLossDb; // -20 log10 |reflection|
    std::vector<double> S21Db;        // 20 log10 |S21| of the circuit
};

void ComputeResponse(const PortModel& model, const DutData* dut, const std::vector<double>& frequencies,
                     ResponseTrace& out);

// The reflection at one frequency, as ComputeResponse shows it.
TComplex ResponseAt(const PortModel& model, const DutData* dut, double frequency);

// The load the circuit's DUT side sees when the analyzer measures `measured` at the test port.
TComplex DeembeddedReflection(TComplex s11, TComplex s21, TComplex s12, TComplex s22, TComplex measured);
TComplex EmbeddedReflection(TComplex s11, TComplex s21, TComplex s12, TComplex s22, TComplex load);

// A linear sweep of `points` frequencies from start to stop (one point: start).
std::vector<double> LinearSweep(double start, double stop, int points);

struct PlotPoint {
    double X = 0;
    double Y = 0;
};

// Reduces a curve to at most two points per pixel column of `columns` columns over [xMin, xMax]:
// each column keeps its lowest and its highest point, in their original order, so every extreme
// stays. Points that are not numbers are dropped; points outside [xMin, xMax] too.
std::vector<PlotPoint> ReduceMinMax(const std::vector<double>& x, const std::vector<double>& y, double xMin,
                                    double xMax, int columns);

} // namespace zemra
