/*
 * Compares BuildReport with figures worked out by separate reference functions and with the
 * problem texts it gives when an input is absent. The fixture parses an antenna file and sets up a
 * port model; its Query runs StudyBand first and hands the findings over by pointer, since the
 * report reads band results from there. One test follows a complete query through band, elements
 * and bill of materials. The other takes inputs away and checks that the remaining sections are
 * still filled in.
 */
#include "tuning/Report.h"

#include "BandReference.h"
#include "DutFiles.h"
#include "TestFiles.h"
#include "fileio/FileNames.h"
#include "touchstone/TouchstoneReader.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace zemra {
namespace {

// The antenna's port matched by 3.3 nH in series and 1.2 pF in shunt, E24 (5 %), losses as stored,
// judged from 2400 to 2500 MHz against 10 dB.
struct AntennaPort {
    std::shared_ptr<const DutData> Dut =
        std::make_shared<const DutData>(ParseTouchstone(testing::AntennaFile(), 1));
    // The circuit stays at the default, which the first test relies on being topology 0: it passes
    // 0 to the reference functions and expects the name Series L - Shunt C.
    PortModel Model = [] {
        PortModel model = DefaultPortModel();
        model.Mode = 2;
        model.Base(ElementSlot::L) = 3.3e-9;
        model.Base(ElementSlot::C) = 1.2e-12;
        model.Base(ElementSlot::R) = 0.2;
        model.Base(ElementSlot::G) = 1e-4;
        return model;
    }();

    // Model, bands and target go into both queries from the same values, so the studied band and
    // the listed elements describe one port.
    ReportQuery Query() const {
        BandQuery band;
        band.States = {{Dut, "antenna.s1p"}};
        band.Bands = {{2400e6, 2500e6}};
        band.Model = Model;
        band.Mode = Model.Mode;
        band.TargetDb = 10;
        band.Trials = 400;
        band.PortPair = true;
        ReportQuery query;
        query.Model = Model;
        query.Band = std::make_shared<const BandFindings>(StudyBand(band));
        query.Bands = band.Bands;
        query.TargetDb = band.TargetDb;
        return query;
    }
};

TEST(Report, JudgesThePortsOwnPairOverTheBandsAsTheReferenceDoes) {
    const AntennaPort port;
    const Report report = BuildReport(port.Query());
    ASSERT_TRUE(report.Band) << report.BandProblem;
    EXPECT_EQ(report.CircuitName, "Series L - Shunt C");

    // The reference: the file's own points inside the band, each reflection worked out apart.
    double worst = std::numeric_limits<double>::infinity(), sum = 0, worstPower = 0;
    std::size_t points = 0;
    for (std::size_t k = 0; k < port.Dut->Frequencies.size(); ++k) {
        const double f = port.Dut->Frequencies[k];
        if (f < 2400e6 || f > 2500e6)
            continue;
        // The reference gives the squared reflection, so the factor is 10 and not 20: a squared
        // reflection of 0.1 is 10 dB of return loss.
        const double rl =
            -10 * std::log10(testing::RefSquaredReflection(0, port.Model.BaseValue, f, port.Dut->S.S11[k]));
        const double power =
            10 * std::log10(testing::RefDeliveredShare(0, port.Model.BaseValue, f, port.Dut->S.S11[k]));
        worst = std::min(worst, rl);
        // The first point seeds the worst power, so the initial 0 never takes part in the minimum.
        worstPower = points == 0 ? power : std::min(worstPower, power);
        sum += rl;
        ++points;
    }
    const ReportBand& band = *report.Band;
    // Points exactly on a band edge count as inside. Fixing the reference's own count at 11 also
    // keeps the comparison from passing on an empty loop.
    EXPECT_EQ(band.Frequencies, 11u);
    EXPECT_EQ(points, 11u);
    EXPECT_NEAR(band.Score.WorstDb, worst, 1e-9);
    EXPECT_NEAR(band.Score.MeanDb, sum / double(points), 1e-9);
    EXPECT_NEAR(band.Score.WorstPowerDb, worstPower, 1e-9);
    EXPECT_EQ(band.Tolerances, (std::array<double, 2>{0.05, 0.05}));
    EXPECT_EQ(band.Yield.Trials, 400);
    EXPECT_EQ(band.TargetDb, 10);

    ASSERT_EQ(report.Elements.size(), 2u);
    EXPECT_EQ(report.Elements[0].Where, Position::Series);
    EXPECT_EQ(report.Elements[0].Value, 3.3e-9);
    EXPECT_EQ(report.Elements[1].Where, Position::Shunt);
    EXPECT_EQ(report.Elements[1].Loss, 1e-4);
    EXPECT_TRUE(report.BomProblem.empty()) << report.BomProblem;
    EXPECT_EQ(report.Bom.size(), 2u);
}

TEST(Report, SaysWhyASectionIsMissingAndKeepsTheOthers) {
    const AntennaPort port;
    testing::TempDir dir;
    const std::string missing = NativeFromPath(dir.Path / "gone" / "L 3n3.s2p");
    const std::string library = NativeFromPath(dir.Path / "caps") + "/";

    ReportQuery query = port.Query();
    // Without findings the report has only BandNote to explain the missing band, and must pass it
    // on unchanged.
    query.Band.reset();
    query.BandNote = "load a DUT file";
    // A part file that is no longer there, and a loss given as a Q.
    query.Parts[ElementSlot::L].Part = missing;
    // The path ends in a slash, yet the name expected below is caps, so the separator must not
    // yield an empty last component.
    query.Parts[ElementSlot::C].Library = library;
    query.Parts[ElementSlot::L].Q = 40;
    query.Parts[ElementSlot::L].QFrequency = 2.4e9;
    query.Parts[ElementSlot::L].QLaw = 2;
    Report report = BuildReport(query);
    EXPECT_FALSE(report.Band);
    EXPECT_EQ(report.BandProblem, "load a DUT file");
    EXPECT_TRUE(report.Bom.empty());
    EXPECT_NE(report.BomProblem.find("L 3n3.s2p"), std::string::npos) << report.BomProblem;
    ASSERT_EQ(report.Elements.size(), 2u);
    EXPECT_EQ(report.Elements[0].PartFile, "L 3n3.s2p") << "the name without its folder";
    EXPECT_EQ(report.Elements[0].Q, 40);
    EXPECT_EQ(report.Elements[0].Law, LossLaw::SkinEffect);
    EXPECT_EQ(report.Elements[1].Library, "caps");

    // Bands the DUT has no point in.
    query = port.Query();
    // Findings exist this time but hold no points. The query's own Bands still say 2400 to 2500
    // MHz, where the DUT has points, so the reason must come from the findings.
    BandQuery outside;
    outside.States = {{port.Dut, "antenna.s1p"}};
    outside.Bands = {{5150e6, 5350e6}};
    outside.Model = port.Model;
    outside.PortPair = true;
    query.Band = std::make_shared<const BandFindings>(StudyBand(outside));
    report = BuildReport(query);
    EXPECT_FALSE(report.Band);
    EXPECT_EQ(report.BandProblem, "no DUT frequency lies inside the bands");
}

} // namespace
} // namespace zemra
