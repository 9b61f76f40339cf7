#include "model/SParameters.h"

#include "model/ElementModels.h"
#include "model/FootprintLadder.h"
#include "model/Ladder.h"
#include "model/Topology.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

namespace zemra {

namespace {

// The points computed at a time: their sections are all made before any is computed with, which
// spares the computation from waiting on the sections just written.
constexpr std::size_t BlockPoints = 64;
// The most sections a topology's ladder has (LadderLength).
constexpr std::size_t LongestLadder = 3;

// The network of the ladder putLadder(point, frequency, omega, at) writes to `at` (`length` sections,
// at most Longest), at every frequency, `Points` frequencies at a time; `point` is the frequency's
// place in its block.
template <std::size_t Points, std::size_t Longest, class PutLadderAt>
void ComputeBlocks(const std::vector<double>& frequencies, std::size_t length, PortSParameters& out,
                   PutLadderAt& putLadder) {
    std::array<LadderSection, Points * Longest> ladders;
    for (std::size_t first = 0; first < frequencies.size(); first += Points) {
        const std::size_t points = std::min(Points, frequencies.size() - first);
        for (std::size_t k = 0; k < points; ++k) {
            const double f = frequencies[first + k];
            putLadder(k, f, TwoPi * f, &ladders[k * length]);
        }
        LadderSParameters(std::span<const LadderSection>(ladders.data(), points * length), length,
                          &out.S11[first], &out.S21[first], &out.S12[first], &out.S22[first]);
    }
}

// The same at every frequency. A single frequency (the finder's) needs no block.
template <std::size_t Longest = LongestLadder, class PutLadderAt>
void ComputeNetwork(const std::vector<double>& frequencies, std::size_t length, PortSParameters& out,
                    PutLadderAt putLadder) {
    const std::size_t n = frequencies.size();
    out.S11.resize(n);
    out.S21.resize(n);
    out.S12.resize(n);
    out.S22.resize(n);
    if (n == 1)
        ComputeBlocks<1, Longest>(frequencies, length, out, putLadder);
    else
        ComputeBlocks<BlockPoints, Longest>(frequencies, length, out, putLadder);
}

} // namespace

void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const std::vector<double>& frequencies, PortSParameters& out) {
    const TopologyLayout* layout = TopologyOf(topology);
    // A code only an edited file can bring in forms no element at all: a series position that holds
    // nothing, so the ports are not connected.
    if (layout == nullptr) {
        ComputeNetwork(frequencies, 1, out, [](std::size_t, double, double, LadderSection* at) {
            *at = LadderSection::SeriesAdmittance({});
        });
        return;
    }
    ComputeNetwork(
        frequencies, LadderLength(*layout), out, [&](std::size_t, double, double w, LadderSection* at) {
            PutLadder(
                *layout, [&](const CircuitElement& element) { return SectionOf(element, values, w); }, at);
        });
}

void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const ElementModels* models, const std::vector<double>& frequencies,
                            PortSParameters& out) {
    if (models == nullptr || !models->Shapes(topology)) {
        ComputePortSParameters(topology, values, frequencies, out);
        return;
    }
    if (topology == FootprintCircuit) {
        ComputeFootprintSParameters(models->Pads, models->PadModels, frequencies, out);
        return;
    }
    if (const std::string problem = models->CoverageProblem(topology, frequencies); !problem.empty())
        throw PartRangeError(problem);
    const TopologyLayout& layout = *TopologyOf(topology);
    const ElementModel& firstModel = (*models)[layout.First.Value];
    const ElementModel& secondModel = (*models)[layout.Second.Value];
    std::array<std::size_t, 2> cursors{};
    ComputeNetwork(frequencies, LadderLength(layout), out,
                   [&](std::size_t, double f, double w, LadderSection* at) {
                       PutLadder(
                           layout,
                           [&](const CircuitElement& element) {
                               return &element == &layout.First
                                          ? SectionOf(element, values, firstModel, f, w, cursors[0])
                                          : SectionOf(element, values, secondModel, f, w, cursors[1]);
                           },
                           at);
                   });
}

void ComputeFootprintSParameters(const Footprint& pads, std::span<const ElementModel> models,
                                 const std::vector<double>& frequencies, PortSParameters& out) {
    if (models.size() != pads.size())
        throw std::invalid_argument("a footprint is computed with one model for each pad");
    if (pads.empty() || pads.size() > MostPads)
        throw std::invalid_argument("a footprint has 1 to 5 pads");
    if (const std::string problem = FootprintCoverageProblem(pads, models, frequencies); !problem.empty())
        throw PartRangeError(problem);
    const std::size_t n = pads.size();
    std::array<std::size_t, MostPads> cursors{};
    // The lines' chain matrices, which their sections refer to until their block is computed.
    std::array<ChainMatrix, BlockPoints * MostPads> chains;
    ComputeNetwork<MostPads>(
        frequencies, n, out, [&](std::size_t point, double f, double w, LadderSection* at) {
            // From the load: the pad at the DUT first.
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t pad = n - 1 - k;
                at[k] =
                    PadSection(pads[pad], models[pad], f, w, cursors[pad], chains[point * MostPads + pad]);
            }
        });
}

} // namespace zemra
