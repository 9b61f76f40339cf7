/*
 * Turns measured part files and Q values into the impedances and admittances a circuit computation
 * needs, and checks beforehand that they suit the requested frequencies. PartData keeps S21 over
 * frequency and refuses points without a finite impedance when it is built; later queries
 * interpolate S21 first and convert the result according to the fixture. ElementImmittance chooses
 * between part file, Q and plain loss for one element at one frequency. CoverageProblem and
 * ComputationProblem return a message, or an empty text when nothing stands in the way, and pass
 * the footprint circuit on to its own functions.
 */
#include "model/ElementModels.h"

#include "fileio/FileReadError.h"
#include "model/FootprintLadder.h"
#include "model/ValueRanges.h"
#include "text/Numbers.h"
#include "text/Quoting.h"

#include <algorithm>
#include <cmath>

namespace zemra {

namespace {

// a / b in plain arithmetic, which Apply pays for at every point of a part: the library's complex
// division guards against overflows that the S21 of a part (|S21| <= 1 and 1 - S21 both far from
// 1e154) never reaches. A divisor whose square underflows gives no finite number, which the
// computation refuses.
TComplex Quotient(TComplex a, TComplex b) {
    // Multiplies by the conjugate of b: 1 / i has d = 1 and gives -i.
    const double d = b.real() * b.real() + b.imag() * b.imag();
    return {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
}

} // namespace

bool IsValueSlot(ElementSlot slot) {
    return std::find(ValueSlots.begin(), ValueSlots.end(), slot) != ValueSlots.end();
}

bool PortParts::Empty() const {
    return std::all_of(Slots.begin(), Slots.end(), [](const SlotParts& s) { return s.Empty(); });
}

// Solves the fixture's S21 for the part's impedance Z: S21 = 2 z0 / (2 z0 + Z) in series, S21 = 2
// Z / (2 Z + z0) to ground. An S21 of 0.5 therefore means 2 z0 in series but z0 / 2 in shunt.
TComplex PartImpedance(TComplex s21, PartFixture fixture) {
    const double z0 = ReferenceOhms;
    if (fixture == PartFixture::SeriesThru)
        return Quotient(2.0 * z0 * (1.0 - s21), s21);
    return Quotient(z0 * s21, 2.0 * (1.0 - s21));
}

// The frequencies must come in strictly ascending order: S21At searches them by bisection and
// divides by the distance between neighbours.
PartData::PartData(std::string fileName, PartFixture fixture, std::vector<double> frequencies,
                   std::vector<TComplex> s21)
    : fileName_(std::move(fileName)), fixture_(fixture), frequencies_(std::move(frequencies)),
      s21_(std::move(s21)) {
    // The parameters have been moved from by now, so the checks and messages read the members.
    if (frequencies_.empty() || frequencies_.size() != s21_.size())
        throw FileReadError(0, "the part file holds no frequency", fileName_);
    for (std::size_t k = 0; k < s21_.size(); ++k) {
        // An S21 of 0 in a series fixture (an open part) or of 1 in a shunt fixture makes the
        // divisor zero and is refused here.
        const TComplex z = PartImpedance(s21_[k], fixture_);
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            throw FileReadError(0,
                                      "S21 at " + NumberText(frequencies_[k]) + " Hz gives the part no finite "
                                      "impedance through a " +
                                          (fixture_ == PartFixture::SeriesThru ? "series" : "shunt") +
                                          "-thru fixture",
                                      fileName_);
    }
}

std::string PartData::RangeProblem(double frequency) const {
    return "the part file " + Quoted(fileName_, fileName_.size()) + " covers " + NumberText(Lowest()) + ".." +
           NumberText(Highest()) + " Hz, not " + NumberText(frequency) + " Hz";
}

// The reciprocal of PartImpedance, written out per fixture so that it takes one division instead
// of two.
TComplex PartAdmittance(TComplex s21, PartFixture fixture) {
    const double z0 = ReferenceOhms;
    if (fixture == PartFixture::SeriesThru)
        return Quotient(s21, 2.0 * z0 * (1.0 - s21));
    return Quotient(2.0 * (1.0 - s21), z0 * s21);
}

TComplex PartData::ImpedanceAt(double frequency, std::size_t& cursor) const {
    return PartImpedance(S21At(frequency, cursor), fixture_);
}

TComplex PartData::AdmittanceAt(double frequency, std::size_t& cursor) const {
    return PartAdmittance(S21At(frequency, cursor), fixture_);
}

// Interpolates the real and imaginary parts of S21 linearly between neighbouring points. The
// cursor only saves searching: any value gives the same result, and one too large for this part
// starts again at the first interval.
TComplex PartData::S21At(double frequency, std::size_t& cursor) const {
    if (!Covers(frequency))
        throw PartRangeError(RangeProblem(frequency));
    const std::size_t n = frequencies_.size();
    if (n == 1)
        return s21_[0];
    // The interval [k, k + 1] holding the frequency: walked on from the last one while the sweep
    // rises, searched for otherwise.
    std::size_t k = cursor < n - 1 ? cursor : 0;
    // With points at 1, 2 and 3 GHz and the cursor at 1, a query at 1.5 GHz lies below point 1;
    // upper_bound finds index 1, so k becomes 0. Subtracting 1 relies on Covers having refused
    // frequencies below the first point.
    if (frequency < frequencies_[k]) {
        k = static_cast<std::size_t>(std::upper_bound(frequencies_.begin(), frequencies_.end(), frequency) -
                                     frequencies_.begin()) -
            1;
    } else {
        // Stopping at k + 2 == n keeps k + 1 a valid index. At 3 GHz in the same example k ends at
        // 1 with t = 1, which yields the last point itself.
        while (k + 2 < n && frequency >= frequencies_[k + 1])
            ++k;
    }
    cursor = k;
    const double t = (frequency - frequencies_[k]) / (frequencies_[k + 1] - frequencies_[k]);
    const TComplex a = s21_[k], b = s21_[k + 1];
    return {std::lerp(a.real(), b.real(), t), std::lerp(a.imag(), b.imag(), t)};
}

TComplex PartData::ImpedanceAt(double frequency) const {
    std::size_t cursor = 0;
    return ImpedanceAt(frequency, cursor);
}

// Only the value slots of the topology's First and Second elements count; a model set in another
// slot changes nothing, and an unknown topology gives false.
bool ElementModels::Shapes(std::int32_t topology) const {
    if (topology == FootprintCircuit)
        return !Pads.empty();
    const TopologyLayout* layout = TopologyOf(topology);
    return layout != nullptr && (!(*this)[layout->First.Value].Nominal() || !(*this)[layout->Second.Value].Nominal());
}

std::string ElementModels::CoverageProblem(std::int32_t topology, const std::vector<double>& frequencies) const {
    if (topology == FootprintCircuit)
        return FootprintCoverageProblem(Pads, PadModels, frequencies);
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || frequencies.empty())
        return {};
    // A part covers one unbroken range, so testing both extremes settles all frequencies, which
    // need not be sorted. The first element that falls short gives the message.
    const auto [lowest, highest] = std::minmax_element(frequencies.begin(), frequencies.end());
    for (const CircuitElement* element : layout->Elements()) {
        const std::shared_ptr<const PartData>& part = (*this)[element->Value].Part;
        if (!part)
            continue;
        if (!part->Covers(*lowest))
            return part->RangeProblem(*lowest);
        if (!part->Covers(*highest))
            return part->RangeProblem(*highest);
    }
    return {};
}

std::string ElementModels::ComputationProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                                              const std::vector<double>& frequencies) const {
    if (topology == FootprintCircuit)
        return FootprintComputationProblem(Pads, PadModels, frequencies);
    // Coverage comes first, so a part file that is too short is reported before any loss out of
    // range.
    if (std::string problem = CoverageProblem(topology, frequencies); !problem.empty())
        return problem;
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr || frequencies.empty())
        return {};
    // The loss grows with the frequency under both laws: the highest one decides.
    const double highest = *std::max_element(frequencies.begin(), frequencies.end(),
                                             [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    for (const CircuitElement* element : layout->Elements()) {
        const ElementModel& model = (*this)[element->Value];
        // A part file takes precedence over a Q, as in ElementImmittance, so its element has no
        // loss to check. The negated comparison also skips a Q that is not a number.
        if (model.Part || !(model.Q > 0))
            continue;
        const double loss = LossFromQ(model, values[CodeOf(element->Value)], std::fabs(highest));
        if (!ElementValueInRange(element->Loss, loss))
            return ElementRangeProblem("the loss of " + std::string(SlotNames[CodeOf(element->Value)]) + " from its Q at " +
                                           NumberText(std::fabs(highest)) + " Hz",
                                       element->Loss, loss);
    }
    return {};
}


double LossFromQ(const ElementModel& model, double value, double frequency) {
    if (model.Law == LossLaw::SkinEffect)
        return TwoPi * model.QFrequency * value / model.Q * std::sqrt(frequency / model.QFrequency);
    return TwoPi * frequency * value / model.Q;
}

// Gives an impedance for an inductor and an admittance for a capacitor. A part file overrides
// value and loss, and a positive Q overrides loss. `omega` must be 2 pi times `frequency`, since
// the part and Q lookups use one and OwnImmittance the other. The cursor is touched only for a
// part file.
TComplex ElementImmittance(ElementKind kind, double value, double loss, const ElementModel& model,
                           double frequency, double omega, std::size_t& cursor) {
    if (model.Part) {
        // A capacitor's own immittance is its admittance, taken from S21 in one step.
        return kind == ElementKind::Inductor ? model.Part->ImpedanceAt(frequency, cursor)
                                             : model.Part->AdmittanceAt(frequency, cursor);
    }
    if (model.Q > 0)
        return OwnImmittance(value, LossFromQ(model, value, frequency), omega);
    return OwnImmittance(value, loss, omega);
}

// The ideal inductance or capacitance with the part's reactance at this frequency: at 1 GHz,
// +6.283 ohm is 1 nH and -159.2 ohm is 1 pF. A reactance of zero or of the other sign, as past the
// part's own resonance, gives 0, which also avoids dividing by zero. A frequency outside the file
// throws PartRangeError.
double EquivalentValue(const PartData& part, ElementKind kind, double frequency) {
    const double x = part.ImpedanceAt(frequency).imag();
    const double omega = TwoPi * frequency;
    if (kind == ElementKind::Inductor)
        return x > 0 ? x / omega : 0.0;
    return x < 0 ? -1.0 / (omega * x) : 0.0;
}

} // namespace zemra
