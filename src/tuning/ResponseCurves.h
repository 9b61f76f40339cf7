#pragma once

#include "model/PortModel.h"
#include "model/Rf.h"
#include "model/SParameters.h"
#include "touchstone/TouchstoneReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zemra {

struct ElementModels;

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

// `elements` forms the circuit's elements beyond their values (nullptr: by their values alone); a
// frequency one of its part files does not cover is not a number.
void ComputeResponse(const PortModel& model, const DutData* dut, const std::vector<double>& frequencies,
                     ResponseTrace& out, const ElementModels* elements = nullptr);

// The reflection at one frequency, as ComputeResponse shows it.
TComplex ResponseAt(const PortModel& model, const DutData* dut, double frequency,
                    const ElementModels* elements = nullptr);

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

// Reduces a band of two curves over one x, such as the smallest and largest return loss of a
// tolerance spread: each of `columns` pixel columns over [xMin, xMax] keeps the point of its lowest
// `low` and the point of its highest `high` (one point when they are the same), in their original
// order, so the band is drawn at least as wide as it is. Points where either is not a number are
// dropped; points outside [xMin, xMax] too. Returns the indices kept.
std::vector<std::size_t> ReduceBand(const std::vector<double>& x, const std::vector<double>& low,
                                    const std::vector<double>& high, double xMin, double xMax, int columns);

// The pixels of a width x height raster that the points fall on, each once, in the order first met:
// a point's pixel column is floor(centreX + re * unit), its row floor(centreY - im * unit); points
// outside the raster, beyond |point| = radius or not finite are left out. Indices are row * width
// + column. However many points a cloud has, it is drawn as at most one dot per pixel.
std::vector<std::uint32_t> DistinctPixels(const std::vector<TComplex>& points, double centreX, double centreY,
                                          double unit, double radius, int width, int height);

// The DUT's load reflection at each frequency, as DutLoadAt gives it (not a number outside the file),
// in one walk through the file when the frequencies rise.
std::vector<TComplex> DutLoadsAt(const DutData& dut, const std::vector<double>& frequencies);

// Return losses beyond this are drawn at it: a perfect match has none that is finite.
inline constexpr double PlotLimitDb = 400;
// The best return loss the axis follows on its own; a marker above it raises the axis further.
inline constexpr double CurveTopDb = 60;

// What a marker reads at its frequency. Finite is false where nothing is drawn (outside the DUT
// file); Impedance is not finite for an open.
struct MarkerReading {
    double Frequency = 0;
    TComplex Reflection;
    bool Finite = false;
    double Magnitude = 0;
    TComplex Impedance;
    double Vswr = 0;         // infinite from |reflection| = 1 on
    double ReturnLossDb = 0; // negative where |reflection| > 1
};
MarkerReading ReadMarker(const PortModel& model, const DutData* dut, double frequency,
                         const ElementModels* elements = nullptr);
// Why a marker reads no value at its frequency: "outside the DUT file", a part file's range that
// does not reach it, or numbers that are not finite there, naming each part file whose impedance or
// admittance is not finite ("the part file "short.s2p" has an infinite admittance at 1e+08 Hz").
std::string MarkerProblem(const PortModel& model, const DutData* dut, double frequency,
                          const ElementModels* elements = nullptr);

// The 1, 2, 5 times a power of ten nearest above `span`: a tick step.
double NiceStep(double span);

// A value axis: its ends and the step between its ticks.
struct AxisRange {
    double Low = 0;
    double High = 0;
    double Step = 0;
    int TickCount() const;
};

// The return-loss axis for a curve (values in dB, not-a-number for gaps) and the markers' return
// losses: from 0, or from below the lowest value where |reflection| > 1, to the curve's best value
// up to CurveTopDb, and at least 20 dB, raised to include every marker up to PlotLimitDb.
AxisRange ReturnLossAxis(const std::vector<double>& returnLossDb, const std::vector<double>& markersDb);

// The largest |reflection| the Smith chart shows: 1, or a round value at or above the largest finite
// |reflection| of the traces and markers, at most MaxChartRadius.
inline constexpr double MaxChartRadius = 10;
double ChartRadius(const std::vector<const std::vector<TComplex>*>& traces,
                   const std::vector<TComplex>& markers);

// The largest finite |reflection| of a trace (0 when none is finite).
double LargestMagnitude(const std::vector<TComplex>& trace);

// The frequency plot's curves as drawn: the return loss and the circuit's |S21| in dB over MHz,
// each reduced to at most two points per pixel column (ReduceMinMax) once it has more than twice as
// many points as columns, clamped to its axis; and the axes.
struct PlotCurves {
    double LowMhz = 0, HighMhz = 0; // the frequency axis of the whole trace
    AxisRange LossAxis;             // ReturnLossAxis of the trace and the markers
    double S21Bottom = 3;           // the |S21| axis runs from -S21Bottom dB to 0 with LossAxis' ticks
    std::vector<PlotPoint> ReturnLoss, S21;
    int Columns = 0; // what the curves were reduced to
};
PlotCurves ComputePlotCurves(const ResponseTrace& trace, const std::vector<MarkerReading>& markers, int columns);
// The two curves again for the frequencies from lowMhz to highMhz (a zoomed axis), from the whole
// trace; the axes stay as `curves` has them. Only the trace's points in that range are read.
void ReducePlotCurves(const ResponseTrace& trace, double lowMhz, double highMhz, int columns, PlotCurves& curves);

} // namespace zemra
