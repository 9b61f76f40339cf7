#include "tuning/ResponseCurves.h"

#include "model/ElementScales.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace zemra {
namespace {

PortSParameters CircuitOf(const PortModel& model, const std::vector<double>& frequencies) {
    PortSParameters s;
    ComputePortSParameters(model.Circuit, EffectiveValues(model), frequencies, s);
    return s;
}

TEST(ResponseCurves, MinMaxReductionKeepsEveryColumnsExtremes) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    struct Case {
        const char* Name;
        std::size_t Points;
        int Columns;
    };
    for (const Case& c :
         {Case{"dense", 100003, 800}, Case{"sparse", 500, 800}, Case{"one column", 1000, 1}}) {
        std::vector<double> x(c.Points), y(c.Points);
        for (std::size_t k = 0; k < c.Points; ++k) {
            x[k] = double(k);
            y[k] = std::sin(double(k) * 1e-3) + noise(random);
        }
        // Single-point spikes and a gap must survive.
        y[c.Points / 3] = 50;
        y[c.Points / 2] = -50;
        y[c.Points / 4] = std::nan("");
        const std::vector<PlotPoint> out = ReduceMinMax(x, y, x.front(), x.back(), c.Columns);
        EXPECT_LE(out.size(), 2 * std::size_t(c.Columns)) << c.Name;
        const double width = (x.back() - x.front()) / c.Columns;
        std::vector<double> lo(std::size_t(c.Columns), INFINITY), hi(std::size_t(c.Columns), -INFINITY);
        for (std::size_t k = 0; k < c.Points; ++k) {
            if (std::isnan(y[k]))
                continue;
            const auto col = std::min(std::size_t((x[k] - x.front()) / width), std::size_t(c.Columns - 1));
            lo[col] = std::min(lo[col], y[k]);
            hi[col] = std::max(hi[col], y[k]);
        }
        std::vector<double> outLo(lo.size(), INFINITY), outHi(hi.size(), -INFINITY);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_FALSE(std::isnan(out[i].Y)) << c.Name;
            if (i > 0) {
                EXPECT_LT(out[i - 1].X, out[i].X) << c.Name << " keeps the order";
            }
            const auto col =
                std::min(std::size_t((out[i].X - x.front()) / width), std::size_t(c.Columns - 1));
            outLo[col] = std::min(outLo[col], out[i].Y);
            outHi[col] = std::max(outHi[col], out[i].Y);
        }
        EXPECT_EQ(outLo, lo) << c.Name;
        EXPECT_EQ(outHi, hi) << c.Name;
    }
}

TEST(ResponseCurves, DeembeddingUndoesEmbedding) {
    const std::vector<double> f{1e8, 9e8, 3e9};
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        PortModel model = DefaultPortModel();
        model.Circuit = topology;
        const PortSParameters s = CircuitOf(model, f);
        for (std::size_t k = 0; k < f.size(); ++k) {
            const TComplex load = std::polar(0.6, 0.7);
            const TComplex seen = EmbeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], load);
            EXPECT_LT(std::abs(DeembeddedReflection(s.S11[k], s.S21[k], s.S12[k], s.S22[k], seen) - load),
                      1e-12)
                << TopologyName(topology);
        }
    }
}

TEST(ResponseCurves, TheReturnLossAxisHoldsTheMarkerAndNegativeLosses) {
    struct Case {
        const char* Name;
        std::vector<double> Curve;
        std::vector<double> Markers;
        double Low, High;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"a plain curve", {3, 12, 17}, {12}, 0, 20},
        {"the curve's best is cut at 60 dB", {3, 90, 17}, {}, 0, 60},
        {"a marker above the cut raises the axis", {3, 90, 17}, {83}, 0, 100},
        {"a perfect match at the marker", {3, 90, 17}, {INFINITY}, 0, 400},
        {"a marker with nothing drawn", {3, 25}, {nan}, 0, 30},
        {"|reflection| > 1 takes the axis below 0", {-3.2, 6, 14}, {-1}, -10, 20},
        {"a marker below 0 too", {6, 14}, {-12.5}, -20, 20},
        {"gaps only", {nan, nan}, {}, 0, 20},
    };
    for (const Case& c : cases) {
        const AxisRange axis = ReturnLossAxis(c.Curve, c.Markers);
        EXPECT_EQ(axis.Low, c.Low) << c.Name;
        EXPECT_EQ(axis.High, c.High) << c.Name;
        EXPECT_GE(axis.TickCount(), 3) << c.Name;
        EXPECT_LE(axis.TickCount(), 13) << c.Name;
        for (const double m : c.Markers) {
            if (!std::isnan(m)) {
                EXPECT_TRUE(std::min(m, PlotLimitDb) >= axis.Low && std::min(m, PlotLimitDb) <= axis.High)
                    << c.Name;
            }
        }
    }
}

TEST(ResponseCurves, TheChartZoomsOutForReflectionsBeyondOne) {
    const std::vector<TComplex> inside{{0.3, 0.2}, {-0.9, 0.1}, {NAN, NAN}};
    const std::vector<TComplex> beyond{{0.3, 0.2}, {1.4, -0.2}};
    EXPECT_EQ(ChartRadius({&inside}, {}), 1.0);
    EXPECT_EQ(ChartRadius({&inside, &beyond}, {}), 1.5);
    EXPECT_EQ(ChartRadius({&inside}, {{0, 2.5}}), 3.0);
    EXPECT_EQ(ChartRadius({&inside}, {{0, 250}}), MaxChartRadius);
}

TEST(ResponseCurves, AMarkerReadsImpedanceVswrAndReturnLoss) {
    // The circuit alone: the marker reads the circuit's S11 with 50 ohm behind it.
    PortModel model = DefaultPortModel();
    model.Circuit = 0;
    const double f = 900e6;
    const TComplex g = CircuitOf(model, {f}).S11[0];
    const MarkerReading m = ReadMarker(model, nullptr, f);
    ASSERT_TRUE(m.Finite);
    EXPECT_EQ(m.Reflection, g);
    const TComplex z = 50.0 * (1.0 + g) / (1.0 - g);
    EXPECT_NEAR(std::abs(m.Impedance - z), 0, 1e-9);
    EXPECT_NEAR(m.Vswr, (1 + std::abs(g)) / (1 - std::abs(g)), 1e-12);
    EXPECT_NEAR(m.ReturnLossDb, -20 * std::log10(std::abs(g)), 1e-12);

    // Outside a DUT file's frequencies there is nothing to read.
    DutData dut;
    dut.Ports = 1;
    dut.Frequencies = {100e6, 200e6};
    dut.S.S11 = {{0.1, 0}, {0.2, 0}};
    EXPECT_FALSE(ReadMarker(model, &dut, f).Finite);
}

} // namespace
} // namespace zemra
