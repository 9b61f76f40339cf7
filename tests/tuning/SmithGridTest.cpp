#include "tuning/SmithGrid.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zemra {
namespace {

using TComplex = std::complex<double>;

// The normalised impedance of a reflection, worked out here.
TComplex ImpedanceOf(TComplex g) {
    // Undefined at g = 1, the open circuit, so callers leave that point out.
    return (1.0 + g) / (1.0 - g);
}

TEST(SmithGrid, EveryGridLineStaysInsideTheUnitCircle) {
    const std::vector<double> values{0.2, 0.5, 1, 2, 5};
    std::vector<ChartLine> lines = ImpedanceGrid(values, values);
    for (ChartLine& line : AdmittanceGrid(values, values))
        lines.push_back(std::move(line));
    for (const double q : {0.5, 1.0, 3.0})
        for (ChartLine& line : ConstantQArcs(q))
            lines.push_back(std::move(line));
    // Each grid has 5 circles and 5 arcs of either sign, 15 lines; two grids give 30, and three Q
    // values add 2 arcs each.
    ASSERT_EQ(lines.size(), 5u * 3 * 2 + 6);
    for (const ChartLine& line : lines) {
        ASSERT_GT(line.size(), 10u);
        for (const TComplex g : line)
            EXPECT_LE(std::abs(g), 1 + 1e-12);
    }
}

TEST(SmithGrid, LinesFollowTheirImpedances) {
    const std::vector<ChartLine> grid = ImpedanceGrid({0.5}, {2});
    ASSERT_EQ(grid.size(), 3u);
    for (const TComplex g : grid[0]) {
        if (std::abs(g - 1.0) > 1e-6) {
            EXPECT_NEAR(ImpedanceOf(g).real(), 0.5, 1e-9);
        }
    }
    // Constant-reactance arcs run into g = 1, so the last point is left out. The arc for +2 comes
    // before the one for -2.
    for (std::size_t k = 0; k + 1 < grid[1].size(); ++k)
        EXPECT_NEAR(ImpedanceOf(grid[1][k]).imag(), 2, 1e-9);
    for (std::size_t k = 0; k + 1 < grid[2].size(); ++k)
        EXPECT_NEAR(ImpedanceOf(grid[2][k]).imag(), -2, 1e-9);
    // The admittance grid: constant conductance.
    const std::vector<ChartLine> admittance = AdmittanceGrid({0.5}, {});
    for (const TComplex g : admittance[0]) {
        // At g = -1 the impedance is zero and its inverse has no finite value.
        if (std::abs(g + 1.0) > 1e-6) {
            EXPECT_NEAR((1.0 / ImpedanceOf(g)).real(), 0.5, 1e-9);
        }
    }
    // Constant Q: |X| / R.
    const std::vector<ChartLine> q = ConstantQArcs(2);
    // Both ends are skipped, because Q is undefined at a short and at an open. The first arc is
    // the inductive one, with a positive ratio.
    for (std::size_t k = 1; k + 1 < q[0].size(); ++k) {
        const TComplex z = ImpedanceOf(q[0][k]);
        EXPECT_NEAR(z.imag() / z.real(), 2, 1e-9);
    }
    for (const TComplex g : ReflectionCircle(0.4))
        EXPECT_NEAR(std::abs(g), 0.4, 1e-15);
    EXPECT_TRUE(ConstantQArcs(0).empty());
}

} // namespace
} // namespace zemra
