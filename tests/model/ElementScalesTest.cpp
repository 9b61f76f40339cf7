#include "model/ElementScales.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zemra {
namespace {

constexpr std::int32_t E6 = 0, E12 = 1, E24 = 2, Smooth = 3;

// Scale values are products of a series entry and a power of ten, so they may differ from the
// literal in the last bit.
void ExpectValue(double actual, double expected, const std::string& what) {
    if (expected == 0.0 || std::isinf(expected))
        EXPECT_EQ(actual, expected) << what;
    else
        EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-12) << what;
}

TEST(ElementScales, SliderMovesFivePercentPerPosition) {
    const struct {
        double base;
        std::int32_t position;
        double expected;
    } cases[] = {
        {50, 0, 50}, {50, 2, 55}, {50, -2, 50 / 1.1}, {1e-9, 44, 3.2e-9}, {1e-9, -44, 1e-9 / 3.2}, {0, 44, 0},
    };
    for (const auto& c : cases)
        ExpectValue(SliderValue(c.base, c.position), c.expected,
                    std::to_string(c.base) + " at " + std::to_string(c.position));
}

TEST(ElementScales, EffectiveValueInEveryMode) {
    const struct {
        double base;
        std::int32_t position;
        double e6, e12, e24, smooth;
    } cases[] = {
        {50, 2, 47, 56, 56, 55}, {50, -2, 47, 47, 47, 45.5}, {1e-9, 44, 3.3e-9, 3.3e-9, 3.3e-9, 3.2e-9},
        {0, 30, 0, 0, 0, 0},     {0, -44, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PortModel model;
        model.Base(ElementSlot::R2) = c.base;
        model.Track(ElementSlot::R2) = c.position;
        const std::string what = std::to_string(c.base) + " at " + std::to_string(c.position);
        const double expected[] = {c.e6, c.e12, c.e24, c.smooth};
        for (std::int32_t mode : {E6, E12, E24, Smooth}) {
            model.Mode = mode;
            ExpectValue(EffectiveValue(model, ElementSlot::R2), expected[mode],
                        what + " mode " + std::to_string(mode));
        }
        PortModelTable table;
        table.SetPort(3, model);
        EXPECT_EQ(EffectiveValue(table, 3, ElementSlot::R2), EffectiveValue(model, ElementSlot::R2)) << what;
    }
}

TEST(ElementScales, SnapToScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::int32_t mode;
        int steps;
        double expected;
    } cases[] = {
        // Nearest entry; of two at equal distance the smaller one.
        {4.0e-12, E6, 0, 3.3e-12},
        {9.5, E12, 0, 10},
        {9.4, E24, 0, 9.1},
        {9.6, E24, 0, 10},
        {999.6, E24, 0, 1000},
        // One entry up or down, across the decade.
        {6.8e-9, E6, 1, 10e-9},
        {1e-9, E6, -1, 0.68e-9},
        {1.234e-9, E12, 1, 1.5e-9},
        {8.2, E12, 1, 10},
        {1.0, E24, -1, 0.91},
        // Three significant digits, a half going up; steps on the grid of the starting decade.
        {1.234e-9, Smooth, 0, 1.23e-9},
        {1.234e-9, Smooth, 1, 1.24e-9},
        {1.234e-9, Smooth, 10, 1.33e-9},
        {1.234e-9, Smooth, -10, 1.13e-9},
        {999.6, Smooth, 0, 1000},
        {10.0e-9, Smooth, -1, 9.9e-9},
        {9.99e-9, Smooth, 1, 10.0e-9},
        {1e-14, Smooth, -1, 0},
        {45.4545, 7, 0, 45.5}, // any other mode code is Smooth
        // The smallest value.
        {9.99e-15, E6, 0, 0},
        {9.99e-15, Smooth, 0, 0},
        {1e-14, E6, 0, 1e-14},
        {1e-14, E24, 0, 1e-14},
        {0, E12, 1, 0},
        {-5, E12, 0, 0},
        {-5, Smooth, 3, 0},
        {nan, E6, 0, 1e-14},
        // An infinite value (a huge base moved up by the slider) has no decade and stays as it is.
        {inf, E12, 0, inf},
        {inf, Smooth, 0, inf},
    };
    for (const auto& c : cases)
        ExpectValue(SnapToScale(c.value, c.mode, c.steps), c.expected,
                    std::to_string(c.value) + " mode " + std::to_string(c.mode) + " steps " +
                        std::to_string(c.steps));
}

// Halves and ties are decided on the decimal value, whatever the binary value's last bits; the result
// is the double nearest to the decimal, so equality holds on every platform.
TEST(ElementScales, HalvesGoUpAndTiesTakeTheSmallerEntry) {
    const struct {
        double base;
        std::int32_t position;
        std::int32_t mode;
        int steps;
        double expected;
    } cases[] = {
        // Smooth: a half goes up, also where the binary value lies just below it.
        {3.3e-9, 3, Smooth, 0, 3.80e-9},
        {1.235, 0, Smooth, 0, 1.24},
        {2.675e-12, 0, Smooth, 0, 2.68e-12},
        {1.005e3, 0, Smooth, 0, 1.01e3},
        {9.995e-6, 0, Smooth, 0, 10.0e-6},
        {1.225, 0, Smooth, 1, 1.24},
        {1.2449999, 0, Smooth, 0, 1.24},
        {3.5e-14, 0, Smooth, 0, 4e-14}, // the grid of the smallest value
        {1.0, 0, Smooth, 100'000, 1001.0}, // many steps stay on the starting decade's grid
        {1.0, 0, Smooth, -100'000, 0},
        {1.1, 0, 9, 0, 1.1},
        // E-series: of two equally near entries the smaller wins.
        {1.25e-9, 0, E6, 0, 1.0e-9},
        {1.85, 0, E6, 0, 1.5},
        {1.0e-12, 2, E12, 0, 1.0e-12}, // 1.1 pF
        {3.6, 0, E12, 0, 3.3},
        {1.05e6, 0, E24, 0, 1.0e6},
        {4.5, 0, E24, 0, 4.3},
        {1.10001, 0, E12, 0, 1.2},
        // A tie between the last entry and 10 keeps the last entry.
        {8.4e-9, 0, E6, 0, 6.8e-9},
        {9.1, 0, E12, 0, 8.2},
        {9.55e-12, 0, E24, 0, 9.1e-12},
        {9.5501, 0, E24, 0, 10},
        // A step from a tie starts at the entry the tie kept.
        {1.1, 0, E12, 1, 1.2},
        {9.1, 0, E12, 1, 10},
        {9.55, 0, E24, -1, 8.2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapToScale(SliderValue(c.base, c.position), c.mode, c.steps), c.expected)
            << c.base << " at " << c.position << " mode " << c.mode << " steps " << c.steps;
}

TEST(ElementScales, StepValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        int rate;
        ElementSlot slot;
        std::int32_t mode;
        double expected;
    } cases[] = {
        // A value of 0 or less jumps to the slot kind's start value without a step.
        {0, 1, ElementSlot::R, E12, 1e-6},
        {0, -10, ElementSlot::R1, Smooth, 1e-6},
        {0, 1, ElementSlot::G2, E6, 1e-7},
        {-3, 1, ElementSlot::G, Smooth, 1e-7},
        {0, 1, ElementSlot::L, E24, 1e-14},
        {nan, 1, ElementSlot::C1, Smooth, 1e-14},
        // One series entry per call whatever the rate.
        {1.234e-9, 10, ElementSlot::L, E12, 1.5e-9},
        {1.5e-9, -10, ElementSlot::L, E12, 1.2e-9},
        {6.8e-12, 1, ElementSlot::C, E6, 10e-12},
        // Smooth moves by the rate.
        {1.234e-9, 10, ElementSlot::L, Smooth, 1.33e-9},
        {1.234e-9, -1, ElementSlot::L, Smooth, 1.22e-9},
    };
    for (const auto& c : cases) {
        double value = c.value;
        StepValue(value, c.rate, c.slot, c.mode);
        ExpectValue(value, c.expected,
                    std::to_string(c.value) + " rate " + std::to_string(c.rate) + " mode " +
                        std::to_string(c.mode));
    }
}

} // namespace
} // namespace zemra
