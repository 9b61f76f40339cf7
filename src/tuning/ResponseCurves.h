#pragma once

#include "model/PortModel.h"
#include "model/Rf.h"
#include "model/SParameters.h"
#include "touchstone/TouchstoneReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The element an impedance stands for at a frequency, as an analyzer's marker reads it: a positive
// reactance X is an inductance X / omega, a negative one a capacitance -1 / (omega X); and its
// Q = |X| / R (infinite at R = 0, negative where R is).
struct EquivalentElement {
    enum class Kind { None, Inductance, Capacitance };
    Kind What = Kind::None;
    double Value = 0; // henry or farad
    double Q = 0;
};
EquivalentElement EquivalentOf(TComplex impedance, double frequency);

// A marker's reading less marker 1's, quantity by quantity: the frequency, the impedance, |reflection|,
// its angle in degrees (within -180..180), VSWR, return loss and Q; the equivalent value only when
// both are of the same kind. Valid only where both readings are finite.
struct MarkerDelta {
    bool Valid = false;
    double Frequency = 0;
    TComplex Impedance;
    double Magnitude = 0;
    double AngleDeg = 0;
    double Vswr = 0;
    double ReturnLossDb = 0;
    std::optional<double> Equivalent;
    double Q = 0;
};
MarkerDelta DeltaOf(const MarkerReading& marker, const MarkerReading& reference);

// The best match of a trace, as an analyzer's marker search finds it: the point of the lowest
// |reflection| among those within any of `ranges` (hertz, both ends included; none: the whole
// trace), and around it the frequencies where the return loss falls to `levelDb`, each interpolated
// linearly in dB between the last point at or above the level and the first below it. An edge is
// looked for through the whole trace; there is none where the curve stays at or above the level to
// its end or to a gap, or where the best point itself lies below the level.
struct MarkerSearch {
    bool Found = false;
    std::size_t Best = 0;
    double BestFrequency = 0;
    double BestReturnLossDb = 0;
    double LevelDb = 0;
    std::optional<double> Lower, Upper;
    std::optional<double> Bandwidth() const {
        return Lower && Upper ? std::optional<double>(*Upper - *Lower) : std::nullopt;
    }
};
MarkerSearch SearchBestMatch(const ResponseTrace& trace, const std::vector<std::pair<double, double>>& ranges,
                             double levelDb);

// The index of the frequency nearest `frequency` in a rising list, found by halving; the list must
// not be empty.
std::size_t NearestIndex(const std::vector<double>& frequencies, double frequency);

// The 1, 2, 5 times a power of ten nearest above `span`: a tick step.
double NiceStep(double span);

// The next larger step of the 1, 2, 5 ladder: 5 gives 10, 10 gives 20, 20 gives 50.
double NextNiceStep(double step);

// A value axis: its ends and the step between its ticks.
struct AxisRange {
    double Low = 0;
    double High = 0;
    double Step = 0;
    int TickCount() const;
};

// What the return-loss axis is made from: the curve's best value up to CurveTopDb, raised to every
// marker, and the lowest value of both, each held within PlotLimitDb.
struct LossSpan {
    double High = 0;
    double Worst = 0;
    friend bool operator==(const LossSpan&, const LossSpan&) = default;
};
LossSpan ReturnLossSpan(const std::vector<double>& returnLossDb, const std::vector<double>& markersDb);

// The return-loss axis of a span: from 0, or from below the lowest value where |reflection| > 1, to
// the high value and at least 20 dB, with a tick every 5 dB up to 60 dB of span and a step of the
// 1, 2, 5 ladder beyond. With `maxTicks` (at least 3: an axis that crosses 0 has a tick below, at and
// above it) the step grows along the ladder until the axis has no more ticks than that, so that a
// plot too low for every label shows fewer of them rather than cut ones; 0: no limit.
AxisRange ReturnLossAxis(const LossSpan& span, int maxTicks = 0);
// The same for a curve (values in dB, not-a-number for gaps) and the markers' return losses.
AxisRange ReturnLossAxis(const std::vector<double>& returnLossDb, const std::vector<double>& markersDb,
                         int maxTicks = 0);

// The most ticks an axis of `length` pixels carries when each label needs `labelPixels` along it
// (its height on a vertical axis, its width on a horizontal one) and `gap` pixels between labels:
// at least 2.
int TicksThatFit(double length, double labelPixels, double gap);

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
// The frequency axis runs over the points the reflection has a value at (a DUT file narrower than
// the analyzer's channel is not a sliver of it), or over the whole trace when it has none.
struct PlotCurves {
    double LowMhz = 0, HighMhz = 0; // the frequency axis of the whole trace
    LossSpan Span;                  // what LossAxis is made from
    AxisRange LossAxis;             // ReturnLossAxis of the trace and the markers
    int LossTicks = 0;              // the most ticks LossAxis was given (0: no limit)
    double WorstS21Db = 0;          // the lowest |S21| of the trace, held within PlotLimitDb
    double S21Bottom = 3;           // the |S21| axis runs from -S21Bottom dB to 0 with LossAxis' ticks
    std::vector<PlotPoint> ReturnLoss, S21;
    int Columns = 0; // what the curves were reduced to
};
PlotCurves ComputePlotCurves(const ResponseTrace& trace, const std::vector<MarkerReading>& markers, int columns,
                             int lossTicks = 0);
// The loss axis again for another most ticks, and the |S21| axis with it, from what `curves` keeps
// of the trace; the curves are to be reduced again (ReducePlotCurves), since they are clamped to
// the axes.
void FitLossTicks(PlotCurves& curves, int lossTicks);
// The two curves again for the frequencies from lowMhz to highMhz (a zoomed axis), from the whole
// trace; the axes stay as `curves` has them. Only the trace's points in that range are read.
void ReducePlotCurves(const ResponseTrace& trace, double lowMhz, double highMhz, int columns, PlotCurves& curves);

} // namespace zemra
