// The Response window's band tools: bands, target and the tolerance spread on the plot, the cloud
// on the chart, the yield, and the nine band optima that a click stores in the port.

#include "AppTestSupport.h"
#include "BandYield.h"
#include "ElementScales.h"
#include "FrequencyPlot.h"
#include "MatchSynthesis.h"
#include "SmithChart.h"
#include "TResponseFrm.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <charconv>
#include <numbers>

namespace zemra::test {
namespace {

std::string Text(double x) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// A series R-L-C antenna from 2.3 to 2.6 GHz in 31 points of 10 MHz.
QByteArray AntennaFile() {
    std::string text = "# MHz S RI R 50\n";
    for (int i = 0; i <= 30; ++i) {
        const double f = 2300e6 + 10e6 * i, w = 2 * std::numbers::pi * f;
        const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
        const TComplex g = (z - 50.0) / (z + 50.0);
        text += std::to_string(2300 + 10 * i) + " " + Text(g.real()) + " " + Text(g.imag()) + "\n";
    }
    return QByteArray::fromStdString(text);
}

class BandTest : public WindowTest {
protected:
    TResponseFrm& OpenWithAntenna() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = window_->ResponseWindow();
        EXPECT_NE(response, nullptr);
        WriteFile(QStringLiteral("antenna.s1p"), AntennaFile());
        dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
        Click("btLoadDut");
        response->WaitForBand();
        return *response;
    }
    PortModel Model() const { return window_->PortModels().Port(0); }

    // The DUT's loads inside 2.4-2.5 GHz, read here from the file's own numbers.
    static BandLoads Loads() {
        BandLoads loads;
        for (int i = 10; i <= 20; ++i) {
            const double f = 2300e6 + 10e6 * i, w = 2 * std::numbers::pi * f;
            const TComplex z{15, w * 2.5e-9 - 1 / (w * 2.2e-12)};
            loads.Frequencies.push_back(f);
            loads.Loads.push_back((z - 50.0) / (z + 50.0));
        }
        return loads;
    }
};

TEST_F(BandTest, TheSpreadTheCloudAndTheYieldFollowThePortsPair) {
    Show();
    Choose("cbCircuit", 1);
    Click("rbE24");
    TResponseFrm& response = OpenWithAntenna();
    auto* bands = response.findChild<QLineEdit*>(QStringLiteral("BandEdit"));
    ASSERT_NE(bands, nullptr);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    response.WaitForBand();

    const BandOverlay& overlay = response.FrequencyPlot()->Overlay();
    ASSERT_EQ(overlay.Bands.size(), 1u);
    EXPECT_EQ(overlay.Bands[0], std::make_pair(2400e6, 2500e6));
    EXPECT_TRUE(overlay.WithTarget);
    EXPECT_EQ(overlay.TargetDb, 10);
    ASSERT_EQ(overlay.Frequencies.size(), 31u);
    for (std::size_t k = 0; k < 31; ++k)
        EXPECT_LE(overlay.MinDb[k], overlay.MaxDb[k]);
    EXPECT_EQ(response.SmithChart()->Cloud().size(), std::size_t(CloudTrials) * 11);

    const PortModel model = Model();
    const auto matched = MatchedSlots(1);
    const auto values = FinderValues(model, MatchLosses::AsStored);
    const YieldResult expected = EstimateYield(1, {values[std::size_t(CodeOf(matched[0]))], values[std::size_t(CodeOf(matched[1]))]},
                                               values, Loads(), 10, 0.05, DefaultTrials, 1);
    const QString yield = response.BandPanel()->YieldLabel()->text();
    EXPECT_TRUE(yield.contains(QString::number(expected.Yield * 100, 'f', 1) + QStringLiteral(" %"))) << yield.toStdString();
    EXPECT_TRUE(yield.contains(QStringLiteral("11 frequencies"))) << yield.toStdString();

    // A band the DUT does not reach leaves the bands on the plot and says why there is no yield.
    response.BandPanel()->SetBandText(QStringLiteral("3000:3100"));
    response.WaitForBand();
    EXPECT_TRUE(response.BandPanel()->YieldLabel()->text().contains(QStringLiteral("no DUT frequency")));
}

TEST_F(BandTest, OptimiseListsTheNineTopologiesAndAClickStoresThePair) {
    Show();
    Choose("cbCircuit", 0);
    Click("rbE24");
    TResponseFrm& response = OpenWithAntenna();
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    Click("btOptimiseBand");
    response.WaitForBand();

    QTreeWidget* list = response.BandPanel()->Results();
    ASSERT_EQ(list->topLevelItemCount(), 9);
    const auto values = FinderValues(Model(), MatchLosses::AsStored);
    const BandMatch expected = OptimiseBand(1, Loads(), values, 2);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole) == QVariant(1))
            item = list->topLevelItem(i);
    ASSERT_NE(item, nullptr);

    list->doItemsLayout();
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(item).center().y()));
    response.WaitForBand();
    const PortModel model = Model();
    EXPECT_EQ(model.Circuit, 1);
    EXPECT_DOUBLE_EQ(model.Base(ElementSlot::L), expected.Snapped[0]);
    EXPECT_DOUBLE_EQ(model.Base(ElementSlot::C), expected.Snapped[1]);
    // The list stays: the pair is not an input of the search.
    EXPECT_EQ(list->topLevelItemCount(), 9);

    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    response.resize(1000, 900);
    response.WaitForBand();
    EXPECT_TRUE(response.grab().save(pictures + QStringLiteral("/band.png")));

    // The matched antenna as the analyzer shows it with the circuit embedded, with light losses,
    // for a look.
    window_->SetSlotValue(ElementSlot::R, 0.3);
    window_->SetSlotValue(ElementSlot::G, 1e-4);
    Click("rbEmbed");
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTolerance"))->setValue(10);
    response.BandPanel()->SetBandText(QStringLiteral("2400:2480, 2520:2560"));
    Click("btOptimiseBand");
    response.WaitForBand();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole) == QVariant(1))
            item = list->topLevelItem(i);
    list->doItemsLayout();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(item).center().y()));
    response.WaitForBand();
    EXPECT_FALSE(response.FrequencyPlot()->Overlay().MinDb.empty());
    QApplication::processEvents();
    EXPECT_TRUE(response.grab().save(pictures + QStringLiteral("/band-embedded.png")));

    // Another target is another search: the list goes.
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTarget"))->setValue(12);
    response.WaitForBand();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

} // namespace
} // namespace zemra::test
