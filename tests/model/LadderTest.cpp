/*
 * Checks the model's ladder arithmetic against circuit theory worked out here by other means.
 * Ladders() pairs each section list with the same network as pieces; Expected() walks impedance,
 * voltage and current through the pieces from a 50 ohm load, and ExpectNear compares the outcome
 * with LadderSParameters. Other tests hold the tested code against itself: a sweep against single
 * calls, the two-element path against the general one, CarryWave against the embedding formula. In
 * sections and pieces alike the first entry is at the load, port 2, and the last at the test port,
 * port 1.
 */
#include "model/Ladder.h"

#include "model/Topology.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace zemra {
namespace {

using Z = std::complex<double>;
const Z J{0, 1};

// A section as this test works it out: a series impedance, a shunt admittance, or a lossless line of
// characteristic impedance zc and electrical length theta.
struct Piece {
    // What decides how Value is read: ohms for Series, siemens for Shunt, characteristic impedance
    // for Line. Theta, in radians, counts for a Line only, so the two-value initialisers below
    // leave it 0.
    enum Kind { Series, Shunt, Line } What;
    Z Value;
    double Theta = 0;
};

// The impedance seen into the pieces (from the load, listed first, towards the far end) with `end`
// at the load.
Z ImpedanceInto(const std::vector<Piece>& pieces, Z end) {
    Z z = end;
    for (const Piece& p : pieces) {
        if (p.What == Piece::Series) {
            z += p.Value;
        } else if (p.What == Piece::Shunt) {
            // Admittances add in parallel, hence the two inversions: 50 ohm with 0.02 S across it
            // gives 1 / (0.02 + 0.02) = 25 ohm. z must not be 0 here.
            z = 1.0 / (1.0 / z + p.Value);
        } else {
            const double t = std::tan(p.Theta);
            // The right side reads the old z twice before the assignment. A matched line, z =
            // Value, gives z back whatever Theta is.
            z = p.Value * (z + J * p.Value * t) / (p.Value + J * z * t);
        }
    }
    return z;
}

// 2 / (V + 50 I) at the far end of a 50 ohm load carrying 1 V: the transmission into a matched load.
Z TransmissionThrough(const std::vector<Piece>& pieces) {
    // 1 V across 50 ohm drives 0.02 A. With no pieces the result is 2 / (1 + 50 * 0.02) = 1; a
    // series 100 ohm raises v to 3 and gives 2 / (3 + 1) = 0.5.
    Z v = 1, i = 1.0 / 50;
    for (const Piece& p : pieces) {
        if (p.What == Piece::Series) {
            v += i * p.Value;
        } else if (p.What == Piece::Shunt) {
            i += v * p.Value;
        } else {
            // Voltage and current both depend on the old v and i, so the new voltage waits in nv
            // until the current is done; assigning v first would spoil i.
            const Z nv = std::cos(p.Theta) * v + J * p.Value * std::sin(p.Theta) * i;
            i = J * std::sin(p.Theta) / p.Value * v + std::cos(p.Theta) * i;
            v = nv;
        }
    }
    return 2.0 / (v + 50.0 * i);
}

// Taken by value because the list is reversed midway. Before that the walk ends at port 1 and
// gives S11 and S21; afterwards it ends at port 2 and gives S22 and S12. S12 is thus worked out by
// itself and not copied from S21, although the two agree for reciprocal networks like these.
TwoPortS Expected(std::vector<Piece> pieces) {
    TwoPortS s;
    s.S11 = (ImpedanceInto(pieces, 50) - 50.0) / (ImpedanceInto(pieces, 50) + 50.0);
    s.S21 = TransmissionThrough(pieces);
    std::reverse(pieces.begin(), pieces.end());
    s.S22 = (ImpedanceInto(pieces, 50) - 50.0) / (ImpedanceInto(pieces, 50) + 50.0);
    s.S12 = TransmissionThrough(pieces);
    return s;
}

// Real and imaginary parts are held to the tolerance one by one, so the distance in the complex
// plane may reach 1.41 times the tolerance.
void ExpectNear(Z actual, Z expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << what;
}

void ExpectNear(const TwoPortS& actual, const TwoPortS& expected, double tolerance, const std::string& what) {
    ExpectNear(actual.S11, expected.S11, tolerance, what + " S11");
    ExpectNear(actual.S21, expected.S21, tolerance, what + " S21");
    ExpectNear(actual.S12, expected.S12, tolerance, what + " S12");
    ExpectNear(actual.S22, expected.S22, tolerance, what + " S22");
}

// A quarter-wave-ish line of 70 ohm, and its chain matrix.
constexpr double Theta = 1.1;
const Z LineZc = 70;
// In the order A, B, C, D, the same step that TransmissionThrough takes for a Line. A section
// refers to its chain matrix by pointer, so the matrix has to outlive the sections built on it.
const ChainMatrix LineChain{std::cos(Theta), J* LineZc* std::sin(Theta), J* std::sin(Theta) / LineZc,
                            std::cos(Theta)};

// One network told twice, in the same order from the load: Sections goes to the code under test,
// Pieces to Expected(). A change to one needs the same change to the other.
struct LadderCase {
    std::string Name;
    std::vector<LadderSection> Sections;
    std::vector<Piece> Pieces;
};

bool HasLink(std::span<const LadderSection> sections) {
    return std::any_of(sections.begin(), sections.end(),
                       [](const LadderSection& s) { return s.Kind == SectionKind::Link; });
}

// The admittance matrix of a network with the thru in it loses about 1e-6 to cancellation
// (S21 = 0.9999993 for the thru alone); the chain matrix does not.
double ToleranceOf(std::span<const LadderSection> sections) {
    return HasLink(sections) ? 2e-6 : 1e-12;
}

std::vector<LadderCase> Ladders() {
    using L = LadderSection;
    // Pieces take ohms in series and siemens across, hence the 1.0 / yb and 1.0 / zb below,
    // whichever constructor the section uses.
    const Z za{10, 30}, zb{2, -45}, ya{0.004, -0.02}, yb{0.001, 0.03};
    // For the S-parameters a link is a series impedance of 1 / ThruAdmittance and not a perfect
    // wire, so its piece carries that impedance too.
    const Piece thru{Piece::Series, 1 / ThruAdmittance};
    return {
        {"nothing", {}, {}},
        {"a shunt", {L::ShuntAdmittance(ya)}, {{Piece::Shunt, ya}}},
        {"a series impedance", {L::SeriesImpedance(za)}, {{Piece::Series, za}}},
        {"a series admittance", {L::SeriesAdmittance(yb)}, {{Piece::Series, 1.0 / yb}}},
        {"a link", {L::Link()}, {thru}},
        {"shunt, series",
         {L::ShuntAdmittance(ya), L::SeriesImpedance(za)},
         {{Piece::Shunt, ya}, {Piece::Series, za}}},
        {"series, shunt",
         {L::SeriesAdmittance(yb), L::ShuntImpedance(zb)},
         {{Piece::Series, 1.0 / yb}, {Piece::Shunt, 1.0 / zb}}},
        {"pi",
         {L::ShuntImpedance(zb), L::SeriesAdmittance(yb), L::ShuntAdmittance(ya)},
         {{Piece::Shunt, 1.0 / zb}, {Piece::Series, 1.0 / yb}, {Piece::Shunt, ya}}},
        {"two shunts with a link",
         {L::ShuntAdmittance(ya), L::Link(), L::ShuntAdmittance(yb)},
         {{Piece::Shunt, ya}, thru, {Piece::Shunt, yb}}},
        {"two shunts at one node",
         {L::ShuntAdmittance(ya), L::ShuntAdmittance(yb)},
         {{Piece::Shunt, ya}, {Piece::Shunt, yb}}},
        {"two series",
         {L::SeriesImpedance(za), L::SeriesAdmittance(yb)},
         {{Piece::Series, za}, {Piece::Series, 1.0 / yb}}},
        {"five pads",
         {L::ShuntAdmittance(ya), L::SeriesImpedance(za), L::ShuntImpedance(zb), L::SeriesAdmittance(yb),
          L::ShuntAdmittance(yb)},
         {{Piece::Shunt, ya},
          {Piece::Series, za},
          {Piece::Shunt, 1.0 / zb},
          {Piece::Series, 1.0 / yb},
          {Piece::Shunt, yb}}},
        {"a line", {L::TwoPort(LineChain)}, {{Piece::Line, LineZc, Theta}}},
        {"series, line, shunt",
         {L::SeriesImpedance(za), L::TwoPort(LineChain), L::ShuntAdmittance(ya)},
         {{Piece::Series, za}, {Piece::Line, LineZc, Theta}, {Piece::Shunt, ya}}},
    };
}

TEST(Ladder, SParametersAgreeWithTheCircuitWorkedOutApart) {
    for (const LadderCase& c : Ladders())
        ExpectNear(LadderSParameters(c.Sections), Expected(c.Pieces), ToleranceOf(c.Sections), c.Name);
}

TEST(Ladder, SweepOfLaddersGivesEachItsOwn) {
    const std::vector<LadderCase> ladders = Ladders();
    std::vector<LadderSection> sections;
    std::vector<TwoPortS> expected;
    for (const LadderCase& c : ladders) {
        // The sweep takes ladders of one length laid end to end. Four cases have two sections, so
        // 8 sections are gathered and ladder k starts at index 2 * k.
        if (c.Sections.size() == 2) {
            sections.insert(sections.end(), c.Sections.begin(), c.Sections.end());
            expected.push_back(LadderSParameters(c.Sections));
        }
    }
    // The sweep writes through bare pointers, so the arrays need their full size beforehand.
    std::vector<Z> s11(expected.size()), s21(expected.size()), s12(expected.size()), s22(expected.size());
    LadderSParameters(sections, 2, s11.data(), s21.data(), s12.data(), s22.data());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Compared exactly: the sweep may not differ from the single call even by rounding.
        EXPECT_EQ(s11[k], expected[k].S11) << k;
        EXPECT_EQ(s21[k], expected[k].S21) << k;
        EXPECT_EQ(s12[k], expected[k].S12) << k;
        EXPECT_EQ(s22[k], expected[k].S22) << k;
    }
}

// Every topology at the worked values, by its admittance matrix and, with an identity two-port
// added so that it no longer is a pi network, by the chain matrix of its sections.
TEST(Ladder, TheTwoElementPathAgreesWithTheGeneralOne) {
    // Indexed by slot code and all different, so that an element read from the wrong slot shows.
    const std::array<double, SlotCount> values = {2, 3e-9, 4e-12,  5e-3,   6e-9,  7e-9,
                                                  8, 9,    10e-12, 11e-12, 12e-3, 13e-3};
    const ChainMatrix identity;
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
        // 0 Hz is the edge case, where w * L and w * C both vanish.
        for (const double f : {0.0, 1e6, 1e9, 6e9}) {
            const double w = TwoPi * f;
            const auto section = [&](const CircuitElement& element) { return SectionOf(element, values, w); };
            std::vector<LadderSection> sections;
            ForEachSection(*TopologyOf(topology), section,
                           [&](const LadderSection& s) { sections.push_back(s); });
            // Copied from the same sections, so the identity at the end is the only difference: it
            // changes the path taken, not the network.
            std::vector<LadderSection> general = sections;
            general.push_back(LadderSection::TwoPort(identity));
            ExpectNear(LadderSParameters(general), LadderSParameters(sections), ToleranceOf(sections),
                       std::to_string(topology) + " at " + std::to_string(f));
        }
    }
}

TEST(Ladder, VanishingDeterminantGivesAnIdealThru) {
    // A series impedance of -100 ohm cancels the two 50 ohm terminations.
    const ChainMatrix identity;
    // The same network by both paths: alone through the admittance matrix, with the identity
    // two-port through the chain matrix.
    const std::vector<std::vector<LadderSection>> ladders = {
        {LadderSection::SeriesImpedance(-100.0)},
        {LadderSection::SeriesImpedance(-100.0), LadderSection::TwoPort(identity)},
    };
    for (const auto& sections : ladders) {
        // S21 of a series impedance Z is 100 / (100 + Z), here 100 / 0. The result has to be the
        // fixed values of a thru instead, hence the exact comparisons.
        const TwoPortS s = LadderSParameters(sections);
        EXPECT_EQ(s.S11, Z(0, 0)) << sections.size();
        EXPECT_EQ(s.S21, Z(1, 0)) << sections.size();
        EXPECT_EQ(s.S12, Z(1, 0)) << sections.size();
        EXPECT_EQ(s.S22, Z(0, 0)) << sections.size();
    }
}

// The wave through the sections and the S-parameters of the same sections terminated by the load
// give the same reflection at the test port; so do the sections normalised to 50 ohm, and the last
// section taken as the one factor tables keep of it.
TEST(Ladder, TheWaveSeesWhatTheSParametersEmbed) {
    for (const LadderCase& c : Ladders()) {
        // CarryWave passes a link as a wire while the S-parameters count its thru admittance, so
        // the two would not agree to 1e-12.
        if (HasLink(c.Sections))
            continue;
        const TwoPortS s = LadderSParameters(c.Sections);
        // Sized once and never grown, because the normalised sections point into it.
        std::vector<ChainMatrix> chains(c.Sections.size());
        std::vector<LadderSection> normalised;
        for (std::size_t k = 0; k < c.Sections.size(); ++k) {
            normalised.push_back(Normalised(c.Sections[k], ReferenceOhms));
            // A two-port's values sit in its chain matrix, outside the section, so the matrix is
            // normalised apart and the section is pointed at the result.
            if (c.Sections[k].Kind == SectionKind::TwoPort) {
                chains[k] = Normalised(*c.Sections[k].Chain, ReferenceOhms);
                normalised.back().Chain = &chains[k];
            }
        }
        // Loads are reflection coefficients at port 2: 0 is a match, -0.9 is near a short and 0.99
        // near an open.
        for (const Z load : {Z{0}, Z{0.3, -0.4}, Z{-0.9, 0.1}, Z{0.99, 0}}) {
            const std::string what = c.Name + ", load " + std::to_string(load.real());
            // For a series 50 ohm, S11 = S22 = 1/3 and S12 = S21 = 2/3; a load of 0.5 (150 ohm)
            // gives 1/3 + 4/15 = 0.6, the reflection of 200 ohm.
            const Z embedded = s.S11 + s.S12 * s.S21 * load / (1.0 - s.S22 * load);
            const std::span<const LadderSection> sections(c.Sections);
            ExpectNear(CarryWave(sections, load, ReferenceOhms).Reflection(ReferenceOhms), embedded, 1e-12,
                       what);
            const std::span<const LadderSection> units(normalised);
            // Once divided by 50 ohm, the sections need a reference of 1: 100 ohm reflects (100 -
            // 50) / 150 = 1/3, and so does (2 - 1) / 3.
            const LadderWave inUnits = CarryWave(units, load, 1.0);
            ExpectNear(inUnits.Reflection(1.0), embedded, 1e-12, what + " normalised");
            EXPECT_NEAR(inUnits.SquaredReflection(1.0), std::norm(embedded), 1e-12) << what;
            // The empty test comes first, as back() needs an element. A two-port has no single
            // factor to step with, and links were skipped above, so only Shunt and Series remain.
            if (units.empty() || units.back().Kind == SectionKind::TwoPort)
                continue;
            // Carries the wave through all sections but the last; with one section this is just
            // the load's own wave.
            LadderWave stepped = CarryWave(units.first(units.size() - 1), load, 1.0);
            const Z step = LadderWave::StepOf(units.back());
            if (units.back().Kind == SectionKind::Shunt)
                stepped.ThroughShunt(step);
            else
                stepped.ThroughSeries(step);
            ExpectNear(stepped.Reflection(1.0), embedded, 1e-12, what + " stepped");
        }
    }
}

TEST(Ladder, AWavePassesALinkAsAWire) {
    const Z ya{0.004, -0.02}, yb{0.001, 0.03}, load{0.2, 0.5};
    const std::vector<LadderSection> linked = {LadderSection::ShuntAdmittance(ya), LadderSection::Link(),
                                               LadderSection::ShuntAdmittance(yb)};
    const std::vector<LadderSection> joined = {LadderSection::ShuntAdmittance(ya),
                                               LadderSection::ShuntAdmittance(yb)};
    const LadderWave a = CarryWave(std::span<const LadderSection>(linked), load, ReferenceOhms);
    const LadderWave b = CarryWave(std::span<const LadderSection>(joined), load, ReferenceOhms);
    EXPECT_EQ(a.V, b.V);
    EXPECT_EQ(a.I, b.I);
    const std::vector<LadderSection> link = {LadderSection::Link()};
    const std::span<const LadderSection> none;
    EXPECT_EQ(CarryWave(std::span<const LadderSection>(link), load, ReferenceOhms).Reflection(ReferenceOhms),
              CarryWave(none, load, ReferenceOhms).Reflection(ReferenceOhms));
    // A zero step adds nothing to the wave, the same as passing a wire.
    EXPECT_EQ(LadderWave::StepOf(LadderSection::Link()), Z{});
    // A series element of the thru's admittance is an element, not a link.
    const std::vector<LadderSection> thru = {LadderSection::SeriesAdmittance(ThruAdmittance)};
    // The kind of the section decides, not its value.
    EXPECT_NE(CarryWave(std::span<const LadderSection>(thru), load, ReferenceOhms).Reflection(ReferenceOhms),
              CarryWave(none, load, ReferenceOhms).Reflection(ReferenceOhms));
}

} // namespace
} // namespace zemra
