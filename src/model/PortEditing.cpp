/*
 * Edits one port's model, and for a change of element source the parts stored beside it. The edits
 * that can be refused test their whole input before the first write, so a refusal leaves model and
 * parts as they were. Wherever a base value is written its slider goes to 0 with it.
 * FootprintOfTopology goes the other way and only reads, turning the circuit and the sources
 * ChooseElementSource stored into pads.
 */
#include "model/PortEditing.h"

#include "model/ElementScales.h"
#include "model/ValueRanges.h"
#include "text/Numbers.h"

#include <cmath>

namespace zemra {

ValueEdit SetBaseValue(PortModel& model, ElementSlot slot, double value) {
    // The distance is absolute: with 1 pF stored, 1.00005 pF differs by 5e-17 and is Same. A NaN
    // fails this comparison and falls through to the next test.
    if (std::fabs(value - model.Base(slot)) <= SameValueTolerance)
        return ValueEdit::Same;
    // Written as a negation because comparisons with NaN are false; `value < 0` would let NaN
    // pass.
    if (!(value >= 0) || std::isinf(value))
        return ValueEdit::Refused;
    if (!ElementValueInRange(slot, value))
        return ValueEdit::OutOfRange;
    model.Base(slot) = value;
    model.Track(slot) = 0;
    return ValueEdit::Taken;
}

std::string StoreMatch(PortModel& model, std::int32_t topology, const std::array<ElementSlot, 2>& elements,
                       const std::array<double, 2>& values) {
    if (!IsTopology(topology))
        return "topology " + std::to_string(topology) + " is not one of 0..8";
    // Both values are checked before either is stored, so a bad second value cannot leave half a
    // match behind.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::string name(SlotNames[static_cast<std::size_t>(CodeOf(elements[i]))]);
        if (!(values[i] >= 0))
            return name + " of " + NumberText(values[i]) + " is not a value of 0 or more";
        if (std::string problem = ElementRangeProblem(name, elements[i], values[i]); !problem.empty())
            return problem;
    }
    model.Circuit = topology;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        model.Base(elements[i]) = values[i];
        model.Track(elements[i]) = 0;
    }
    return {};
}

std::string StoreFootprint(PortModel& model, const Footprint& pads) {
    if (std::string problem = FootprintProblem(pads); !problem.empty())
        return problem;
    if (std::string problem = FreePadProblem(pads); !problem.empty())
        return problem;
    model.Circuit = FootprintCircuit;
    model.Pads = pads;
    return {};
}

std::string ChooseElementSource(PortModel& model, PortParts& parts, const CircuitElement& element,
                                ElementSource source, const SlotParts& chosen, double libraryValue) {
    SlotParts& stored = parts[element.Value];
    // Read before the switch, whose cases overwrite `stored`. Going from one library to another
    // does not count as leaving.
    const bool leavesLibrary = !stored.Library.empty() && source != ElementSource::PartLibrary;
    switch (source) {
    case ElementSource::LossAsRG:
        stored = SlotParts{};
        break;
    case ElementSource::LossAsQ:
        if (!(chosen.Q > 0) || !std::isfinite(chosen.Q) || !(chosen.QFrequency > 0) ||
            !std::isfinite(chosen.QFrequency) || (chosen.QLaw != 1 && chosen.QLaw != 2))
            return "Q and f_Q must be numbers above 0";
        // The whole record is replaced, so nothing of the former source survives;
        // FootprintOfTopology tells the sources apart by which fields are filled.
        stored = SlotParts{chosen.Q, chosen.QFrequency, chosen.QLaw, {}, 0, {}};
        break;
    case ElementSource::PartFile:
        stored = SlotParts{0, 0, 0, chosen.Part, chosen.Fixture, {}};
        break;
    case ElementSource::PartLibrary:
        // The part nearest the value shown so far; the slider then steps from it through the parts.
        model.Base(element.Value) = EffectiveValue(model, element.Value);
        // Cleared only after EffectiveValue has read the model, or the slider's share of the shown
        // value would be lost.
        model.Track(element.Value) = 0;
        stored = SlotParts{0, 0, 0, {}, chosen.Fixture, chosen.Library};
        break;
    case ElementSource::Ideal:
        stored = SlotParts{};
        model.Base(element.Loss) = 0;
        model.Track(element.Loss) = 0;
        break;
    }
    if (leavesLibrary) {
        // With an unknown part value (0) the base value stays, but the slider still returns to 0.
        if (libraryValue > 0)
            model.Base(element.Value) = libraryValue;
        model.Track(element.Value) = 0;
    }
    return {};
}

Footprint FootprintOfTopology(const PortModel& model, const PortParts& parts) {
    const TopologyLayout* layout = TopologyOf(model.Circuit);
    if (layout == nullptr)
        return {FootprintPad{}};
    const auto padOf = [&](const CircuitElement& element) {
        FootprintPad pad;
        pad.Where = element.Where;
        pad.Element = element.Kind == ElementKind::Inductor ? PadElement::Inductor : PadElement::Capacitor;
        pad.Value = EffectiveValue(model, element.Value);
        pad.Loss = EffectiveValue(model, element.Loss);
        const SlotParts& stored = parts[element.Value];
        if (!stored.Part.empty()) {
            // Starts over from an empty pad, dropping the value and loss filled in above: a part
            // file supplies the whole impedance.
            pad = FootprintPad{};
            pad.Where = element.Where;
            pad.Element = PadElement::Part;
            pad.File = stored.Part;
            pad.Fixture = stored.FixtureKind();
        } else if (!stored.Library.empty()) {
            pad.Element = PadElement::Library;
            pad.Kind = element.Kind;
            // The base value, not the effective one, because a library's slider steps through
            // parts.
            pad.Value = model.Base(element.Value);
            pad.Loss = 0;
            pad.File = stored.Library;
            pad.Fixture = stored.FixtureKind();
        } else if (stored.Q > 0) {
            pad.Loss = 0;
            pad.Q = stored.Q;
            pad.QFrequency = stored.QFrequency;
            pad.Law = stored.Law();
        }
        return pad;
    };
    Footprint pads{padOf(layout->First)};
    // Shunt L - Shunt C becomes three pads: L, a default pad, C. The other topologies give two.
    if (layout->Arrangement == Layout::TwoShunts)
        pads.push_back(FootprintPad{});
    pads.push_back(padOf(layout->Second));
    return pads;
}

void ResetPort(PortModel& model) {
    // Replaces the whole model, so a stored footprint goes as well.
    model = DefaultPortModel();
}

} // namespace zemra
