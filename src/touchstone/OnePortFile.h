#pragma once

#include "model/SParameters.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zemra {

// A reflection trace as a version 1 one-port Touchstone file: one "! " line per comment, the option
// line "# Hz S RI R 50", and one line of frequency, real and imaginary part per point, each number
// in the shortest form that reads back as the same double. A point that is not finite is left out,
// which the format has no way to hold. Lines end in LF.
std::string OnePortTouchstoneText(const std::vector<std::string>& comments,
                                  const std::vector<double>& frequencies,
                                  const std::vector<TComplex>& reflection);

// Writes that text in place of `fileName` with the program's one safe replacement: the file is
// replaced only by the whole new one, and on failure stays as it was while `reason` says why.
bool WriteOnePortTouchstoneFile(const std::filesystem::path& fileName,
                                const std::vector<std::string>& comments,
                                const std::vector<double>& frequencies,
                                const std::vector<TComplex>& reflection, std::string& reason);

} // namespace zemra
