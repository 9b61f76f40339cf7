#include "model/SParameters.h"

#include "model/ElementModels.h"
#include "model/Ladder.h"
#include "model/Topology.h"

namespace zemra {

namespace {

// The network of the ladder `ladderAt(frequency, omega)` gives, at every frequency.
template <class LadderAt>
void ComputeNetwork(const std::vector<double>& frequencies, PortSParameters& out, LadderAt ladderAt) {
    const std::size_t n = frequencies.size();
    out.S11.resize(n);
    out.S21.resize(n);
    out.S12.resize(n);
    out.S22.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const TwoPortS s = LadderSParameters(ladderAt(frequencies[k], TwoPi * frequencies[k]).Sections());
        out.S11[k] = s.S11;
        out.S21[k] = s.S21;
        out.S12[k] = s.S12;
        out.S22[k] = s.S22;
    }
}

} // namespace

void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const std::vector<double>& frequencies, PortSParameters& out) {
    const TopologyLayout* layout = TopologyOf(topology);
    // A code only an edited file can bring in forms no element at all.
    if (layout == nullptr) {
        const TopologyLadder unconnected = TopologyLadder::Unconnected();
        ComputeNetwork(frequencies, out, [&](double, double) { return unconnected; });
        return;
    }
    ComputeNetwork(frequencies, out, [&](double, double w) {
        return TopologyLadder(*layout, SectionOf(layout->First, values, w), SectionOf(layout->Second, values, w));
    });
}

void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const ElementModels* models, const std::vector<double>& frequencies,
                            PortSParameters& out) {
    if (models == nullptr || !models->Shapes(topology)) {
        ComputePortSParameters(topology, values, frequencies, out);
        return;
    }
    if (const std::string problem = models->CoverageProblem(topology, frequencies); !problem.empty())
        throw PartRangeError(problem);
    const TopologyLayout& layout = *TopologyOf(topology);
    const ElementModel& firstModel = (*models)[layout.First.Value];
    const ElementModel& secondModel = (*models)[layout.Second.Value];
    std::array<std::size_t, 2> cursors{};
    ComputeNetwork(frequencies, out, [&](double f, double w) {
        return TopologyLadder(layout, SectionOf(layout.First, values, firstModel, f, w, cursors[0]),
                              SectionOf(layout.Second, values, secondModel, f, w, cursors[1]));
    });
}

} // namespace zemra
