#include "fileio/FileNames.h"
#include "model/ElementModels.h"
#include "touchstone/PartFiles.h"
#include "touchstone/Touchstone.h"
#include "touchstone/TouchstoneReader.h"

#include "PartFiles.h"
#include "TestFiles.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <system_error>
#include <tuple>
#include <gtest/gtest.h>

namespace zemra {
namespace {

using testing::PartFileText;
using testing::RefElement;
using testing::TempDir;
using Z = std::complex<double>;

constexpr double Pi = 3.14159265358979323846;

// R = 2 ohm, L = 3 nH, C = 4 pF, G = 5 mS, L1 = 6 nH, L2 = 7 nH, R1 = 8 ohm, R2 = 9 ohm, C1 = 10 pF,
// C2 = 11 pF, G1 = 12 mS, G2 = 13 mS, in slot order.
constexpr std::array<double, SlotCount> Values = {2, 3e-9, 4e-12, 5e-3, 6e-9, 7e-9, 8, 9, 10e-12, 11e-12, 12e-3, 13e-3};

// The slot's own immittance by the reference's own formulas: R + jwL or G + jwC with the loss
// given, or by a Q law (R = 2 pi f L / Q; skin effect: that at fq times sqrt(f / fq)).
std::function<Z(double)> Lossy(double value, std::function<double(double)> loss) {
    return [=](double f) { return Z{loss(f), 2 * Pi * f * value}; };
}

// Compares the program's S-parameters with the reference chain at every frequency.
void ExpectChain(const PortSParameters& s, const std::vector<double>& f, const std::vector<RefElement>& chain,
                 const std::string& what) {
    ASSERT_EQ(s.S11.size(), f.size());
    for (std::size_t k = 0; k < f.size(); ++k)
        testing::ExpectChainAt(s.S11[k], s.S21[k], s.S12[k], s.S22[k], f[k], chain, 2e-8, what);
}

TEST(ElementModels, NominalModelsGiveExactlyThePlainComputation) {
    const std::vector<double> f = {0, 1e6, 250e6, 1e9, 6e9};
    ElementModels nominal;
    nominal[ElementSlot::R].Q = 40; // a loss slot's model is never read
    for (std::int32_t topology = -1; topology <= TopologyCount; ++topology) {
        PortSParameters plain, none, withModels;
        ComputePortSParameters(topology, Values, f, plain);
        ComputePortSParameters(topology, Values, nullptr, f, none);
        ComputePortSParameters(topology, Values, &nominal, f, withModels);
        EXPECT_EQ(plain.S11, none.S11);
        EXPECT_EQ(plain.S21, withModels.S21);
        EXPECT_EQ(plain.S22, withModels.S22);
    }
}

TEST(ElementModels, QLawsAgreeWithAReferenceInSeriesAndShuntPositions) {
    const std::vector<double> f = {1e6, 300e6, 1e9, 2.4e9, 6e9};
    const double q = 35, fq = 1e9;
    const auto constantQ = [=](double value) { return [=](double x) { return 2 * Pi * x * value / q; }; };
    const auto skin = [=](double value) {
        return [=](double x) { return 2 * Pi * fq * value / q * std::sqrt(x / fq); };
    };
    const auto fixed = [](double loss) { return [=](double) { return loss; }; };
    const auto inverse = [](std::function<Z(double)> z) { return [=](double x) { return 1.0 / z(x); }; };
    struct Case {
        std::int32_t topology;
        ElementSlot slot;
        LossLaw law;
        std::vector<RefElement> reference;
    };
    const Case cases[] = {
        // Series L with Q, shunt C with its G.
        {0, ElementSlot::L, LossLaw::ConstantQ,
         {{true, Lossy(3e-9, constantQ(3e-9))}, {false, Lossy(4e-12, fixed(5e-3))}}},
        // Shunt L with Q (admittance 1 / Z), series C with its G (impedance 1 / Y).
        {2, ElementSlot::L, LossLaw::SkinEffect,
         {{false, inverse(Lossy(3e-9, skin(3e-9)))}, {true, inverse(Lossy(4e-12, fixed(5e-3)))}}},
        // Series C1 with Q, shunt C2 with its G2.
        {5, ElementSlot::C1, LossLaw::SkinEffect,
         {{true, inverse(Lossy(10e-12, skin(10e-12)))}, {false, Lossy(11e-12, fixed(13e-3))}}},
        // Shunt C2 with Q, series C1 with its G1.
        {6, ElementSlot::C2, LossLaw::ConstantQ,
         {{false, Lossy(11e-12, constantQ(11e-12))}, {true, inverse(Lossy(10e-12, fixed(12e-3)))}}},
        // Shunt L2 with Q, series L1 with R1.
        {8, ElementSlot::L2, LossLaw::ConstantQ,
         {{false, inverse(Lossy(7e-9, constantQ(7e-9)))}, {true, Lossy(6e-9, fixed(8))}}},
    };
    for (const Case& c : cases) {
        ElementModels models;
        models[c.slot] = {q, fq, c.law, nullptr};
        PortSParameters s;
        ComputePortSParameters(c.topology, Values, &models, f, s);
        ExpectChain(s, f, c.reference, "topology " + std::to_string(c.topology));
    }
}

TEST(ElementModels, SkinEffectEqualsConstantQAtItsFrequency) {
    const ElementModel constant{20, 2e9, LossLaw::ConstantQ, nullptr};
    const ElementModel skin{20, 2e9, LossLaw::SkinEffect, nullptr};
    EXPECT_NEAR(LossFromQ(skin, 5e-9, 2e9), LossFromQ(constant, 5e-9, 2e9), 1e-15);
    EXPECT_NEAR(LossFromQ(skin, 5e-9, 8e9), 2 * LossFromQ(constant, 5e-9, 2e9), 1e-14);
    EXPECT_NEAR(LossFromQ(constant, 5e-9, 8e9), 4 * LossFromQ(constant, 5e-9, 2e9), 1e-14);
}

// A part of 2 nH with 0.5 ohm, a resonance at 5 GHz from 0.2 pF across it.
Z InductorPart(double f) {
    const Z series{0.5, 2 * Pi * f * 2e-9};
    return 1.0 / (1.0 / series + Z{0, 2 * Pi * f * 0.2e-12});
}

// A 3 pF capacitor with 0.3 ohm and 0.4 nH in series.
Z CapacitorPart(double f) {
    return Z{0.3, 2 * Pi * f * 0.4e-9 - 1 / (2 * Pi * f * 3e-12)};
}

TEST(ElementModels, PartFilesAgreeWithAReferenceInBothFixturesAndPositions) {
    TempDir dir;
    const std::vector<double> points = {100e6, 500e6, 1e9, 2e9, 3e9, 4.5e9, 6e9};
    // Between and on the file's points.
    const std::vector<double> f = {100e6, 321e6, 1e9, 1.7e9, 2.45e9, 5.9e9, 6e9};
    const auto inverse = [](std::function<Z(double)> z) { return [=](double x) { return 1.0 / z(x); }; };
    const auto lossyC = Lossy(4e-12, [](double) { return 5e-3; });
    const auto lossyL = Lossy(3e-9, [](double) { return 2.0; });
    // topology, slot, an inductor part, measured shunt-thru, the reference circuit of the part's impedance
    using Reference = std::function<std::vector<RefElement>(std::function<Z(double)>)>;
    const std::vector<std::tuple<std::int32_t, ElementSlot, bool, bool, Reference>> cases = {
        // The inductor part in the series position, measured series-thru and shunt-thru.
        {0, ElementSlot::L, true, false, [&](auto z) { return std::vector<RefElement>{{true, z}, {false, lossyC}}; }},
        {0, ElementSlot::L, true, true, [&](auto z) { return std::vector<RefElement>{{true, z}, {false, lossyC}}; }},
        // The inductor part in a shunt position.
        {2, ElementSlot::L, true, true, [&](auto z) { return std::vector<RefElement>{{false, inverse(z)}, {true, inverse(lossyC)}}; }},
        // The capacitor part in a shunt and in the series position.
        {0, ElementSlot::C, false, false, [&](auto z) { return std::vector<RefElement>{{true, lossyL}, {false, inverse(z)}}; }},
        {3, ElementSlot::C, false, true, [&](auto z) { return std::vector<RefElement>{{true, z}, {false, inverse(lossyL)}}; }},
    };
    for (const auto& [topology, slot, inductor, shunt, reference] : cases) {
        const std::function<Z(double)> part = inductor ? InductorPart : CapacitorPart;
        const std::string name = dir.File(std::string(inductor ? "l" : "c") + (shunt ? "shunt" : "series") + ".s2p");
        testing::WriteBytes(name, PartFileText(points, part, shunt));
        ElementModels models;
        models[slot].Part = ReadPartFile(name, shunt ? PartFixture::ShuntThru : PartFixture::SeriesThru);
        PortSParameters s;
        ComputePortSParameters(topology, Values, &models, f, s);
        ExpectChain(s, f, reference(testing::Interpolated(points, part, shunt)),
                    "topology " + std::to_string(topology) + " " + name);
    }
}

TEST(ElementModels, PartImpedanceInvertsBothFixtures) {
    for (const Z z : {Z{0.5, 30}, Z{2, -300}, Z{1e3, 5e3}, Z{0.01, 0.2}}) {
        for (const bool shunt : {false, true}) {
            const Z back = PartImpedance(testing::FixtureS21(z, shunt), shunt ? PartFixture::ShuntThru : PartFixture::SeriesThru);
            EXPECT_NEAR(std::abs(back - z) / std::abs(z), 0, 1e-12) << z << (shunt ? " shunt" : " series");
        }
    }
}

TEST(ElementModels, InterpolationIsLinearInS21AndWalksEitherWay) {
    const PartData part("two.s2p", PartFixture::SeriesThru, {1e9, 2e9, 3e9}, {Z{0.5, 0.1}, Z{0.3, -0.3}, Z{0.2, 0.4}});
    const Z middle{0.4, -0.1};
    EXPECT_NEAR(std::abs(part.ImpedanceAt(1.5e9) - PartImpedance(middle, PartFixture::SeriesThru)), 0, 1e-12);
    EXPECT_EQ(part.ImpedanceAt(3e9), PartImpedance(Z{0.2, 0.4}, PartFixture::SeriesThru));
    // A falling sweep gives what single look-ups give.
    std::size_t cursor = 0;
    for (const double f : {3e9, 2.7e9, 2e9, 1.2e9, 1e9, 2.9e9})
        EXPECT_EQ(part.ImpedanceAt(f, cursor), part.ImpedanceAt(f)) << f;
}

TEST(ElementModels, FrequenciesOutsideThePartFileAreRefusedNamingFileAndRange) {
    auto part = std::make_shared<const PartData>("lib/LQ15_2n0.s2p", PartFixture::SeriesThru,
                                                 std::vector<double>{1e8, 6e9}, std::vector<Z>{Z{0.9, -0.1}, Z{0.5, -0.4}});
    ElementModels models;
    models[ElementSlot::L].Part = part;
    for (const double outside : {5e7, 6.5e9}) {
        PortSParameters s;
        try {
            ComputePortSParameters(0, Values, &models, {1e9, outside}, s);
            ADD_FAILURE() << outside << " was computed";
        } catch (const PartRangeError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"lib/LQ15_2n0.s2p\""), std::string::npos) << message;
            EXPECT_NE(message.find("1e+08..6e+09 Hz"), std::string::npos) << message;
        }
        EXPECT_TRUE(s.S11.empty()) << "nothing is computed before the refusal";
        EXPECT_FALSE(models.ComputationProblem(0, Values, {outside}).empty());
    }
    // The part sits in a slot the topology does not use: nothing to refuse.
    EXPECT_EQ(models.ComputationProblem(5, Values, {1e10}), "");
}

TEST(ElementModels, APartFileThatDoesNotCoverTheSweepWritesNoFile) {
    TempDir dir;
    ElementModels models;
    models[ElementSlot::C].Part = std::make_shared<const PartData>("c.s2p", PartFixture::ShuntThru, std::vector<double>{1e9},
                                                                   std::vector<Z>{Z{0.2, 0.3}});
    const std::string target = dir.File("Port1.s2p");
    std::string reason;
    EXPECT_FALSE(WritePortTouchstoneFile(target, 0, Values, {1e9, 2e9}, "date", reason, &models));
    EXPECT_NE(reason.find("\"c.s2p\" covers 1e+09..1e+09 Hz, not 2e+09 Hz"), std::string::npos) << reason;
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(ElementModels, AQTooSmallForTheSweepIsRefused) {
    ElementModels models;
    models[ElementSlot::L] = {1e-300, 1e9, LossLaw::ConstantQ, nullptr};
    EXPECT_NE(models.ComputationProblem(0, Values, {1e9}).find("the loss of L from its Q"), std::string::npos);
    models[ElementSlot::L].Q = 30;
    EXPECT_EQ(models.ComputationProblem(0, Values, {1e9}), "");
}

TEST(ElementModels, PartFilesWhoseS21GivesNoFiniteImpedanceAreRefused) {
    EXPECT_THROW(PartData("open.s2p", PartFixture::SeriesThru, {1e9}, {Z{0, 0}}), TouchstoneReadError);
    EXPECT_THROW(PartData("short.s2p", PartFixture::ShuntThru, {1e9}, {Z{1, 0}}), TouchstoneReadError);
}

TEST(ElementModels, EquivalentValueOfAPart) {
    const double f = 1e9, w = 2 * Pi * f;
    const PartData inductor("l.s2p", PartFixture::SeriesThru, {f},
                            {testing::FixtureS21(Z{0.5, w * 2.2e-9}, false)});
    const PartData capacitor("c.s2p", PartFixture::ShuntThru, {f},
                             {testing::FixtureS21(Z{0.1, -1 / (w * 1.5e-12)}, true)});
    EXPECT_NEAR(EquivalentValue(inductor, ElementKind::Inductor, f), 2.2e-9, 1e-20);
    EXPECT_NEAR(EquivalentValue(capacitor, ElementKind::Capacitor, f), 1.5e-12, 1e-23);
    EXPECT_EQ(EquivalentValue(capacitor, ElementKind::Inductor, f), 0);
}

} // namespace
} // namespace zemra

namespace zemra {
namespace {

// A library of 50 inductors of 1.0 to 50 nH (n nH for file n), written out of order, with a
// capacitor and a file that is no Touchstone file beside them.
struct InductorLibrary {
    InductorLibrary() {
        for (int n = 50; n >= 1; --n)
            testing::WriteBytes(dir.Path / ("L" + std::to_string(n) + "n.s2p"),
                                PartFileText({100e6, 1e9}, [n](double f) { return Z{0.2, 2 * Pi * f * n * 1e-9}; }, false));
        testing::WriteBytes(dir.Path / "C1p.S2P",
                            PartFileText({100e6, 1e9}, [](double f) { return Z{0.1, -1 / (2 * Pi * f * 1e-12)}; }, false));
        testing::WriteBytes(dir.Path / "broken.s2p", "not a part\n");
        testing::WriteBytes(dir.Path / "notes.txt", "skipped without a word\n");
    }
    TempDir dir;
};

TEST(PartLibrary, ScansFiftyFilesIntoAScaleOfTheirValuesAtTheLowestFrequency) {
    InductorLibrary library;
    const PartLibrary scanned(NativeFromPath(library.dir.Path), ElementKind::Inductor, PartFixture::SeriesThru);
    ASSERT_EQ(scanned.Parts().size(), 50u);
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_NEAR(scanned.Parts()[i].Value, (i + 1) * 1e-9, 1e-18) << i;
    ASSERT_EQ(scanned.Skipped().size(), 2u);
    EXPECT_NE(scanned.Skipped()[0].find("C1p.S2P"), std::string::npos);
    EXPECT_NE(scanned.Skipped()[1].find("broken.s2p"), std::string::npos);

    const struct {
        double value;
        int steps;
        double picked;
    } cases[] = {
        {7.4e-9, 0, 7e-9}, {7.6e-9, 0, 8e-9},
        {0.1e-9, 0, 1e-9}, {90e-9, 0, 50e-9},  {7e-9, 3, 10e-9}, {7e-9, -2, 5e-9},
        {3e-9, -44, 1e-9}, {40e-9, 44, 50e-9}, // the slider stops at the library's ends
    };
    for (const auto& c : cases)
        EXPECT_NEAR(scanned.Pick(c.value, c.steps)->Value, c.picked, 1e-18) << c.value << " " << c.steps;
    EXPECT_THROW(PartLibrary(NativeFromPath(library.dir.Path / "none"), ElementKind::Inductor, PartFixture::SeriesThru),
                 TouchstoneReadError);
}

TEST(PartLibrary, IsScannedOnceAndAgainWhenTheFolderChanges) {
    InductorLibrary library;
    const std::string folder = NativeFromPath(library.dir.Path);
    const auto first = CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru);
    EXPECT_EQ(CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru), first);
    std::filesystem::remove(library.dir.Path / "L50n.s2p");
    // A later time than the scan's, whatever the file system's time granularity. The Windows C runtime
    // cannot set a folder's time.
    std::error_code error;
    std::filesystem::last_write_time(library.dir.Path, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1),
                                     error);
    if (error)
        GTEST_SKIP() << "cannot set the folder's time here: " << error.message();
    const auto second = CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Parts().size(), 49u);
}

TEST(PartLibrary, IsScannedAgainWhenAPartFileIsEditedInPlace) {
    namespace fs = std::filesystem;
    InductorLibrary library;
    const std::string folder = NativeFromPath(library.dir.Path);
    std::error_code error;
    const fs::file_time_type folderTime = fs::last_write_time(library.dir.Path, error);
    ASSERT_FALSE(error) << error.message();
    const auto first = CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru);
    ASSERT_NEAR(first->Parts().back().Value, 50e-9, 1e-18);

    // The 50 nH part becomes a 60 nH one; opening the file for writing replaces no folder entry.
    const fs::path file = library.dir.Path / "L50n.s2p";
    {
        std::ofstream edit(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        edit << PartFileText({100e6, 1e9}, [](double f) { return Z{0.2, 2 * Pi * f * 60e-9}; }, false);
    }
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1), error);
    ASSERT_FALSE(error) << error.message();
    // The folder keeps its time where the platform can set it (a file edited in place leaves it as it
    // was anyway).
    fs::last_write_time(library.dir.Path, folderTime, error);

    const auto second = CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru);
    EXPECT_NE(second, first);
    ASSERT_EQ(second->Parts().size(), 50u);
    EXPECT_NEAR(second->Parts().back().Value, 60e-9, 1e-18);
    EXPECT_EQ(CachedPartLibrary(folder, ElementKind::Inductor, PartFixture::SeriesThru), second);
}

TEST(PartLibrary, ASlotWithALibraryIsThePartNearItsValueMovedByItsSlider) {
    InductorLibrary library;
    PortParts parts;
    parts[ElementSlot::L].Library = NativeFromPath(library.dir.Path);
    PortModel model = DefaultPortModel();
    model.Base(ElementSlot::L) = 12.2e-9;
    model.Track(ElementSlot::L) = 2;
    const ElementModels models = ResolveElementModels(parts, model);
    ASSERT_TRUE(models[ElementSlot::L].Part);
    EXPECT_NE(models[ElementSlot::L].Part->FileName().find("L14n.s2p"), std::string::npos);
    // An empty library is refused, naming it.
    TempDir empty;
    parts[ElementSlot::L].Library = NativeFromPath(empty.Path);
    EXPECT_THROW(ResolveElementModels(parts, model), TouchstoneReadError);
}

TEST(PartLibrary, ASlotWithALibraryAndABaseValueOfZeroIsTheAbsentElement) {
    // The band optimiser offers the absent element beside the parts and stores it as 0: Apply must
    // then leave the element out, as a value of 0 does in every other slot.
    InductorLibrary library;
    PortParts parts;
    parts[ElementSlot::L].Library = NativeFromPath(library.dir.Path);
    PortModel model = DefaultPortModel();
    model.Base(ElementSlot::L) = 0;
    model.Track(ElementSlot::L) = 3;
    EXPECT_TRUE(ResolveElementModels(parts, model)[ElementSlot::L].Nominal());
    parts[ElementSlot::L].Q = 30;
    parts[ElementSlot::L].QFrequency = 1e9;
    parts[ElementSlot::L].QLaw = 1;
    const ElementModel withQ = ResolveElementModels(parts, model)[ElementSlot::L];
    EXPECT_FALSE(withQ.Part);
    EXPECT_EQ(withQ.Q, 30);
}

} // namespace
} // namespace zemra
