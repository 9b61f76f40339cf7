/*
 * Checks the bill of materials that PortBom draws up from a port model and its stored parts, and
 * the CSV text that BomCsv makes of such rows. PartFolder writes part files into a temporary
 * folder; the tests name them in a parsed footprint or in the stored parts, then compare the
 * measured values with those Equivalent works out. Rows number their pads from 1. The CSV test
 * builds its rows by hand, so it does not depend on PortBom.
 */
#include "tuning/Bom.h"

#include "PartFiles.h"
#include "fileio/FileNames.h"
#include "fileio/FileReadError.h"
#include "model/Footprint.h"

#include <gtest/gtest.h>

namespace zemra {
namespace {

constexpr double Pi = 3.14159265358979323846;

// A capacitor of c farad with 0.4 nH in series, from 100 MHz to 3 GHz through a series-thru fixture.
std::string CapacitorText(double c) {
    return testing::PartFileText({100e6, 1e9, 3e9}, testing::CapacitorPart(c, 0.4e-9, 0.1), false);
}

// Its equivalent capacitance at 100 MHz, the file's lowest frequency, by its own formula.
double Equivalent(double c) {
    // The reactance is X = wL - 1/(wC), and the capacitor that alone would have it is -1/(wX). For
    // 3 pF: 0.25 - 530.5 = -530.3 ohm, which gives 3.0014 pF, slightly more than the nominal
    // value.
    const double w = 2 * Pi * 100e6;
    return -1 / (w * (w * 0.4e-9 - 1 / (w * c)));
}

// The tolerance is relative, as the values are around 1e-12 and 1e-9; expected must be positive,
// or the bound would not be.
void ExpectNear(double actual, double expected) {
    EXPECT_NEAR(actual, expected, 1e-9 * expected);
}

Footprint Parsed(const std::string& text) {
    Footprint pads;
    // An empty string means the text was parsed. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(ParseFootprint(text, pads), "") << text;
    return pads;
}

struct PartFolder {
    testing::TempDir Dir;
    PartFolder() {
        std::filesystem::create_directories(Dir.Path / "lib");
        for (int n = 1; n <= 4; ++n)
            testing::WriteBytes(Dir.Path / "lib" / ("C" + std::to_string(n) + "p.s2p"),
                                CapacitorText(n * 1e-12));
        testing::WriteBytes(Dir.Path / "lib" / "Zemra_PXI_Library.ini", "[Library]\nTolerance=7\n");
        // The comma and the space in the name show that a quoted path survives the footprint's own
        // syntax.
        testing::WriteBytes(Dir.Path / "single, 2p2.s2p", CapacitorText(2.2e-12));
    }
    std::string Library() const { return NativeFromPath(Dir.Path / "lib"); }
    std::string Single() const { return NativeFromPath(Dir.Path / "single, 2p2.s2p"); }
};

TEST(Bom, AFootprintListsItsFittedPadsInPadOrder) {
    PartFolder parts;
    PortModel model = DefaultPortModel();
    model.Circuit = FootprintCircuit;
    model.Mode = 1; // E12: 10 %
    // A line fits nothing; a library's part is the one nearest the value; a part file is the
    // capacitor it measures.
    model.Pads =
        Parsed("shunt C 1.5p; series line Z0=50 len=1m eeff=1; series L 3.3n Q=40@2.4G; shunt library:\"" +
               parts.Library() + "\"@series C 2.9p; series part:\"" + parts.Single() + "\"@series");
    // Pad 2, the line, gives no row but keeps its number, so the four rows carry pads 1, 3, 4 and
    // 5.
    const std::vector<BomRow> rows = PortBom(model, {});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (BomRow{1, Position::Shunt, "C", 1.5e-12, 0.10, {}}));
    EXPECT_EQ(rows[1], (BomRow{3, Position::Series, "L", 3.3e-9, 0.10, {}}));
    EXPECT_EQ(rows[2].Pad, 4);
    EXPECT_EQ(rows[2].Element, "C");
    EXPECT_EQ(rows[2].PartFile, "C3p.s2p");
    // The row holds what the chosen file measures, about 3.0014 pF, and not the 2.9 pF asked for.
    ExpectNear(rows[2].Value, Equivalent(3e-12));
    ASSERT_TRUE(rows[2].Tolerance);
    // The 7 in the library's ini file is a percentage; it replaces the 10 % of the model's value
    // series.
    EXPECT_DOUBLE_EQ(*rows[2].Tolerance, 0.07);
    EXPECT_EQ(rows[3].Pad, 5);
    EXPECT_EQ(rows[3].Where, Position::Series);
    EXPECT_EQ(rows[3].Element, "C");
    EXPECT_EQ(rows[3].PartFile, "single, 2p2.s2p");
    EXPECT_FALSE(rows[3].Tolerance);
    ExpectNear(rows[3].Value, Equivalent(2.2e-12));

    // An open, a thru and an element of 0 fit nothing.
    for (const char* empty : {"shunt open", "series thru; shunt C 0; series L 0 R=1"}) {
        // The resistance beside the zero inductor does not make it a part either.
        model.Pads = Parsed(empty);
        EXPECT_TRUE(PortBom(model, {}).empty());
    }
}

TEST(Bom, ATopologyListsItsTwoElementsFromTheTestPort) {
    PartFolder parts;
    PortModel model = DefaultPortModel();
    model.Mode = 1;
    // Shunt C - Series L: the shunt capacitor at the test port, the inductor 1 nH moved 4 steps up.
    model.Circuit = 1;
    model.Base(ElementSlot::L) = 1e-9;
    // Four slider steps take 1 nH to 1.2 nH, while four steps of the E12 series would reach 2.2
    // nH.
    model.Track(ElementSlot::L) = 4;
    model.Base(ElementSlot::C) = 2.2e-12;
    std::vector<BomRow> rows = PortBom(model, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (BomRow{1, Position::Shunt, "C", 2.2e-12, 0.10, {}}));
    EXPECT_EQ(rows[1].Element, "L");
    ExpectNear(rows[1].Value, 1.2e-9);

    // The capacitor a part file, the inductor left out.
    PortParts stored;
    stored[ElementSlot::C].Part = parts.Single();
    // A base value of 0 takes the inductor out of the circuit, so the part file's row stands
    // alone.
    model.Base(ElementSlot::L) = 0;
    rows = PortBom(model, stored);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Pad, 1);
    EXPECT_EQ(rows[0].PartFile, "single, 2p2.s2p");
    EXPECT_FALSE(rows[0].Tolerance);

    // A library's part: the one nearest the base value moved by the slider's parts.
    stored[ElementSlot::C] = {};
    stored[ElementSlot::C].Library = parts.Library();
    // 1.1 pF lies nearest the 1 pF part, and two parts up from there is the 3 pF one.
    model.Base(ElementSlot::C) = 1.1e-12;
    model.Track(ElementSlot::C) = 2;
    rows = PortBom(model, stored);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].PartFile, "C3p.s2p");

    model.Circuit = 17;
    EXPECT_TRUE(PortBom(model, stored).empty());
}

TEST(Bom, RefusesAFreePadAndAPartFileThatCannotBeRead) {
    PortModel model = DefaultPortModel();
    model.Circuit = FootprintCircuit;
    model.Pads = Parsed("shunt C 1p; series ?L");
    // EXPECT_THROW could not look at the message, which must name the free pad by its number.
    try {
        PortBom(model, {});
        ADD_FAILURE() << "a free pad gave a bill of materials";
    } catch (const BomError& e) {
        EXPECT_NE(std::string(e.what()).find("pad 2"), std::string::npos) << e.what();
    }
    testing::TempDir dir;
    // This file is never written, so reading it has to fail.
    model.Pads = Parsed("series part:\"" + NativeFromPath(dir.Path / "none.s2p") + "\"@series");
    EXPECT_THROW(PortBom(model, {}), FileReadError);
}

TEST(Bom, CsvQuotesTheFieldsThatNeedIt) {
    const std::vector<BomRow> rows{
        {1, Position::Shunt, "C", 1.5e-12, 0.07, {}},
        {2, Position::Series, "L", 3.3e-9, 0.05, "C \"big\", 1.s2p"},
        {3, Position::Series, "C", 2.2e-12, std::nullopt, " lead.s2p"},
        {4, Position::Shunt, "R", 50, 0.2, "plain.s2p"},
        {5, Position::Series, "part", 0, std::nullopt, "odd.s2p"},
    };
    // A quote inside a field is doubled, and a comma or a leading space also puts the field in
    // quotes. A missing tolerance leaves its field empty; the "part" row has no value or unit
    // either. In doubles 0.07 * 100 is 7.000000000000001, so the plain 7 would catch an unrounded
    // product.
    EXPECT_EQ(BomCsv(rows), "pad,position,element,value,unit,tolerance_percent,part_file\n"
                            "1,shunt,C,1.5p,F,7,\n"
                            "2,series,L,3.3n,H,5,\"C \"\"big\"\", 1.s2p\"\n"
                            "3,series,C,2.2p,F,,\" lead.s2p\"\n"
                            "4,shunt,R,50,ohm,20,plain.s2p\n"
                            "5,series,part,,,,odd.s2p\n");
}

} // namespace
} // namespace zemra
