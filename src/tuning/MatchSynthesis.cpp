#include "tuning/MatchSynthesis.h"

#include "model/ElementScales.h"
#include "touchstone/PartFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zemra {

namespace {

constexpr double Z0 = ReferenceOhms;
// The series impedance the circuit computation puts between two shunt elements, against 50 ohm.
constexpr double ThruImpedance = 1 / (ThruAdmittance * Z0);
// Normalised reactances and susceptances beyond this stand for an absent element, which the
// candidates with a value of 0 cover.
constexpr double LargestParameter = 1e12;

using S = ElementSlot;
const TComplex J{0.0, 1.0};

// w = (A u + B) / (C u + D) of a real parameter u.
struct Mobius {
    TComplex A{1.0}, B{}, C{}, D{1.0};

    TComplex operator()(double u) const { return (A * u + B) / (C * u + D); }
    TComplex AtZero() const { return B / D; }
    Mobius Plus(TComplex k) const { return {A + k * C, B + k * D, C, D}; }
    Mobius Negated() const { return {-A, -B, C, D}; }
    Mobius Reciprocal() const { return {C, D, A, B}; }
    // This transform applied to the result of `inner`.
    Mobius After(const Mobius& inner) const {
        return {A * inner.A + B * inner.C, A * inner.B + B * inner.D, C * inner.A + D * inner.C,
                C * inner.B + D * inner.D};
    }
};

// An element's own immittance (inductor: R + jX, capacitor: G + jB) of its normalised reactive
// parameter u, turned into what its position needs (series: impedance, shunt: admittance).
// A loss from a Q grows with the parameter: `slope` is its share of the parameter.
Mobius PositionalImmittance(bool inductor, bool series, double loss, double slope) {
    const Mobius own{J + slope, TComplex{loss}, TComplex{}, TComplex{1.0}};
    return inductor == series ? own : own.Reciprocal();
}

// The real roots of Re(m(u)) = k, which is quadratic in u.
std::vector<double> RealPartRoots(const Mobius& m, double k) {
    double a2 = (m.A * std::conj(m.C)).real() - k * std::norm(m.C);
    double a1 = (m.A * std::conj(m.D) + m.B * std::conj(m.C)).real() - 2 * k * (m.C * std::conj(m.D)).real();
    double a0 = (m.B * std::conj(m.D)).real() - k * std::norm(m.D);
    const double scale = std::max({std::fabs(a2), std::fabs(a1), std::fabs(a0)});
    if (!(scale > 0) || !std::isfinite(scale))
        return {};
    a2 /= scale;
    a1 /= scale;
    a0 /= scale;
    constexpr double Negligible = 1e-14;
    if (std::fabs(a2) <= Negligible) {
        if (std::fabs(a1) <= Negligible)
            return {};
        return {-a0 / a1};
    }
    double discriminant = a1 * a1 - 4 * a2 * a0;
    if (discriminant < 0) {
        // A load on the edge of the reachable region gives a double root that rounding can push
        // just below zero.
        if (discriminant < -1e-12)
            return {};
        discriminant = 0;
    }
    const double q = -0.5 * (a1 + std::copysign(std::sqrt(discriminant), a1));
    if (q == 0)
        return {0.0};
    return {q / a2, a0 / q};
}

// Evaluates the reflection at the test port through the circuit computation, reusing its buffers.
// Its thru limits what it can show of a match to about 1e-7.
class Probe {
public:
    Probe(std::int32_t topology, double frequency, TComplex load, const ElementModels* models = nullptr)
        : topology_(topology), frequencies_{frequency}, load_(load), models_(models) {}

    TComplex Reflection(const std::array<double, SlotCount>& values) {
        ComputePortSParameters(topology_, values, models_, frequencies_, s_);
        return EmbeddedReflection(s_.S11[0], s_.S21[0], s_.S12[0], s_.S22[0], load_);
    }

private:
    std::int32_t topology_;
    std::vector<double> frequencies_;
    TComplex load_;
    const ElementModels* models_;
    PortSParameters s_;
};

bool IsInductor(const CircuitElement& element) {
    return element.Kind == ElementKind::Inductor;
}

double ValueOf(const CircuitElement& element, double parameter, double omega) {
    return IsInductor(element) ? parameter * Z0 / omega : parameter / (omega * Z0);
}

double LossOf(const CircuitElement& element, const std::array<double, SlotCount>& values,
              const ElementModel& model) {
    if (model.Q > 0)
        return 0;
    const double loss = values[CodeOf(element.Loss)];
    return IsInductor(element) ? loss / Z0 : loss * Z0;
}

// The loss from a Q as a share of the element's normalised parameter (omega L / 50, omega C 50).
double LossSlope(const ElementModel& model, double frequency, double omega) {
    return model.Q > 0 ? LossFromQ(model, 1.0, frequency) / omega : 0.0;
}

const ElementModel& ModelOf(const ElementModels* models, ElementSlot slot) {
    static const ElementModel nominal;
    return models != nullptr ? (*models)[slot] : nominal;
}

// The element's reactive parameter from its own immittance, or from the positional one.
double ParameterOf(const CircuitElement& element, bool series, TComplex positional) {
    const bool own = IsInductor(element) == series;
    return (own ? positional : 1.0 / positional).imag();
}

// Newton steps on both values, which remove what rounding and the thru between two shunt elements
// leave of the reflection. Values stay positive.
void Refine(const TopologyLayout& layout, const ElementModels* models, double frequency, TComplex load,
            std::array<double, SlotCount>& values) {
    const S first = layout.First.Value, second = layout.Second.Value;
    const auto reflectionAt = [&](double a, double b) {
        values[CodeOf(first)] = a;
        values[CodeOf(second)] = b;
        return EvaluateCircuit(layout, values, models, frequency, load).Reflection;
    };
    double a = values[CodeOf(first)], b = values[CodeOf(second)];
    if (!(a > 0) || !(b > 0))
        return;
    TComplex g = reflectionAt(a, b);
    for (int step = 0; step < 8 && std::abs(g) > 1e-14; ++step) {
        const double ha = a * 1e-7, hb = b * 1e-7;
        const TComplex da = (reflectionAt(a + ha, b) - g) / ha;
        const TComplex db = (reflectionAt(a, b + hb) - g) / hb;
        const double det = da.real() * db.imag() - db.real() * da.imag();
        if (!(std::fabs(det) > 0) || !std::isfinite(det))
            break;
        double sa = (g.real() * db.imag() - db.real() * g.imag()) / det;
        double sb = (da.real() * g.imag() - g.real() * da.imag()) / det;
        double scale = 1;
        while ((a - scale * sa <= 0 || b - scale * sb <= 0) && scale > 1e-3)
            scale *= 0.5;
        const double na = a - scale * sa, nb = b - scale * sb;
        if (!(na > 0) || !(nb > 0))
            break;
        const TComplex ng = reflectionAt(na, nb);
        if (!(std::abs(ng) < std::abs(g)))
            break;
        a = na;
        b = nb;
        g = ng;
    }
    values[CodeOf(first)] = a;
    values[CodeOf(second)] = b;
}

// One snapped value of a matched slot: a value of the mode's scale, or a library's part.
struct Snap {
    double Value = 0;
    std::shared_ptr<const PartData> Part;
};

// The snapped values next to an exact one, the nearest first: the scale's values, or with a library
// the part nearest it and the parts beside that one, of those that reach the frequency.
std::vector<Snap> SnapsOf(double exact, std::int32_t mode, const PartLibrary* library, double frequency) {
    std::vector<Snap> snaps;
    for (const int steps : {0, -1, 1}) {
        if (library == nullptr) {
            snaps.push_back({SnapToScale(exact, mode, steps), nullptr});
        } else if (const LibraryPart* part = library->Pick(exact, steps);
                   part != nullptr && part->Part->Covers(frequency)) {
            snaps.push_back({part->Value, part->Part});
        }
    }
    return snaps;
}

// Puts a snapped value into the values the circuit is computed with; a library's part goes into the
// models, so that the part counts by its own impedance.
void PutSnap(const Snap& snap, ElementSlot slot, std::int32_t mode, std::array<double, SlotCount>& values,
             ElementModels* models) {
    values[CodeOf(slot)] = snap.Part ? snap.Value : SnapToScale(snap.Value, mode, 0);
    if (snap.Part)
        (*models)[slot].Part = snap.Part;
}

bool SameValue(double x, double y) {
    return std::fabs(x - y) <= 1e-6 * std::max(std::fabs(x), std::fabs(y));
}

// A part file's slot is held as it is and the other element is solved for alone: the least
// |reflection| over its value, from absent through normalised reactances and susceptances of 1e-6 to
// 1e6, scanned at 40 points a decade and then narrowed down around the best point.
// A free slot with a library snaps to its parts.
std::vector<MatchSolution> MatchAroundPart(std::int32_t topology, TComplex load, double frequency,
                                           const std::array<double, SlotCount>& values, std::int32_t mode,
                                           const ElementModels& models,
                                           const std::array<const PartLibrary*, 2>& libraries) {
    const TopologyLayout& circuit = *TopologyOf(topology);
    const bool firstPart = models[circuit.First.Value].Part != nullptr;
    const bool secondPart = models[circuit.Second.Value].Part != nullptr;
    if (firstPart && secondPart)
        return {};
    const CircuitElement& fixed = firstPart ? circuit.First : circuit.Second;
    const CircuitElement& free = firstPart ? circuit.Second : circuit.First;
    const PartData& part = *models[fixed.Value].Part;
    if (!part.Covers(frequency))
        return {};
    const double omega = TwoPi * frequency;
    std::array<double, SlotCount> trial = values;
    const auto reflectionAt = [&](double value) {
        trial[CodeOf(free.Value)] = value;
        return std::abs(EvaluateCircuit(circuit, trial, &models, frequency, load).Reflection);
    };
    constexpr double Lowest = -6, PerDecade = 40;
    constexpr int Points = 12 * 40;
    const auto valueAt = [&](double decades) { return ValueOf(free, std::pow(10.0, decades), omega); };
    double bestValue = 0;
    double best = reflectionAt(0);
    int bestPoint = -1;
    for (int i = 0; i <= Points; ++i) {
        const double value = valueAt(Lowest + i / PerDecade);
        if (const double r = reflectionAt(value); r < best) {
            best = r;
            bestValue = value;
            bestPoint = i;
        }
    }
    if (bestPoint >= 0) {
        // Golden-section search between the scan's neighbours of the best point.
        constexpr double Golden = 0.6180339887498949;
        double low = Lowest + (bestPoint - 1) / PerDecade, high = Lowest + (bestPoint + 1) / PerDecade;
        double a = high - Golden * (high - low), b = low + Golden * (high - low);
        double ra = reflectionAt(valueAt(a)), rb = reflectionAt(valueAt(b));
        for (int step = 0; step < 100 && high - low > 1e-13; ++step) {
            if (ra < rb) {
                high = b;
                b = a;
                rb = ra;
                a = high - Golden * (high - low);
                ra = reflectionAt(valueAt(a));
            } else {
                low = a;
                a = b;
                ra = rb;
                b = low + Golden * (high - low);
                rb = reflectionAt(valueAt(b));
            }
        }
        const double value = valueAt(0.5 * (low + high));
        if (const double r = reflectionAt(value); r < best) {
            best = r;
            bestValue = value;
        }
    }

    const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
    const std::size_t freeIndex = slots[0] == free.Value ? 0 : 1;
    MatchSolution solution;
    solution.Exact[freeIndex] = bestValue;
    solution.Exact[1 - freeIndex] = EquivalentValue(part, fixed.Kind, frequency);
    solution.Snapped[1 - freeIndex] = values[CodeOf(fixed.Value)];
    solution.SnappedParts[1 - freeIndex] = models[fixed.Value].Part;
    trial[CodeOf(free.Value)] = bestValue;
    const CircuitPower exact = EvaluateCircuit(circuit, trial, &models, frequency, load);
    solution.ExactReflection = std::abs(exact.Reflection);
    solution.Efficiency = exact.Efficiency;
    ElementModels rating = models;
    Probe probe(topology, frequency, load, &rating);
    solution.SnappedReflection = std::numeric_limits<double>::infinity();
    for (const Snap& snap : SnapsOf(bestValue, mode, libraries[freeIndex], frequency)) {
        PutSnap(snap, free.Value, mode, trial, &rating);
        if (const double r = std::abs(probe.Reflection(trial)); r < solution.SnappedReflection) {
            solution.SnappedReflection = r;
            solution.Snapped[freeIndex] = snap.Value;
            solution.SnappedParts[freeIndex] = snap.Part;
        }
    }
    // Library parts none of which reaches the frequency leave nothing to offer.
    if (libraries[freeIndex] != nullptr && std::isinf(solution.SnappedReflection))
        return {};
    return {solution};
}

} // namespace

std::array<ElementSlot, 2> MatchedSlots(std::int32_t topology) {
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr)
        return {S::L, S::C};
    const std::array<ElementSlot, 4> used = layout->UsedSlots();
    return {used[0], used[2]};
}

namespace {

// The circuit of the sections sectionOf(element) makes, with the load at its DUT port.
template <class SectionOfElement>
CircuitPower Evaluate(const TopologyLayout& layout, SectionOfElement&& sectionOf, TComplex loadReflection) {
    LadderWave wave = LadderWave::AtLoad(loadReflection, Z0);
    ForEachSection(layout, sectionOf, [&](const LadderSection& section) { wave.Through(section); });
    return PowerOf(wave, loadReflection);
}

} // namespace

CircuitPower EvaluateCircuit(const TopologyLayout& layout, const std::array<double, SlotCount>& values,
                             double omega, TComplex loadReflection) {
    return Evaluate(
        layout, [&](const CircuitElement& element) { return SectionOf(element, values, omega); },
        loadReflection);
}

CircuitPower EvaluateCircuit(const TopologyLayout& layout, const std::array<double, SlotCount>& values,
                             const ElementModels* models, double frequency, TComplex loadReflection) {
    const double omega = TwoPi * frequency;
    if (models == nullptr)
        return EvaluateCircuit(layout, values, omega, loadReflection);
    return Evaluate(
        layout,
        [&](const CircuitElement& element) {
            std::size_t cursor = 0;
            return SectionOf(element, values, (*models)[element.Value], frequency, omega, cursor);
        },
        loadReflection);
}

TComplex InputReflection(std::int32_t topology, const std::array<double, SlotCount>& values, double frequency,
                         TComplex loadReflection) {
    Probe probe(topology, frequency, loadReflection);
    return probe.Reflection(values);
}

std::vector<MatchSolution> SynthesizeMatch(std::int32_t topology, TComplex loadReflection, double frequency,
                                           const std::array<double, SlotCount>& values, std::int32_t mode) {
    return SynthesizeMatch(topology, loadReflection, frequency, values, mode, nullptr);
}

std::vector<MatchSolution> SynthesizeMatch(std::int32_t topology, TComplex loadReflection, double frequency,
                                           const std::array<double, SlotCount>& givenValues, std::int32_t mode,
                                           const ElementModels* given) {
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || !(frequency > 0) || !std::isfinite(frequency) ||
        !std::isfinite(loadReflection.real()) || !std::isfinite(loadReflection.imag()))
        return {};
    const TopologyLayout& circuit = *layout;
    const std::array<ElementSlot, 2> slots = MatchedSlots(topology);
    // A slot with a library is solved for as an element of its value, as a slot that snaps to a
    // series; its part counts only once snapped.
    const std::array<const PartLibrary*, 2> libraries{ModelOf(given, slots[0]).Library.get(),
                                                      ModelOf(given, slots[1]).Library.get()};
    // Its stored loss is not the part's, which brings its own: the element is solved for without one.
    std::array<double, SlotCount> values = givenValues;
    std::optional<ElementModels> solving;
    if (libraries[0] != nullptr || libraries[1] != nullptr) {
        solving = *given;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (libraries[i] == nullptr)
                continue;
            (*solving)[slots[i]] = ElementModel{};
            values[CodeOf(circuit.ElementOf(slots[i])->Loss)] = 0;
        }
    }
    const ElementModels* models = solving ? &*solving : given;
    const ElementModel& firstModel = ModelOf(models, circuit.First.Value);
    const ElementModel& secondModel = ModelOf(models, circuit.Second.Value);
    if (firstModel.Part || secondModel.Part)
        return MatchAroundPart(topology, loadReflection, frequency, values, mode, *models, libraries);
    const double omega = TwoPi * frequency;
    const bool firstSeries = circuit.Arrangement == Layout::SeriesFirst;
    const bool secondSeries = circuit.Arrangement == Layout::ShuntFirst;

    // Normalised to 50 ohm: the load's admittance where a shunt element sits beside it, its
    // impedance where a series element leads to it.
    const TComplex load = secondSeries ? ImpedanceOf(loadReflection, 1.0) : AdmittanceOf(loadReflection, 1.0);
    if (!std::isfinite(load.real()) || !std::isfinite(load.imag()))
        return {};

    // What the second element must be (in its positional form) for a 50 ohm input, as a function
    // of the first element's positional immittance x: 1/(1 - x) is what lies behind the first.
    Mobius required = Mobius{}.Negated().Plus(1.0).Reciprocal();
    if (circuit.Arrangement == Layout::TwoShunts)
        required = required.Plus(-ThruImpedance).Reciprocal();
    required = required.Plus(-load);

    const double firstLoss = LossOf(circuit.First, values, firstModel);
    const double secondLoss = LossOf(circuit.Second, values, secondModel);
    const Mobius firstImmittance = PositionalImmittance(IsInductor(circuit.First), firstSeries, firstLoss,
                                                        LossSlope(firstModel, frequency, omega));
    Mobius second = required.After(firstImmittance);
    const bool secondOwn = IsInductor(circuit.Second) == secondSeries;
    if (!secondOwn)
        second = second.Reciprocal();
    // A loss from a Q makes the second element's own immittance p (k + j): its real part less k times
    // its imaginary part is 0, the real part of (1 + jk) times it.
    const double secondSlope = LossSlope(secondModel, frequency, omega);
    const TComplex turn{1.0, secondSlope};
    const Mobius secondTurned{turn * second.A, turn * second.B, second.C, second.D};

    // Candidate (first, second) normalised parameters; a negative one marks an absent element.
    std::vector<std::array<double, 2>> candidates;
    for (const double u : RealPartRoots(secondSlope > 0 ? secondTurned : second, secondLoss)) {
        const double p = second(u).imag();
        if (u >= -1e-12 && u <= LargestParameter && p >= -1e-12 && p <= LargestParameter)
            candidates.push_back({std::max(u, 0.0), std::max(p, 0.0)});
    }
    // An element given the value 0 leaves the circuit; for a lossless series capacitor or shunt
    // inductor that is the limit of a growing parameter, which no root reaches.
    constexpr double Absent = -1;
    const TComplex behindAbsentFirst = required.AtZero();
    candidates.push_back({Absent, behindAbsentFirst == TComplex{}
                                      ? Absent
                                      : ParameterOf(circuit.Second, secondSeries, behindAbsentFirst)});
    const TComplex firstForAbsentSecond = -required.B / required.A;
    candidates.push_back({ParameterOf(circuit.First, firstSeries, firstForAbsentSecond), Absent});

    // A match is judged by the exact evaluation of the circuit; the circuit computation's thru would
    // hide every match that leaves a series position empty. The snapped values are judged by the
    // circuit computation, which is what Apply shows of them.
    std::optional<ElementModels> rating;
    if (models != nullptr)
        rating = *models;
    Probe probe(topology, frequency, loadReflection, rating ? &*rating : nullptr);
    std::vector<MatchSolution> solutions;
    for (const auto& [u, p] : candidates) {
        if (!std::isfinite(u) || !std::isfinite(p) || (u < 0 && u != Absent) || (p < 0 && p != Absent))
            continue;
        std::array<double, SlotCount> trial = values;
        trial[CodeOf(circuit.First.Value)] = u == Absent ? 0.0 : ValueOf(circuit.First, u, omega);
        trial[CodeOf(circuit.Second.Value)] = p == Absent ? 0.0 : ValueOf(circuit.Second, p, omega);
        if (std::abs(EvaluateCircuit(circuit, trial, models, frequency, loadReflection).Reflection) > 1e-13)
            Refine(circuit, models, frequency, loadReflection, trial);
        const CircuitPower exact = EvaluateCircuit(circuit, trial, models, frequency, loadReflection);
        const double reflection = std::abs(exact.Reflection);
        if (!(reflection <= MatchTolerance))
            continue;
        MatchSolution solution;
        solution.Exact = {trial[CodeOf(slots[0])], trial[CodeOf(slots[1])]};
        if (!std::isfinite(solution.Exact[0]) || !std::isfinite(solution.Exact[1]))
            continue;
        solution.ExactReflection = reflection;
        solution.Efficiency = exact.Efficiency;
        const bool known = std::any_of(solutions.begin(), solutions.end(), [&](const MatchSolution& s) {
            return SameValue(s.Exact[0], solution.Exact[0]) && SameValue(s.Exact[1], solution.Exact[1]);
        });
        if (known)
            continue;

        // The nearest scale values or parts and their neighbours; the first pair tried (the nearest)
        // wins a tie.
        const std::vector<Snap> firstSnaps = SnapsOf(solution.Exact[0], mode, libraries[0], frequency);
        const std::vector<Snap> secondSnaps = SnapsOf(solution.Exact[1], mode, libraries[1], frequency);
        solution.SnappedReflection = std::numeric_limits<double>::infinity();
        for (const Snap& a : firstSnaps) {
            for (const Snap& b : secondSnaps) {
                PutSnap(a, slots[0], mode, trial, rating ? &*rating : nullptr);
                PutSnap(b, slots[1], mode, trial, rating ? &*rating : nullptr);
                const double snapped = std::abs(probe.Reflection(trial));
                if (snapped < solution.SnappedReflection) {
                    solution.SnappedReflection = snapped;
                    solution.Snapped = {a.Value, b.Value};
                    solution.SnappedParts = {a.Part, b.Part};
                }
            }
        }
        // Library parts none of which reaches the frequency leave nothing to offer.
        if ((libraries[0] == nullptr && libraries[1] == nullptr) || !std::isinf(solution.SnappedReflection))
            solutions.push_back(solution);
    }
    std::sort(solutions.begin(), solutions.end(),
              [](const MatchSolution& x, const MatchSolution& y) { return x.Exact[0] < y.Exact[0]; });
    return solutions;
}

bool IsLossSlot(ElementSlot slot) {
    const SlotKind kind = KindOf(slot);
    return kind == SlotKind::Resistance || kind == SlotKind::Conductance;
}

std::array<double, SlotCount> FinderValues(const PortModel& model, MatchLosses losses) {
    std::array<double, SlotCount> values = EffectiveValues(model);
    if (losses != MatchLosses::AsStored)
        for (int code = 0; code < SlotCount; ++code)
            if (IsLossSlot(SlotAt(code)))
                values[static_cast<std::size_t>(code)] = 0;
    return values;
}

ElementModels TypicalPartModels(double frequency) {
    ElementModels models;
    for (const ElementSlot slot : ValueSlots) {
        ElementModel& model = models[slot];
        model.Q = KindOf(slot) == SlotKind::Inductance ? TypicalInductorQ : TypicalCapacitorQ;
        model.QFrequency = frequency;
        model.Law = LossLaw::ConstantQ;
    }
    return models;
}

bool LossesNeverSet(const PortModel& model, const PortParts& parts) {
    for (int code = 0; code < SlotCount; ++code) {
        const ElementSlot slot = SlotAt(code);
        if (IsLossSlot(slot) ? model.Base(slot) != DefaultBaseValue(slot) || model.Track(slot) != 0
                             : !parts[slot].Empty())
            return false;
    }
    return true;
}

} // namespace zemra
