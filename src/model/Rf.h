#pragma once

// The radio-frequency formulas every part of the system shares, the stand-in driver's fixture
// simulator included. Header-only and standard library only.

#include <cmath>
#include <complex>

namespace zemra {

using TComplex = std::complex<double>;

// omega = TwoPi * f.
inline constexpr double TwoPi = 6.283185307179586;

// The reference impedance of both ports, in ohm.
inline constexpr double ReferenceOhms = 50.0;

// The reflection of an impedance against the reference: (Z - Z0) / (Z + Z0).
inline TComplex ReflectionOf(TComplex impedance, double reference = ReferenceOhms) {
    return (impedance - reference) / (impedance + reference);
}

// The impedance of a reflection: Z0 (1 + reflection) / (1 - reflection). An open (reflection 1) has
// no finite impedance.
inline TComplex ImpedanceOf(TComplex reflection, double reference = ReferenceOhms) {
    return reference * (1.0 + reflection) / (1.0 - reflection);
}

// The admittance of a reflection: (1 - reflection) / (Z0 (1 + reflection)), the impedance of the
// negated reflection against 1 / Z0. A short (reflection -1) has no finite admittance.
inline TComplex AdmittanceOf(TComplex reflection, double reference = ReferenceOhms) {
    return ImpedanceOf(-reflection, 1.0 / reference);
}

// A power ratio as a loss in dB: -10 log10(ratio); infinite for no power at all.
inline double LossDb(double powerRatio) {
    return -10 * std::log10(powerRatio);
}

// The return loss in dB of a reflection of the given magnitude: -20 log10 |reflection|, the loss of
// the reflected power |reflection|^2; negative where |reflection| > 1.
inline double ReturnLossDb(double magnitude) {
    return -20 * std::log10(magnitude);
}

// A two-port network (port 1 facing the analyzer, 50 ohm) and the reflection at its ports: what the
// analyzer measures when it embeds the network in front of a load, and the load it finds when it
// removes the network from what it measured. The Response window's preview and the simulated
// analyzer both use these, so they cannot tell different stories.

// The reflection at port 1 of a two-port whose port 2 is terminated by a load of reflection `load`:
// S11 + S12 S21 load / (1 - S22 load).
inline TComplex EmbeddedReflection(TComplex s11, TComplex s21, TComplex s12, TComplex s22, TComplex load) {
    return s11 + s12 * s21 * load / (1.0 - s22 * load);
}

// The load at port 2 that gives the reflection `measured` at port 1: the inverse of
// EmbeddedReflection, (measured - S11) / (S12 S21 + S22 (measured - S11)).
inline TComplex DeembeddedReflection(TComplex s11, TComplex s21, TComplex s12, TComplex s22,
                                     TComplex measured) {
    const TComplex d = measured - s11;
    return d / (s22 * d + s12 * s21);
}

} // namespace zemra
