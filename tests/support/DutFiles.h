#pragma once

#include "PartFiles.h"

#include <complex>
#include <numbers>
#include <string>

namespace zemra::testing {

// A one-port DUT file of a series R-L-C antenna (15 ohm, 2.5 nH, 2.2 pF) from 2.3 to 2.6 GHz in 31
// points of 10 MHz, in MHz and RI.
inline std::string AntennaFile() {
    std::string text = "# MHz S RI R 50\n";
    for (int i = 0; i <= 30; ++i) {
        const double f = 2300e6 + 10e6 * i, w = 2 * std::numbers::pi * f;
        const std::complex<double> z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        const std::complex<double> g = (z - 50.0) / (z + 50.0);
        text += std::to_string(2300 + 10 * i) + " " + Exact(g.real()) + " " + Exact(g.imag()) + "\n";
    }
    return text;
}

} // namespace zemra::testing
