#include "model/SParameters.h"

#include "model/ElementModels.h"
#include "model/Topology.h"

#include <cmath>

namespace zemra {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double ZeroLimit = 1e-12;
const TComplex Z0{ReferenceOhms, 0.0};

bool CountsAsZero(TComplex z) {
    return std::fabs(z.real()) <= ZeroLimit && std::fabs(z.imag()) <= ZeroLimit;
}

// The network of the admittances `admittances(element, frequency, omega)` gives the topology's
// elements, at every frequency.
template <class Admittances>
void ComputeNetwork(const TopologyLayout* layout, const std::vector<double>& frequencies, PortSParameters& out,
                    Admittances admittances) {
    const std::size_t n = frequencies.size();
    out.S11.resize(n);
    out.S21.resize(n);
    out.S12.resize(n);
    out.S22.resize(n);

    const TComplex one{1.0, 0.0};
    const TComplex minusTwo{-2.0, 0.0};
    const TComplex rootZ0 = std::sqrt(Z0 * Z0);

    // The admittances at the test port (ya), between the ports (yb) and at the DUT port (yc).
    TComplex ya{}, yb{}, yc{};
    for (std::size_t k = 0; k < n; ++k) {
        const double w = TwoPi * frequencies[k];
        // A code only an edited file can bring in forms no element at all.
        if (layout != nullptr) {
            const TComplex first = admittances(0, frequencies[k], w);
            const TComplex second = admittances(1, frequencies[k], w);
            switch (layout->Arrangement) {
            case Layout::SeriesFirst:
                ya = {};
                yb = first;
                yc = second;
                break;
            case Layout::ShuntFirst:
                ya = first;
                yb = second;
                yc = {};
                break;
            case Layout::TwoShunts:
                ya = first;
                yb = {ThruAdmittance, 0.0};
                yc = second;
                break;
            }
        }

        const TComplex y11 = ya + yb;
        const TComplex y12 = -yb;
        const TComplex y21 = -yb;
        const TComplex y22 = yb + yc;

        const TComplex a = one + y11 * Z0;
        const TComplex b = one + y22 * Z0;
        const TComplex cross = y12 * y21 * Z0 * Z0;
        const TComplex delta = a * b - cross;

        if (CountsAsZero(delta)) {
            out.S11[k] = {0.0, 0.0};
            out.S21[k] = {1.0, 0.0};
            out.S12[k] = {1.0, 0.0};
            out.S22[k] = {0.0, 0.0};
            continue;
        }
        out.S11[k] = ((one - y11 * Z0) * b + cross) / delta;
        out.S21[k] = minusTwo * y21 * rootZ0 / delta;
        out.S12[k] = minusTwo * y12 * rootZ0 / delta;
        out.S22[k] = (a * (one - y22 * Z0) + cross) / delta;
    }
}

} // namespace

void ComputePortSParameters(std::int32_t topology, const std::array<double, SlotCount>& values,
                            const std::vector<double>& frequencies, PortSParameters& out) {
    const TopologyLayout* layout = TopologyOf(topology);
    ComputeNetwork(layout, frequencies, out, [&](int which, double, double w) {
        return PositionalAdmittance(which == 0 ? layout->First : layout->Second, values, w);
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
    const TopologyLayout* layout = TopologyOf(topology);
    const ElementModel& firstModel = (*models)[layout->First.Value];
    const ElementModel& secondModel = (*models)[layout->Second.Value];
    std::array<std::size_t, 2> cursors{};
    ComputeNetwork(layout, frequencies, out, [&](int which, double f, double w) {
        return which == 0 ? PositionalAdmittance(layout->First, values, firstModel, f, w, cursors[0])
                          : PositionalAdmittance(layout->Second, values, secondModel, f, w, cursors[1]);
    });
}

} // namespace zemra
