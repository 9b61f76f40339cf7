// The in-place editor's number texts: any text decodes without harm, and every value's display text
// decodes back to it.
#include "FuzzSupport.h"
#include "Inplaced/Inplaced.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace zemra;
using zemra::fuzz::Check;

namespace {

// Zero falls below the lower bound and is skipped along with NaN, infinities and extreme
// magnitudes. For the rest the tolerance scales with the value, so 1000 may be off by 1e-9.
void CheckRoundTrip(double value) {
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || magnitude < 1e-18 || magnitude > 1e300)
        return;
    const std::optional<double> back = DecodeValueText(ValueText(value), false);
    Check(back.has_value(), "a display text decodes");
    Check(std::fabs(*back - value) <= magnitude * 1e-12, "a display text decodes to its value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // One text goes through three decodings, and each number that results is formatted and decoded
    // again.
    for (const std::optional<double> value :
         {ParseDecimal(text), DecodeValueText(text, false), DecodeValueText(text, true)}) {
        if (value)
            CheckRoundTrip(*value);
    }
    // The leading bytes also serve as a raw double, copied because the input need not be aligned
    // for one. CheckRoundTrip filters out non-finite values, but the two calls after it receive
    // them as they are.
    if (size >= sizeof(double)) {
        double raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        CheckRoundTrip(raw);
        Str_Mult(raw);
        Str_Mult_en_only(raw);
    }
    return 0;
}
