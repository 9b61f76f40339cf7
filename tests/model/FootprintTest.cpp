/*
 * These tests check a footprint, a short chain of series and shunt pads, both as text and as a
 * circuit. Small builders make the expected pads; the text tests parse, refuse and write them,
 * while the ladder tests compute S-parameters and hold them against two yardsticks: a reference
 * cascade with its own formulas, and the fixed topologies' results. A seeded generator builds each
 * random footprint together with its models and its reference description, so that the three
 * describe the same circuit. The ladder comparison uses all three, and the round trip through text
 * uses the pads alone.
 */
#include "model/Footprint.h"

#include "FootprintReference.h"
#include "ScopedLocale.h"
#include "model/FootprintLadder.h"
#include "model/SParameters.h"
#include "model/Topology.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace zemra {
namespace {

using testing::RefPad;
using Z = std::complex<double>;

constexpr double Pi = 3.14159265358979323846;

FootprintPad Pad(Position where, PadElement element, double value = 0) {
    FootprintPad pad;
    pad.Where = where;
    pad.Element = element;
    pad.Value = value;
    return pad;
}
// The loss is in the unit of the element: series ohms for an inductor (R=0.25 is 0.25), parallel
// siemens for a capacitor (G=2m is 2e-3).
FootprintPad WithLoss(FootprintPad pad, double loss) {
    pad.Loss = loss;
    return pad;
}
// Sets the Q fields only and keeps a loss the pad already has. The topology test relies on this:
// it lays a Q over pads that carry a fixed loss.
FootprintPad WithQ(FootprintPad pad, double q, double frequency, LossLaw law = LossLaw::ConstantQ) {
    pad.Q = q;
    pad.QFrequency = frequency;
    pad.Law = law;
    return pad;
}
// The kind tells a library's pad which element its value belongs to. A part's pad names no kind in
// its text, so the expected pads of that sort keep the default.
FootprintPad WithFile(FootprintPad pad, std::string file, PartFixture fixture,
                      ElementKind kind = ElementKind::Inductor) {
    pad.File = std::move(file);
    pad.Fixture = fixture;
    pad.Kind = kind;
    return pad;
}
// A line is a series element, so the position is not a parameter. A lossless line keeps 0 as its
// loss frequency: "loss=0@1G" is expected to read as LinePad(50, 1, 1), with the 1 GHz dropped.
FootprintPad LinePad(double z0, double length, double eeff, double lossDb = 0, double lossFrequency = 0) {
    FootprintPad pad = Pad(Position::Series, PadElement::Line);
    pad.Line = {z0, length, eeff, lossDb, lossFrequency};
    return pad;
}

constexpr Position Ser = Position::Series;
constexpr Position Sh = Position::Shunt;

TEST(FootprintText, ReadsEveryElementKindAndTheMultiplierLetters) {
    using E = PadElement;
    // The values are compared without a tolerance, so a number with a multiplier letter has to
    // come out as the same double as the literal beside it, 3.3n as 3.3e-9.
    const struct {
        const char* Text;
        Footprint Expected;
    } cases[] = {
        {"shunt C 1.5p Q=80@2.4G; series L 3.3n Q=40@2.4G; shunt open",
         {WithQ(Pad(Sh, E::Capacitor, 1.5e-12), 80, 2.4e9), WithQ(Pad(Ser, E::Inductor, 3.3e-9), 40, 2.4e9),
          Pad(Sh, E::Open)}},
        {"series L 3.3n R=0.25; shunt C 1.5p G=2m",
         {WithLoss(Pad(Ser, E::Inductor, 3.3e-9), 0.25), WithLoss(Pad(Sh, E::Capacitor, 1.5e-12), 2e-3)}},
        {"SERIES l 4.7N r=1; Shunt c 1e-12 g=20u",
         {WithLoss(Pad(Ser, E::Inductor, 4.7e-9), 1), WithLoss(Pad(Sh, E::Capacitor, 1e-12), 20e-6)}},
        {"series L 12n Q=35@900M,skin",
         {WithQ(Pad(Ser, E::Inductor, 12e-9), 35, 900e6, LossLaw::SkinEffect)}},
        {"series R 2k; shunt R 50; series L 0",
         {Pad(Ser, E::Resistor, 2e3), Pad(Sh, E::Resistor, 50), Pad(Ser, E::Inductor)}},
        {"series thru; shunt open", {Pad(Ser, E::Thru), Pad(Sh, E::Open)}},
        {"series part:parts/L2n2.s2p@series; shunt part:\"my parts/C 1p5;b@x.s2p\"@SHUNT",
         {WithFile(Pad(Ser, E::Part), "parts/L2n2.s2p", PartFixture::SeriesThru),
          WithFile(Pad(Sh, E::Part), "my parts/C 1p5;b@x.s2p", PartFixture::ShuntThru)}},
        {"shunt part:\"say \"\"hi\"\".s2p\"@shunt; series part:a@b.s2p@series",
         {WithFile(Pad(Sh, E::Part), "say \"hi\".s2p", PartFixture::ShuntThru),
          WithFile(Pad(Ser, E::Part), "a@b.s2p", PartFixture::SeriesThru)}},
        {"shunt library:caps@shunt C 1.5p; series Library:\"coil lib\"@series l 3.3n",
         {WithFile(Pad(Sh, E::Library, 1.5e-12), "caps", PartFixture::ShuntThru, ElementKind::Capacitor),
          WithFile(Pad(Ser, E::Library, 3.3e-9), "coil lib", PartFixture::SeriesThru,
                   ElementKind::Inductor)}},
        {"series line Z0=50 len=12m eeff=3.4; series LINE eeff=4.2 len=0.5 z0=75 loss=2.5@2.4G",
         {LinePad(50, 12e-3, 3.4), LinePad(75, 0.5, 4.2, 2.5, 2.4e9)}},
        {"series line Z0=50 len=1 eeff=1 loss=0@1G", {LinePad(50, 1, 1)}},
        {"series ?; shunt ?; series ?L; shunt ?c",
         {Pad(Ser, E::Free), Pad(Sh, E::Free), Pad(Ser, E::FreeInductor), Pad(Sh, E::FreeCapacitor)}},
        {"  series\tL  1n  ;shunt C 1p  ", {Pad(Ser, E::Inductor, 1e-9), Pad(Sh, E::Capacitor, 1e-12)}},
    };
    // The parser returns the problem as text, and an empty string means success.
    for (const auto& c : cases) {
        Footprint read;
        EXPECT_EQ(ParseFootprint(c.Text, read), "") << c.Text;
        EXPECT_EQ(read, c.Expected) << c.Text;
    }
}

// The whole message is compared, so a change of wording in the parser has to be made here too.
// Pads count from 1, and an empty text differs from an empty pad: "" has no pad at all, while
// "series L 1n;" fails at pad 2 because the semicolon opens another.
TEST(FootprintText, RefusesWithThePadNumberAndTheReason) {
    const struct {
        const char* Text;
        const char* Problem;
    } cases[] = {
        {"", "the footprint has no pad"},
        {"  ", "the footprint has no pad"},
        {"series L 1n; shunt C 1p; series thru; shunt open; series R 1; shunt ?",
         "the footprint has 6 pads; it may have at most 5"},
        {"series L 1n;", "pad 2: the pad is empty"},
        {"parallel L 1n", "pad 1: \"parallel\" is not a position: a pad starts with series or shunt"},
        {"series L 1n; shunt", "pad 2: no element after shunt"},
        {"series X 1n", "pad 1: \"X\" is not an element: L, C, R, thru, open, part:, library:, line or ?"},
        {"series L 1n; shunt thru", "pad 2: thru is a series element, not a shunt one"},
        {"series open", "pad 1: open is a shunt element, not a series one"},
        {"shunt line Z0=50 len=1m eeff=1", "pad 1: a line is a series element, not a shunt one"},
        {"series L", "pad 1: L needs its value"},
        {"series L 3.3nH",
         "pad 1: the value \"3.3nH\" is not a number that may end in a multiplier letter (3.3n, 1.5p, 2k)"},
        {"series L 3,3n",
         "pad 1: the value \"3,3n\" is not a number that may end in a multiplier letter (3.3n, 1.5p, 2k)"},
        {"series L 2k", "pad 1: L of 2000 H is outside -1000..1000 H"},
        {"series L -1n", "pad 1: L of -1e-09 is below 0"},
        {"shunt C 1p G=2M", "pad 1: G= of 2e+06 S is outside -1e+06..1e+06 S"},
        {"series R 2G", "pad 1: R of 2e+09 Ohm is outside -1e+09..1e+09 Ohm"},
        {"series L 1n G=1m", "pad 1: an inductor's loss is R=, its series resistance, or Q="},
        {"series C 1p R=1", "pad 1: a capacitor's loss is G=, its parallel conductance, or Q="},
        {"series L 1n X=1", "pad 1: \"X=1\" is not a loss: R= or Q="},
        {"series L 1n Q=40", "pad 1: Q= needs the frequency it holds at: Q=<number>@<frequency>"},
        {"series L 1n Q=0@1G", "pad 1: Q= of 0 is not a number above 0"},
        {"series L 1n Q=40@0", "pad 1: the frequency of Q= of 0 Hz is not above 0 Hz and at most 1e+18 Hz"},
        {"series L 1n Q=40@1G,hot",
         "pad 1: \"hot\" is not a loss law: ,skin gives the skin effect's, nothing the constant Q"},
        {"series L 1n R=1 Q=40@1G", "pad 1: \"Q=40@1G\" is more than L takes"},
        {"series thru 0", "pad 1: \"0\" is more than thru takes"},
        {"series part:a.s2p",
         "pad 1: part: needs the fixture its parts were measured in: part:<name>@series or @shunt"},
        {"series part:a.s2p@middle",
         "pad 1: \"middle\" is not a fixture: series (series-thru) or shunt (shunt-thru)"},
        {"shunt C 1p; series part:\"a.s2p", "pad 2: a double quote is not closed"},
        {"series part:\"a\"b@series",
         "pad 1: the quoted name after part: is not followed by @series or @shunt"},
        {"series part:a\"b\"@series",
         "pad 1: a name with a double quote in it is written in double quotes, the quote doubled"},
        {"series part:\"\"@shunt", "pad 1: the name is empty"},
        {"series part:\"a\tb\"@shunt", "pad 1: the name \"a\\tb\" holds a control character"},
        {"series library:lib@series 1n", "pad 1: a library's pad names the kind of its parts and the value "
                                         "to pick: library:<folder>@<fixture> L "
                                         "<value> or C <value>"},
        {"series line Z0=50 len=1m",
         "pad 1: the line needs eeff= (line Z0=<ohm> len=<m> eeff=<x> [loss=<dB/m>@<f>])"},
        {"series line Z0=50 Z0=60 len=1m eeff=1", "pad 1: Z0= is given twice"},
        {"series line Z0=50 len=1m eeff=1 width=2",
         "pad 1: \"width=2\" is not a key of a line: Z0=, len=, eeff= or loss="},
        {"series line Z0=0 len=1m eeff=1", "pad 1: Z0= of 0 Ohm is not above 0 and at most 1e+09 Ohm"},
        {"series line Z0=50 len=-1 eeff=1", "pad 1: len= of -1 m is not a length of 0 or more"},
        {"series line Z0=50 len=1 eeff=0.5",
         "pad 1: eeff= of 0.5 is not an effective permittivity of 1 or more"},
        {"series line Z0=50 len=1 eeff=1 loss=2",
         "pad 1: loss= needs the frequency it holds at: loss=<number>@<frequency>"},
        {"series line Z0=50 len=1 eeff=1 loss=-2@1G", "pad 1: loss= of -2 dB/m is not a loss of 0 or more"},
        {"series ?X", "pad 1: \"?X\" is not an element: L, C, R, thru, open, part:, library:, line or ?"},
    };
    // The target starts with a pad of its own, so a refused text that cleared it or left half-read
    // pads in it would show. A refusal must leave the caller's footprint as it was, even when
    // earlier pads of the text were good.
    const Footprint kept = {Pad(Ser, PadElement::Thru)};
    for (const auto& c : cases) {
        Footprint footprint = kept;
        EXPECT_EQ(ParseFootprint(c.Text, footprint), c.Problem) << c.Text;
        EXPECT_EQ(footprint, kept) << c.Text;
    }
}

// A random footprint of 1 to MostPads pads of every kind, with what the reference makes of each pad:
// the program's pads, and the reference's.
struct RandomFootprint {
    // The three vectors run in parallel: index k is the same pad in each, and the generator
    // appends to all of them together.
    Footprint Pads;
    std::vector<ElementModel> Models;
    std::vector<RefPad> Reference;
    // True as soon as one series pad is a thru or an element of value 0. The comparison then
    // allows a wider tolerance.
    bool HasLink = false;
};

// Part files in memory: their S21 at PartPoints through the fixture, and the impedance the reference
// finds between the points by its own interpolation.
const std::vector<double> PartPoints = {0.5e9, 1.5e9, 3e9, 7e9};

// S21 of an impedance between two 50 ohm ports. For z = 100 ohm a shunt gives 200 / 250 = 0.8 and
// a series element 100 / 200 = 0.5. A short gives 0 as a shunt and 1 in series.
Z FixtureS21(Z z, PartFixture fixture) {
    return fixture == PartFixture::ShuntThru ? 2.0 * z / (2.0 * z + 50.0) : 100.0 / (100.0 + z);
}

// One part seen from both sides: the data the program computes with, and the impedance the
// reference uses in its place.
struct MemoryPart {
    std::shared_ptr<const PartData> Data;
    std::function<Z(double)> Impedance;
};

// Samples z at the part points, gives the samples to the program's part, and returns a function
// that recovers the impedance from the same samples. That function captures copies, so it stays
// valid after this call returns.
MemoryPart MakePart(std::function<Z(double)> z, PartFixture fixture) {
    std::vector<Z> s21;
    for (const double f : PartPoints)
        s21.push_back(FixtureS21(z(f), fixture));
    auto data = std::make_shared<const PartData>("memory.s2p", fixture, PartPoints, s21);
    return {data, [=](double f) {
                std::size_t k = 0;
                // Finds the interval that holds f, stopping at the last one. For 2.45 GHz it moves
                // past 1.5 GHz to k = 1, the interval from 1.5 to 3 GHz, with t = 0.95 / 1.5,
                // about 0.63. Outside the points it would extrapolate, so the callers' frequencies
                // must stay within 0.5 to 7 GHz.
                while (k + 2 < PartPoints.size() && f > PartPoints[k + 1])
                    ++k;
                const double t = (f - PartPoints[k]) / (PartPoints[k + 1] - PartPoints[k]);
                // The interpolation has to be done on S21 before the conversion. Impedance is not
                // a linear function of S21, so interpolating impedances would give other values
                // between the points.
                const Z s = s21[k] + t * (s21[k + 1] - s21[k]);
                // The inverse of FixtureS21: a shunt's 0.8 gives 50 * 0.8 / (2 * 0.2) = 100 ohm,
                // and a series element's 0.5 gives 100 * 0.5 / 0.5 = 100 ohm.
                return fixture == PartFixture::ShuntThru ? 50.0 * s / (2.0 * (1.0 - s))
                                                         : 100.0 * (1.0 - s) / s;
            }};
}

// Draws from the caller's engine by reference, so successive calls continue one sequence and yield
// different footprints. For each pad it fills in the program's pad, its model and the reference's
// immittance side by side.
RandomFootprint MakeRandomFootprint(std::mt19937& random) {
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // The two parts are built on the first call and shared by the later ones. One is measured
    // series-thru and the other shunt-thru, and either may land in either position, so the fixture
    // and the position are tested independently.
    static const MemoryPart coil = MakePart(
        [](double f) {
            return Z{0.6, 2 * Pi * f * 4.7e-9};
        },
        PartFixture::SeriesThru);
    static const MemoryPart capacitor = MakePart(
        [](double f) {
            return Z{0.3, 2 * Pi * f * 0.4e-9 - 1 / (2 * Pi * f * 2.2e-12)};
        },
        PartFixture::ShuntThru);
    // The reference takes an impedance for a series pad and an admittance for a shunt one. A link
    // is therefore a tiny resistance, and an open shunt is an admittance of 0.
    const RefPad thru{RefPad::Series, [](double) { return Z{1e-9, 0}; }};
    const RefPad open{RefPad::Shunt, [](double) { return Z{}; }};

    RandomFootprint r;
    const int count = 1 + pick(static_cast<int>(MostPads));
    for (int k = 0; k < count; ++k) {
        const Position where = pick(2) == 0 ? Ser : Sh;
        const bool series = where == Ser;
        // The reference's immittance of an element of impedance z: itself in series, 1 / z as a shunt.
        const auto placed = [&](std::function<Z(double)> z) {
            return RefPad{series ? RefPad::Series : RefPad::Shunt,
                          series ? z : [z](double f) { return 1.0 / z(f); }};
        };
        // The same of an element of admittance y.
        const auto placedAdmittance = [&](std::function<Z(double)> y) {
            return RefPad{series ? RefPad::Series : RefPad::Shunt,
                          series ? [y](double f) { return 1.0 / y(f); } : y};
        };
        FootprintPad pad;
        ElementModel model;
        RefPad reference;
        // Inductors and capacitors have two of the eight outcomes, the other sorts one each.
        switch (pick(8)) {
        case 0:
        case 1: {
            // An inductor or a capacitor, lossless, with R or G, or a Q by either law.
            const bool inductor = pick(2) == 0;
            const double value = inductor ? uniform(0.5e-9, 20e-9) : uniform(0.2e-12, 10e-12);
            pad = Pad(where, inductor ? PadElement::Inductor : PadElement::Capacitor, value);
            // This stays in force for the lossless case. The cases below must replace it before
            // own is made, because own captures a copy.
            std::function<double(double)> loss = [](double) { return 0.0; };
            // One draw in four is lossless, one has a fixed loss, and the remaining two have a Q.
            switch (pick(4)) {
            case 0:
                break;
            case 1:
                pad.Loss = inductor ? uniform(0.1, 5) : uniform(1e-4, 1e-2);
                loss = [l = pad.Loss](double) { return l; };
                break;
            default: {
                const double q = uniform(20, 120), fq = uniform(0.5e9, 3e9);
                const bool skin = pick(2) == 0;
                pad = WithQ(pad, q, fq, skin ? LossLaw::SkinEffect : LossLaw::ConstantQ);
                // Both laws give 2 * Pi * fq * value / q at fq. At four times fq the constant Q's
                // loss is four times that, the skin effect's only twice, since sqrt(4) = 2.
                loss = [=](double f) { return 2 * Pi * (skin ? fq * std::sqrt(f / fq) : f) * value / q; };
                break;
            }
            }
            const auto own = [=](double f) { return Z{loss(f), 2 * Pi * f * value}; };
            reference = inductor ? placed(own) : placedAdmittance(own);
            break;
        }
        case 2:
            pad = Pad(where, PadElement::Resistor, uniform(1, 2000));
            reference = placed([r = pad.Value](double) { return Z{r, 0}; });
            break;
        case 3: {
            // Absent: an element of 0, a link in series and nothing as a shunt.
            const int kind = pick(3);
            // The pad keeps the value 0. That means absent for a capacitor too: in series it is
            // expected to be a link, although 0 F taken literally would block the path.
            pad = Pad(where, kind == 0   ? PadElement::Inductor
                             : kind == 1 ? PadElement::Capacitor
                                         : PadElement::Resistor);
            reference = series ? thru : open;
            r.HasLink = r.HasLink || series;
            break;
        }
        case 4:
            pad = Pad(where, series ? PadElement::Thru : PadElement::Open);
            reference = series ? thru : open;
            r.HasLink = r.HasLink || series;
            break;
        case 5: {
            const MemoryPart& part = pick(2) == 0 ? coil : capacitor;
            // The fixture comes from the part's data, so the pad and the model agree on how it was
            // measured.
            pad = WithFile(Pad(where, PadElement::Part), "memory.s2p", part.Data->Fixture());
            model.Part = part.Data;
            reference = placed(part.Impedance);
            break;
        }
        case 6: {
            // A library's part, through the element of the library's kind.
            const bool inductor = pick(2) == 0;
            const MemoryPart& part = inductor ? coil : capacitor;
            // No folder is read here. The value is what a library would be searched with, and the
            // text form needs it, but the computation takes the part put into the model below.
            pad = WithFile(Pad(where, PadElement::Library, inductor ? 4.7e-9 : 2.2e-12), "lib",
                           part.Data->Fixture(), inductor ? ElementKind::Inductor : ElementKind::Capacitor);
            model.Part = part.Data;
            reference = placed(part.Impedance);
            break;
        }
        default:
            // A line cannot be a shunt, so the draw is repeated. The continue belongs to the for
            // loop, whose ++k undoes this --k; without the decrement the footprint would come out
            // shorter than count, or even empty.
            if (!series) {
                --k;
                continue;
            }
            pad = pick(2) == 0 ? LinePad(uniform(30, 90), uniform(0, 0.05), uniform(1, 5))
                               : LinePad(uniform(30, 90), uniform(0, 0.05), uniform(1, 5), uniform(0.5, 20),
                                         uniform(1e9, 3e9));
            // The fields are the reference's kind, no immittance function, then the line's own
            // data. A lossless line has 0 as its loss frequency, and the reference is given 1.0
            // instead.
            reference = {RefPad::Line,
                         {},
                         pad.Line.Z0,
                         pad.Line.Length,
                         pad.Line.Eeff,
                         pad.Line.LossDb,
                         pad.Line.LossDb == 0 ? 1.0 : pad.Line.LossFrequency};
            break;
        }
        // The part cases have already filled in their model, and deriving one from the pad here
        // would drop the part. The other pads get the model that follows from their fields.
        if (model.Part == nullptr)
            model = PadModel(pad);
        r.Pads.push_back(pad);
        r.Models.push_back(model);
        r.Reference.push_back(reference);
    }
    return r;
}

TEST(FootprintLadder, SParametersAgreeWithACascadeWorkedOutApart) {
    // The fixed seed makes a run repeatable with the same compiler and standard library. The
    // standard leaves the distributions' algorithms open, so another library may draw other
    // footprints; the text in the failure message identifies the one at fault.
    std::mt19937 random(20240611);
    const std::vector<double> frequencies = {0.6e9, 1.1e9, 2.45e9, 4e9, 6.5e9};
    for (int n = 0; n < 400; ++n) {
        const RandomFootprint footprint = MakeRandomFootprint(random);
        const std::string what = FootprintText(footprint.Pads);
        // Each generated footprint must be computable. An objection here means that the generator
        // and the checks disagree, and comparing numbers would then say nothing.
        ASSERT_EQ(FootprintComputationProblem(footprint.Pads, footprint.Models, frequencies), "") << what;
        PortSParameters s;
        ComputeFootprintSParameters(footprint.Pads, footprint.Models, frequencies, s);
        // This must stop the test on failure, because the loop below indexes the results by
        // frequency.
        ASSERT_EQ(s.S11.size(), frequencies.size());
        // A link is a thru of 1 nanoohm; a ladder of at most three sections goes through its admittance
        // matrix, whose products with the thru's lose some 1e-6 to cancellation.
        const double tolerance = footprint.HasLink ? 1e-5 : 1e-9;
        for (std::size_t k = 0; k < frequencies.size(); ++k)
            testing::ExpectReference(s.S11[k], s.S21[k], s.S12[k], s.S22[k],
                                     testing::ReferenceS(footprint.Reference, frequencies[k]), tolerance,
                                     what + " at " + std::to_string(frequencies[k]));
        // The first footprint that disagrees ends the run, so its messages are not buried under
        // later ones. The leading colons are needed because zemra has a testing namespace of its
        // own.
        if (::testing::Test::HasFailure())
            break;
    }
}

// The same footprint as a port's circuit: code 9 with its models computes it, and no element without.
TEST(FootprintLadder, IsThePortsCircuitWithCodeNine) {
    ElementModels models;
    models.Pads = {WithLoss(Pad(Ser, PadElement::Inductor, 3.3e-9), 0.5),
                   Pad(Sh, PadElement::Capacitor, 1e-12)};
    // One model per pad is required even where there is nothing to say: the 0.5 ohm is in the pad
    // itself, so default models are enough.
    models.PadModels.resize(2);
    const std::vector<double> frequencies = {1e9, 2e9};
    PortSParameters footprint, port, none;
    ComputeFootprintSParameters(models.Pads, models.PadModels, frequencies, footprint);
    // The slot values are passed as zeros, since this circuit takes its elements from the pads in
    // the models.
    ComputePortSParameters(FootprintCircuit, {}, &models, frequencies, port);
    ComputePortSParameters(FootprintCircuit, {}, nullptr, frequencies, none);
    EXPECT_EQ(port.S11, footprint.S11);
    EXPECT_EQ(port.S21, footprint.S21);
    // Without models there are no pads to compute. The result still has one entry per frequency,
    // each of them 0.
    EXPECT_EQ(none.S21, (std::vector<TComplex>(2, TComplex{})));
}

// Each topology written as a footprint (a thru between two shunts) gives the topology's numbers to
// the bit, lossless, with its losses and with Q laws: the pads' elements are the topologies' own.
TEST(FootprintLadder, TheTopologiesAsFootprintsGiveTheirNumbersBitForBit) {
    constexpr std::array<double, SlotCount> values = {2, 3e-9, 4e-12,  5e-3,   6e-9,  7e-9,
                                                      8, 9,    10e-12, 11e-12, 12e-3, 13e-3};
    // 150 points from 1 MHz in steps of 40 MHz, the last at 5.961 GHz.
    std::vector<double> sweep;
    for (int k = 0; k < 150; ++k)
        sweep.push_back(1e6 + k * 40e6);
    for (const bool withQ : {false, true}) {
        for (std::int32_t topology = 0; topology < TopologyCount; ++topology) {
            // A reference and not a copy: the test for the second element below compares addresses
            // within this layout.
            const TopologyLayout& layout = *TopologyOf(topology);
            ElementModels slots;
            Footprint pads;
            for (const CircuitElement* element : layout.Elements()) {
                // Two neighbouring shunts get a thru between them. It goes in just before the
                // second element, so the pads stay in circuit order.
                if (element == &layout.Second && layout.Arrangement == Layout::TwoShunts)
                    pads.push_back(Pad(Ser, PadElement::Thru));
                const bool inductor = element->Kind == ElementKind::Inductor;
                // The layout names the slots of an element's value and of its loss, and both index
                // the same array the topology is computed from.
                FootprintPad pad =
                    WithLoss(Pad(element->Where, inductor ? PadElement::Inductor : PadElement::Capacitor,
                                 values[CodeOf(element->Value)]),
                             values[CodeOf(element->Loss)]);
                // The same Q goes to the pad and to the slot of the element's value, not to its
                // loss slot. The fixed loss stays in both descriptions, and they must agree on
                // what the Q does to it.
                if (withQ) {
                    const LossLaw law = inductor ? LossLaw::SkinEffect : LossLaw::ConstantQ;
                    pad = WithQ(pad, inductor ? 45 : 70, 1.5e9, law);
                    slots[element->Value] = {pad.Q, pad.QFrequency, law, nullptr};
                }
                pads.push_back(pad);
            }
            std::vector<ElementModel> models;
            for (const FootprintPad& pad : pads)
                models.push_back(PadModel(pad));
            // The equality has to hold for a long sweep and for a single frequency alike.
            for (const std::vector<double>& frequencies : {sweep, std::vector<double>{2.4e9}}) {
                PortSParameters expected, actual;
                ComputePortSParameters(topology, values, withQ ? &slots : nullptr, frequencies, expected);
                ComputeFootprintSParameters(pads, models, frequencies, actual);
                const std::string what = std::to_string(topology) + ": " + FootprintText(pads);
                // Comparing the vectors with == allows no rounding difference, so even a reordered
                // product in one of the two computations can fail this test.
                EXPECT_EQ(actual.S11, expected.S11) << what;
                EXPECT_EQ(actual.S21, expected.S21) << what;
                EXPECT_EQ(actual.S12, expected.S12) << what;
                EXPECT_EQ(actual.S22, expected.S22) << what;
            }
        }
    }
}

TEST(FootprintLadder, SaysWhyAFootprintCannotBeComputed) {
    const MemoryPart part = MakePart(
        [](double f) {
            return Z{1, 2 * Pi * f * 1e-9};
        },
        PartFixture::SeriesThru);
    ElementModel withPart;
    withPart.Part = part.Data;
    const FootprintPad l = Pad(Ser, PadElement::Inductor, 1e-9);
    const struct {
        Footprint Pads;
        // There has to be one model per pad. The row with two pads and one model is refused as
        // part files that were not read.
        std::vector<ElementModel> Models;
        // A negative frequency counts by its magnitude, and the message about a Q names the
        // highest one. In that row 1 MHz already gives 2 * Pi * 1e6 * 1000 / 1e-6, about 6.3e15
        // ohm and over the limit, yet the text names 6e+09 Hz with its 3.8e19 ohm.
        std::vector<double> Frequencies;
        std::string Problem;
    } cases[] = {
        {{}, {}, {1e9}, "the footprint has no pad"},
        {{l, Pad(Sh, PadElement::FreeCapacitor)},
         {{}, {}},
         {1e9},
         "pad 2 (shunt ?C) is free for the search: its element must be chosen first"},
        {{Pad(Sh, PadElement::Thru)}, {{}}, {1e9}, "pad 1: thru is a series element, not a shunt one"},
        {{l, l}, {{}}, {1e9}, "the footprint's part files were not read"},
        {{l, WithFile(Pad(Sh, PadElement::Part), "memory.s2p", PartFixture::SeriesThru)},
         {{}, withPart},
         {1e9, 8e9},
         "pad 2: the part file \"memory.s2p\" covers 5e+08..7e+09 Hz, not 8e+09 Hz"},
        {{l, WithQ(Pad(Sh, PadElement::Inductor, 1000), 1e-6, 1e9)},
         {{}, PadModel(WithQ(Pad(Sh, PadElement::Inductor, 1000), 1e-6, 1e9))},
         {1e6, -6e9},
         "pad 2: the loss of L from its Q at 6e+09 Hz of 37699111843077521408 Ohm is outside -1e+09..1e+09 "
         "Ohm"},
        {{l, Pad(Sh, PadElement::Open)}, {{}, {}}, {1e9}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FootprintComputationProblem(c.Pads, c.Models, c.Frequencies), c.Problem)
            << FootprintText(c.Pads);
}

// The text the program writes is the shortest, with multiplier letters, and reads back as the same
// footprint whatever the locale.
class FootprintRoundTrip : public ::testing::TestWithParam<const char*> {
protected:
    // Being a member, the locale is set before the test body runs, so both the writing and the
    // reading happen under it.
    testing::ScopedLocale locale_{GetParam()};
};

TEST_P(FootprintRoundTrip, TheTextWrittenReadsBackAsTheSameFootprint) {
    const struct {
        const char* Text;
        // The one form the writer chooses: quotes only where the name needs them, a loss of 0 left
        // out, and a letter only where it shortens the number. So 0.02 becomes 20m, but 0.5 stays,
        // since 500m is longer.
        const char* Written;
    } cases[] = {
        {"SERIES l 3.30n r=0.250; shunt C 0.0000000015 G=0.02", "series L 3.3n R=0.25; shunt C 1.5n G=20m"},
        {"series L 4700p R=0; shunt c 1e-12 q=80.0@2400M,SKIN", "series L 4.7n; shunt C 1p Q=80@2.4G,skin"},
        {"series R 1000; shunt R 470; series R 0.5", "series R 1k; shunt R 470; series R 0.5"},
        {"series line z0=50 LEN=0.012 eeff=3.4 loss=2.5@2400000000",
         "series line Z0=50 len=12m eeff=3.4 loss=2.5@2.4G"},
        {"shunt part:\"C1p5.s2p\"@Shunt; series part:\"a b.s2p\"@series",
         "shunt part:C1p5.s2p@shunt; series part:\"a b.s2p\"@series"},
        {"shunt part:\"q\"\"x;y@z\"@shunt", "shunt part:\"q\"\"x;y@z\"@shunt"},
        {"shunt library:caps@shunt c 1500f", "shunt library:caps@shunt C 1.5p"},
        {"series ?l;shunt   ?", "series ?L; shunt ?"},
    };
    for (const auto& c : cases) {
        Footprint read, again;
        ASSERT_EQ(ParseFootprint(c.Text, read), "") << c.Text;
        EXPECT_EQ(FootprintText(read), c.Written) << c.Text;
        // Parsing the written text must give the same pads again, which also catches a number that
        // was rounded while it was made short.
        ASSERT_EQ(ParseFootprint(FootprintText(read), again), "") << c.Text;
        EXPECT_EQ(again, read) << c.Text;
    }
    std::mt19937 random(7);
    for (int n = 0; n < 300; ++n) {
        // Random values have no short decimal form, so these texts must carry enough digits to
        // restore each double exactly.
        const Footprint pads = MakeRandomFootprint(random).Pads;
        Footprint read;
        ASSERT_EQ(ParseFootprint(FootprintText(pads), read), "") << FootprintText(pads);
        EXPECT_EQ(read, pads) << FootprintText(pads);
    }
}

// A TEST_P body runs only for the values listed here. A decimal comma in the written text would
// fail the round trip, because the parser refuses 3,3n.
INSTANTIATE_TEST_SUITE_P(Locales, FootprintRoundTrip, ::testing::Values("C", testing::CommaLocale));

// What no text can hold is refused before it is written.
TEST(FootprintText, FindsWhatNoTextCanHold) {
    // These pads are built directly, as a program may do, and so bypass the parser's checks. A
    // lossless line with a loss frequency is refused because its text could not bring the
    // frequency back: loss=0@1G reads as no loss and no frequency.
    const struct {
        Footprint Pads;
        const char* Problem;
    } cases[] = {
        {{}, "the footprint has no pad"},
        {Footprint(MostPads + 1, Pad(Ser, PadElement::Thru)),
         "the footprint has 6 pads; it may have at most 5"},
        {{Pad(Ser, PadElement::Thru),
          WithFile(Pad(Sh, PadElement::Part), "a\nb.s2p", PartFixture::ShuntThru)},
         "pad 2: the name \"a\\nb.s2p\" holds a control character"},
        {{WithFile(Pad(Sh, PadElement::Library, 1e-9), "", PartFixture::ShuntThru)},
         "pad 1: the name is empty"},
        {{WithQ(Pad(Ser, PadElement::Inductor, 1e-9), -3, 1e9)}, "pad 1: Q= of -3 is not a number above 0"},
        {{Pad(Ser, PadElement::Capacitor, std::nan(""))}, "pad 1: C is not a finite number"},
        {{LinePad(50, 1, 1, 0, 1e9)}, "pad 1: a lossless line has no frequency for its loss"},
        {{Pad(Sh, PadElement::Open), LinePad(50, 1, 1, 2, 1e9)}, ""},
    };
    // The last row, a lossy line beside an open shunt, has no problem and must give the empty
    // string.
    for (const auto& c : cases)
        EXPECT_EQ(FootprintProblem(c.Pads), c.Problem);
}

} // namespace
} // namespace zemra
