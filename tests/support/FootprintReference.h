#pragma once

// A footprint worked out apart from the program: the chain matrix of each pad from the test port on,
// a line's from the exponentials of its propagation constant, and the S-parameters at 50 ohm.

#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zemra::testing {

struct RefPad {
    enum Kind { Series, Shunt, Line } What = Series;
    // The impedance of a series pad, the admittance of a shunt one, at a frequency.
    std::function<std::complex<double>(double)> Immittance;
    // A line's characteristic impedance, length in metres, effective permittivity, and loss in dB per
    // metre at LossFrequency, growing with the square root of the frequency.
    double Z0 = 50, Length = 0, Eeff = 1, LossDb = 0, LossFrequency = 1;
};

struct RefS {
    std::complex<double> S11, S21, S12, S22;
};

inline RefS ReferenceS(const std::vector<RefPad>& pads, double f) {
    using Z = std::complex<double>;
    Z a = 1, b = 0, c = 0, d = 1;
    for (const RefPad& pad : pads) {
        Z pa = 1, pb = 0, pc = 0, pd = 1;
        if (pad.What == RefPad::Series) {
            pb = pad.Immittance(f);
        } else if (pad.What == RefPad::Shunt) {
            pc = pad.Immittance(f);
        } else {
            // 20 log10(e) dB make one neper.
            const double alpha = pad.LossDb * std::sqrt(f / pad.LossFrequency) / 8.685889638065037;
            const double beta = 2 * 3.14159265358979323846 * f * std::sqrt(pad.Eeff) / 299792458.0;
            const Z gl = Z{alpha, beta} * pad.Length;
            const Z up = std::exp(gl), down = std::exp(-gl);
            pa = pd = (up + down) / 2.0;
            pb = pad.Z0 * (up - down) / 2.0;
            pc = (up - down) / 2.0 / pad.Z0;
        }
        const Z na = a * pa + b * pc, nb = a * pb + b * pd, nc = c * pa + d * pc, nd = c * pb + d * pd;
        a = na, b = nb, c = nc, d = nd;
    }
    const Z sum = a + b / 50.0 + c * 50.0 + d;
    return {(a + b / 50.0 - c * 50.0 - d) / sum, 2.0 / sum, 2.0 * (a * d - b * c) / sum,
            (-a + b / 50.0 - c * 50.0 + d) / sum};
}

inline void ExpectReference(std::complex<double> s11, std::complex<double> s21, std::complex<double> s12,
                            std::complex<double> s22, const RefS& expected, double tolerance,
                            const std::string& what) {
    const auto near = [&](std::complex<double> actual, std::complex<double> wanted, const char* name) {
        EXPECT_NEAR(actual.real(), wanted.real(), tolerance) << what << " " << name;
        EXPECT_NEAR(actual.imag(), wanted.imag(), tolerance) << what << " " << name;
    };
    near(s11, expected.S11, "S11");
    near(s21, expected.S21, "S21");
    near(s12, expected.S12, "S12");
    near(s22, expected.S22, "S22");
}

} // namespace zemra::testing
