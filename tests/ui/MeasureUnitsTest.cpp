#include "ui/MeasureUnits.h"

#include "ScopedLocale.h"

#include <gtest/gtest.h>
#include <limits>

namespace zemra {
namespace {

void CheckFormatting() {
    const TMeasureUnits& H = InductanceUnits();
    const TMeasureUnits& F = CapacitanceUnits();
    const TMeasureUnits& Ohm = ResistanceUnits();
    const TMeasureUnits& S = ConductanceUnits();
    const TMeasureUnits plain = {{1, "u", "u"}}; // one unit: the number text alone decides
    const struct {
        const TMeasureUnits& units;
        double value;
        const char* text;
    } cases[] = {
        // the reset defaults and other worked values
        {H, 1e-9, "1 nH"},
        {Ohm, 50, "50 Ohm"},
        {F, 1e-12, "1 pF"},
        {S, 0.02, "20 mS"},
        {S, 4.7e-5, "47 uS"},
        {H, 1.23456789e-9, "1.2346 nH"},
        // zero in the smallest unit
        {H, 0, "0 pH"},
        {F, 0, "0 pF"},
        {Ohm, 0, "0 nOhm"},
        {S, 0, "0 nS"},
        // below one of a unit: the next smaller unit
        {H, 0.5e-9, "500 pH"},
        {H, 0.33e-9, "330 pH"},
        {Ohm, 0.5, "500 mOhm"},
        {H, 0.1, "100 mH"},
        // below one of the smallest unit
        {F, 1e-13, "0.1 pF"},
        {F, 1e-17, "0 pF"},
        // an exact decade, also a hair below one within the tolerance, takes the larger unit
        {H, 1e-6, "1 uH"},
        {Ohm, 1000, "1 kOhm"},
        {F, 1, "1 F"},
        {F, 0.9999999999999999e-12, "1 pF"},
        {F, 0.99999999e-9, "1000 pF"},
        // above the largest unit, no grouping
        {Ohm, 5e9, "5000 MOhm"},
        {S, 2e7, "20000 kS"},
        // sign
        {H, -2e-9, "-2 nH"},
        {H, -0.5e-9, "-500 pH"},
        // halves away from zero, on the decimal value
        {H, 1.23455e-9, "1.2346 nH"},
        {plain, 1.23455, "1.2346 u"},
        {plain, 1.23445, "1.2345 u"},
        {plain, -1.23455, "-1.2346 u"},
        {plain, 0.00005, "0.0001 u"},
        {plain, 0.0000499, "0 u"},
        {plain, -0.00004, "0 u"},
        {plain, 9.99995, "10 u"},
        {plain, 999.99995, "1000 u"},
        {plain, 0.1 + 0.2, "0.3 u"},
        {plain, 2.5, "2.5 u"},
        {plain, 1234567.891, "1234567.891 u"},
        {plain, 1e20, "100000000000000000000 u"},
        {plain, std::numeric_limits<double>::infinity(), "INF u"},
        {plain, std::numeric_limits<double>::quiet_NaN(), "NAN u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWithUnit(c.units, c.value), c.text) << c.text;
}

TEST(FormatWithUnit, ChoosesTheUnitAndRoundsToFourDecimals) {
    CheckFormatting();
}

TEST(FormatWithUnit, SameUnderACommaDecimalLocale) {
    testing::ScopedLocale locale(testing::CommaLocale);
    ASSERT_TRUE(locale.Active) << testing::CommaLocale << " is not installed (test.sh generates it)";
    CheckFormatting();
}

TEST(FormatWithUnit, EmptyTableIsRefused) {
    EXPECT_THROW(FormatWithUnit({}, 1.0), std::invalid_argument);
}

TEST(MeasureUnits, EachSlotKindHasItsTable) {
    const struct {
        ElementSlot slot;
        const TMeasureUnits& units;
    } cases[] = {
        {ElementSlot::L, InductanceUnits()},   {ElementSlot::L1, InductanceUnits()},
        {ElementSlot::L2, InductanceUnits()},  {ElementSlot::C, CapacitanceUnits()},
        {ElementSlot::C1, CapacitanceUnits()}, {ElementSlot::C2, CapacitanceUnits()},
        {ElementSlot::R, ResistanceUnits()},   {ElementSlot::R1, ResistanceUnits()},
        {ElementSlot::R2, ResistanceUnits()},  {ElementSlot::G, ConductanceUnits()},
        {ElementSlot::G1, ConductanceUnits()}, {ElementSlot::G2, ConductanceUnits()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(&UnitsOf(c.slot), &c.units) << CodeOf(c.slot);
    // The formatter depends on the order: largest factor first.
    for (const TMeasureUnits* units :
         {&InductanceUnits(), &CapacitanceUnits(), &ResistanceUnits(), &ConductanceUnits()}) {
        for (std::size_t i = 1; i < units->size(); ++i)
            EXPECT_GT((*units)[i - 1].Factor, (*units)[i].Factor) << (*units)[i].Name;
    }
}

} // namespace
} // namespace zemra
