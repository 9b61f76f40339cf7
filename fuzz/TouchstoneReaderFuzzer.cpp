// Feeds arbitrary bytes to the DUT file parser as a one-port and as a two-port file. A parse either
// fails with TouchstoneReadError or gives rising, finite frequencies with finite S-parameters of the
// right count, and interpolation inside the range gives a finite load.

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
    Check(n > 0 && dut.Ports == ports && dut.S.S11.size() == n);
    Check(dut.S.S21.size() == (ports == 2 ? n : 0) && dut.S.S12.size() == dut.S.S21.size() &&
          dut.S.S22.size() == dut.S.S21.size());
    for (std::size_t k = 0; k < n; ++k) {
        Check(std::isfinite(dut.Frequencies[k]) && dut.Frequencies[k] >= 0);
        Check(k == 0 || dut.Frequencies[k] > dut.Frequencies[k - 1]);
        Check(Finite(dut.S.S11[k]));
        if (ports == 2)
            Check(Finite(dut.S.S21[k]) && Finite(dut.S.S12[k]) && Finite(dut.S.S22[k]));
    }
    const double middle = std::midpoint(dut.Frequencies.front(), dut.Frequencies.back());
    const auto load = zemra::DutLoadAt(dut, middle);
    Check(load.has_value() && Finite(*load));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseAs(text, 1);
    ParseAs(text, 2);
    return 0;
}
