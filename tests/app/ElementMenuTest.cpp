// The value rows' element menu: losses from Q, part files, part libraries and ideal elements, as the
// window shows and keeps them.

#include "AppTestSupport.h"
#include "PartFiles.h"
#include "app/TResponseFrm.h"
#include "model/ElementScales.h"
#include "touchstone/PartFiles.h"
#include "ui/MeasureUnits.h"

#include <QDir>
#include <QLabel>
#include <QSlider>
#include <cmath>
#include <complex>
#include <map>
#include <vector>

namespace zemra::test {
namespace {

class ElementMenuTest : public WindowTest {
protected:
    // Every control's place in the window, by name.
    std::map<QString, QRect> Geometry() const {
        std::map<QString, QRect> places;
        for (const QWidget* w : window_->findChildren<QWidget*>())
            if (!w->objectName().isEmpty())
                places[w->objectName()] = w->geometry();
        return places;
    }
};

TEST_F(ElementMenuTest, LossAsQShowsTheQInTheLossRowAndIsKeptInTheSettings) {
    TCommonFrm& window = Show();
    qAnswer_ = SlotParts{45, 1e9, 2, {}, 0, {}};
    window.ChooseElementMenu(1, ElementMenuChoice::LossAsQ); // the R row of Series L - Shunt C
    EXPECT_EQ(window.PortParts()[0][ElementSlot::L], (SlotParts{45, 1e9, 2, {}, 0, {}}));
    EXPECT_EQ(PanelText(1), QStringLiteral("Q 45 at 1000 MHz, skin"));
    EXPECT_FALSE(Find<QSlider>("TB2")->isVisibleTo(&window));
    EXPECT_TRUE(Find<QSlider>("TB1")->isVisibleTo(&window));

    // A Q that is not above 0 is refused and the loss kept.
    qAnswer_ = SlotParts{0, 1e9, 1, {}, 0, {}};
    window.ChooseElementMenu(0, ElementMenuChoice::LossAsQ);
    EXPECT_EQ(window.PortParts()[0][ElementSlot::L].Q, 45);
    EXPECT_TRUE(StatusText().contains(QStringLiteral("above 0")));

    Close();
    EXPECT_TRUE(ReadFile(QStringLiteral("Zemra_PXI.ini")).contains("[ZemraParts]"));
    TCommonFrm& again = Show();
    EXPECT_EQ(again.PortParts()[0][ElementSlot::L], (SlotParts{45, 1e9, 2, {}, 0, {}}));

    again.ChooseElementMenu(0, ElementMenuChoice::LossAsRG);
    EXPECT_EQ(again.PortParts()[0][ElementSlot::L], SlotParts{});
    EXPECT_EQ(PanelText(1), QStringLiteral("50 Ohm"));
    EXPECT_TRUE(Find<QSlider>("TB2")->isVisibleTo(&again));
}

TEST_F(ElementMenuTest, APartFileShowsItsNameAndEquivalentValueWithoutASliderAndMovesNoControl) {
    TCommonFrm& window = Show();
    const std::map<QString, QRect> before = Geometry();
    const QString part = PathOf(QStringLiteral("C0402_2p2.s2p"));
    WriteFile(QStringLiteral("C0402_2p2.s2p"),
              QByteArray::fromStdString(zemra::testing::PartFileText(
                  {100e6, 1e9, 3e9}, [](double f) { return std::complex<double>{0.2, -1 / (6.283185307179586 * f * 2.2e-12)}; },
                  true)));
    dialogAnswer_ = part;
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(3, ElementMenuChoice::PartFile); // the G row: the capacitor
    const SlotParts& stored = window.PortParts()[0][ElementSlot::C];
    EXPECT_EQ(stored.Fixture, 1);
    EXPECT_EQ(NameFromPath(stored.Part), QDir::toNativeSeparators(part));
    EXPECT_EQ(PanelText(2), QStringLiteral("2.2 pF  C0402_2p2.s2p"));
    EXPECT_EQ(PanelText(3), QStringLiteral("in the part file"));
    EXPECT_FALSE(Find<QSlider>("TB3")->isVisibleTo(&window));
    EXPECT_FALSE(Find<QSlider>("TB4")->isVisibleTo(&window));
    EXPECT_EQ(Geometry(), before);
    window.grab().save(QStringLiteral("/tmp/zemra-part-slot.png"));

    // A cancelled fixture question changes nothing.
    fixtureAnswer_.reset();
    window.ChooseElementMenu(0, ElementMenuChoice::PartFile);
    EXPECT_TRUE(window.PortParts()[0][ElementSlot::L].Part.empty());
}

// A part's equivalent value depends on the frequency; its panel shows it at the Response window's
// f0: the stored one before the window opens, then the one the window moves to.
TEST_F(ElementMenuTest, APartFilesPanelShowsItsValueAtTheResponseWindowsF0) {
    WriteFile(QStringLiteral("Zemra_PXI_Response.ini"), "[Response]\r\nF0=2000000000\r\n");
    TCommonFrm& window = Show();
    // 2.2 pF with 1 nH in series: the equivalent capacitance grows towards the resonance at 3.4 GHz.
    constexpr double C = 2.2e-12, Ls = 1e-9, TwoPi = 6.283185307179586;
    const auto reactance = [](double f) { return TwoPi * f * Ls - 1 / (TwoPi * f * C); };
    WriteFile(QStringLiteral("C.s2p"), QByteArray::fromStdString(zemra::testing::PartFileText(
                                           {100e6, 1e9, 2e9, 3e9},
                                           [&](double f) { return std::complex<double>{0.2, reactance(f)}; }, true)));
    const auto shown = [&](double f) {
        return QString::fromStdString(FormatWithUnit(UnitsOf(ElementSlot::C), -1 / (TwoPi * f * reactance(f)))) +
               QStringLiteral("  C.s2p");
    };
    dialogAnswer_ = PathOf(QStringLiteral("C.s2p"));
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(2, ElementMenuChoice::PartFile);
    EXPECT_EQ(PanelText(2), shown(2e9));

    window.ShowResponseWindow();
    Response()->SetF0(1e9);
    EXPECT_EQ(PanelText(2), shown(1e9));
    Response()->SetF0(5e9);
    EXPECT_EQ(PanelText(2), QStringLiteral("not at f0: C.s2p"));
}

TEST_F(ElementMenuTest, APartLibraryIsAValueModeWhoseSliderStepsThroughItsParts) {
    TCommonFrm& window = Show();
    const std::map<QString, QRect> before = Geometry();
    // Twelve capacitors of 0.5 to 6 pF, measured shunt-thru; at 1 GHz, a point of every file, each
    // shows its own value.
    QDir(ProgramDir()).mkdir(QStringLiteral("lib"));
    std::vector<double> farads;
    for (int n = 1; n <= 12; ++n) {
        farads.push_back(n * 0.5e-12);
        WriteFile(QStringLiteral("lib/C%1.s2p").arg(n),
                  QByteArray::fromStdString(zemra::testing::PartFileText(
                      {100e6, 1e9, 3e9},
                      [n](double f) { return std::complex<double>{0.1, -1 / (6.283185307179586 * f * n * 0.5e-12)}; },
                      true)));
    }
    const auto expected = [&](int index) {
        return QString::fromStdString(FormatWithUnit(UnitsOf(ElementSlot::C), farads[std::size_t(index)])) +
               QStringLiteral("  C%1.s2p").arg(index + 1);
    };
    // The part nearest the value shown before (the smaller of two at the same distance).
    const double shown = EffectiveValue(window.PortModels(), 0, ElementSlot::C);
    int nearest = 0;
    for (int i = 1; i < 12; ++i)
        if (std::fabs(farads[std::size_t(i)] - shown) < std::fabs(farads[std::size_t(nearest)] - shown))
            nearest = i;

    dialogAnswer_ = PathOf(QStringLiteral("lib"));
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(2, ElementMenuChoice::PartLibrary);
    ASSERT_FALSE(dialogs_.empty());
    EXPECT_EQ(dialogs_.back().DialogKind, FileDialogRequest::Folder);
    const SlotParts& stored = window.PortParts()[0][ElementSlot::C];
    EXPECT_EQ(stored.Fixture, 1);
    EXPECT_EQ(NameFromPath(stored.Library), QDir::toNativeSeparators(PathOf(QStringLiteral("lib"))));
    EXPECT_TRUE(stored.Part.empty());
    EXPECT_EQ(PanelText(2), expected(nearest));
    EXPECT_EQ(PanelText(3), QStringLiteral("in the part file"));
    EXPECT_TRUE(Find<QSlider>("TB3")->isVisibleTo(&window));
    EXPECT_FALSE(Find<QSlider>("TB4")->isVisibleTo(&window));

    // One step is one part; of steps taken in a burst, the last one's part is shown.
    MoveSlider("TB3", 1);
    MoveSlider("TB3", 3);
    EXPECT_EQ(PanelText(2), expected(nearest + 3));
    MoveSlider("TB3", -44);
    EXPECT_EQ(PanelText(2), expected(0));
    MoveSlider("TB3", 2);
    EXPECT_EQ(PanelText(2), expected(nearest + 2));
    EXPECT_EQ(Geometry(), before);
    window.grab().save(QStringLiteral("/tmp/zemra-part-library.png"));

    // Kept in the settings with its slider position.
    Close();
    EXPECT_TRUE(ReadFile(QStringLiteral("Zemra_PXI.ini")).contains("LibraryC0="));
    TCommonFrm& again = Show();
    EXPECT_EQ(PanelText(2), expected(nearest + 2));

    // Any other choice of the menu leaves the library; the slot is a value of its mode again, the
    // value of the part it had, its slider at that value.
    again.ChooseElementMenu(2, ElementMenuChoice::LossAsRG);
    EXPECT_EQ(again.PortParts()[0][ElementSlot::C], SlotParts{});
    EXPECT_TRUE(Find<QSlider>("TB4")->isVisibleTo(&again));
    EXPECT_EQ(again.PortModels().TrackPosition(ElementSlot::C, 0), 0);
    EXPECT_EQ(Find<QSlider>("TB3")->value(), 0);
    EXPECT_EQ(PanelText(2),
              QString::fromStdString(FormatWithUnit(UnitsOf(ElementSlot::C), farads[std::size_t(nearest + 2)])));

    // A folder without a part of the row's kind is marked, the reason in the tool tip.
    QDir(ProgramDir()).mkdir(QStringLiteral("empty"));
    dialogAnswer_ = PathOf(QStringLiteral("empty"));
    again.ChooseElementMenu(0, ElementMenuChoice::PartLibrary);
    EXPECT_EQ(PanelText(0), QStringLiteral("empty (unreadable)"));
    EXPECT_TRUE(Find<QLabel>("Edit1")->toolTip().contains(QStringLiteral("holds no part of its kind")));
}

// A library's member that cannot be read, and what its settings file holds that is not read or
// cannot be used, are named in the row's tool tip and the status; the parts that can be read serve.
TEST_F(ElementMenuTest, ALibrarysLeftOutMembersAndSettingsFaultsAreNamed) {
    TCommonFrm& window = Show();
    QDir(ProgramDir()).mkdir(QStringLiteral("lib"));
    WriteFile(QStringLiteral("lib/C1.s2p"),
              QByteArray::fromStdString(zemra::testing::PartFileText(
                  {100e6, 1e9, 3e9}, zemra::testing::CapacitorPart(1e-12, 0, 0.1), true)));
    WriteFile(QStringLiteral("lib/torn.s2p"), "# Hz S RI R 50\n1e8 0.5\n");
    WriteFile(QStringLiteral("lib/Zemra_PXI_Library.ini"), "[Library]\r\nTolerence=2\r\nTolerance=abc\r\n");
    dialogAnswer_ = PathOf(QStringLiteral("lib"));
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(2, ElementMenuChoice::PartLibrary);
    EXPECT_TRUE(PanelText(2).endsWith(QStringLiteral("C1.s2p"))) << PanelText(2).toStdString();
    const QString tip = Find<QLabel>("Edit3")->toolTip();
    const QString status = StatusText();
    for (const QString& text : {QStringLiteral("torn.s2p\" (line 2: "), QStringLiteral("Tolerence=2 is not a key"),
                                QStringLiteral("Tolerance=abc is not a percentage")})
        EXPECT_TRUE(status.contains(text)) << text.toStdString() << " in " << status.toStdString();
    for (const QString& text : {QStringLiteral("Left out: "), QStringLiteral("torn.s2p: line 2: "),
                                QStringLiteral("Tolerence=2 is not a key"),
                                QStringLiteral("Tolerance=abc is not a percentage")})
        EXPECT_TRUE(tip.contains(text)) << text.toStdString() << " in " << tip.toStdString();
    window.grab().save(QStringLiteral("/tmp/zemra-library-notes.png"));

    // A slider step through the library does not say it again over the status of something else.
    Click("btConnect");
    const QString connected = StatusText();
    ASSERT_NE(connected, status);
    MoveSlider("TB3", 1);
    window.WaitForPartRows();
    EXPECT_EQ(StatusText(), connected);
    // Chosen again after another source, it is said again.
    window.ChooseElementMenu(2, ElementMenuChoice::LossAsRG);
    window.ChooseElementMenu(2, ElementMenuChoice::PartLibrary);
    window.WaitForPartRows();
    EXPECT_EQ(StatusText(), status);
}

// A part that makes the circuit's numbers infinite (a short to ground measured shunt-thru, in the
// shunt place) is named at the marker with the frequency, not taken for a DUT file that ends.
TEST_F(ElementMenuTest, AMarkerWithoutAValueSaysWhichPartGivesNoFiniteNumber) {
    TCommonFrm& window = Show();
    WriteFile(QStringLiteral("short.s2p"), "# Hz S RI R 50\n1e6 -1 0 0 0 0 0 -1 0\n1e10 -1 0 0 0 0 0 -1 0\n");
    dialogAnswer_ = PathOf(QStringLiteral("short.s2p"));
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(2, ElementMenuChoice::PartFile); // the shunt C of Series L - Shunt C
    window.ShowResponseWindow();
    TResponseFrm& response = *Response();
    response.SetF0(900e6);
    response.WaitForCurves();
    const QString marker = response.MarkerText();
    EXPECT_TRUE(marker.contains(QStringLiteral("short.s2p\" has an infinite admittance at 9e+08 Hz")))
        << marker.toStdString();
    EXPECT_FALSE(marker.contains(QStringLiteral("DUT"))) << marker.toStdString();
    EXPECT_EQ(Find<QLabel>("MarkerReadout")->text(), marker) << "the readout once the part file is read";
}

TEST_F(ElementMenuTest, IdealDropsTheLossAndEverythingElse) {
    TCommonFrm& window = Show();
    qAnswer_ = SlotParts{30, 1e9, 1, {}, 0, {}};
    window.ChooseElementMenu(2, ElementMenuChoice::LossAsQ);
    window.ChooseElementMenu(2, ElementMenuChoice::Ideal);
    EXPECT_EQ(window.PortParts()[0][ElementSlot::C], SlotParts{});
    EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::G, 0), 0);
    EXPECT_EQ(PanelText(3), QStringLiteral("0 nS"));
}

} // namespace
} // namespace zemra::test
