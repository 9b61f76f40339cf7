#include "tuning/ResponseCurves.h"

#include "model/ElementModels.h"
#include "model/ElementScales.h"
#include "text/Numbers.h"
#include "text/Quoting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zemra {
namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

TComplex Finite(TComplex value) {
    return std::isfinite(value.real()) && std::isfinite(value.imag()) ? value
                                                                      : TComplex(NotANumber, NotANumber);
}

TComplex Shown(ModelAction action, const PortSParameters& s, std::size_t k, const DutData* dut,
               double frequency) {
    if (dut == nullptr)
        return s.S11[k];
    const std::optional<TComplex> load = DutLoadAt(*dut, frequency);
    if (!load)
        return {NotANumber, NotANumber};
    switch (action) {
    case ModelAction::Embed:
        return Finite(EmbeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], *load));
    case ModelAction::Deembed:
        return Finite(DeembeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], *load));
    case ModelAction::None:
        break;
    }
    return *load;
}

// The circuit's S-parameters; a frequency a part file does not cover gets numbers that are not
// numbers, which are not drawn.
void CircuitAt(const PortModel& model, const ElementModels* elements, const std::vector<double>& frequencies,
               PortSParameters& s) {
    const std::array<double, SlotCount> values = EffectiveValues(model);
    if (elements == nullptr || elements->CoverageProblem(model.Circuit, frequencies).empty()) {
        ComputePortSParameters(model.Circuit, values, elements, frequencies, s);
        return;
    }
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
    for (std::size_t k = 0; k < n; ++k) {
        const TComplex g = Shown(action, s, k, dut, frequencies[k]);
        out.Reflection[k] = g;
        out.ReturnLossDb[k] = LossDb(std::norm(g));
        out.S21Db[k] = -LossDb(std::norm(s.S21[k]));
    }
}

TComplex ResponseAt(const PortModel& model, const DutData* dut, double frequency, const ElementModels* elements) {
    PortSParameters s;
    CircuitAt(model, elements, {frequency}, s);
    return Shown(ActionOf(model.Action), s, 0, dut, frequency);
}

std::vector<double> LinearSweep(double start, double stop, int points) {
    std::vector<double> f(static_cast<std::size_t>(points > 0 ? points : 0));
    for (std::size_t k = 0; k < f.size(); ++k)
        f[k] = f.size() == 1 ? start : start + (stop - start) * double(k) / double(f.size() - 1);
    return f;
}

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
        const std::size_t first = lo < hi ? lo : hi, second = lo < hi ? hi : lo;
        out.push_back({x[first], y[first]});
        if (second != first)
            out.push_back({x[second], y[second]});
        open = false;
    };
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isnan(y[k]) || !(x[k] >= xMin && x[k] <= xMax))
            continue;
        long c = static_cast<long>((x[k] - xMin) * scale);
        if (c >= columns)
            c = columns - 1;
        if (!open || c != column) {
            flush();
            column = c;
            lo = hi = k;
            open = true;
        } else if (y[k] < y[lo]) {
            lo = k;
        } else if (y[k] > y[hi]) {
            hi = k;
        }
    }
    flush();
    return out;
}

MarkerReading ReadMarker(const PortModel& model, const DutData* dut, double frequency,
                         const ElementModels* elements) {
    MarkerReading m;
    m.Frequency = frequency;
    m.Reflection = ResponseAt(model, dut, frequency, elements);
    m.Finite = std::isfinite(m.Reflection.real()) && std::isfinite(m.Reflection.imag());
    if (!m.Finite)
        return m;
    m.Magnitude = std::abs(m.Reflection);
    m.Impedance = ImpedanceOf(m.Reflection);
    m.Vswr = m.Magnitude < 1 ? (1 + m.Magnitude) / (1 - m.Magnitude) : INFINITY;
    m.ReturnLossDb = ReturnLossDb(m.Magnitude);
    return m;
}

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
    for (const CircuitElement* element : {&layout->First, &layout->Second}) {
        const std::shared_ptr<const PartData>& part = (*elements)[element->Value].Part;
        if (!part)
            continue;
        std::size_t cursor = 0;
        const TComplex z = part->ImpedanceAt(frequency, cursor);
        const TComplex y = part->AdmittanceAt(frequency, cursor);
        const char* infinite = !std::isfinite(std::abs(y))   ? "admittance"
                               : !std::isfinite(std::abs(z)) ? "impedance"
                                                             : nullptr;
        if (infinite != nullptr)
            parts += (parts.empty() ? "" : ", ") + std::string("the part file ") +
                     Quoted(part->FileName(), part->FileName().size()) + " has an infinite " + infinite + at;
    }
    return parts.empty() ? "the circuit's numbers are not finite" + at : parts;
}

int AxisRange::TickCount() const {
    return Step > 0 ? static_cast<int>(std::lround((High - Low) / Step)) + 1 : 2;
}

double NiceStep(double span) {
    const double power = std::pow(10.0, std::floor(std::log10(span)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= span)
            return m * power;
    return 10 * power;
}

AxisRange ReturnLossAxis(const std::vector<double>& returnLossDb, const std::vector<double>& markersDb) {
    double best = 0, worst = 0;
    for (const double v : returnLossDb) {
        if (std::isnan(v))
            continue;
        const double clamped = std::clamp(v, -PlotLimitDb, PlotLimitDb);
        best = std::max(best, clamped);
        worst = std::min(worst, clamped);
    }
    double high = std::min(best, CurveTopDb);
    for (const double v : markersDb) {
        if (std::isnan(v))
            continue;
        const double clamped = std::clamp(v, -PlotLimitDb, PlotLimitDb);
        high = std::max(high, clamped);
        worst = std::min(worst, clamped);
    }
    AxisRange axis;
    high = std::max(std::ceil(high / 10) * 10, 20.0);
    // Ticks every 5 dB up to 60 dB of span, then every 1, 2 or 5 times a power of ten.
    const double span = high - worst;
    axis.Step = span <= CurveTopDb ? 5 : NiceStep(span / 8);
    axis.High = std::ceil(high / axis.Step) * axis.Step;
    axis.Low = std::floor(worst / axis.Step) * axis.Step;
    if (axis.Low < 0 && span <= CurveTopDb)
        axis.Low = std::floor(worst / 10) * 10;
    return axis;
}

double LargestMagnitude(const std::vector<TComplex>& trace) {
    double largest = 0;
    for (const TComplex& g : trace)
        if (std::isfinite(g.real()) && std::isfinite(g.imag()))
            largest = std::max(largest, std::abs(g));
    return largest;
}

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
