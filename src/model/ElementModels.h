#pragma once

#include "model/ElementKinds.h"
#include "model/Footprint.h"
#include "model/Ladder.h"
#include "model/PortModel.h"
#include "model/SParameters.h"
#include "model/Topology.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemra {

// The slots that hold an element's value (L, C, L1, L2, C1, C2), in storage order; the others hold
// a loss.
inline constexpr std::array<ElementSlot, 6> ValueSlots{ElementSlot::L,  ElementSlot::C,  ElementSlot::L1,
                                                       ElementSlot::L2, ElementSlot::C1, ElementSlot::C2};
bool IsValueSlot(ElementSlot slot);

// What a value slot holds beyond its value, as a settings or model file keeps it. A Q of 0 means
// the slot's loss R or G; an empty part means none.
struct SlotParts {
    double Q = 0;
    double QFrequency = 0; // hertz
    std::int32_t QLaw = 0;
    std::string Part; // the part file's path
    std::int32_t Fixture = 0;
    std::string Library; // a folder of part files whose parts the slot's value snaps to

    bool Empty() const { return Q == 0 && Part.empty() && Library.empty(); }
    // The stored codes as their enums, decoded here alone: a fixture 1 is shunt-thru and any other
    // series-thru, a law 2 is skin effect and any other constant Q. Loading takes no other codes.
    PartFixture FixtureKind() const {
        return Fixture == 1 ? PartFixture::ShuntThru : PartFixture::SeriesThru;
    }
    LossLaw Law() const { return QLaw == 2 ? LossLaw::SkinEffect : LossLaw::ConstantQ; }
    friend bool operator==(const SlotParts&, const SlotParts&) = default;
};

// One port's slots beyond their values, indexed by ElementSlot (the loss slots stay empty).
struct PortParts {
    std::array<SlotParts, SlotCount> Slots{};

    SlotParts& operator[](ElementSlot s) { return Slots[static_cast<std::size_t>(CodeOf(s))]; }
    const SlotParts& operator[](ElementSlot s) const { return Slots[static_cast<std::size_t>(CodeOf(s))]; }
    bool Empty() const;
    friend bool operator==(const PortParts&, const PortParts&) = default;
};
using PortPartsTable = std::array<PortParts, PortCount>;

// A frequency a part file does not cover; the message names the file and its range.
struct PartRangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A part's measured transmission through its fixture, which gives its impedance.
class PartData {
public:
    // Frequencies strictly rising, one S21 each. Throws FileReadError when an S21 makes the
    // impedance infinite (0 through a series-thru fixture, 1 through a shunt-thru one).
    PartData(std::string fileName, PartFixture fixture, std::vector<double> frequencies, std::vector<TComplex> s21);

    const std::string& FileName() const { return fileName_; }
    PartFixture Fixture() const { return fixture_; }
    const std::vector<double>& Frequencies() const { return frequencies_; }
    double Lowest() const { return frequencies_.front(); }
    double Highest() const { return frequencies_.back(); }
    bool Covers(double frequency) const { return frequency >= Lowest() && frequency <= Highest(); }
    // "the part file "x.s2p" covers 1e+06..6e+09 Hz, not 7e+09 Hz"
    std::string RangeProblem(double frequency) const;

    // The part's impedance in ohm, from S21 interpolated linearly in its real and imaginary parts.
    // `cursor` keeps the interval of the last call, from which a rising sweep walks on. Throws
    // PartRangeError outside the file's range: nothing is extrapolated.
    TComplex ImpedanceAt(double frequency, std::size_t& cursor) const;
    TComplex ImpedanceAt(double frequency) const;
    // The part's admittance in siemens, the same way.
    TComplex AdmittanceAt(double frequency, std::size_t& cursor) const;

private:
    // S21 interpolated at the frequency; throws PartRangeError outside the file's range.
    TComplex S21At(double frequency, std::size_t& cursor) const;

    std::string fileName_;
    PartFixture fixture_;
    std::vector<double> frequencies_;
    std::vector<TComplex> s21_;
};

// The impedance of a part from its S21 at 50 ohm: 2 * 50 * (1 - S21) / S21 through a series-thru
// fixture, 50 * S21 / (2 * (1 - S21)) through a shunt-thru one.
TComplex PartImpedance(TComplex s21, PartFixture fixture);
// Its reciprocal, the part's admittance: S21 / (2 * 50 * (1 - S21)) and 2 * (1 - S21) / (50 * S21).
TComplex PartAdmittance(TComplex s21, PartFixture fixture);

class PartLibrary;

// How one element is formed beyond its value: its loss from a Q by a law, or the part's impedance in
// place of both its value and its loss.
struct ElementModel {
    double Q = 0;
    double QFrequency = 0;
    LossLaw Law = LossLaw::ConstantQ;
    std::shared_ptr<const PartData> Part;
    // The library Part was picked from: the finder snaps the slot to its parts instead of holding
    // Part fixed.
    std::shared_ptr<const PartLibrary> Library = nullptr;

    bool Nominal() const { return !Part && !(Q > 0); }
};

struct ElementModels {
    std::array<ElementModel, SlotCount> Slots{};
    // Of a footprint (FootprintCircuit): its pads, and one model for each, its loss from a Q or its
    // part (a part file, or a library's part picked by the pad's value). Empty for the topologies.
    Footprint Pads;
    std::vector<ElementModel> PadModels;

    const ElementModel& operator[](ElementSlot s) const { return Slots[static_cast<std::size_t>(CodeOf(s))]; }
    ElementModel& operator[](ElementSlot s) { return Slots[static_cast<std::size_t>(CodeOf(s))]; }
    // Whether an element of the topology is formed otherwise than by its value and loss slots; of the
    // footprint, whether it has pads.
    bool Shapes(std::int32_t topology) const;
    // Why the topology, or the footprint, cannot be computed at these frequencies, or an empty text:
    // a part file of one of its elements does not cover one of them.
    std::string CoverageProblem(std::int32_t topology, const std::vector<double>& frequencies) const;
    // CoverageProblem, or a loss from a Q that leaves the loss slot's range at one of the frequencies;
    // of the footprint, FootprintComputationProblem.
    std::string ComputationProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                                   const std::vector<double>& frequencies) const;
};

// The loss an element gets from a Q by its law at a frequency: omega L / Q for an inductor and
// omega C / Q for a capacitor at constant Q; with skin effect the value at QFrequency, scaled by
// the square root of frequency / QFrequency.
double LossFromQ(const ElementModel& model, double value, double frequency);

// The element's own immittance at a frequency (omega = 2 pi frequency): R + j omega L for an
// inductor, G + j omega C for a capacitor, from its value and loss (R or G), its loss law or its part
// file. Every computation of a circuit with such elements, a topology's or a footprint's, goes
// through this one function.
TComplex ElementImmittance(ElementKind kind, double value, double loss, const ElementModel& model,
                           double frequency, double omega, std::size_t& cursor);
// The same of a topology's element, from its effective values.
inline TComplex ElementImmittance(const CircuitElement& element, const std::array<double, SlotCount>& values,
                                  const ElementModel& model, double frequency, double omega,
                                  std::size_t& cursor) {
    return ElementImmittance(element.Kind, values[CodeOf(element.Value)], values[CodeOf(element.Loss)], model,
                             frequency, omega, cursor);
}

// The section an element formed by its model puts in its position (see SectionOf in Topology.h).
// An inductor's part gives its admittance from S21 in one step; only one whose impedance may count
// as zero (below 1e-11 ohm: a link in series, nothing as a shunt) goes through its impedance.
inline LadderSection SectionOf(ElementKind kind, Position where, double value, double loss,
                               const ElementModel& model, double frequency, double omega,
                               std::size_t& cursor) {
    if (model.Part && kind == ElementKind::Inductor) {
        const TComplex y = model.Part->AdmittanceAt(frequency, cursor);
        if (y.real() * y.real() + y.imag() * y.imag() < 1e22)
            return where == Position::Series ? LadderSection::SeriesAdmittance(y)
                                             : LadderSection::ShuntAdmittance(y);
    }
    return SectionOf(kind, where, ElementImmittance(kind, value, loss, model, frequency, omega, cursor));
}
inline LadderSection SectionOf(const CircuitElement& element, const std::array<double, SlotCount>& values,
                               const ElementModel& model, double frequency, double omega,
                               std::size_t& cursor) {
    return SectionOf(element.Kind, element.Where, values[CodeOf(element.Value)], values[CodeOf(element.Loss)],
                     model, frequency, omega, cursor);
}

// The part's reactance at a frequency as the equivalent inductance (positive reactance, henry) or
// capacitance (negative reactance, farad) of the kind; 0 when the reactance has the other sign.
double EquivalentValue(const PartData& part, ElementKind kind, double frequency);

} // namespace zemra
