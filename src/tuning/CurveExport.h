#pragma once

#include "tuning/ResponseCurves.h"

#include <string>

namespace zemra {

// The trace as a Touchstone 1-port file: "# Hz S RI R 50" and one line of frequency, real and
// imaginary part per point; points without a value (outside the DUT file) are left out, which the
// format has no way to hold. The first lines are comments, `comment` among them.
std::string CurvesAsTouchstone(const ResponseTrace& trace, const std::string& comment);

// The trace as CSV: frequency in hertz, the reflection's real and imaginary part, the return loss
// and the circuit's |S21| in dB, one row per point; a point without a value has empty fields.
std::string CurvesAsCsv(const ResponseTrace& trace);

} // namespace zemra
