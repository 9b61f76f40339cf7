#pragma once

#include "TestFiles.h"

#include <charconv>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zemra::testing {

// Text of a double that reads back the same, locale-free.
inline std::string Exact(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The S21 a part of impedance z shows through a fixture at 50 ohm, from the fixture's own circuit:
// in series between two 50 ohm ports 2 * 50 / (2 * 50 + z); from the line to ground, with 25 ohm
// (the two ports in parallel) driving it, 2 z / (2 z + 50).
inline std::complex<double> FixtureS21(std::complex<double> z, bool shunt) {
    return shunt ? 2.0 * z / (2.0 * z + 50.0) : 100.0 / (100.0 + z);
}

// A capacitor part: c with `esl` henry and `esr` ohm in series.
inline std::function<std::complex<double>(double)> CapacitorPart(double c, double esl, double esr) {
    return [=](double f) {
        const double w = 2 * 3.14159265358979323846 * f;
        return std::complex<double>{esr, w * esl - 1 / (w * c)};
    };
}

// A part file in RI form, the frequencies in Hz, S21 = S12 of a part of impedance `z(f)`; S11 and S22
// are written but play no part.
inline std::string PartFileText(const std::vector<double>& frequencies,
                                const std::function<std::complex<double>(double)>& z, bool shunt) {
    std::string text = "! generated part\n# Hz S RI R 50\n";
    for (const double f : frequencies) {
        const std::complex<double> s21 = FixtureS21(z(f), shunt);
        const std::complex<double> s11 = 1.0 - s21;
        text += Exact(f) + " " + Exact(s11.real()) + " " + Exact(s11.imag()) + " " + Exact(s21.real()) + " " +
                Exact(s21.imag()) + " " + Exact(s21.real()) + " " + Exact(s21.imag()) + " " + Exact(s11.real()) +
                " " + Exact(s11.imag()) + "\n";
    }
    return text;
}

// A reference written apart from the program: the chain matrix of a circuit, element by element from
// the test port, and its S-parameters at 50 ohm.
struct Chain {
    std::complex<double> a{1}, b{}, c{}, d{1};
    void Series(std::complex<double> z) { *this = {a, a * z + b, c, c * z + d}; }
    void Shunt(std::complex<double> y) { *this = {a + b * y, b, c + d * y, d}; }
    std::complex<double> Sum() const { return a + b / 50.0 + c * 50.0 + d; }
    std::complex<double> S11() const { return (a + b / 50.0 - c * 50.0 - d) / Sum(); }
    std::complex<double> S21() const { return 2.0 / Sum(); }
    std::complex<double> S22() const { return (-a + b / 50.0 - c * 50.0 + d) / Sum(); }
};

// An element of the reference: a series impedance or a shunt admittance of the frequency.
struct RefElement {
    bool series;
    std::function<std::complex<double>(double)> immittance;
};

inline void ExpectNearComplex(std::complex<double> actual, std::complex<double> expected, double tolerance,
                              const std::string& what) {
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << what;
}

// Compares one frequency's S-parameters with the reference chain.
inline void ExpectChainAt(std::complex<double> s11, std::complex<double> s21, std::complex<double> s12,
                          std::complex<double> s22, double f, const std::vector<RefElement>& chain, double tolerance,
                          const std::string& what) {
    Chain m;
    for (const RefElement& e : chain) {
        const std::complex<double> own = e.immittance(f);
        if (e.series)
            m.Series(own);
        else
            m.Shunt(own);
    }
    const std::string at = what + " at " + Exact(f) + " Hz";
    ExpectNearComplex(s11, m.S11(), tolerance, at + " S11");
    ExpectNearComplex(s21, m.S21(), tolerance, at + " S21");
    ExpectNearComplex(s12, m.S21(), tolerance, at + " S12");
    ExpectNearComplex(s22, m.S22(), tolerance, at + " S22");
}

// The impedance the reference finds for a part file's points at f: its own linear interpolation of
// S21 and its own fixture formulas.
inline std::function<std::complex<double>(double)>
Interpolated(const std::vector<double>& points, std::function<std::complex<double>(double)> part, bool shunt) {
    return [=](double f) {
        std::size_t k = 0;
        while (k + 2 < points.size() && f > points[k + 1])
            ++k;
        const double t = (f - points[k]) / (points[k + 1] - points[k]);
        const std::complex<double> a = FixtureS21(part(points[k]), shunt), b = FixtureS21(part(points[k + 1]), shunt);
        const std::complex<double> s21 = a + t * (b - a);
        return shunt ? 50.0 * s21 / (2.0 * (1.0 - s21)) : 100.0 * (1.0 - s21) / s21;
    };
}

} // namespace zemra::testing
