#include "tuning/MatchSynthesis.h"

#include "model/ElementScales.h"
#include "model/SParameters.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace zemra {
namespace {

using S = ElementSlot;

// The reflection at the test port, worked out here from the circuit's S-parameters.
double InputMagnitude(std::int32_t topology, const std::array<double, SlotCount>& values, double f,
                      TComplex load) {
    PortSParameters s;
    ComputePortSParameters(topology, values, {f}, s);
    return std::abs(s.S11[0] + s.S12[0] * s.S21[0] * load / (1.0 - s.S22[0] * load));
}

// An independent reference: the ideal circuit worked out with impedances from the load towards the
// test port. An element whose value and loss are both 0 is absent (a series one a short, a shunt one
// open); between the two shunt elements of Shunt L - Shunt C lies a plain wire.
struct ReferenceElement {
    S Value, Loss;
    bool Inductor, Series;
};
struct ReferenceResult {
    TComplex Reflection;
    double Efficiency;
};

ReferenceResult Reference(std::int32_t topology, const std::array<double, SlotCount>& v, double f,
                          TComplex load) {
    // From the test port to the DUT port.
    const std::array<std::array<ReferenceElement, 2>, 9> circuits{{
        {{{S::L, S::R, true, true}, {S::C, S::G, false, false}}},
        {{{S::C, S::G, false, false}, {S::L, S::R, true, true}}},
        {{{S::L, S::R, true, false}, {S::C, S::G, false, true}}},
        {{{S::C, S::G, false, true}, {S::L, S::R, true, false}}},
        {{{S::L, S::R, true, false}, {S::C, S::G, false, false}}},
        {{{S::C1, S::G1, false, true}, {S::C2, S::G2, false, false}}},
        {{{S::C2, S::G2, false, false}, {S::C1, S::G1, false, true}}},
        {{{S::L1, S::R1, true, true}, {S::L2, S::R2, true, false}}},
        {{{S::L2, S::R2, true, false}, {S::L1, S::R1, true, true}}},
    }};
    const double w = 2 * std::numbers::pi * f;
    const TComplex zLoad = 50.0 * (1.0 + load) / (1.0 - load);
    TComplex z = zLoad;
    // The current into the load per unit current at the test port.
    TComplex currentShare = 1.0;
    for (int e = 1; e >= 0; --e) {
        const ReferenceElement& el = circuits[std::size_t(topology)][std::size_t(e)];
        const double value = v[CodeOf(el.Value)], loss = v[CodeOf(el.Loss)];
        if (value == 0 && loss == 0)
            continue;
        // Inductor: R + j w L in series; capacitor: G + j w C in parallel.
        const TComplex zElement = el.Inductor ? TComplex(loss, w * value) : 1.0 / TComplex(loss, w * value);
        if (el.Series) {
            z += zElement;
        } else {
            currentShare *= zElement / (zElement + z);
            z = z * zElement / (z + zElement);
        }
    }
    return {(z - 50.0) / (z + 50.0), std::norm(currentShare) * zLoad.real() / z.real()};
}

double ReferenceMagnitude(std::int32_t topology, const std::array<double, SlotCount>& values, double f,
                          TComplex load) {
    return std::abs(Reference(topology, values, f, load).Reflection);
}

// What the rounding around the circuit computation's thru leaves of a perfect match.
constexpr double ThruResidue = 1e-5;

std::array<double, SlotCount> Lossless() {
    return {};
}

std::array<double, SlotCount> Lossy() {
    std::array<double, SlotCount> v{};
    v[CodeOf(S::R)] = 0.8;
    v[CodeOf(S::G)] = 2e-4;
    v[CodeOf(S::R1)] = 0.5;
    v[CodeOf(S::R2)] = 1.2;
    v[CodeOf(S::G1)] = 1e-4;
    v[CodeOf(S::G2)] = 3e-4;
    return v;
}

std::array<double, SlotCount> WithValues(std::int32_t topology, std::array<double, SlotCount> v,
                                         const std::array<double, 2>& pair) {
    const auto slots = MatchedSlots(topology);
    v[CodeOf(slots[0])] = pair[0];
    v[CodeOf(slots[1])] = pair[1];
    return v;
}

// Loads over the whole chart, off the centre (where the two shunt elements have a continuum of
// lossless solutions).
std::vector<TComplex> ChartLoads() {
    std::vector<TComplex> loads;
    for (const double radius : {0.15, 0.4, 0.65, 0.85, 0.95})
        for (int k = 0; k < 10; ++k)
            loads.push_back(std::polar(radius, 2 * std::numbers::pi * (k + 0.3) / 10));
    return loads;
}

constexpr double F0 = 900e6;

TEST(MatchSynthesis, HandWorkedLosslessMatches) {
    // At omega = 1e9 rad/s a 100 ohm load is matched by X = 50 ohm and B = 10 mS on the load side,
    // a 25 ohm load by X = 25 ohm and B = 20 mS on the test-port side.
    const double f = 1e9 / (2 * std::numbers::pi);
    struct Case {
        double LoadOhms;
        std::int32_t Topology;
        std::vector<std::array<double, 2>> Values;
    };
    const std::vector<Case> cases = {
        {100, 0, {{50e-9, 10e-12}}},
        {100, 3, {{100e-9, 20e-12}}},
        {100, 1, {}},
        {100, 2, {}},
        {100, 5, {}},
        {100, 7, {}},
        {100, 4, {}},
        {25, 1, {{25e-9, 20e-12}}},
        {25, 2, {{50e-9, 40e-12}}},
        {25, 6, {}},
        {25, 8, {}},
        {25, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.LoadOhms << " ohm, topology " << c.Topology);
        const auto solutions = SynthesizeMatch(c.Topology, ReflectionOf(c.LoadOhms), f, Lossless(), 3);
        ASSERT_EQ(solutions.size(), c.Values.size());
        for (std::size_t i = 0; i < solutions.size(); ++i) {
            EXPECT_NEAR(solutions[i].Exact[0], c.Values[i][0], 1e-9 * c.Values[i][0]);
            EXPECT_NEAR(solutions[i].Exact[1], c.Values[i][1], 1e-9 * c.Values[i][1]);
        }
    }
}

TEST(MatchSynthesis, SingleElementMatches) {
    // 40 - j20 ohm lies on the g = 1 circle: a shunt inductor of B = -10 mS matches it alone.
    // 50 - j30 ohm lies on the r = 1 circle: a series inductor of X = 30 ohm matches it alone.
    const double w = 2 * std::numbers::pi * 1e9;
    const double shuntL = 1 / (0.01 * w), seriesL = 30 / w;
    struct Case {
        TComplex Load;
        std::int32_t Topology;
        std::array<double, 2> Values; // in MatchedSlots order
    };
    const std::vector<Case> cases = {
        {{40, -20}, 2, {shuntL, 0}},  {{40, -20}, 3, {shuntL, 0}},  {{40, -20}, 4, {shuntL, 0}},
        {{40, -20}, 7, {0, shuntL}},  {{40, -20}, 8, {0, shuntL}},  {{50, -30}, 0, {seriesL, 0}},
        {{50, -30}, 1, {seriesL, 0}}, {{50, -30}, 7, {seriesL, 0}}, {{50, -30}, 8, {seriesL, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Load << ", topology " << c.Topology);
        const TComplex load = ReflectionOf(c.Load);
        ASSERT_LT(ReferenceMagnitude(c.Topology, WithValues(c.Topology, Lossless(), c.Values), 1e9, load),
                  1e-12);
        const auto solutions = SynthesizeMatch(c.Topology, load, 1e9, Lossless(), 3);
        const bool found = std::any_of(solutions.begin(), solutions.end(), [&](const MatchSolution& s) {
            return std::fabs(s.Exact[0] - c.Values[0]) <= 1e-9 * c.Values[0] &&
                   std::fabs(s.Exact[1] - c.Values[1]) <= 1e-9 * c.Values[1];
        });
        EXPECT_TRUE(found);
    }
}

TEST(MatchSynthesis, LossyShuntPairMatches) {
    // 12.5 - j30 ohm at 900 MHz with lossy elements: two solutions, both exact by the reference.
    const TComplex load = ReflectionOf({12.5, -30});
    const auto solutions = SynthesizeMatch(4, load, F0, Lossy(), 3);
    ASSERT_FALSE(solutions.empty());
    for (const MatchSolution& s : solutions)
        EXPECT_LE(ReferenceMagnitude(4, WithValues(4, Lossy(), s.Exact), F0, load), MatchTolerance);
}

TEST(MatchSynthesis, EfficiencyShowsMatchesMadeByTheLoss) {
    // A lossless reactance is matched only by the 50 ohm loss resistor of the default inductor:
    // nothing reaches the load.
    std::array<double, SlotCount> defaults{};
    defaults[CodeOf(S::R)] = 50;
    const TComplex reactance = ReflectionOf({0, -50});
    const auto lossy = SynthesizeMatch(1, reactance, 1e9, defaults, 3);
    ASSERT_FALSE(lossy.empty());
    for (const MatchSolution& s : lossy) {
        EXPECT_NEAR(s.Efficiency, Reference(1, WithValues(1, defaults, s.Exact), 1e9, reactance).Efficiency,
                    1e-12);
        EXPECT_LT(s.Efficiency, 1e-9);
    }
    // Lossless elements deliver everything.
    for (const MatchSolution& s : SynthesizeMatch(0, ReflectionOf(100.0), 1e9, Lossless(), 3))
        EXPECT_DOUBLE_EQ(s.Efficiency, 1.0);
}

TEST(MatchSynthesis, EverySolutionMatchesThroughTheCircuit) {
    int solved = 0;
    for (const auto& values : {Lossless(), Lossy()}) {
        for (const TComplex load : ChartLoads()) {
            for (std::int32_t t = 0; t < TopologyCount; ++t) {
                SCOPED_TRACE(::testing::Message() << "topology " << t << ", load " << load);
                for (const std::int32_t mode : {0, 3}) {
                    const auto solutions = SynthesizeMatch(t, load, F0, values, mode);
                    EXPECT_LE(solutions.size(), 2u);
                    for (const MatchSolution& s : solutions) {
                        ++solved;
                        for (const double v : s.Exact)
                            EXPECT_TRUE(std::isfinite(v) && v >= 0) << v;
                        EXPECT_LE(ReferenceMagnitude(t, WithValues(t, values, s.Exact), F0, load),
                                  MatchTolerance);
                        EXPECT_LE(InputMagnitude(t, WithValues(t, values, s.Exact), F0, load), ThruResidue);
                        EXPECT_NEAR(s.Efficiency,
                                    Reference(t, WithValues(t, values, s.Exact), F0, load).Efficiency, 1e-9);
                        // The snapped pair is what the circuit computes once the values pass
                        // through the scale, and no worse than the nearest scale values.
                        const std::array<double, 2> nearest{SnapToScale(s.Exact[0], mode, 0),
                                                            SnapToScale(s.Exact[1], mode, 0)};
                        std::array<double, 2> effective{SnapToScale(s.Snapped[0], mode, 0),
                                                        SnapToScale(s.Snapped[1], mode, 0)};
                        EXPECT_EQ(effective, s.Snapped);
                        EXPECT_DOUBLE_EQ(s.SnappedReflection,
                                         InputMagnitude(t, WithValues(t, values, effective), F0, load));
                        EXPECT_LE(s.SnappedReflection,
                                  InputMagnitude(t, WithValues(t, values, nearest), F0, load));
                    }
                }
            }
        }
    }
    EXPECT_GT(solved, 400);
}

// A brute-force search over both element values: a log grid of reactances and susceptances from
// 1/300 to 300 times the reference (and an absent element), then Newton steps in log space from
// every grid point that is a local minimum. Returns the exact matches found and the smallest
// reflection reached.
struct ScanResult {
    std::vector<std::array<double, 2>> Matches;
    double Smallest = 1;
};

ScanResult Scan(std::int32_t topology, const std::array<double, SlotCount>& values, TComplex load) {
    constexpr int N = 30;
    const double omega = 2 * std::numbers::pi * F0;
    const auto slots = MatchedSlots(topology);
    const auto valueAt = [&](int slot, double parameter) {
        const bool inductor = KindOf(slots[slot]) == SlotKind::Inductance;
        return inductor ? parameter * 50 / omega : parameter / (omega * 50);
    };
    const auto reflection = [&](double a, double b) {
        return ReferenceMagnitude(topology, WithValues(topology, values, {a, b}), F0, load);
    };
    std::vector<double> grid(N + 1, 0.0);
    for (int i = 1; i <= N; ++i)
        grid[i] = std::pow(10.0, -2.5 + 5.0 * (i - 1) / (N - 1));
    std::vector<double> table((N + 1) * (N + 1));
    for (int i = 0; i <= N; ++i)
        for (int k = 0; k <= N; ++k)
            table[i * (N + 1) + k] = reflection(valueAt(0, grid[i]), valueAt(1, grid[k]));

    ScanResult result;
    for (int i = 0; i <= N; ++i) {
        for (int k = 0; k <= N; ++k) {
            const double here = table[i * (N + 1) + k];
            result.Smallest = std::min(result.Smallest, here);
            bool minimum = here < 0.3;
            for (int di = -1; di <= 1 && minimum; ++di)
                for (int dk = -1; dk <= 1 && minimum; ++dk) {
                    const int ni = i + di, nk = k + dk;
                    if (ni >= 0 && ni <= N && nk >= 0 && nk <= N)
                        minimum = table[ni * (N + 1) + nk] >= here;
                }
            if (!minimum || (i == 0 && k == 0))
                continue;
            // Gauss-Newton on log(a), log(b) with the complex reflection as two residuals; on the
            // edge of an absent element, on the other value alone.
            double x = i == 0 ? 0 : std::log(valueAt(0, grid[i]));
            double y = k == 0 ? 0 : std::log(valueAt(1, grid[k]));
            const auto complexAt = [&](double lx, double ly) {
                return Reference(topology,
                                 WithValues(topology, values,
                                            {i == 0 ? 0.0 : std::exp(lx), k == 0 ? 0.0 : std::exp(ly)}),
                                 F0, load)
                    .Reflection;
            };
            TComplex g = complexAt(x, y);
            for (int step = 0; step < 60 && std::abs(g) > 1e-12; ++step) {
                const double h = 1e-7;
                const TComplex gx = (complexAt(x + h, y) - g) / h, gy = (complexAt(x, y + h) - g) / h;
                double sx = 0, sy = 0;
                if (i == 0 || k == 0) {
                    // Least squares in the one free value.
                    const TComplex d = i == 0 ? gy : gx;
                    if (!(std::norm(d) > 1e-300))
                        break;
                    (i == 0 ? sy : sx) = (std::conj(d) * g).real() / std::norm(d);
                } else {
                    const double det = gx.real() * gy.imag() - gy.real() * gx.imag();
                    if (!(std::fabs(det) > 1e-300))
                        break;
                    sx = (g.real() * gy.imag() - gy.real() * g.imag()) / det;
                    sy = (gx.real() * g.imag() - g.real() * gx.imag()) / det;
                }
                double scale = 1;
                TComplex next = complexAt(x - sx, y - sy);
                while (!(std::abs(next) < std::abs(g)) && scale > 1e-4) {
                    scale *= 0.5;
                    next = complexAt(x - scale * sx, y - scale * sy);
                }
                if (!(std::abs(next) < std::abs(g)))
                    break;
                x -= scale * sx;
                y -= scale * sy;
                g = next;
            }
            result.Smallest = std::min(result.Smallest, std::abs(g));
            if (std::abs(g) <= MatchTolerance)
                result.Matches.push_back({i == 0 ? 0.0 : std::exp(x), k == 0 ? 0.0 : std::exp(y)});
        }
    }
    return result;
}

TEST(MatchSynthesis, BruteForceFindsNothingUnreported) {
    int none = 0, found = 0;
    for (const auto& values : {Lossless(), Lossy()}) {
        for (const TComplex load : ChartLoads()) {
            for (std::int32_t t = 0; t < TopologyCount; ++t) {
                SCOPED_TRACE(::testing::Message() << "topology " << t << ", load " << load);
                const auto solutions = SynthesizeMatch(t, load, F0, values, 3);
                const ScanResult scan = Scan(t, values, load);
                if (solutions.empty()) {
                    ++none;
                    EXPECT_GT(scan.Smallest, 1e-6);
                }
                for (const auto& match : scan.Matches) {
                    ++found;
                    const bool reported =
                        std::any_of(solutions.begin(), solutions.end(), [&](const MatchSolution& s) {
                            return std::fabs(s.Exact[0] - match[0]) <= 1e-5 * match[0] + 1e-30 &&
                                   std::fabs(s.Exact[1] - match[1]) <= 1e-5 * match[1] + 1e-30;
                        });
                    EXPECT_TRUE(reported) << match[0] << ", " << match[1];
                }
            }
        }
    }
    EXPECT_GT(none, 100);
    EXPECT_GT(found, 200);
}

TEST(MatchSynthesis, EdgeLoadsAndInputs) {
    // A 50 ohm load needs no element: each topology gives a match with both elements absent.
    for (std::int32_t t = 0; t < TopologyCount; ++t) {
        const auto solutions = SynthesizeMatch(t, 0.0, F0, Lossless(), 3);
        ASSERT_FALSE(solutions.empty()) << t;
        for (const MatchSolution& s : solutions)
            EXPECT_LE(ReferenceMagnitude(t, WithValues(t, Lossless(), s.Exact), F0, 0.0), MatchTolerance);
    }
    // A lossless element cannot match a lossless reactance, an open or a short; nor does anything
    // come from a topology outside the list or a frequency that is not positive.
    for (std::int32_t t = 0; t < TopologyCount; ++t) {
        for (const TComplex load : {TComplex{0, 1}, TComplex{1, 0}, TComplex{-1, 0}, std::polar(1.0, 2.0)})
            EXPECT_TRUE(SynthesizeMatch(t, load, F0, Lossless(), 3).empty()) << t << load;
        EXPECT_TRUE(SynthesizeMatch(t, 0.3, 0.0, Lossless(), 3).empty());
        EXPECT_TRUE(SynthesizeMatch(t, 0.3, std::nan(""), Lossless(), 3).empty());
    }
    EXPECT_TRUE(SynthesizeMatch(9, 0.3, F0, Lossless(), 3).empty());
    EXPECT_TRUE(SynthesizeMatch(-1, 0.3, F0, Lossless(), 3).empty());
}

TEST(MatchSynthesis, FinderValuesDropEveryLossWhenLossless) {
    PortModel model = DefaultPortModel();
    const auto stored = FinderValues(model, MatchLosses::AsStored);
    EXPECT_EQ(stored, EffectiveValues(model));
    const auto lossless = FinderValues(model, MatchLosses::Lossless);
    for (const S slot : {S::R, S::G, S::R1, S::R2, S::G1, S::G2}) {
        EXPECT_GT(stored[CodeOf(slot)], 0);
        EXPECT_EQ(lossless[CodeOf(slot)], 0);
    }
    for (const S slot : {S::L, S::C, S::L1, S::L2, S::C1, S::C2})
        EXPECT_EQ(lossless[CodeOf(slot)], stored[CodeOf(slot)]);
}

TEST(MatchSynthesis, ReflectionOfTheCircuitAndImpedances) {
    const TComplex z{12.5, -30};
    EXPECT_NEAR(std::abs(ImpedanceOf(ReflectionOf(z)) - z), 0, 1e-12);
    EXPECT_EQ(ReflectionOf(50.0), TComplex{});
    std::array<double, SlotCount> v = Lossy();
    v[CodeOf(S::L)] = 3e-9;
    v[CodeOf(S::C)] = 4e-12;
    const TComplex load{0.2, -0.4};
    EXPECT_DOUBLE_EQ(std::abs(InputReflection(2, v, F0, load)), InputMagnitude(2, v, F0, load));
    EXPECT_EQ(TopologyName(4), "Shunt L - Shunt C");
    EXPECT_EQ(TopologyName(9), "");
}

} // namespace
} // namespace zemra
