#pragma once

// A circuit as a ladder of sections between the test port and the load, and the one computation
// that carries a wave through it. Sections are listed from the load (first) to the test port
// (last); port 1 of the ladder's two-port faces the test port. The wave is computed inline where
// it is used; the S-parameters in Ladder.cpp, with the complex arithmetic of Apply's files.

#include "model/Rf.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zemra {

// The zero test of the circuit computation: both parts at most 1e-12 in magnitude.
inline constexpr double ZeroLimit = 1e-12;
inline bool CountsAsZero(TComplex z) {
    return std::fabs(z.real()) <= ZeroLimit && std::fabs(z.imag()) <= ZeroLimit;
}

// The admittance, in siemens, that a link has in the S-parameters: a thru of 1 nanoohm, which keeps
// the network's admittance matrix finite.
inline constexpr double ThruAdmittance = 1e9;

// A two-port by its chain matrix, port 1 towards the test port: V1 = A V2 + B I2, I1 = C V2 + D I2,
// with I2 flowing out of port 2 towards the load.
struct ChainMatrix {
    TComplex A{1.0}, B{}, C{}, D{1.0};
};

enum class SectionKind : std::uint8_t {
    Shunt,   // an immittance from the line to ground
    Series,  // an immittance in the line
    Link,    // a series position without an element: a thru in the S-parameters, a wire in a wave
    TwoPort, // any two-port, by its chain matrix (a transmission line)
};

// One section. A shunt or series section holds its immittance in the form its element gives it, an
// admittance or an impedance; the computation uses that form as it is, without turning it over. A
// two-port section refers to its chain matrix, which the caller keeps while the ladder is in use.
struct LadderSection {
    SectionKind Kind = SectionKind::Link;
    bool ByImpedance = false; // Value is an impedance (ohm), not an admittance (siemens)
    TComplex Value{};
    const ChainMatrix* Chain = nullptr; // of a two-port

    static LadderSection ShuntAdmittance(TComplex y) { return {SectionKind::Shunt, false, y, nullptr}; }
    static LadderSection ShuntImpedance(TComplex z) { return {SectionKind::Shunt, true, z, nullptr}; }
    static LadderSection SeriesAdmittance(TComplex y) { return {SectionKind::Series, false, y, nullptr}; }
    static LadderSection SeriesImpedance(TComplex z) { return {SectionKind::Series, true, z, nullptr}; }
    static LadderSection Link() { return {}; }
    static LadderSection TwoPort(const ChainMatrix& chain) {
        return {SectionKind::TwoPort, false, {}, &chain};
    }
};

// The shunt or series section (or link) in units of the reference resistance: an admittance times
// it, an impedance divided by it. A two-port's matrix, which the caller keeps, is normalised apart.
inline LadderSection Normalised(const LadderSection& section, double reference) {
    LadderSection n = section;
    n.Value = section.ByImpedance ? section.Value / reference : reference * section.Value;
    return n;
}

// The chain matrix of a two-port in the same units: B divided by the reference, C times it.
inline ChainMatrix Normalised(const ChainMatrix& m, double reference) {
    return {m.A, m.B / reference, reference * m.C, m.D};
}

// A wave at one point of the ladder: the voltage V and the current I that flows on towards the load.
// The reference of AtLoad and Reflection is the resistance I is taken against: 50 ohm with the
// sections in ohm and siemens, 1 with the sections Normalised to 50 ohm (I then stands for 50 ohm
// times the current).
struct LadderWave {
    TComplex V;
    TComplex I;

    // The wave of a unit incident voltage at a load of the reflection.
    static LadderWave AtLoad(TComplex loadReflection, double reference) {
        return {1.0 + loadReflection, (1.0 - loadReflection) / reference};
    }

    // What a shunt, series or link section adds to the wave as one factor: the current gains V times
    // it through a shunt, the voltage I times it through a series section or a link (a wire, 0).
    // Tables of many sections keep these.
    static TComplex StepOf(const LadderSection& section) {
        switch (section.Kind) {
        case SectionKind::Shunt:
            return section.ByImpedance ? 1.0 / section.Value : section.Value;
        case SectionKind::Series:
            return section.ByImpedance ? section.Value : 1.0 / section.Value;
        case SectionKind::Link:
        case SectionKind::TwoPort:
            break;
        }
        return {};
    }
    void ThroughShunt(TComplex step) { I += V * step; }
    void ThroughSeries(TComplex step) { V += I * step; }

    // On through one section towards the test port; a link is a plain wire.
    void Through(const LadderSection& section) {
        switch (section.Kind) {
        case SectionKind::Shunt:
            I += section.ByImpedance ? V / section.Value : V * section.Value;
            break;
        case SectionKind::Series:
            V += section.ByImpedance ? I * section.Value : I / section.Value;
            break;
        case SectionKind::Link:
            break;
        case SectionKind::TwoPort: {
            const ChainMatrix& m = *section.Chain;
            const TComplex v = m.A * V + m.B * I;
            I = m.C * V + m.D * I;
            V = v;
            break;
        }
        }
    }

    TComplex Reflection(double reference) const { return (V - reference * I) / (V + reference * I); }
    double SquaredReflection(double reference) const {
        return std::norm(V - reference * I) / std::norm(V + reference * I);
    }
};

// The wave at the test port of a unit incident voltage at the load, carried through every section of
// a ladder of any length: the circuit as drawn, with no thru where a link is.
template <std::size_t Extent>
LadderWave CarryWave(std::span<const LadderSection, Extent> sections, TComplex loadReflection,
                     double reference) {
    LadderWave wave = LadderWave::AtLoad(loadReflection, reference);
    for (const LadderSection& section : sections)
        wave.Through(section);
    return wave;
}

// The ladder's S-parameters at the reference impedance, linear. A link is the thru. A ladder of at
// most a shunt, a series section or link, and a shunt is computed from its admittance matrix, others
// from the chain matrix of all sections; when the determinant of either counts as zero, the network
// is taken for an ideal thru (S11 = S22 = 0, S21 = S12 = 1).
struct TwoPortS {
    TComplex S11, S21, S12, S22;
};
TwoPortS LadderSParameters(std::span<const LadderSection> sections);

// The same for ladders of `length` sections each, laid one after another in `ladders`: the k-th
// ladder's S-parameters go to s11[k], s21[k], s12[k] and s22[k]. A sweep computed a block at a time.
void LadderSParameters(std::span<const LadderSection> ladders, std::size_t length, TComplex* s11,
                       TComplex* s21, TComplex* s12, TComplex* s22);

} // namespace zemra
