#pragma once

#include "fileio/FileReadError.h"
#include "model/SParameters.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// A DUT file that cannot be read; the message names the file (when known), the line and the reason.
using TouchstoneReadError = FileReadError;

// A one- or two-port device read from a version 1 Touchstone file, normalised to 50 ohm.
struct DutData {
    int Ports = 0;
    std::vector<double> Frequencies; // hertz, strictly increasing, at least one
    // S11 for a one-port; S11, S21, S12 and S22 for a two-port.
    PortSParameters S;
};

inline constexpr std::size_t LargestDutFile = 64u << 20;

// Parses the text of a version 1 Touchstone file of `ports` ports (1 or 2):
// - the option line "# [unit] [parameter] [format] [R ohms]" in any order and case, defaults GHz,
//   S, MA, R 50; only S parameters are read; further option lines are ignored;
// - "!" starts a comment; blank lines are skipped; Touchstone 2 keywords are refused;
// - each frequency is followed by 2 (one-port) or 8 (two-port) numbers, in the order S11 S21 S12 S22,
//   which may run on over following lines; a frequency's data starts on a line of its own;
// - a two-port's noise parameters (lines of five numbers after the data, starting with a frequency
//   that does not rise) are checked and skipped;
// - numbers are read without regard to the locale; pairs are real/imaginary (RI), magnitude/angle in
//   degrees (MA) or dB/angle (DB);
// - another reference resistance is renormalised to 50 ohm (a two-port as a whole).
// Throws TouchstoneReadError and returns nothing on any fault.
DutData ParseTouchstone(std::string_view text, int ports);

// Reads a .s1p or .s2p file (the extension, in any case, gives the number of ports) by its 8-bit
// name, at most LargestDutFile bytes. Throws TouchstoneReadError; the message names the file.
DutData ReadTouchstoneFile(const std::string& fileName);

// The reflection the device offers as a load: S11 (for a two-port, with its port 2 matched) at a
// frequency, interpolated linearly in real and imaginary parts between the file's frequencies.
// nullopt outside the file's range: nothing is extrapolated.
std::optional<TComplex> DutLoadAt(const DutData& dut, double frequency);

} // namespace zemra
