// The Response window's markers as on an analyzer: a table of readouts with the element each
// impedance stands for and the differences to marker 1, a search for the best match, and clicks
// that land on the curve's points.

#include "AppTestSupport.h"
#include "app/FrequencyPlot.h"
#include "app/MarkerTable.h"
#include "app/TResponseFrm.h"

#include <QApplication>
#include <QChart>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace zemra::test {
namespace {

constexpr double Pi = std::numbers::pi;

class MarkerTest : public WindowTest {
protected:
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        response->WaitForBand();
        return *response;
    }
    void LoadDut(const QString& name, const std::string& text) {
        WriteFile(name, QByteArray::fromStdString(text));
        dialogAnswer_ = PathOf(name);
        Click("btLoadDut");
        Response()->WaitForBand();
    }
    static QString Cell(const TMarkerTable& table, int row, int column) {
        const QTableWidgetItem* item = table.item(row, column);
        return item == nullptr ? QString() : item->text();
    }
};

// A load of 25 + j50 ohm at every frequency, shown as it is (the action None): at 1 GHz an
// inductance of 50 / (2 pi 1e9) with a Q of 2, at 2 GHz half of it.
TEST_F(MarkerTest, TheTableReadsEachMarkerAndItsDifferenceToMarkerOne) {
    Show();
    Click("rbNone");
    TResponseFrm& response = Open();
    const std::complex<double> z(25, 50), g = (z - 50.0) / (z + 50.0);
    const std::string row = " " + std::to_string(g.real()) + " " + std::to_string(g.imag()) + "\n";
    LoadDut(QStringLiteral("coil.s1p"), "# MHz S RI R 50\n500" + row + "3000" + row);
    response.SetF0(1e9);
    response.AddMarker(2e9);
    response.WaitForCurves();
    auto* table = response.findChild<TMarkerTable*>(QStringLiteral("MarkerTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3) << "marker 1, marker 2 and its difference";
    using C = TMarkerTable::Column;
    EXPECT_EQ(Cell(*table, 0, C::NumberColumn), QStringLiteral("1"));
    EXPECT_EQ(Cell(*table, 0, C::FrequencyColumn), QStringLiteral("1000.000"));
    const double l1 = 50 / (2 * Pi * 1e9), l2 = 50 / (2 * Pi * 2e9);
    const auto nH = [](double henry) { return QString::number(henry * 1e9, 'f', 4).remove(QRegularExpression(QStringLiteral("0+$"))) + QStringLiteral(" nH"); };
    EXPECT_EQ(Cell(*table, 0, C::EquivalentColumn), nH(l1));
    EXPECT_EQ(Cell(*table, 0, C::QColumn), QStringLiteral("2"));
    EXPECT_EQ(Cell(*table, 0, C::VswrColumn), QString::number((1 + std::abs(g)) / (1 - std::abs(g)), 'g', 4));
    EXPECT_EQ(Cell(*table, 1, C::EquivalentColumn), nH(l2));
    // The difference: 1000 MHz higher, the same reflection, half the inductance.
    const int delta = TMarkerTable::DeltaRowOf(1);
    EXPECT_EQ(Cell(*table, delta, C::FrequencyColumn), QStringLiteral("+1000"));
    EXPECT_EQ(Cell(*table, delta, C::LossColumn), QStringLiteral("0"));
    EXPECT_EQ(Cell(*table, delta, C::EquivalentColumn), QStringLiteral("-") + nH(l1 - l2));
    EXPECT_EQ(Cell(*table, delta, C::QColumn), QStringLiteral("0"));
    // Each marker's number in its own colour.
    EXPECT_NE(table->item(0, C::NumberColumn)->foreground().color(), table->item(1, C::NumberColumn)->foreground().color());

    // A marker without a value says so, and the line under the table says why.
    response.AddMarker(4e9);
    response.WaitForCurves();
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(Cell(*table, TMarkerTable::RowOf(2), C::ImpedanceColumn), QStringLiteral("no value"));
    auto* why = response.findChild<QLabel*>(QStringLiteral("MarkerReadout"));
    EXPECT_TRUE(why->isVisible());
    EXPECT_TRUE(why->text().contains(QStringLiteral("outside the DUT file"))) << why->text().toStdString();
}

// A series resonance of 49.5 ohm at 2.45 GHz: the best match lies there, inside the band.
TEST_F(MarkerTest, TheSearchTakesF0ToTheBestMatchAndGivesItsEdges) {
    Show();
    Click("rbNone");
    TResponseFrm& response = Open();
    std::string text = "# Hz S RI R 50\n";
    std::vector<double> frequencies, loss;
    constexpr double L = 5e-9, R = 49.5;
    const double c = 1 / (std::pow(2 * Pi * 2.45e9, 2) * L);
    for (int k = 0; k <= 400; ++k) {
        const double f = 2.2e9 + 0.5e9 * k / 400, w = 2 * Pi * f;
        const std::complex<double> z{R, w * L - 1 / (w * c)};
        const std::complex<double> g = (z - 50.0) / (z + 50.0);
        char line[96];
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", f, g.real(), g.imag());
        text += line;
        frequencies.push_back(f);
        loss.push_back(-20 * std::log10(std::abs(g)));
    }
    LoadDut(QStringLiteral("antenna.s1p"), text);
    const double best = frequencies[std::size_t(std::max_element(loss.begin(), loss.end()) - loss.begin())];
    // The edges lie at the band's target.
    response.findChild<QDoubleSpinBox*>(QStringLiteral("BandTarget"))->setValue(25);
    response.WaitForBand();
    Click("btBestInBand");
    response.WaitForBand();
    EXPECT_EQ(response.F0(), best);
    const QString shown = response.findChild<QLabel*>(QStringLiteral("MarkerSearch"))->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("bandwidth"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::number(best / 1e6, 'g', 7))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("25 dB edges"))) << shown.toStdString();
    // The edges where the curve crosses 25 dB, linear in dB between the points either side.
    for (const bool upper : {false, true}) {
        std::size_t k = std::size_t(std::find(frequencies.begin(), frequencies.end(), best) - frequencies.begin());
        while (loss[upper ? k + 1 : k - 1] >= 25)
            k = upper ? k + 1 : k - 1;
        const std::size_t out = upper ? k + 1 : k - 1;
        const double edge = frequencies[k] + (loss[k] - 25) / (loss[k] - loss[out]) * (frequencies[out] - frequencies[k]);
        EXPECT_TRUE(shown.contains(QString::number(edge / 1e6, 'g', 7) + QStringLiteral(" MHz")))
            << upper << " " << edge << ": " << shown.toStdString();
    }
    // A click on the plot lands on one of the curve's points.
    TFrequencyPlot* plot = response.FrequencyPlot();
    response.resize(1100, 700);
    QApplication::processEvents();
    response.WaitForCurves();
    const QRectF area = plot->chart()->plotArea();
    for (const double share : {0.13, 0.5, 0.77}) {
        const QPoint at = plot->mapFromScene(plot->chart()->mapToScene(
            QPointF(area.left() + share * area.width(), area.center().y())));
        QTest::mouseClick(plot->viewport(), Qt::LeftButton, {}, at);
        EXPECT_NE(std::find(frequencies.begin(), frequencies.end(), response.F0()), frequencies.end())
            << share << ": " << response.F0();
    }
}

} // namespace
} // namespace zemra::test
