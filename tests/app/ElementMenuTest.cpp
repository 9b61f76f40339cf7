// The value rows' element menu: losses from Q, part files and ideal elements, as the window shows
// and keeps them.

#include "AppTestSupport.h"
#include "PartFiles.h"

#include <QSlider>
#include <cmath>
#include <map>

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
    EXPECT_EQ(QString::fromLocal8Bit(stored.Part.c_str()), QDir::toNativeSeparators(part));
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
