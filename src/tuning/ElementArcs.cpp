/*
 * Follows the wave from the load to the test port and records each element's path across the Smith
 * chart, then solves the reverse: which element value, and which slider position, brings an arc's
 * end to a given point. ArcValueAt relies on the immittance ElementArcs stores at the start of
 * each arc, and its result is what SliderPositionFor can turn into a position.
 */
#include "tuning/ElementArcs.h"

#include "model/ElementScales.h"

#include <cmath>

namespace zemra {

namespace {

// Samples of an arc: enough for a smooth curve at any size the chart is drawn.
constexpr int ArcSegments = 48;

bool IsFinite(TComplex z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

} // namespace

std::vector<ElementArc> ElementArcs(const PortModel& model, const DutData* dut, double frequency,
                                    const ElementModels* elements) {
    std::vector<ElementArc> arcs;
    const TopologyLayout* layout = TopologyOf(model.Circuit);
    // The negated comparison turns away a NaN frequency as well as zero and negative ones.
    if (layout == nullptr || !(frequency > 0))
        return arcs;
    // A reflection of 0 is the matched load, used when there is no DUT.
    TComplex load{};
    if (dut != nullptr) {
        const std::optional<TComplex> atDut = DutLoadAt(*dut, frequency);
        if (!atDut)
            return arcs;
        load = *atDut;
    }
    const std::array<double, SlotCount> values = EffectiveValues(model);
    const double omega = TwoPi * frequency;
    static const ElementModel nominal{};
    LadderWave wave = LadderWave::AtLoad(load, ReferenceOhms);
    ForEachSection(
        *layout,
        [&](const CircuitElement& element) {
            const ElementModel& formed = elements != nullptr ? (*elements)[element.Value] : nominal;
            std::size_t cursor = 0;
            return SectionOf(element, values, formed, frequency, omega, cursor);
        },
        [&](const LadderSection& section) {
            // The link between two shunt elements is a wire: the wave passes it unchanged.
            if (section.Kind == SectionKind::Link && arcs.size() == 1 && layout->Arrangement == Layout::TwoShunts) {
                wave.Through(section);
                return;
            }
            // Sections arrive from the load, so the first arc belongs to the layout's Second
            // element and the next to First.
            const CircuitElement& element = arcs.empty() ? layout->Second : layout->First;
            ElementArc arc;
            arc.Element = element;
            arc.Value = values[std::size_t(CodeOf(element.Value))];
            arc.Tunable = elements == nullptr || !(*elements)[element.Value].Part;
            const bool series = element.Where == Position::Series;
            const TComplex step = LadderWave::StepOf(section);
            // Must be taken before the wave passes the section, as it is the starting point
            // ArcValueAt subtracts.
            arc.Before = series ? wave.V / wave.I : wave.I / wave.V;
            arc.Path.reserve(ArcSegments + 1);
            for (int k = 0; k <= ArcSegments; ++k) {
                // Each sample starts again from the untouched wave, so t is the whole share: k =
                // 24 of 48 applies half the element.
                LadderWave at = wave;
                const double t = double(k) / ArcSegments;
                if (series)
                    at.ThroughSeries(t * step);
                else
                    at.ThroughShunt(t * step);
                arc.Path.push_back(at.Reflection(ReferenceOhms));
            }
            wave.Through(section);
            // The last point is where the section itself puts the wave, whatever its form.
            arc.Path.back() = wave.Reflection(ReferenceOhms);
            arcs.push_back(std::move(arc));
        });
    return arcs;
}

std::optional<double> ArcValueAt(const ElementArc& arc, TComplex reflection, double frequency) {
    const double omega = TwoPi * frequency;
    const bool series = arc.Element.Where == Position::Series;
    const TComplex target = series ? ImpedanceOf(reflection) : AdmittanceOf(reflection);
    if (!(omega > 0) || !IsFinite(target) || !IsFinite(arc.Before))
        return std::nullopt;
    // The reactance (series) or susceptance (shunt) the element must add.
    const double change = target.imag() - arc.Before.imag();
    const bool inductor = arc.Element.Kind == ElementKind::Inductor;
    double value = 0;
    // At omega = 1e10, a series change of +50 ohm needs an inductor of 5 nH, and -50 ohm a
    // capacitor of 2 pF.
    if (series)
        value = inductor ? change / omega : -1 / (omega * change);
    else
        value = inductor ? -1 / (omega * change) : change / omega;
    // A change of the wrong sign gives a negative value, and no change gives 0 or an infinity;
    // none of these is a usable element.
    if (!(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int32_t SliderPositionFor(const PortModel& model, ElementSlot slot, double value) {
    std::int32_t best = model.Track(slot);
    if (!(value > 0) || !std::isfinite(value))
        return best;
    // Positions are tried on a copy, so the caller's model keeps its slider.
    PortModel trial = model;
    const auto distance = [&](std::int32_t position) {
        trial.Track(slot) = position;
        const double shown = EffectiveValue(trial, slot);
        // The log ratio makes half and double the value equally far away. A position without a
        // positive value is infinitely far and cannot win.
        return shown > 0 ? std::fabs(std::log(shown / value)) : INFINITY;
    };
    // Starting from the held position and requiring a strictly smaller distance keeps the slider
    // still when several positions show the same value.
    double nearest = distance(best);
    for (std::int32_t position = -SliderLimit; position <= SliderLimit; ++position)
        if (const double d = distance(position); d < nearest) {
            nearest = d;
            best = position;
        }
    return best;
}

} // namespace zemra
