#pragma once

#include <complex>

namespace zemra {

using TComplex = std::complex<double>;

// A two-port network (port 1 facing the analyzer, 50 ohm) and the reflection at its ports: what the
// analyzer measures when it embeds the network in front of a load, and the load it finds when it
// removes the network from what it measured. The Response window's preview and the simulated
// analyzer both use these, so they cannot tell different stories.

// The reflection at port 1 with `load` at port 2.
inline TComplex EmbeddedReflection(TComplex s11, TComplex s21, TComplex s12, TComplex s22, TComplex load) {
    return s11 + s12 * s21 * load / (1.0 - s22 * load);
}

// The load at port 2 that shows `measured` at port 1.
inline TComplex DeembeddedReflection(TComplex s11, TComplex s21, TComplex s12, TComplex s22,
                                     TComplex measured) {
    const TComplex d = measured - s11;
    return d / (s22 * d + s12 * s21);
}

} // namespace zemra
