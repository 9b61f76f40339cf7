// The model -> S-parameters -> Touchstone path on any element values and frequencies, extremes and
// non-finite ones included: a file is written only with finite numbers, a port is refused with a
// reason otherwise, the file it would replace stays as it was, and a port within the value ranges is
// never refused.
#include "FuzzSupport.h"
#include "model/ValueRanges.h"
#include "touchstone/Touchstone.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zemra;
using zemra::fuzz::Check;

namespace {

// Every number of the file's data lines is finite.
bool AllNumbersFinite(const std::string& text) {
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (++line > 3) {
            for (std::size_t i = start; i < end;) {
                while (i < end && (text[i] == ' ' || text[i] == '\t'))
                    ++i;
                std::size_t j = i;
                while (j < end && text[j] != ' ' && text[j] != '\t')
                    ++j;
                if (j > i) {
                    double value = 0;
                    const auto [stop, error] = std::from_chars(text.data() + i, text.data() + j, value);
                    if (error != std::errc() || stop != text.data() + j || !std::isfinite(value))
                        return false;
                }
                i = j;
            }
        }
        start = end + 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte of topology, twelve values, then up to 64 frequencies, all as raw doubles.
    if (size < 1 + SlotCount * sizeof(double))
        return 0;
    const auto topology = static_cast<std::int32_t>(static_cast<std::int8_t>(data[0]));
    std::array<double, SlotCount> values{};
    std::memcpy(values.data(), data + 1, sizeof values);
    std::vector<double> frequencies;
    for (std::size_t at = 1 + sizeof values; at + sizeof(double) <= size && frequencies.size() < 64;
         at += sizeof(double)) {
        double f = 0;
        std::memcpy(&f, data + at, sizeof f);
        frequencies.push_back(f);
    }
    const auto target = fuzz::WorkDirectory() / "Port1.s2p";
    fuzz::WriteFile(target, "old");
    std::string reason;
    const bool written = WritePortTouchstoneFile(target.string(), topology, values, frequencies, "date", reason);
    const std::string text = fuzz::ReadFile(target);
    if (written) {
        Check(reason.empty(), "a written file gives no reason");
        Check(AllNumbersFinite(text), "a written file holds finite numbers only");
    } else {
        Check(!reason.empty(), "a refused port says why");
        Check(text == "old", "a refused port leaves the old file");
    }
    if (PortComputationProblem(topology, values, frequencies).empty())
        Check(written, "a port within the value ranges is written");
    return 0;
}
