/*
 * Computes what the analyzer would show of a port over frequency, reads markers off it and reduces
 * the curves to what a plot of a given width can show. Curves and markers both go through
 * CircuitAt and Shown, so they agree at the same frequency. NaN stands for a gap: it is written
 * where a part file or the DUT file does not reach, and the searches, axes and reductions pass
 * over it. The axes have to be fitted before the points are reduced, because the points are
 * clamped to them.
 */
#include "tuning/ResponseCurves.h"

#include "model/ElementModels.h"
#include "model/ElementScales.h"
#include "text/Numbers.h"
#include "text/Quoting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zemra {
namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// Both parts become NaN when either is not finite, so later code finds such a gap by testing the
// real part alone.
TComplex Finite(TComplex value) {
    return std::isfinite(value.real()) && std::isfinite(value.imag()) ? value
                                                                      : TComplex(NotANumber, NotANumber);
}

// What the analyzer shows with the DUT's load reflection `load` (not a number outside the file).
TComplex Shown(ModelAction action, const PortSParameters& s, std::size_t k, TComplex load) {
    if (std::isnan(load.real()))
        return {NotANumber, NotANumber};
    switch (action) {
    case ModelAction::Embed:
        return Finite(EmbeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], load));
    case ModelAction::Deembed:
        return Finite(DeembeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], load));
    case ModelAction::None:
        break;
    }
    return load;
}

TComplex Shown(ModelAction action, const PortSParameters& s, std::size_t k, const DutData* dut,
               double frequency) {
    // Without a DUT the action has nothing to work on, and the circuit's own S11 is shown.
    if (dut == nullptr)
        return s.S11[k];
    return Shown(action, s, k, DutLoadAt(*dut, frequency).value_or(TComplex(NotANumber, NotANumber)));
}

// The interval walk of DutLoadsAt: the reflection at `frequency` with `k` the index of the first
// file frequency above the last one asked for.
TComplex LoadAt(const DutData& dut, double frequency, std::size_t& k) {
    const std::vector<double>& f = dut.Frequencies;
    // The comparisons are negated so that a NaN frequency also ends here as a gap.
    if (f.empty() || !(frequency >= f.front()) || !(frequency <= f.back()))
        return {NotANumber, NotANumber};
    // An index left from a higher frequency starts again at 0, so requests in falling order are
    // still answered rightly, while rising ones cost a single pass over the file.
    if (k > f.size() || (k > 0 && f[k - 1] > frequency))
        k = 0;
    // Stops at the first file frequency above the request: with 1, 2 and 3 GHz in the file, 2.5
    // GHz gives k = 2, the interval from f[1] to f[2]. As the request is not below f[0], k is at
    // least 1 afterwards.
    while (k < f.size() && f[k] <= frequency)
        ++k;
    // Only the file's last frequency itself gets here; it has no interval above it.
    if (k == f.size())
        return dut.S.S11.back();
    return DutLoadBetween(dut, k, frequency);
}

// The circuit's S-parameters; a frequency a part file does not cover gets numbers that are not
// numbers, which are not drawn.
void CircuitAt(const PortModel& model, const ElementModels* elements, const std::vector<double>& frequencies,
               PortSParameters& s) {
    const std::array<double, SlotCount> values = EffectiveValues(model);
    // The whole list is checked first, so a circuit whose parts cover everything is computed in
    // one call without testing each frequency.
    if (elements == nullptr || elements->CoverageProblem(model.Circuit, frequencies).empty()) {
        ComputePortSParameters(model.Circuit, values, elements, frequencies, s);
        return;
    }
    // at[i] remembers where covered[i] stood in the full list. With 1, 2 and 3 GHz asked for and a
    // part that starts at 2 GHz, covered is {2, 3} GHz, at is {1, 2}, and index 0 remains a gap.
    std::vector<double> covered;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < frequencies.size(); ++k)
        if (elements->CoverageProblem(model.Circuit, {frequencies[k]}).empty()) {
            covered.push_back(frequencies[k]);
            at.push_back(k);
        }
    PortSParameters some;
    ComputePortSParameters(model.Circuit, values, elements, covered, some);
    const TComplex none{NotANumber, NotANumber};
    // Every column takes its full length filled with NaN before the covered results are written
    // over it, so whatever an earlier use left in `s` cannot show through.
    for (std::vector<TComplex>* column : {&s.S11, &s.S21, &s.S12, &s.S22})
        column->assign(frequencies.size(), none);
    for (std::size_t i = 0; i < at.size(); ++i) {
        s.S11[at[i]] = some.S11[i];
        s.S21[at[i]] = some.S21[i];
        s.S12[at[i]] = some.S12[i];
        s.S22[at[i]] = some.S22[i];
    }
}

} // namespace

// The columns of `out` all take the length of `frequencies`, which the functions reading a trace
// rely on to pair values by index.
void ComputeResponse(const PortModel& model, const DutData* dut, const std::vector<double>& frequencies,
                     ResponseTrace& out, const ElementModels* elements) {
    PortSParameters s;
    CircuitAt(model, elements, frequencies, s);
    const ModelAction action = ActionOf(model.Action);
    const std::size_t n = frequencies.size();
    out.Frequencies = frequencies;
    out.Reflection.resize(n);
    out.ReturnLossDb.resize(n);
    out.S21Db.resize(n);
    // The loads are looked up together so that one interval index serves the whole list, instead
    // of a new search of the file for each frequency.
    const std::vector<TComplex> loads = dut != nullptr ? DutLoadsAt(*dut, frequencies) : std::vector<TComplex>{};
    for (std::size_t k = 0; k < n; ++k) {
        const TComplex g = dut != nullptr ? Shown(action, s, k, loads[k]) : s.S11[k];
        out.Reflection[k] = g;
        // LossDb is given the squared magnitude, hence std::norm. S21Db turns the sign, so a loss
        // is negative there and fits the axis from -S21Bottom up to 0.
        out.ReturnLossDb[k] = LossDb(std::norm(g));
        out.S21Db[k] = -LossDb(std::norm(s.S21[k]));
    }
}

TComplex ResponseAt(const PortModel& model, const DutData* dut, double frequency, const ElementModels* elements) {
    PortSParameters s;
    CircuitAt(model, elements, {frequency}, s);
    return Shown(ActionOf(model.Action), s, 0, dut, frequency);
}

// The ends are included: 1 to 2 in 5 points gives 1, 1.25, 1.5, 1.75 and 2. A single point is
// `start`, which avoids a division by zero, and a count of 0 or less gives an empty list.
std::vector<double> LinearSweep(double start, double stop, int points) {
    std::vector<double> f(static_cast<std::size_t>(points > 0 ? points : 0));
    for (std::size_t k = 0; k < f.size(); ++k)
        f[k] = f.size() == 1 ? start : start + (stop - start) * double(k) / double(f.size() - 1);
    return f;
}

// Keeps the lowest and the highest point of each pixel column, so narrow peaks and dips survive
// the thinning and at most two points a column remain. That bound needs `x` in rising order, since
// a column is closed as soon as a point falls into another one.
std::vector<PlotPoint> ReduceMinMax(const std::vector<double>& x, const std::vector<double>& y, double xMin,
                                    double xMax, int columns) {
    std::vector<PlotPoint> out;
    if (columns <= 0 || !(xMax > xMin))
        return out;
    out.reserve(2 * static_cast<std::size_t>(columns));
    const double scale = columns / (xMax - xMin);
    const std::size_t n = x.size() < y.size() ? x.size() : y.size();
    long column = -1;
    std::size_t lo = 0, hi = 0;
    bool open = false;
    const auto flush = [&] {
        if (!open)
            return;
        // The two extremes go out in the order of their indices, so the drawn line still runs from
        // left to right; a column whose extremes are the same point yields it once.
        const std::size_t first = lo < hi ? lo : hi, second = lo < hi ? hi : lo;
        out.push_back({x[first], y[first]});
        if (second != first)
            out.push_back({x[second], y[second]});
        open = false;
    };
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(y[k]) || !(x[k] >= xMin && x[k] <= xMax))
            continue;
        // With the range 0 to 10 in 5 columns the scale is 0.5: x = 3 falls into column 1, and x =
        // 10 gives 5, which is brought back to the last column, 4.
        long c = static_cast<long>((x[k] - xMin) * scale);
        if (c >= columns)
            c = columns - 1;
        if (!open || c != column) {
            flush();
            column = c;
            lo = hi = k;
            open = true;
        } else if (y[k] < y[lo]) {
            // One branch is enough: both extremes start at the column's first point, so no later
            // value can be below the lowest and above the highest at once.
            lo = k;
        } else if (y[k] > y[hi]) {
            hi = k;
        }
    }
    flush();
    return out;
}

// Like ReduceMinMax, but for an area between two edges. It returns indices rather than points, so
// the caller can take both edges at the same x; a point lacking either edge is left out.
std::vector<std::size_t> ReduceBand(const std::vector<double>& x, const std::vector<double>& low,
                                    const std::vector<double>& high, double xMin, double xMax, int columns) {
    std::vector<std::size_t> kept;
    if (columns <= 0 || !(xMax > xMin))
        return kept;
    const double scale = columns / (xMax - xMin);
    const std::size_t n = std::min({x.size(), low.size(), high.size()});
    long column = -1;
    std::size_t lowest = 0, highest = 0;
    bool open = false;
    const auto flush = [&] {
        if (!open)
            return;
        // Rising index order keeps the outline from running backwards within a column.
        kept.push_back(std::min(lowest, highest));
        if (lowest != highest)
            kept.push_back(std::max(lowest, highest));
        open = false;
    };
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(low[k]) || std::isnan(high[k]) || !(x[k] >= xMin && x[k] <= xMax))
            continue;
        const long c = std::min(static_cast<long>((x[k] - xMin) * scale), static_cast<long>(columns - 1));
        if (!open || c != column) {
            flush();
            column = c;
            lowest = highest = k;
            open = true;
            continue;
        }
        // Both tests are made for each point, since one point can have the lowest lower edge and
        // the highest upper edge together.
        if (low[k] < low[lowest])
            lowest = k;
        if (high[k] > high[highest])
            highest = k;
    }
    flush();
    return kept;
}

// Reduces points of the reflection plane to the pixels they fall on, each pixel once and in the
// order first met, as row times width plus column.
std::vector<std::uint32_t> DistinctPixels(const std::vector<TComplex>& points, double centreX, double centreY,
                                          double unit, double radius, int width, int height) {
    std::vector<std::uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    std::vector<bool> seen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (const TComplex& g : points) {
        // A point beyond the radius, or not a number, fails the comparison.
        if (!(std::norm(g) <= radius * radius))
            continue;
        // Rows run downwards, so the imaginary part is subtracted. With the centre at (100, 100),
        // a unit of 80 and a width of 200, 0.5 + 0.25i falls on x = 140, y = 80, which is index
        // 16140.
        const double x = std::floor(centreX + g.real() * unit), y = std::floor(centreY - g.imag() * unit);
        // Tested while still floating point, so only a position inside the picture is converted to
        // an index.
        if (!(x >= 0 && x < width && y >= 0 && y < height))
            continue;
        const auto index = static_cast<std::uint32_t>(y * width + x);
        if (!seen[index]) {
            seen[index] = true;
            pixels.push_back(index);
        }
    }
    return pixels;
}

std::vector<TComplex> DutLoadsAt(const DutData& dut, const std::vector<double>& frequencies) {
    std::vector<TComplex> loads(frequencies.size());
    // Carried from one call to the next, so frequencies in rising order go through the file only
    // once.
    std::size_t k = 0;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        loads[i] = LoadAt(dut, frequencies[i], k);
    return loads;
}

MarkerReading ReadMarker(const PortModel& model, const DutData* dut, double frequency,
                         const ElementModels* elements) {
    MarkerReading m;
    m.Frequency = frequency;
    m.Reflection = ResponseAt(model, dut, frequency, elements);
    m.Finite = std::isfinite(m.Reflection.real()) && std::isfinite(m.Reflection.imag());
    // The derived figures keep their defaults for a reading that is not finite; Finite has to be
    // looked at before them.
    if (!m.Finite)
        return m;
    m.Magnitude = std::abs(m.Reflection);
    m.Impedance = ImpedanceOf(m.Reflection);
    // A magnitude of 0.5 gives 1.5 / 0.5 = 3. At 1 or above the formula would divide by zero or
    // turn negative, so the ratio is set to infinity.
    m.Vswr = m.Magnitude < 1 ? (1 + m.Magnitude) / (1 - m.Magnitude) : INFINITY;
    m.ReturnLossDb = ReturnLossDb(m.Magnitude);
    return m;
}

// Names the reason for a gap at a marker, trying the causes in turn: the DUT file's range, the
// part files' range, then a part whose impedance or admittance is not finite. It does not check
// that there is a gap, so it is meant for a frequency whose reading was not finite.
std::string MarkerProblem(const PortModel& model, const DutData* dut, double frequency,
                          const ElementModels* elements) {
    if (dut != nullptr && !DutLoadAt(*dut, frequency))
        return "outside the DUT file";
    const std::string at = " at " + NumberText(frequency) + " Hz";
    const TopologyLayout* layout = TopologyOf(model.Circuit);
    if (elements == nullptr || layout == nullptr)
        return "the circuit's numbers are not finite" + at;
    if (std::string problem = elements->CoverageProblem(model.Circuit, {frequency}); !problem.empty())
        return problem;
    std::string parts;
    // Both elements are looked at, so two faulty parts are named together, separated by a comma.
    for (const CircuitElement* element : {&layout->First, &layout->Second}) {
        const std::shared_ptr<const PartData>& part = (*elements)[element->Value].Part;
        if (!part)
            continue;
        std::size_t cursor = 0;
        const TComplex z = part->ImpedanceAt(frequency, cursor);
        const TComplex y = part->AdmittanceAt(frequency, cursor);
        // The admittance is tested first and is the one named when neither is finite.
        const char* infinite = !std::isfinite(std::abs(y))   ? "admittance"
                               : !std::isfinite(std::abs(z)) ? "impedance"
                                                             : nullptr;
        if (infinite != nullptr)
            parts += (parts.empty() ? "" : ", ") + std::string("the part file ") +
                     Quoted(part->FileName(), part->FileName().size()) + " has an infinite " + infinite + at;
    }
    return parts.empty() ? "the circuit's numbers are not finite" + at : parts;
}

// Rounded, since the quotient of two floating-point values may land just below a whole number.
// From 0 to 40 in steps of 5 there are 9 ticks, both ends counted; without a step only the two
// ends remain.
int AxisRange::TickCount() const {
    return Step > 0 ? static_cast<int>(std::lround((High - Low) / Step)) + 1 : 2;
}

// The smallest of 1, 2 or 5 times a power of ten that is not below `span`: 37 gives 50, and 70
// gives 100 through the last line. The logarithm needs `span` above 0.
double NiceStep(double span) {
    const double power = std::pow(10.0, std::floor(std::log10(span)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= span)
            return m * power;
    return 10 * power;
}

// The small factor lifts a step that is already on the ladder just past itself, so that 5 leads to
// 10 and 20 to 50 instead of each returning itself.
double NextNiceStep(double step) {
    return NiceStep(step * (1 + 1e-9));
}

// Both ends start at 0, so the span always contains 0 dB. Clamping to the plot limit turns the
// infinite return loss of a perfect match into a usable number.
LossSpan ReturnLossSpan(const std::vector<double>& returnLossDb, const std::vector<double>& markersDb) {
    double best = 0, worst = 0;
    for (const double v : returnLossDb) {
        if (std::isnan(v))
            continue;
        const double clamped = std::clamp(v, -PlotLimitDb, PlotLimitDb);
        best = std::max(best, clamped);
        worst = std::min(worst, clamped);
    }
    // The curve alone can raise the top no further than CurveTopDb, so one very deep dip does not
    // flatten the rest. The markers are taken in after this cap and may push the top up to
    // PlotLimitDb.
    double high = std::min(best, CurveTopDb);
    for (const double v : markersDb) {
        if (std::isnan(v))
            continue;
        const double clamped = std::clamp(v, -PlotLimitDb, PlotLimitDb);
        high = std::max(high, clamped);
        worst = std::min(worst, clamped);
    }
    return {high, worst};
}

AxisRange ReturnLossAxis(const LossSpan& lossSpan, int maxTicks) {
    AxisRange axis;
    // The top is a whole ten and at least 20 dB, so a poor match still gets an axis of useful
    // height.
    const double high = std::max(std::ceil(lossSpan.High / 10) * 10, 20.0);
    const double worst = lossSpan.Worst;
    // Ticks every 5 dB up to 60 dB of span, then every 1, 2 or 5 times a power of ten.
    const double span = high - worst;
    axis.Step = span <= CurveTopDb ? 5 : NiceStep(span / 8);
    // Both ends move outwards to whole steps so that ticks fall on them. A bottom below 0 with a
    // step of 5 goes down to a whole ten: a high of 33 and a worst of -2 give the axis -10 to 40
    // with 11 ticks.
    const auto round = [&] {
        axis.High = std::ceil(high / axis.Step) * axis.Step;
        axis.Low = std::floor(worst / axis.Step) * axis.Step;
        if (axis.Low < 0 && axis.Step == 5)
            axis.Low = std::floor(worst / 10) * 10;
    };
    round();
    // The ladder's steps outgrow any span long before this many.
    for (int guard = 0; maxTicks > 0 && axis.TickCount() > std::max(maxTicks, 3) && guard < 64; ++guard) {
        // A wider step moves the ends too, so they are rounded again before the ticks are counted.
        // With room for 8 ticks, the axis from -10 to 40 goes from 11 ticks at 5 dB to 6 at 10 dB.
        // A limit below 3 counts as 3, and one of 0 or less means no limit.
        axis.Step = NextNiceStep(axis.Step);
        round();
    }
    return axis;
}

AxisRange ReturnLossAxis(const std::vector<double>& returnLossDb, const std::vector<double>& markersDb,
                         int maxTicks) {
    return ReturnLossAxis(ReturnLossSpan(returnLossDb, markersDb), maxTicks);
}

int TicksThatFit(double length, double labelPixels, double gap) {
    // Each tick needs its label and the gap: a length of 210 with labels of 14 and a gap of 6
    // holds 10. Never fewer than 2, for the axis's two ends.
    const double each = labelPixels + gap;
    if (!(each > 0) || !(length > 0))
        return 2;
    return std::max(2, static_cast<int>(std::floor(length / each)));
}

// Reads an impedance as a resistance in series with one reactive element. At 1 GHz a reactance of
// 50 ohm is about 7.96 nH and one of -50 ohm about 3.18 pF.
EquivalentElement EquivalentOf(TComplex impedance, double frequency) {
    EquivalentElement e;
    const double x = impedance.imag(), r = impedance.real(), omega = TwoPi * frequency;
    // A reactance of 0 is neither kind of element, and a frequency that is not positive would make
    // the divisions below meaningless, so the default element is returned.
    if (!std::isfinite(x) || !std::isfinite(r) || !(omega > 0) || x == 0)
        return e;
    e.What = x > 0 ? EquivalentElement::Kind::Inductance : EquivalentElement::Kind::Capacitance;
    e.Value = x > 0 ? x / omega : -1 / (omega * x);
    // Without resistance Q is infinite; a negative resistance gives a negative Q.
    e.Q = r == 0 ? INFINITY : std::fabs(x) / r;
    return e;
}

MarkerDelta DeltaOf(const MarkerReading& marker, const MarkerReading& reference) {
    MarkerDelta d;
    d.Frequency = marker.Frequency - reference.Frequency;
    // The frequency difference is already set and holds even when a reading is a gap; the other
    // differences count only with Valid.
    if (!marker.Finite || !reference.Finite)
        return d;
    d.Valid = true;
    d.Impedance = marker.Impedance - reference.Impedance;
    d.Magnitude = marker.Magnitude - reference.Magnitude;
    // The angle between the two reflections, the short way round.
    const double turn = std::arg(marker.Reflection) - std::arg(reference.Reflection);
    // The remainder brings the turn into -180 to 180 degrees: 170 against -170 degrees differs by
    // 340, which becomes -20.
    d.AngleDeg = std::remainder(turn, 2 * std::numbers::pi) * 180 / std::numbers::pi;
    d.Vswr = marker.Vswr - reference.Vswr;
    d.ReturnLossDb = marker.ReturnLossDb - reference.ReturnLossDb;
    const EquivalentElement a = EquivalentOf(marker.Impedance, marker.Frequency);
    const EquivalentElement b = EquivalentOf(reference.Impedance, reference.Frequency);
    // Henry and farad cannot be subtracted from each other, so the difference is formed only
    // between two elements of the same kind.
    if (a.What == b.What && a.What != EquivalentElement::Kind::None)
        d.Equivalent = a.Value - b.Value;
    d.Q = a.Q - b.Q;
    return d;
}

// Finds the best matched point of the trace within the ranges, then the edges of the stretch
// around it that stays at or above `levelDb`. No ranges means the whole trace.
MarkerSearch SearchBestMatch(const ResponseTrace& trace, const std::vector<std::pair<double, double>>& ranges,
                             double levelDb) {
    MarkerSearch search;
    search.LevelDb = levelDb;
    const std::vector<double>& f = trace.Frequencies;
    const std::vector<double>& rl = trace.ReturnLossDb;
    const std::size_t n = std::min(f.size(), rl.size());
    const auto inside = [&](double frequency) {
        if (ranges.empty())
            return true;
        for (const auto& [low, high] : ranges)
            if (frequency >= low && frequency <= high)
                return true;
        return false;
    };
    for (std::size_t k = 0; k < n; ++k) {
        // The highest return loss is the lowest |reflection|; a gap has none.
        if (std::isnan(rl[k]) || !inside(f[k]))
            continue;
        // The strict comparison keeps the first of several equal points.
        if (!search.Found || rl[k] > rl[search.Best]) {
            search.Found = true;
            search.Best = k;
        }
    }
    if (!search.Found)
        return search;
    search.BestFrequency = f[search.Best];
    search.BestReturnLossDb = rl[search.Best];
    // When even the best point misses the level there is no stretch to measure, and neither edge
    // is set.
    if (!(rl[search.Best] >= levelDb))
        return search;
    // From the point at or above the level at `from` to its neighbour at `to` below it.
    const auto crossing = [&](std::size_t from, std::size_t to) {
        // Interpolates linearly in dB: from 12 dB at 1.0 GHz to 8 dB at 1.1 GHz, the 10 dB level
        // has t = 0.5 and is crossed at 1.05 GHz. An infinite return loss would make t NaN, so
        // that point's own frequency is taken instead.
        const double t = (rl[from] - levelDb) / (rl[from] - rl[to]);
        return std::isinf(rl[from]) ? f[from] : f[from] + t * (f[to] - f[from]);
    };
    // Walks outwards from the best point over the trace, not stopping at the searched ranges. A
    // gap or the end of the trace before the level is crossed leaves this edge unset.
    for (std::size_t k = search.Best; k > 0 && !std::isnan(rl[k - 1]); --k)
        if (rl[k - 1] < levelDb) {
            search.Lower = crossing(k, k - 1);
            break;
        }
    // The same walk upwards; here the neighbour at the crossing is the next index.
    for (std::size_t k = search.Best; k + 1 < n && !std::isnan(rl[k + 1]); ++k)
        if (rl[k + 1] < levelDb) {
            search.Upper = crossing(k, k + 1);
            break;
        }
    return search;
}

// Needs the frequencies in rising order. A request halfway between two goes to the lower one: 3 in
// {1, 2, 4} gives index 1. Requests beyond an end take that end, and an empty list gives 0, which
// the caller must not use as an index.
std::size_t NearestIndex(const std::vector<double>& frequencies, double frequency) {
    const auto above = std::lower_bound(frequencies.begin(), frequencies.end(), frequency);
    if (above == frequencies.begin())
        return 0;
    if (above == frequencies.end())
        return frequencies.size() - 1;
    const auto below = above - 1;
    return std::size_t((frequency - *below <= *above - frequency ? below : above) - frequencies.begin());
}

// Points that are not finite are passed over, since one infinity would otherwise decide the
// chart's size; a trace without finite points gives 0.
double LargestMagnitude(const std::vector<TComplex>& trace) {
    double largest = 0;
    for (const TComplex& g : trace)
        if (std::isfinite(g.real()) && std::isfinite(g.imag()))
            largest = std::max(largest, std::abs(g));
    return largest;
}

namespace {

// Rounds a span up to a whole number of `step`s, at least `least`.
double CeilTo(double value, double step, double least) {
    return std::max(least, std::ceil(value / step) * step);
}

// The points of one curve over [lowMhz, highMhz] (`mhz` and `y` hold its points there), reduced to
// the columns once they are more than twice as many, clamped to [low, high]. Beyond the axis a point
// is drawn at its edge: a picture keeps no clipping, so nothing may leave the plot.
std::vector<PlotPoint> CurvePoints(const std::vector<double>& mhz, const std::vector<double>& y, double lowMhz,
                                   double highMhz, int columns, double low, double high) {
    std::vector<PlotPoint> points;
    // With 800 columns, 1600 points are still drawn as they are and 1601 are thinned.
    if (y.size() > 2 * static_cast<std::size_t>(columns)) {
        points = ReduceMinMax(mhz, y, lowMhz, highMhz, columns);
    } else {
        for (std::size_t k = 0; k < y.size(); ++k)
            if (!std::isnan(y[k]))
                points.push_back({mhz[k], y[k]});
    }
    for (PlotPoint& p : points)
        p.Y = std::clamp(p.Y, low, high);
    return points;
}

} // namespace

PlotCurves ComputePlotCurves(const ResponseTrace& trace, const std::vector<MarkerReading>& markers, int columns,
                             int lossTicks) {
    PlotCurves curves;
    const std::vector<double>& f = trace.Frequencies;
    if (f.empty())
        return curves;
    // A marker without a finite reading is passed on as NaN, which ReturnLossSpan skips.
    std::vector<double> markerLoss;
    for (const MarkerReading& m : markers)
        markerLoss.push_back(m.Finite ? m.ReturnLossDb : NotANumber);
    curves.Span = ReturnLossSpan(trace.ReturnLossDb, markerLoss);
    std::size_t first = 0, last = f.size() - 1;
    // The frequency axis is narrowed to the part of the trace that has values, so gaps at either
    // end take no room. A trace that is all gaps keeps its full range.
    if (trace.Reflection.size() == f.size()) {
        const auto drawn = [](TComplex g) { return !std::isnan(g.real()); };
        const auto from = std::find_if(trace.Reflection.begin(), trace.Reflection.end(), drawn);
        if (from != trace.Reflection.end()) {
            first = std::size_t(from - trace.Reflection.begin());
            // The base of a reverse iterator lies one past the element it refers to, hence the 1
            // taken off.
            last = std::size_t(std::find_if(trace.Reflection.rbegin(), trace.Reflection.rend(), drawn).base() -
                               trace.Reflection.begin()) -
                   1;
        }
    }
    curves.LowMhz = f[first] / 1e6;
    // A trace with a single drawn point would have a range of no width, for which ReduceMinMax
    // returns nothing, so the high end is kept slightly above the low one.
    curves.HighMhz = std::max(f[last] / 1e6, curves.LowMhz * (1 + 1e-9) + 1e-9);
    double worstS21 = 0;
    for (const double v : trace.S21Db)
        if (!std::isnan(v))
            worstS21 = std::min(worstS21, std::max(v, -PlotLimitDb));
    curves.WorstS21Db = worstS21;
    // Has to come before the reduction, which reads LossAxis and S21Bottom to clamp the points.
    FitLossTicks(curves, lossTicks);
    ReducePlotCurves(trace, curves.LowMhz, curves.HighMhz, columns, curves);
    return curves;
}

// Refits both axes from the stored span without reading the trace, so a new plot height needs no
// new span. Points already reduced were clamped to the earlier axes; ReducePlotCurves has to
// follow for them to match.
void FitLossTicks(PlotCurves& curves, int lossTicks) {
    curves.LossTicks = lossTicks;
    // Nine loss ticks leave 8 intervals, so a worst |S21| of -7 dB gives a bottom of 8, one dB an
    // interval. The loss counted is at most 60 dB.
    curves.LossAxis = ReturnLossAxis(curves.Span, lossTicks);
    // The |S21| axis takes as many ticks as the return-loss axis, so both share the grid.
    curves.S21Bottom = CeilTo(std::min(-curves.WorstS21Db, 60.0), curves.LossAxis.TickCount() - 1.0, 3);
}

void ReducePlotCurves(const ResponseTrace& trace, double lowMhz, double highMhz, int columns, PlotCurves& curves) {
    const std::vector<double>& f = trace.Frequencies;
    // The frequencies rise: the range is found by halving, and only its points are read.
    const auto first = std::lower_bound(f.begin(), f.end(), lowMhz * 1e6 * (1 - 1e-12));
    // Both bounds are widened by a trillionth, because going from hertz to MHz and back may round
    // a point at the edge out of the range.
    const auto last = std::upper_bound(first, f.end(), highMhz * 1e6 * (1 + 1e-12));
    const auto from = first - f.begin(), to = last - f.begin();
    std::vector<double> mhz(static_cast<std::size_t>(to - from));
    std::transform(first, last, mhz.begin(), [](double v) { return v / 1e6; });
    // A column that does not match the frequencies in length gives no points, rather than being
    // read past its end.
    const auto part = [&](const std::vector<double>& y) {
        return y.size() == f.size() ? std::vector<double>(y.begin() + from, y.begin() + to) : std::vector<double>{};
    };
    curves.ReturnLoss = CurvePoints(mhz, part(trace.ReturnLossDb), lowMhz, highMhz, columns, curves.LossAxis.Low,
                                    curves.LossAxis.High);
    curves.S21 = CurvePoints(mhz, part(trace.S21Db), lowMhz, highMhz, columns, -curves.S21Bottom, 0);
    curves.Columns = columns;
}

// The chart's radius is 1 while every point stays within the unit circle; otherwise it is the next
// size up, so a largest magnitude of 1.3 gives 1.5. Anything above 5 takes MaxChartRadius. The
// fixed sizes keep the scale from shifting with each small change of a trace.
double ChartRadius(const std::vector<const std::vector<TComplex>*>& traces,
                   const std::vector<TComplex>& markers) {
    double largest = LargestMagnitude(markers);
    for (const std::vector<TComplex>* trace : traces)
        if (trace != nullptr)
            largest = std::max(largest, LargestMagnitude(*trace));
    if (largest <= 1)
        return 1;
    for (const double r : {1.25, 1.5, 2.0, 3.0, 5.0})
        if (largest <= r)
            return r;
    return MaxChartRadius;
}

} // namespace zemra
