#pragma once

// A footprint as a ladder: the section each pad forms at a frequency, and why a footprint cannot be
// computed. Its S-parameters are ComputeFootprintSParameters in SParameters.h.

#include "model/ElementModels.h"
#include "model/Footprint.h"
#include "model/Ladder.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace zemra {

// The speed of light in vacuum, m/s.
inline constexpr double SpeedOfLight = 299792458.0;

// A transmission line's chain matrix at a frequency. The line is TEM with the real characteristic
// impedance Z0 and the propagation constant gamma = alpha + j beta: beta = 2 pi f sqrt(eeff) / c,
// and alpha, the conductor loss in nepers per metre, is the line's dB per metre at its loss frequency
// scaled with sqrt(|f| / f_loss) (the skin effect's law, as a Q by ",skin"), times ln(10) / 20.
// A = D = cosh(gamma len), B = Z0 sinh(gamma len), C = sinh(gamma len) / Z0.
ChainMatrix LineChain(const TransmissionLine& line, double frequency);

// The model of a pad's element beyond its values, without its part: its loss from a Q. A part or a
// library pad gets its part when its file is read (ResolvePadModels in touchstone/PartFiles.h).
ElementModel PadModel(const FootprintPad& pad);

// The section a pad forms at a frequency (omega = 2 pi frequency), its element formed by `model`, as
// the topologies form theirs (SectionOf): an inductor or capacitor with its loss, a resistor as an
// inductor of 0 H with the resistance as its loss, a part file as an inductor's part and a library's
// part as one of the library's kind, each absent when its own immittance counts as zero; a thru as a
// link, an open as nothing, a line as a two-port whose chain matrix is put in `chain`, which must
// outlive the section. A free pad cannot be computed (FootprintComputationProblem) and is absent here.
LadderSection PadSection(const FootprintPad& pad, const ElementModel& model, double frequency, double omega,
                         std::size_t& cursor, ChainMatrix& chain);

// Why a part of the footprint does not cover the frequencies ("pad 2: the part file ... covers ..."),
// or an empty text.
std::string FootprintCoverageProblem(const Footprint& pads, std::span<const ElementModel> models,
                                     const std::vector<double>& frequencies);

// Why the footprint cannot be computed with one model for each pad at these frequencies, or an empty
// text: FootprintProblem, a pad free for the search ("pad 2 is free for the search (?L): its element
// must be chosen first"), a pad without its model, FootprintCoverageProblem, or a loss from a Q outside
// its range at the highest frequency.
std::string FootprintComputationProblem(const Footprint& pads, std::span<const ElementModel> models,
                                        const std::vector<double>& frequencies);

} // namespace zemra
