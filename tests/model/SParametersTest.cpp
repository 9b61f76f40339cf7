/*
 * Checks the S-parameters at 50 ohm that ComputePortSParameters derives from a topology code, the
 * twelve element values and a list of frequencies. One set of worked values serves most cases;
 * others change single slots to reach zero frequency, absent elements or a vanishing denominator.
 * Fixed numbers pin the results at 1 GHz, and the remaining cases rest on properties such as
 * mirror symmetry and equal transmission both ways. The output arrays hold one entry per frequency
 * and are refilled on every call.
 */
#include "model/SParameters.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zemra {
namespace {

// R = 2 ohm, L = 3 nH, C = 4 pF, G = 5 mS, L1 = 6 nH, L2 = 7 nH, R1 = 8 ohm, R2 = 9 ohm, C1 = 10 pF,
// C2 = 11 pF, G1 = 12 mS, G2 = 13 mS, in slot order.
constexpr std::array<double, SlotCount> WorkedValues = {2, 3e-9, 4e-12,  5e-3,   6e-9,  7e-9,
                                                        8, 9,    10e-12, 11e-12, 12e-3, 13e-3};

// Starts from an empty result each time, so nothing of an earlier calculation can reach a
// comparison. Reusing a result is covered separately at the end.
PortSParameters Compute(std::int32_t topology, const std::array<double, SlotCount>& values,
                        const std::vector<double>& frequencies) {
    PortSParameters s;
    ComputePortSParameters(topology, values, frequencies, s);
    return s;
}

void ExpectNear(TComplex actual, TComplex expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << what;
}

// Row 0 by hand: the series arm is Z = 2 + 18.85j ohm and the shunt arm Y = 0.005 + 0.02513j S.
// S21 = 2 / (2 + ZY + Z/50 + 50Y) = 2 / (1.82626 + 1.77814j) = 0.56218 - 0.54737j.
TEST(SParameters, WorkedValuesAtOneGigahertz) {
    const struct {
        std::int32_t topology;
        TComplex s11, s21, s22;
    } cases[] = {
        {0, {-0.390579, -0.022247}, {0.562185, -0.547372}, {-0.208974, -0.357329}},
        {1, {-0.208974, -0.357329}, {0.562185, -0.547372}, {-0.390579, -0.022247}},
        {2, {-0.556398, 0.524429}, {0.057332, 0.493207}, {-0.366995, -0.480087}},
        {3, {-0.366995, -0.480087}, {0.057332, 0.493207}, {-0.556398, 0.524429}},
        {4, {-0.387777, 0.330873}, {0.612222, 0.330872}, {-0.387777, 0.330873}},
        {5, {-0.405777, -0.651484}, {0.311694, -0.257971}, {-0.749249, -0.368825}},
        {6, {-0.749249, -0.368825}, {0.311694, -0.257971}, {-0.405777, -0.651484}},
        {7, {0.183143, 0.586659}, {0.610115, 0.064628}, {-0.340995, 0.534985}},
        {8, {-0.340995, 0.534985}, {0.610115, 0.064628}, {0.183143, 0.586659}},
    };
    for (const auto& c : cases) {
        const PortSParameters s = Compute(c.topology, WorkedValues, {1e9});
        ASSERT_EQ(s.S11.size(), 1u);
        const std::string what = "topology " + std::to_string(c.topology);
        // The expected numbers are rounded to six decimals, so half a unit of the last digit is
        // the tightest tolerance that fits them.
        ExpectNear(s.S11[0], c.s11, 5e-7, what + " S11");
        ExpectNear(s.S21[0], c.s21, 5e-7, what + " S21");
        ExpectNear(s.S12[0], c.s21, 5e-7, what + " S12");
        ExpectNear(s.S22[0], c.s22, 5e-7, what + " S22");
    }
}

TEST(SParameters, MirrorImagesExchangeTheReflections) {
    const std::vector<double> frequencies = {0, 1e6, 250e6, 1e9, 6e9};
    // Topology 4 has no partner here: both its elements are shunts, and its two reflections are
    // equal already.
    for (const auto& [a, b] : {std::pair{0, 1}, {2, 3}, {5, 6}, {7, 8}}) {
        const PortSParameters s = Compute(a, WorkedValues, frequencies);
        const PortSParameters m = Compute(b, WorkedValues, frequencies);
        for (std::size_t k = 0; k < frequencies.size(); ++k) {
            const std::string what =
                std::to_string(a) + "/" + std::to_string(b) + " at " + std::to_string(frequencies[k]);
            // Equality is exact, so a topology and its mirror image must also round alike;
            // reordering the arithmetic for just one of them can break this.
            EXPECT_EQ(s.S21[k], m.S21[k]) << what;
            EXPECT_EQ(s.S11[k], m.S22[k]) << what;
            EXPECT_EQ(s.S22[k], m.S11[k]) << what;
        }
    }
}

TEST(SParameters, TransmissionIsTheSameBothWays) {
    const std::vector<double> frequencies = {0, 10e6, 1e9, 3.3e9, 20e9};
    // Both ends of the loop lie one step outside the known codes, so the rule is held for unknown
    // topologies too.
    for (std::int32_t topology = -1; topology <= TopologyCount; ++topology) {
        const PortSParameters s = Compute(topology, WorkedValues, frequencies);
        EXPECT_EQ(s.S21, s.S12) << topology;
    }
}

TEST(SParameters, ElementsOfValueZeroDropOut) {
    // Series positions become a near-ideal thru, shunt positions an open.
    const std::array<double, SlotCount> zeros{};
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        const PortSParameters s = Compute(topology, zeros, {1e9});
        const std::string what = "topology " + std::to_string(topology);
        ExpectNear(s.S11[0], {0, 0}, 1e-6, what);
        ExpectNear(s.S22[0], {0, 0}, 1e-6, what);
        ExpectNear(s.S21[0], {1, 0}, 1e-6, what);
        // A series 1e9 S is 1e-9 ohm, which makes S21 = 100 / (100 + 1e-9), about 1 - 1e-11. That
        // is far inside the tolerance above but still distinct from 1 in a double.
        EXPECT_NE(s.S21[0], TComplex(1, 0)) << what << ": the thru is 1e9 S, not a short";
    }
}

TEST(SParameters, AtZeroFrequencyOnlyTheLossesRemain) {
    // 25 ohm in series: S11 = R / (R + 100), S21 = 100 / (R + 100). 20 mS in shunt: S11 = -1/3,
    // S21 = 2/3. A loss of 0 makes its element count as zero.
    std::array<double, SlotCount> values = WorkedValues;
    values[CodeOf(ElementSlot::R)] = 25;
    // Without a loss the capacitor vanishes at zero frequency, and so does the reactance of L,
    // which leaves the 25 ohm alone.
    values[CodeOf(ElementSlot::G)] = 0;
    const PortSParameters seriesR = Compute(0, values, {0});
    ExpectNear(seriesR.S11[0], {0.2, 0}, 1e-9, "series R");
    ExpectNear(seriesR.S21[0], {0.8, 0}, 1e-9, "series R");
    ExpectNear(seriesR.S22[0], {0.2, 0}, 1e-9, "series R");

    // R = 0 makes the impedance of the shunt inductor zero at this frequency. It then counts as
    // absent and leaves an open, not a short to ground, so only G loads the line.
    values[CodeOf(ElementSlot::R)] = 0;
    values[CodeOf(ElementSlot::G)] = 0.02;
    const PortSParameters shuntG = Compute(4, values, {0});
    ExpectNear(shuntG.S11[0], {-1.0 / 3, 0}, 1e-5, "shunt G"); // behind the 1e9 S thru
    ExpectNear(shuntG.S21[0], {2.0 / 3, 0}, 1e-5, "shunt G");

    values[CodeOf(ElementSlot::G)] = 0;
    // R is still 0 from the step before, so both elements are absent now and just the thru
    // remains.
    const PortSParameters lossless = Compute(1, values, {0});
    ExpectNear(lossless.S11[0], {0, 0}, 1e-6, "no losses");
    ExpectNear(lossless.S21[0], {1, 0}, 1e-6, "no losses");
}

TEST(SParameters, VanishingDeterminantGivesAnIdealThru) {
    std::array<double, SlotCount> values{};
    // At 50 ohm the series arm of -25 ohm is a normalised admittance of -2 and the shunt arm one
    // of -3. The determinant (1 - 2) * (1 - 2 - 3) - 2 * 2 is then exactly 0, and dividing by it
    // would give no usable number.
    values[CodeOf(ElementSlot::R)] = -25;
    values[CodeOf(ElementSlot::G)] = -0.06;
    const PortSParameters s = Compute(0, values, {1e9});
    EXPECT_EQ(s.S11[0], TComplex(0, 0));
    EXPECT_EQ(s.S21[0], TComplex(1, 0));
    EXPECT_EQ(s.S12[0], TComplex(1, 0));
    EXPECT_EQ(s.S22[0], TComplex(0, 0));
}

TEST(SParameters, UnknownTopologyFormsNoElement) {
    for (std::int32_t topology : {-1, 9, 1000}) {
        const PortSParameters s = Compute(topology, WorkedValues, {0, 1e9});
        for (std::size_t k = 0; k < 2; ++k) {
            // Full reflection at both ports and no transmission: with no element formed, the ports
            // are not connected, unlike the thru that zero-valued elements leave.
            EXPECT_EQ(s.S11[k], TComplex(1, 0)) << topology;
            EXPECT_EQ(s.S21[k], TComplex(0, 0)) << topology;
            EXPECT_EQ(s.S22[k], TComplex(1, 0)) << topology;
        }
    }
}

TEST(SParameters, ArraysFollowTheFrequencyList) {
    PortSParameters s;
    ComputePortSParameters(0, WorkedValues, {1e6, 2e6, 3e6, 4e6, 5e6}, s);
    // The same object is filled again with a shorter list, so the three surplus entries must go.
    ComputePortSParameters(0, WorkedValues, {1e9, 2e9}, s);
    EXPECT_EQ(s.S11.size(), 2u);
    EXPECT_EQ(s.S21.size(), 2u);
    EXPECT_EQ(s.S12.size(), 2u);
    EXPECT_EQ(s.S22.size(), 2u);
    // The first entry must belong to 1 GHz now, not to the 1 MHz of the first call.
    EXPECT_EQ(s.S21[0], Compute(0, WorkedValues, {1e9}).S21[0]);
    ComputePortSParameters(0, WorkedValues, {}, s);
    EXPECT_TRUE(s.S11.empty() && s.S21.empty() && s.S12.empty() && s.S22.empty());
}

} // namespace
} // namespace zemra
