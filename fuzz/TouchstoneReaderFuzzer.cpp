// Feeds arbitrary bytes to the DUT file parser as a file of 1 to 4 ports and as a .ts file, whose
// data gives its ports. A parse either fails with TouchstoneReadError or gives rising, finite
// frequencies with finite S-parameters of the right count, and the device seen at every port gives a
// finite load inside the range.

#include "touchstone/TouchstoneReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string_view>

namespace {

bool Finite(zemra::TComplex z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void ParseAs(std::string_view text, int ports) {
    zemra::DutData dut;
    try {
        dut = zemra::ParseTouchstone(text, ports);
    } catch (const zemra::TouchstoneReadError& e) {
        Check(e.Line >= 0);
        return;
    }
    const std::size_t n = dut.Frequencies.size();
    const int p = dut.Ports;
    Check(n > 0 && (ports == 0 ? p >= 1 && p <= zemra::LargestDutPorts : p == ports));
    Check(dut.S.S11.size() == n && dut.Lines.size() == n);
    Check(dut.S.S21.size() == (p == 2 ? n : 0) && dut.S.S12.size() == dut.S.S21.size() &&
          dut.S.S22.size() == dut.S.S21.size());
    Check(dut.Matrix.size() == (p > 2 ? n * std::size_t(p * p) : 0));
    for (std::size_t k = 0; k < n; ++k) {
        Check(std::isfinite(dut.Frequencies[k]) && dut.Frequencies[k] >= 0);
        Check(k == 0 || (dut.Frequencies[k] > dut.Frequencies[k - 1] && dut.Lines[k] > dut.Lines[k - 1]));
        Check(dut.Lines[k] > 0);
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= p; ++j)
                Check(Finite(zemra::DutSParameter(dut, k, i, j)));
    }
    const double middle = std::midpoint(dut.Frequencies.front(), dut.Frequencies.back());
    for (int port = 1; port <= p; ++port) {
        const zemra::DutData seen = zemra::DutSeenAtPort(dut, port);
        const auto load = zemra::DutLoadAt(seen, middle);
        Check(seen.Ports == 1 && load.has_value() && Finite(*load));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int ports = 0; ports <= zemra::LargestDutPorts; ++ports)
        ParseAs(text, ports);
    return 0;
}
