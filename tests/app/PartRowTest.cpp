// A part file's row in the value panels keeps its name readable in the narrow panel: the name loses
// its middle, and the tool tip holds the whole path.

#include "AppTestSupport.h"
#include "PartFiles.h"
#include "app/TValuePanel.h"

#include <QDir>
#include <QFontMetrics>
#include <complex>

namespace zemra::test {
namespace {

class PartRowTest : public WindowTest {};

TEST_F(PartRowTest, ALongPartNameLosesItsMiddleAndTheToolTipHoldsItWhole) {
    TCommonFrm& window = Show();
    const QString name = QStringLiteral("GRM1555C1H2R2WA01_murata_series_2p2.s2p");
    WriteFile(name, QByteArray::fromStdString(zemra::testing::PartFileText(
                        {100e6, 1e9, 3e9},
                        [](double f) { return std::complex<double>{0.2, -1 / (6.283185307179586 * f * 2.2e-12)}; },
                        true)));
    dialogAnswer_ = PathOf(name);
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(3, ElementMenuChoice::PartFile); // the capacitor of Series L - Shunt C
    ASSERT_EQ(PanelText(2), QStringLiteral("2.2 pF  ") + name);
    auto* panel = Find<TValuePanel>("Edit3");
    const QString shown = panel->ShownText();
    // The start of the name and the end of its stem; the extension gives way first.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("2.2 pF  G"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("2"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(shown), panel->contentsRect().width());
    EXPECT_TRUE(panel->toolTip().startsWith(QDir::toNativeSeparators(PathOf(name)))) << panel->toolTip().toStdString();

    // A name that fits is shown whole.
    panel->SetTextWithName(QStringLiteral("1 pF  "), QStringLiteral("C.s2p"));
    EXPECT_EQ(panel->ShownText(), QStringLiteral("1 pF  C.s2p"));
}

} // namespace
} // namespace zemra::test
