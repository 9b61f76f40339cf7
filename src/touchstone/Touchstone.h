#pragma once

#include "model/SParameters.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

struct ElementModels;

class FileReplacement;

// Why a port's file cannot be computed: its values and frequencies (PortComputationProblem), or its
// elements' models (ElementModels::ComputationProblem; of a footprint, FootprintComputationProblem).
// Empty when it can.
std::string PortCircuitProblem(std::int32_t topology, const std::array<double, SlotCount>& values,
                               const ElementModels* elements, const std::vector<double>& frequencies);

// "S11", "S21", "S12", "S22" for columns 0..3, else empty.
std::string SParameterName(int column);

// Writes `value` as the C library's "%.8E" does in the C locale ("1.00000000E+09"), except that
// negative zero is written as zero. Returns the end of the text; `out` must hold 32 characters.
char* FormatTouchstoneNumber(char* out, double value);

// The date comment's text for the current local time: short date, a space and the time; the date
// alone at exactly midnight.
std::string CurrentDateText();
// The same text for a given moment, read in local time.
std::string DateText(std::time_t when);

// Writes a version 1 two-port Touchstone file (three header lines, one data line per frequency,
// CR LF line ends) into a temporary file beside `fileName` and renames it over `fileName`; a link is
// written through, and the previous file's permissions are kept. Returns whether the whole file was
// written; on failure the previous file is left as it was.
bool WriteTouchstoneFile(const std::string& fileName, const std::vector<double>& frequencies,
                         const PortSParameters& s, std::string_view dateText);
// The same; on failure `reason` says why, with the system's reason where there is one
// ("cannot write file (No space left on device)"), and it is empty on success.
bool WriteTouchstoneFile(const std::string& fileName, const std::vector<double>& frequencies,
                         const PortSParameters& s, std::string_view dateText, std::string& reason);

// The points a streaming write computes and formats at a time.
inline constexpr std::size_t StreamBlockPoints = 2048;

// Writes the same file as computing the port's S-parameters for the whole sweep and writing them
// with WriteTouchstoneFile, but computes and formats a block of points at a time, so its memory does
// not grow with the sweep.
bool WritePortTouchstoneFile(const std::string& fileName, std::int32_t topology,
                             const std::array<double, SlotCount>& values,
                             const std::vector<double>& frequencies, std::string_view dateText,
                             std::string& reason, const ElementModels* elements = nullptr);

// Writes what WritePortTouchstoneFile writes into `file`'s temporary file and finishes it (see
// FileReplacement::Finish) without putting it in place; on failure `reason` says why. Once `stop` is
// set, the writing ends early and fails. `elements` forms the elements as in ComputePortSParameters;
// a part file that does not cover the frequencies fails the file before anything is written.
bool WritePortTouchstoneContent(FileReplacement& file, std::int32_t topology,
                                const std::array<double, SlotCount>& values,
                                const std::vector<double>& frequencies, std::string_view dateText,
                                std::string& reason, const std::atomic<bool>* stop = nullptr,
                                const ElementModels* elements = nullptr);

} // namespace zemra
