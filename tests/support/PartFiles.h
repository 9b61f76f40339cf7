#pragma once

#include "TestFiles.h"

#include <charconv>
#include <complex>
#include <functional>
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

} // namespace zemra::testing
