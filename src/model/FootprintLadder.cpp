/*
 * Turns the pads of a footprint into ladder sections at one frequency, and finds the reasons why a
 * footprint cannot be computed. PadModel takes the loss by Q out of a pad, and PadSection forms
 * the section from the pad and its model together, a line by way of LineChain.
 * FootprintComputationProblem belongs before them, as PadSection reports no errors and forms a
 * free pad as an absent element. No state is kept here between calls: the cursor and the chain
 * matrix are the caller's.
 */
#include "model/FootprintLadder.h"

#include "model/ValueRanges.h"
#include "text/Numbers.h"

#include <algorithm>
#include <cmath>

namespace zemra {

namespace {

// ln(10) / 20: nepers per decibel of a wave's amplitude.
constexpr double NepersPerDb = 0.11512925464970229;

std::string PadName(std::size_t index) {
    return "pad " + std::to_string(index + 1);
}

} // namespace

ChainMatrix LineChain(const TransmissionLine& line, double frequency) {
    const double beta = TwoPi * frequency * std::sqrt(line.Eeff) / SpeedOfLight;
    // A lossless line keeps a loss frequency of 0, so the formula would divide by zero and give
    // NaN; hence the separate case. With 2 dB/m at 1 GHz, 4 GHz gives 2 * sqrt(4) = 4 dB/m, about
    // 0.46 nepers per metre.
    const double alpha =
        line.LossDb == 0 ? 0.0
                         : line.LossDb * NepersPerDb * std::sqrt(std::fabs(frequency) / line.LossFrequency);
    // cosh and sinh of (alpha + j beta) len, by their real parts.
    const double a = alpha * line.Length;
    const double b = beta * line.Length;
    const double cosB = std::cos(b), sinB = std::sin(b);
    const double coshA = std::cosh(a), sinhA = std::sinh(a);
    const TComplex cosh{coshA * cosB, sinhA * sinB};
    const TComplex sinh{sinhA * cosB, coshA * sinB};
    // A lossless 50 ohm line of 0.025 m with eeff 1 is a quarter wave at 2.99792458 GHz: b is
    // pi/2, so A = D = 0, B = j50 and C = j0.02, and A D - B C stays 1.
    return {cosh, line.Z0 * sinh, sinh / line.Z0, cosh};
}

ElementModel PadModel(const FootprintPad& pad) {
    ElementModel model;
    if ((pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor) && pad.Q > 0) {
        model.Q = pad.Q;
        model.QFrequency = pad.QFrequency;
        model.Law = pad.Law;
    }
    return model;
}

// Pads run from the test port but ladder sections from the load, so the first pad's section goes
// last in a ladder.
LadderSection PadSection(const FootprintPad& pad, const ElementModel& model, double frequency, double omega,
                         std::size_t& cursor, ChainMatrix& chain) {
    switch (pad.Element) {
    case PadElement::Inductor:
        return SectionOf(ElementKind::Inductor, pad.Where, pad.Value, pad.Loss, model, frequency, omega,
                         cursor);
    case PadElement::Capacitor:
        return SectionOf(ElementKind::Capacitor, pad.Where, pad.Value, pad.Loss, model, frequency, omega,
                         cursor);
    case PadElement::Resistor:
        return SectionOf(ElementKind::Inductor, pad.Where, 0.0, pad.Value, model, frequency, omega, cursor);
    case PadElement::Part:
        return SectionOf(ElementKind::Inductor, pad.Where, 0.0, 0.0, model, frequency, omega, cursor);
    case PadElement::Library:
        // Without a part (a value of 0) the element is absent, as a library slot of the topologies is.
        return SectionOf(pad.Kind, pad.Where, 0.0, 0.0, model, frequency, omega, cursor);
    case PadElement::Line:
        // The section only points to `chain`, so each line pad of a ladder needs a matrix of its
        // own; two sharing one would both use the matrix written last.
        chain = LineChain(pad.Line, frequency);
        return LadderSection::TwoPort(chain);
    case PadElement::Thru:
    case PadElement::Open:
    case PadElement::Free:
    case PadElement::FreeInductor:
    case PadElement::FreeCapacitor:
        break;
    }
    // The shunt is a zero admittance, which draws no current; a zero impedance would be a short to
    // ground.
    return pad.Where == Position::Series ? LadderSection::Link() : LadderSection::ShuntAdmittance({});
}

std::string FootprintCoverageProblem(const Footprint& pads, std::span<const ElementModel> models,
                                     const std::vector<double>& frequencies) {
    if (frequencies.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(frequencies.begin(), frequencies.end());
    // Stops at the shorter of the two lists, so a call with missing models stays within bounds.
    for (std::size_t k = 0; k < std::min(pads.size(), models.size()); ++k) {
        const std::shared_ptr<const PartData>& part = models[k].Part;
        if (!part)
            continue;
        if (!part->Covers(*lowest))
            return PadName(k) + ": " + part->RangeProblem(*lowest);
        if (!part->Covers(*highest))
            return PadName(k) + ": " + part->RangeProblem(*highest);
    }
    return {};
}

std::string FootprintComputationProblem(const Footprint& pads, std::span<const ElementModel> models,
                                        const std::vector<double>& frequencies) {
    if (std::string problem = FootprintProblem(pads); !problem.empty())
        return problem;
    if (std::string problem = FreePadProblem(pads); !problem.empty())
        return problem;
    // Has to precede the coverage check, which passes over pads without a model, and the loop
    // below, which indexes `models` by pad.
    if (models.size() != pads.size())
        return "the footprint's part files were not read";
    if (std::string problem = FootprintCoverageProblem(pads, models, frequencies); !problem.empty())
        return problem;
    // Without frequencies max_element returns the end, which must not be dereferenced. Magnitudes
    // are compared below: of -6 GHz and 2 GHz, 6 GHz decides.
    if (frequencies.empty())
        return {};
    // The loss grows with the frequency under both laws: the highest one decides.
    const double highest =
        std::fabs(*std::max_element(frequencies.begin(), frequencies.end(),
                                    [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
    for (std::size_t k = 0; k < pads.size(); ++k) {
        const FootprintPad& pad = pads[k];
        const ElementModel& model = models[k];
        // Only a loss derived from a Q depends on the frequency here; a fixed R or G has already
        // passed FootprintProblem.
        if (model.Part || !(model.Q > 0))
            continue;
        const bool inductor = pad.Element == PadElement::Inductor;
        const ElementSlot loss = inductor ? ElementSlot::R : ElementSlot::G;
        if (std::string problem = ElementRangeProblem(std::string("the loss of ") + (inductor ? "L" : "C") +
                                                          " from its Q at " + NumberText(highest) + " Hz",
                                                      loss, LossFromQ(model, pad.Value, highest));
            !problem.empty())
            return PadName(k) + ": " + problem;
    }
    return {};
}

} // namespace zemra
