/*
 * Checks the steps between a computed response and what is drawn or read from it: reduction to
 * plot columns and pixels, interpolation of the DUT, axis ranges, and marker readings, differences
 * and searches. For the plots, ComputeResponse fills a trace, ComputePlotCurves sets the axes and
 * reduces the curves, and ReducePlotCurves reduces the same trace again for a zoomed range.
 * Expected results come from plain loops over the full data, from closed formulas or from
 * hand-worked numbers. Random inputs have fixed seeds, so a failure can be repeated.
 */
#include "tuning/ResponseCurves.h"

#include "model/ElementScales.h"
#include "tuning/MatchSynthesis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

namespace zemra {
namespace {

// Gives the circuit's S-parameters without a DUT, with one entry for each frequency in the order
// given, so callers index them by the frequency's position.
PortSParameters CircuitOf(const PortModel& model, const std::vector<double>& frequencies) {
    PortSParameters s;
    ComputePortSParameters(model.Circuit, EffectiveValues(model), frequencies, s);
    return s;
}

// Sorts input and output points into columns by the same rule and compares each column's extremes.
// Spikes, gaps, empty columns and a single column are covered.
TEST(ResponseCurves, MinMaxReductionKeepsEveryColumnsExtremes) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    struct Case {
        const char* Name;
        std::size_t Points;
        int Columns;
    };
    // The dense case has a column width of 100002 / 800 = 125.0025 points. In the sparse case it
    // is 499 / 800, about 0.62, so a column holds at most one point and many hold none.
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
        // An empty column keeps its infinities here and in the output's arrays below, so the two
        // still compare equal.
        std::vector<double> lo(std::size_t(c.Columns), INFINITY), hi(std::size_t(c.Columns), -INFINITY);
        for (std::size_t k = 0; k < c.Points; ++k) {
            if (std::isnan(y[k]))
                continue;
            // The last x divides to exactly the column count, one past the end, or close to it.
            // The clamp puts it in the last column.
            const auto col = std::min(std::size_t((x[k] - x.front()) / width), std::size_t(c.Columns - 1));
            lo[col] = std::min(lo[col], y[k]);
            hi[col] = std::max(hi[col], y[k]);
        }
        std::vector<double> outLo(lo.size(), INFINITY), outHi(hi.size(), -INFINITY);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_FALSE(std::isnan(out[i].Y)) << c.Name;
            // Strictly rising x means a column's lowest and highest come in the order of the
            // curve, not lowest first, and that a point which is both is given only once.
            if (i > 0) {
                EXPECT_LT(out[i - 1].X, out[i].X) << c.Name << " keeps the order";
            }
            const auto col =
                std::min(std::size_t((out[i].X - x.front()) / width), std::size_t(c.Columns - 1));
            outLo[col] = std::min(outLo[col], out[i].Y);
            outHi[col] = std::max(outHi[col], out[i].Y);
        }
        // Exact equality holds only because the reduction hands on input values untouched;
        // averaging or interpolating would fail here.
        EXPECT_EQ(outLo, lo) << c.Name;
        EXPECT_EQ(outHi, hi) << c.Name;
    }
}

// ReduceBand returns indices rather than points, so that a kept frequency brings both its low and
// its high value along. Either curve's extreme is reason enough to keep it.
TEST(ResponseCurves, TheBandReductionKeepsEachColumnsLowestAndHighest) {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 1);
    struct Case {
        const char* Name;
        std::size_t Points;
        int Columns;
    };
    for (const Case& c : {Case{"dense", 100003, 700}, Case{"sparse", 300, 700}, Case{"one column", 500, 1}}) {
        std::vector<double> x(c.Points), low(c.Points), high(c.Points);
        for (std::size_t k = 0; k < c.Points; ++k) {
            x[k] = 2.2e9 + 5e3 * double(k);
            low[k] = 10 + std::sin(double(k) * 1e-3) + noise(random);
            high[k] = low[k] + 3 + std::fabs(noise(random));
        }
        low[c.Points / 3] = -40; // a single point's dip and peak must survive
        high[c.Points / 2] = 90;
        // Only the low curve gets the gap; high stays finite there. The whole point must still be
        // dropped, as the loops below skip it by looking at low alone.
        low[c.Points / 5] = std::nan("");
        const std::vector<std::size_t> kept = ReduceBand(x, low, high, x.front(), x.back(), c.Columns);
        EXPECT_LE(kept.size(), 2 * std::size_t(c.Columns)) << c.Name;
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << c.Name;
        // Comparing neighbours finds every duplicate only in a sorted list, which the check before
        // this one establishes.
        EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end()) << c.Name << " keeps each point once";
        const double width = (x.back() - x.front()) / c.Columns;
        const auto column = [&](std::size_t k) {
            return std::min(std::size_t((x[k] - x.front()) / width), std::size_t(c.Columns - 1));
        };
        std::vector<double> lowest(std::size_t(c.Columns), INFINITY), highest(std::size_t(c.Columns), -INFINITY);
        for (std::size_t k = 0; k < c.Points; ++k)
            if (!std::isnan(low[k])) {
                lowest[column(k)] = std::min(lowest[column(k)], low[k]);
                highest[column(k)] = std::max(highest[column(k)], high[k]);
            }
        std::vector<double> keptLowest(lowest.size(), INFINITY), keptHighest(highest.size(), -INFINITY);
        for (const std::size_t k : kept) {
            ASSERT_FALSE(std::isnan(low[k])) << c.Name;
            keptLowest[column(k)] = std::min(keptLowest[column(k)], low[k]);
            keptHighest[column(k)] = std::max(keptHighest[column(k)], high[k]);
        }
        EXPECT_EQ(keptLowest, lowest) << c.Name;
        EXPECT_EQ(keptHighest, highest) << c.Name;
    }
}

TEST(ResponseCurves, ACloudIsAtMostOnePixelEach) {
    // A million reflections inside a disc of radius 0.2 around 0.3 - 0.1j, on a 300 x 200 raster with
    // the unit circle 90 pixels wide.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> spread(-0.2, 0.2);
    std::vector<TComplex> cloud;
    // Draws from the enclosing square and drops what lies outside the disc, which leaves the
    // points spread evenly over it.
    while (cloud.size() < 1000000) {
        const TComplex d{spread(random), spread(random)};
        if (std::abs(d) <= 0.2)
            cloud.push_back(TComplex{0.3, -0.1} + d);
    }
    cloud.push_back({NAN, NAN});
    // This one would land near column 231, row 19, well on the raster, so only its magnitude of
    // about 1.27 against the radius of 1 keeps it out.
    cloud.push_back({0.9, 0.9}); // beyond the radius
    cloud.push_back({-3, 0});    // off the raster
    const std::vector<std::uint32_t> pixels = DistinctPixels(cloud, 150, 100, 90, 1, 300, 200);
    std::vector<bool> expected(300 * 200);
    // The bound leaves out the three points appended last, which must paint nothing. Rows count
    // downwards, so the imaginary part is subtracted: 0.35 - 0.15j gives column floor(181.5) = 181
    // and row floor(113.5) = 113, index 113 * 300 + 181 = 34081.
    for (std::size_t i = 0; i + 3 < cloud.size(); ++i)
        expected[std::size_t(std::floor(100 - cloud[i].imag() * 90)) * 300 +
                 std::size_t(std::floor(150 + cloud[i].real() * 90))] = true;
    std::vector<bool> got(300 * 200);
    for (const std::uint32_t p : pixels) {
        // Must stop the test before got is indexed with a pixel off the raster.
        ASSERT_LT(p, 300u * 200u);
        EXPECT_FALSE(got[p]) << "pixel " << p << " twice";
        got[p] = true;
    }
    EXPECT_EQ(got, expected);
    // The disc covers about pi 18^2 pixels: a million points are drawn as about a thousand dots.
    EXPECT_LT(pixels.size(), 1200u);
}

TEST(ResponseCurves, TheDutIsInterpolatedInOneWalkAsAtEachFrequencyAlone) {
    DutData dut;
    dut.Ports = 1;
    for (int k = 0; k < 2000; ++k) {
        // The steps are uneven, 1.1, 1.1 and 0.8 MHz in turn, so a position computed from a
        // constant spacing would be wrong, yet the frequencies still rise.
        dut.Frequencies.push_back(1e9 + 1e6 * k + (k % 3) * 1e5);
        dut.S.S11.push_back(std::polar(0.2 + 1e-4 * k, 0.01 * k));
    }
    // Rising, falling back, on the file's own points, outside it and not a number.
    std::vector<double> frequencies = LinearSweep(0.99e9, 3.1e9, 7001);
    // After the sweep has ended at 3.1 GHz these go back and forth, so a walk that only moves
    // forwards would miss the right interval. The NaN in the middle must not spoil the entries
    // after it.
    frequencies.insert(frequencies.end(), {1.5e9, 1.2e9, dut.Frequencies[17], dut.Frequencies.back(), 4e9, NAN,
                                           dut.Frequencies.front(), 1.0000001e9});
    const std::vector<TComplex> loads = DutLoadsAt(dut, frequencies);
    ASSERT_EQ(loads.size(), frequencies.size());
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const std::optional<TComplex> one = DutLoadAt(dut, frequencies[i]);
        if (!one) {
            // The list must keep one entry per frequency, so a frequency without a load is marked
            // by NaN in both parts where the single lookup returns an empty optional.
            EXPECT_TRUE(std::isnan(loads[i].real()) && std::isnan(loads[i].imag())) << frequencies[i];
            continue;
        }
        // Exact, not near: the walk may find the interval differently, but must interpolate with
        // the same arithmetic as the single lookup.
        EXPECT_EQ(loads[i], *one) << frequencies[i];
    }
}

TEST(ResponseCurves, ThePlotsCurvesComeReducedToTheColumnsAndAZoomReducesItsRangeAgain) {
    const std::vector<double> frequencies = LinearSweep(2.2e9, 2.7e9, 100003);
    PortModel model = DefaultPortModel();
    model.Circuit = 0;
    ResponseTrace trace;
    ComputeResponse(model, nullptr, frequencies, trace);
    constexpr int Columns = 640;
    PlotCurves curves = ComputePlotCurves(trace, {}, Columns);
    EXPECT_EQ(curves.LowMhz, 2200);
    EXPECT_EQ(curves.HighMhz, 2700);
    // The loss axis is expected to come from the whole return loss trace, not from the reduced
    // points.
    const AxisRange axis = ReturnLossAxis(trace.ReturnLossDb, {});
    EXPECT_EQ(curves.LossAxis.Low, axis.Low);
    EXPECT_EQ(curves.LossAxis.High, axis.High);
    // The extremes of each curve over [from, to] MHz, from the trace apart, clamped as drawn.
    const auto extremes = [&](const std::vector<double>& y, double from, double to, double low, double high) {
        double a = INFINITY, b = -INFINITY;
        for (std::size_t k = 0; k < frequencies.size(); ++k)
            if (frequencies[k] / 1e6 >= from && frequencies[k] / 1e6 <= to) {
                a = std::min(a, std::clamp(y[k], low, high));
                b = std::max(b, std::clamp(y[k], low, high));
            }
        return std::pair{a, b};
    };
    const auto drawn = [](const std::vector<PlotPoint>& points) {
        double a = INFINITY, b = -INFINITY;
        for (const PlotPoint& p : points) {
            a = std::min(a, p.Y);
            b = std::max(b, p.Y);
        }
        return std::pair{a, b};
    };
    // The full range first, then a zoom to 20 of its 500 MHz, reusing the same curves object.
    for (const auto& [from, to] : {std::pair{2200.0, 2700.0}, std::pair{2440.0, 2460.0}}) {
        SCOPED_TRACE(from);
        ReducePlotCurves(trace, from, to, Columns, curves);
        for (const auto* points : {&curves.ReturnLoss, &curves.S21}) {
            EXPECT_LE(points->size(), 2u * Columns);
            // Guards against reducing the already reduced curve. At most 1280 points over 500 MHz
            // would leave only about 51 in the 20 MHz zoom, whereas the trace itself has about
            // 4000 there.
            EXPECT_GT(points->size(), 100u);
            for (const PlotPoint& p : *points) {
                EXPECT_GE(p.X, from);
                EXPECT_LE(p.X, to);
            }
        }
        EXPECT_EQ(drawn(curves.ReturnLoss),
                  extremes(trace.ReturnLossDb, from, to, curves.LossAxis.Low, curves.LossAxis.High));
        // S21Bottom is a depth below 0 dB, hence the minus sign for the lower clamp.
        EXPECT_EQ(drawn(curves.S21), extremes(trace.S21Db, from, to, -curves.S21Bottom, 0));
    }
    // A short trace is drawn point by point.
    ResponseTrace few;
    // With 201 points for 640 columns nothing needs to be dropped, so each point of the trace must
    // appear.
    ComputeResponse(model, nullptr, LinearSweep(2.2e9, 2.7e9, 201), few);
    EXPECT_EQ(ComputePlotCurves(few, {}, Columns).ReturnLoss.size(), 201u);
}

// Embedding gives seen = S11 + S12 S21 load / (1 - S22 load). Solving for the load divides by S12
// S21 + S22 (seen - S11), so the circuit must let something through. Both functions take S21
// before S12.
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

// The curve alone raises the axis to 60 dB at most, while a marker may raise it further. NaN
// entries count for nothing: with only gaps the axis is still 0 to 20, and a NaN marker leaves the
// curve's 25 dB to give 30.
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
                // An infinite marker is drawn at PlotLimitDb, so that is the value the axis has to
                // hold.
                EXPECT_TRUE(std::min(m, PlotLimitDb) >= axis.Low && std::min(m, PlotLimitDb) <= axis.High)
                    << c.Name;
            }
        }
    }
}

// A plot too low for a label at every 5 dB gets fewer, rounder ticks, never more than it was given,
// and its axis still holds the curve.
TEST(ResponseCurves, TheReturnLossAxisKeepsToTheTicksItHasRoomFor) {
    // Span is written with High first and Worst second. A MaxTicks of 0 sets no limit, which is
    // why the tick count is checked only above 0.
    struct Case {
        const char* Name;
        LossSpan Span;
        int MaxTicks;
        double Step;
    };
    // Both ends count as ticks. For 45 dB and room for 4, a step of 10 needs 0 to 50, six ticks,
    // while 20 needs 0 to 60, four. With -12 as the worst and room for 6, a step of 10 needs eight
    // from -20 to 50, while 20 needs five from -20 to 60.
    const std::vector<Case> cases = {
        {"room for every 5 dB", {45, 0}, 0, 5},
        {"room for 11", {45, 0}, 11, 5},
        {"room for 7", {45, 0}, 7, 10},
        {"room for 4", {45, 0}, 4, 20},
        {"room for 3 only", {45, 0}, 3, 50},
        {"too little room still gives three", {45, 0}, 1, 50},
        {"below 0", {45, -12}, 6, 20},
        {"a large span", {400, 0}, 5, 100},
    };
    for (const Case& c : cases) {
        const AxisRange axis = ReturnLossAxis(c.Span, c.MaxTicks);
        EXPECT_EQ(axis.Step, c.Step) << c.Name;
        if (c.MaxTicks > 0) {
            EXPECT_LE(axis.TickCount(), std::max(c.MaxTicks, 3)) << c.Name;
        }
        EXPECT_LE(axis.Low, std::min(c.Span.Worst, 0.0)) << c.Name;
        EXPECT_GE(axis.High, c.Span.High) << c.Name;
        // A lower end that is a multiple of the step puts a tick on 0 dB even when the axis starts
        // below it.
        EXPECT_EQ(std::remainder(axis.Low, axis.Step), 0) << c.Name;
    }
    // The ticks a length has room for: labels of 15 pixels with 9 between them.
    EXPECT_EQ(TicksThatFit(240, 15, 9), 10);
    // Two labels and their gap take 15 + 9 + 15 = 39 pixels, more than either length here, but the
    // answer does not go below 2.
    EXPECT_EQ(TicksThatFit(30, 15, 9), 2);
    EXPECT_EQ(TicksThatFit(0, 15, 9), 2);
}

TEST(ResponseCurves, TheChartZoomsOutForReflectionsBeyondOne) {
    const std::vector<TComplex> inside{{0.3, 0.2}, {-0.9, 0.1}, {NAN, NAN}};
    const std::vector<TComplex> beyond{{0.3, 0.2}, {1.4, -0.2}};
    EXPECT_EQ(ChartRadius({&inside}, {}), 1.0);
    EXPECT_EQ(ChartRadius({&inside, &beyond}, {}), 1.5);
    // Markers count like curve points: magnitude 2.5 gives 3.0, and 250 is held at MaxChartRadius.
    EXPECT_EQ(ChartRadius({&inside}, {{0, 2.5}}), 3.0);
    EXPECT_EQ(ChartRadius({&inside}, {{0, 250}}), MaxChartRadius);
}

TEST(ResponseCurves, AMarkerReadsImpedanceVswrAndReturnLoss) {
    // The circuit alone: the marker reads the circuit's S11 with 50 ohm behind it.
    PortModel model = DefaultPortModel();
    model.Circuit = 0;
    const double f = 900e6;
    const TComplex g = CircuitOf(model, {f}).S11[0];
    // With no DUT the load reflection is 0, so the reading must equal S11 itself.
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
    // 900 MHz lies beyond the file's last point at 200 MHz; the reading is marked as not finite
    // rather than extrapolated.
    EXPECT_FALSE(ReadMarker(model, &dut, f).Finite);
}

TEST(ResponseCurves, AMarkerReadsTheElementItsImpedanceStandsFor) {
    constexpr double Pi = 3.14159265358979323846;
    const double f = 1e9, w = 2 * Pi * f;
    // Q is the reactance's magnitude over the resistance: 50 / 25 = 2 and 80 / 10 = 8, infinite
    // when the resistance is 0. Without a finite, nonzero reactance there is no element, and both
    // value and Q are 0.
    const struct {
        const char* Name;
        TComplex Z;
        EquivalentElement::Kind Kind;
        double Value, Q;
    } cases[] = {
        {"inductive", {25, 50}, EquivalentElement::Kind::Inductance, 50 / w, 2},
        {"capacitive", {10, -80}, EquivalentElement::Kind::Capacitance, 1 / (w * 80), 8},
        {"lossless", {0, 31.4}, EquivalentElement::Kind::Inductance, 31.4 / w, INFINITY},
        {"resistive", {50, 0}, EquivalentElement::Kind::None, 0, 0},
        {"an open", {INFINITY, 0}, EquivalentElement::Kind::None, 0, 0},
    };
    for (const auto& c : cases) {
        const EquivalentElement e = EquivalentOf(c.Z, f);
        EXPECT_EQ(e.What, c.Kind) << c.Name;
        EXPECT_NEAR(e.Value, c.Value, c.Value * 1e-12) << c.Name;
        EXPECT_EQ(e.Q, c.Q) << c.Name;
    }

    // A marker less marker 1: every quantity apart, the angle the short way round.
    const auto reading = [](double frequency, TComplex g) {
        MarkerReading m;
        m.Frequency = frequency;
        m.Reflection = g;
        m.Finite = true;
        m.Magnitude = std::abs(g);
        // The formulas here and below need a reflection magnitude strictly between 0 and 1, which
        // the four readings keep to.
        m.Impedance = 50.0 * (1.0 + g) / (1.0 - g);
        m.Vswr = (1 + m.Magnitude) / (1 - m.Magnitude);
        m.ReturnLossDb = -20 * std::log10(m.Magnitude);
        return m;
    };
    const MarkerReading one = reading(1e9, std::polar(0.5, 170 * Pi / 180));
    const MarkerReading two = reading(1.5e9, std::polar(0.25, -170 * Pi / 180));
    // The difference is the first argument less the second. The angles differ by -170 - 170 = -340
    // degrees, which the short way round is +20.
    const MarkerDelta d = DeltaOf(two, one);
    ASSERT_TRUE(d.Valid);
    EXPECT_EQ(d.Frequency, 0.5e9);
    EXPECT_NEAR(d.AngleDeg, 20, 1e-9);
    EXPECT_NEAR(d.Magnitude, -0.25, 1e-15);
    EXPECT_NEAR(d.ReturnLossDb, 20 * std::log10(2.0), 1e-12);
    // The VSWRs are 1.25 / 0.75 = 5/3 and 1.5 / 0.5 = 3.
    EXPECT_NEAR(d.Vswr, 5.0 / 3 - 3, 1e-12);
    // One inductive, one capacitive: no difference of their elements.
    EXPECT_FALSE(d.Equivalent.has_value());
    // Both capacitive: the difference of their capacitances.
    const MarkerReading three = reading(2e9, std::polar(0.4, -60 * Pi / 180));
    const MarkerReading four = reading(1e9, std::polar(0.3, -120 * Pi / 180));
    const MarkerDelta c = DeltaOf(three, four);
    // Each capacitance is taken at its own marker's frequency, 2 GHz and 1 GHz; using one
    // frequency for both would give another difference.
    const EquivalentElement a = EquivalentOf(three.Impedance, 2e9), b = EquivalentOf(four.Impedance, 1e9);
    ASSERT_EQ(a.What, EquivalentElement::Kind::Capacitance);
    ASSERT_EQ(b.What, EquivalentElement::Kind::Capacitance);
    ASSERT_TRUE(c.Equivalent.has_value());
    EXPECT_NEAR(*c.Equivalent, a.Value - b.Value, 1e-24);
    EXPECT_NEAR(c.Q, a.Q - b.Q, 1e-12);
    // All quantities stay usable in this copy, so the Finite flag alone must make the difference
    // invalid.
    MarkerReading none = two;
    none.Finite = false;
    EXPECT_FALSE(DeltaOf(none, one).Valid);
}

// A series R-L-C of 50 ohm at resonance: the return loss reaches 10 dB where the reactance is
// +-100/3 ohm, which gives the edges in closed form.
TEST(ResponseCurves, TheMarkerSearchFindsTheBestMatchAndItsEdges) {
    constexpr double Pi = 3.14159265358979323846;
    constexpr double L = 10e-9, C = 0.4e-12, R = 50;
    ResponseTrace trace;
    // Gives 4001 points, 0.25 MHz apart, from 2 to 3 GHz. The resonance, near 2.517 GHz, and both
    // 10 dB edges, near 2.265 and 2.796 GHz, lie inside.
    for (int k = 0; k <= 4000; ++k) {
        const double f = 2e9 + 1e9 * k / 4000, w = 2 * Pi * f;
        const TComplex z{R, w * L - 1 / (w * C)};
        const TComplex g = (z - 50.0) / (z + 50.0);
        trace.Frequencies.push_back(f);
        trace.Reflection.push_back(g);
        trace.ReturnLossDb.push_back(std::abs(g) == 0 ? INFINITY : -20 * std::log10(std::abs(g)));
    }
    // The reflection is jX / (100 + jX). Setting its squared magnitude to 0.1 gives X^2 = 1000 /
    // 0.9, so X = 100/3.
    const double x = 100.0 / 3;
    // Solves w L - 1 / (w C) = sign * x, that is L w^2 - sign * x * w - 1/C = 0, for its positive
    // root and divides by 2 pi.
    const auto edge = [&](double sign) { return (sign * x + std::sqrt(x * x + 4 * L / C)) / (2 * L) / (2 * Pi); };
    const double resonance = 1 / (2 * Pi * std::sqrt(L * C));
    const MarkerSearch sweep = SearchBestMatch(trace, {}, 10);
    ASSERT_TRUE(sweep.Found);
    // The best match is a point of the trace, so it can miss the resonance by part of a step; the
    // edges are interpolated and held to a tighter tolerance.
    EXPECT_NEAR(sweep.BestFrequency, resonance, 0.25e6);
    ASSERT_TRUE(sweep.Lower && sweep.Upper);
    // Linear in dB between points 0.25 MHz apart.
    EXPECT_NEAR(*sweep.Lower, edge(-1), 0.02e6);
    EXPECT_NEAR(*sweep.Upper, edge(1), 0.02e6);
    EXPECT_NEAR(*sweep.Bandwidth(), edge(1) - edge(-1), 0.04e6);

    // Within a band beside the resonance the best match is the band's end nearest it; its edges are
    // still looked for along the whole curve.
    const MarkerSearch band = SearchBestMatch(trace, {{2.9e9, 2.95e9}}, 10);
    ASSERT_TRUE(band.Found);
    // 2.9 GHz is point 3600 of the trace and hit exactly, so the band's end counts as inside it.
    EXPECT_EQ(band.BestFrequency, 2.9e9);
    // A level the band's best does not reach has no edges.
    const MarkerSearch high = SearchBestMatch(trace, {{2.9e9, 2.95e9}}, band.BestReturnLossDb + 1);
    EXPECT_FALSE(high.Lower || high.Upper || high.Bandwidth());
    // A band without points finds nothing.
    EXPECT_FALSE(SearchBestMatch(trace, {{4e9, 5e9}}, 10).Found);

    // The nearest point, by halving.
    const std::vector<double> f{1, 2, 4, 8};
    // The frequencies must rise for the halving to work. A tie goes to the lower index, as 3.0
    // between 2 and 4 shows, and values outside the list give its first or last point.
    for (const auto& [at, index] : {std::pair{0.0, 0u}, std::pair{1.4, 0u}, std::pair{1.6, 1u}, std::pair{3.0, 1u},
                                   std::pair{3.1, 2u}, std::pair{100.0, 3u}})
        EXPECT_EQ(NearestIndex(f, at), index) << at;
}

} // namespace
} // namespace zemra
