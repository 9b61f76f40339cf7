/*
 * Checks the conversions between impedance, admittance, reflection and decibels, and the
 * reflection of a load seen through a two-port and calculated back. Each known load is converted
 * to its reflection and from there back again, so one row covers both directions. The two-port is
 * a series resistor because plain addition of impedances then gives the expected value
 * independently of the S-parameters.
 */
#include "model/Rf.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace zemra {
namespace {

void ExpectNear(TComplex actual, TComplex expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << what;
}

TEST(Rf, ReflectionImpedanceAndAdmittanceOfKnownLoads) {
    const struct {
        TComplex impedance;
        double reference;
        TComplex reflection;
    } cases[] = {
        {50.0, 50, 0.0},
        {0.0, 50, -1.0},
        {100.0, 50, 1.0 / 3},
        {25.0, 50, -1.0 / 3},
        {{50, 50}, 50, {0.2, 0.4}}, // 50j / (100 + 50j)
        {{0, -50}, 50, {0, -1}},    // a reactance stays on the unit circle
        {2.0, 1, 1.0 / 3},          // normalised
        {{1, 1}, 1, {0.2, 0.4}},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.impedance.real()) + "+" +
                                 std::to_string(c.impedance.imag()) + "j against " +
                                 std::to_string(c.reference);
        ExpectNear(ReflectionOf(c.impedance, c.reference), c.reflection, 1e-15, what);
        // The result is in ohms, so its tolerance scales with the reference; the admittance below
        // is in siemens and scales with the inverse.
        ExpectNear(ImpedanceOf(c.reflection, c.reference), c.impedance, 1e-12 * c.reference, what);
        if (c.impedance != 0.0)
            ExpectNear(AdmittanceOf(c.reflection, c.reference), 1.0 / c.impedance, 1e-12 / c.reference, what);
    }
    // Without a second argument the reference is 50 ohm, since only a load equal to the reference
    // reflects nothing.
    EXPECT_EQ(ReflectionOf(50.0), TComplex{});
    // An open has no finite impedance, a short no finite admittance.
    EXPECT_FALSE(std::isfinite(std::abs(ImpedanceOf(1.0))));
    EXPECT_FALSE(std::isfinite(std::abs(AdmittanceOf(-1.0))));
    EXPECT_EQ(AdmittanceOf(1.0), TComplex{});
}

TEST(Rf, DecibelsOfKnownRatios) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double ratio;
        double lossDb;
    } powers[] = {{1, 0}, {0.5, 3.0102999566}, {0.01, 20}, {2, -3.0102999566}, {0, infinity}};
    for (const auto& c : powers) {
        // Infinity minus infinity is NaN, so the infinite rows are compared for equality instead
        // of by distance.
        if (std::isinf(c.lossDb))
            EXPECT_EQ(LossDb(c.ratio), c.lossDb);
        else
            EXPECT_NEAR(LossDb(c.ratio), c.lossDb, 1e-9) << c.ratio;
    }
    const struct {
        double magnitude;
        double returnLossDb;
    } reflections[] = {{1, 0}, {0.1, 20}, {0.5, 6.0205999133}, {2, -6.0205999133}, {0, infinity}};
    for (const auto& c : reflections) {
        if (std::isinf(c.returnLossDb))
            EXPECT_EQ(ReturnLossDb(c.magnitude), c.returnLossDb);
        else
            EXPECT_NEAR(ReturnLossDb(c.magnitude), c.returnLossDb, 1e-9) << c.magnitude;
        // The return loss is the loss of the reflected power.
        if (c.magnitude > 0) {
            // A magnitude of 0.5 reflects a quarter of the power, and both forms give 6.02 dB.
            // Zero is excluded because both sides are infinite there.
            EXPECT_NEAR(ReturnLossDb(c.magnitude), LossDb(c.magnitude * c.magnitude), 1e-12) << c.magnitude;
        }
    }
}

// A series resistor R between the analyzer and a load Z shows the analyzer R + Z: its S-parameters
// at 50 ohm are S11 = S22 = R / (R + 100) and S21 = S12 = 100 / (R + 100).
TEST(Rf, EmbeddingAndDeEmbeddingASeriesResistor) {
    // With 0 ohm the two-port is a plain thru, and the load has to show unchanged.
    for (const double r : {0.0, 10.0, 75.0}) {
        // For r = 10 this gives s11 = 1/11 and s21 = 10/11. A short behind it shows 1/11 -
        // (100/121) / (12/11) = -2/3, the same as (10 - 50) / (10 + 50).
        const TComplex s11 = r / (r + 100), s21 = 100 / (r + 100);
        for (const TComplex load : {TComplex{50}, TComplex{0}, TComplex{20, -35}, TComplex{300, 80}}) {
            const TComplex loadReflection = (load - 50.0) / (load + 50.0);
            const TComplex seen = (r + load - 50.0) / (r + load + 50.0);
            const std::string what = "R " + std::to_string(r) + ", load " + std::to_string(load.real());
            // The resistor looks alike from both ports, so s21 also serves as S12 and s11 as S22.
            ExpectNear(EmbeddedReflection(s11, s21, s21, s11, loadReflection), seen, 1e-15, what);
            ExpectNear(DeembeddedReflection(s11, s21, s21, s11, seen), loadReflection, 1e-14, what);
        }
    }
}

} // namespace
} // namespace zemra
