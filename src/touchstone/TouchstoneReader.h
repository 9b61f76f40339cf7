#pragma once

#include "fileio/FileReadError.h"
#include "model/SParameters.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// A DUT file that cannot be read; the message names the file (when known), the line and the reason.
using TouchstoneReadError = FileReadError;

// A device of 1 to 4 ports read from a Touchstone file, normalised to 50 ohm at every port.
struct DutData {
    int Ports = 0;
    std::vector<double> Frequencies; // hertz, strictly increasing, at least one
    // S11, the device seen at port 1, for every number of ports; S21, S12 and S22 too for a two-port.
    PortSParameters S;
    // Files of 3 and 4 ports: the whole matrix, Ports * Ports entries per frequency, row by row.
    std::vector<TComplex> Matrix;
    // The line each frequency's data begins on, for messages about the values read.
    std::vector<int> Lines;
};

// The largest number of ports a DUT file may have.
inline constexpr int LargestDutPorts = 4;

inline constexpr std::size_t LargestDutFile = 64u << 20;

// Parses the text of a Touchstone file of `ports` ports (1 to 4, from the file name's extension; 0
// for a .ts file, whose [Number of Ports] gives them):
// - "!" starts a comment anywhere; blank lines are skipped; numbers are read without regard to the
//   locale; pairs are real/imaginary (RI), magnitude/angle in degrees (MA) or dB/angle (DB);
// - the option line "# [unit] [parameter] [format] [R ohms]" in any order and case, defaults GHz,
//   S, MA, R 50; only S parameters are read; further option lines are ignored;
// - version 1 (no [Version] first): each frequency is followed by its matrix: a one-port's S11, a
//   two-port's S11 S21 S12 S22, which may run on over following lines; a 3- or 4-port's matrix row
//   by row, each row on a line of its own (the first after the frequency); a frequency's data starts
//   on a line of its own. A two-port's noise parameters (lines of five numbers after the data,
//   starting with a frequency that does not rise) are checked and skipped. R is every port's
//   reference resistance;
// - version 2.0 ([Version] 2.0 first): the keywords [Number of Ports], [Two-Port Data Order]
//   (12_21 or 21_12, required for a two-port), [Number of Frequencies] (required), [Number of Noise
//   Frequencies], [Reference] (a resistance per port, over one or more lines; it supersedes R),
//   [Matrix Format] (Full, or Upper or Lower: one triangle of a symmetric matrix, row by row),
//   [Begin Information] ... [End Information] (skipped), [Network Data], [Noise Data] (skipped) and
//   [End]. A frequency's data starts on a line of its own and may spread over lines freely. Mixed-mode
//   data and keywords not named here are refused;
// - other reference resistances are renormalised to 50 ohm at every port.
// Throws TouchstoneReadError, naming the line and the cause, and returns nothing on any fault.
DutData ParseTouchstone(std::string_view text, int ports);

// Reads a .s1p, .s2p, .s3p, .s4p or .ts file (the extension, in any case, gives the number of ports)
// at most LargestDutFile bytes. Throws TouchstoneReadError; the message names the file.
DutData ReadTouchstoneFile(const std::filesystem::path& fileName);

// The reflection the device offers as a load: S11 (for a two-port, with its port 2 matched) at a
// frequency, interpolated linearly in real and imaginary parts between the file's frequencies.
// nullopt outside the file's range: nothing is extrapolated.
std::optional<TComplex> DutLoadAt(const DutData& dut, double frequency);
// The same where the frequency is known to lie in [Frequencies[k - 1], Frequencies[k]), 0 < k < size:
// for callers that find k their own way.
TComplex DutLoadBetween(const DutData& dut, std::size_t k, double frequency);

// S_row,column (ports counted from 1) at the frequency of index k.
TComplex DutSParameter(const DutData& dut, std::size_t k, int row, int column);

// The device as a load at port `port` (1 to dut.Ports), its other ports ending in 50 ohm: a one-port
// of Skk. Port 1 of any file gives S11 as it was read. Throws std::out_of_range for another port.
DutData DutSeenAtPort(const DutData& dut, int port);

} // namespace zemra
