// The Response window's plots come first: the window fits its screen, the plots take the height,
// every tick label is whole, and the plots paint in the desktop's colours.

#include "AppTestSupport.h"
#include "app/FrequencyPlot.h"
#include "app/SmithChart.h"
#include "app/TResponseFrm.h"
#include "app/TValuePanel.h"

#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSplitter>
#include <QValueAxis>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace zemra::test {
namespace {

// A one-port antenna of 201 points from 2.2 to 2.7 GHz whose series resonance at 2.45 GHz nearly
// matches 50 ohm (49.5 ohm): its return loss reaches about 46 dB.
QByteArray DeepAntenna() {
    std::string text = "# Hz S RI R 50\n";
    constexpr double L = 5e-9, R = 49.5, Resonance = 2.45e9;
    const double c = 1 / (std::pow(2 * std::numbers::pi * Resonance, 2) * L);
    for (int k = 0; k < 201; ++k) {
        const double f = 2.2e9 + 0.5e9 * k / 200, w = 2 * std::numbers::pi * f;
        const std::complex<double> z{R, w * L - 1 / (w * c)};
        const std::complex<double> g = (z - 50.0) / (z + 50.0);
        text += std::to_string(f) + " " + std::to_string(g.real()) + " " + std::to_string(g.imag()) + "\n";
    }
    return QByteArray::fromStdString(text);
}

class ResponseLayoutTest : public WindowTest {
protected:
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        response->WaitForBand();
        return *response;
    }
    void LoadDeepAntenna() {
        WriteFile(QStringLiteral("antenna.s1p"), DeepAntenna());
        dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
        Click("btLoadDut");
        Response()->WaitForBand();
    }
    static void Resize(TResponseFrm& response, QSize size) {
        response.resize(size);
        QApplication::processEvents();
        response.WaitForBand();
        // The chart lays itself out again once it has fitted its axes to the new size.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
    }
};

TEST_F(ResponseLayoutTest, TheWindowFitsItsScreenAndTheCurvesTakeTheHeightItGains) {
    Show();
    TResponseFrm& response = Open();
    const QRect screen = response.screen()->availableGeometry();
    EXPECT_LE(response.width(), screen.width());
    EXPECT_LE(response.height(), screen.height());
    auto* plots = response.findChild<QWidget*>(QStringLiteral("Plots"));
    auto* panels = response.findChild<QWidget*>(QStringLiteral("PanelScroll"));
    ASSERT_NE(plots, nullptr);
    ASSERT_NE(panels, nullptr);
    EXPECT_GE(plots->height(), panels->height() - 20) << "the plots come first";

    // Grown, the window gives the height to the plots, and the lists stay as they were.
    const int plotsBefore = plots->height(), panelsBefore = panels->height();
    Resize(response, response.size() + QSize(200, 300));
    EXPECT_GE(plots->height() - plotsBefore, 280);
    EXPECT_LE(std::abs(panels->height() - panelsBefore), 20);
    // The splitter between them gives the panels more when asked.
    auto* split = response.findChild<QSplitter*>(QStringLiteral("ResponseSplitter"));
    ASSERT_NE(split, nullptr);
    split->setSizes({plots->height() - 150, panels->height() + 150});
    QApplication::processEvents();
    EXPECT_GE(panels->height(), panelsBefore + 130);
}

TEST_F(ResponseLayoutTest, EveryTickLabelIsWholeAtEverySize) {
    Show();
    TResponseFrm& response = Open();
    LoadDeepAntenna();
    TFrequencyPlot* plot = response.FrequencyPlot();
    ASSERT_GT(plot->LossAxis().High, 40) << "the curve reaches beyond 40 dB";
    for (const QSize size : {QSize(640, 440), QSize(900, 620), QSize(1152, 690), QSize(1500, 940)}) {
        Resize(response, size);
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QRectF area = plot->chart()->plotArea();
        ASSERT_GT(area.height(), 0);
        int labels = 0;
        for (QGraphicsItem* item : plot->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text != nullptr && text->isVisible()) {
                const QString shown = text->toPlainText();
                EXPECT_FALSE(shown.contains(QStringLiteral("...")) || shown.contains(QChar(0x2026)))
                    << shown.toStdString();
                ++labels;
            }
        EXPECT_GT(labels, 6);
        // The loss axis' labels are spaced by at least their height.
        const AxisRange axis = plot->LossAxis();
        const double spacing = area.height() / (axis.TickCount() - 1);
        EXPECT_GE(spacing, QFontMetricsF(plot->font()).height()) << axis.TickCount() << " ticks";
    }
}

// A dark desktop theme: the chart, the plot and the value panels paint in its colours, and the
// traces stand out from the background.
TEST_F(ResponseLayoutTest, ADarkPaletteGivesDarkPlotsWithVisibleTraces) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(25, 25, 28));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    const auto lightness = [](const QColor& c) { return c.lightnessF(); };

    TSmithChart chart;
    chart.setPalette(dark);
    chart.resize(300, 300);
    // A circle of |reflection| 0.5.
    std::vector<TComplex> trace;
    std::vector<double> frequencies;
    for (int k = 0; k <= 360; ++k) {
        trace.push_back(std::polar(0.5, k * std::numbers::pi / 180));
        frequencies.push_back(1e9 + k * 1e6);
    }
    chart.SetTrace(&trace, &frequencies, nullptr, {}, 1);
    const QImage smith = chart.grab().toImage();
    EXPECT_LT(lightness(smith.pixelColor(2, 2)), 0.2);
    // Along the trace at an angle no label is near.
    const QPointF on = chart.PixelOf(std::polar(0.5, -2.4));
    EXPECT_GT(lightness(smith.pixelColor(on.toPoint())), 0.4) << smith.pixelColor(on.toPoint()).name().toStdString();

    TFrequencyPlot plot;
    plot.setPalette(dark);
    plot.resize(500, 320);
    ResponseTrace response;
    response.Frequencies = frequencies;
    for (const TComplex g : trace) {
        response.Reflection.push_back(g);
        response.ReturnLossDb.push_back(-20 * std::log10(std::abs(g)));
        response.S21Db.push_back(-1);
    }
    plot.Draw(response, {}, ComputePlotCurves(response, {}, 400));
    plot.show();
    QApplication::processEvents();
    const QImage curves = plot.grab().toImage();
    const QRectF area = plot.chart()->plotArea();
    EXPECT_LT(lightness(curves.pixelColor((area.topLeft() + QPointF(6, 6)).toPoint())), 0.2);
    // The return loss of 6 dB is one line across the plot.
    const QPointF at = plot.chart()->mapToPosition(QPointF(1100, 20 * std::log10(2.0)));
    int bright = 0;
    for (int dy = -2; dy <= 2; ++dy)
        bright += lightness(curves.pixelColor(at.toPoint() + QPoint(0, dy))) > 0.35;
    EXPECT_GT(bright, 0);

    TValuePanel panel;
    panel.setPalette(dark);
    panel.setText(QStringLiteral("12.5 nH"));
    panel.resize(120, 22);
    EXPECT_LT(lightness(panel.grab().toImage().pixelColor(110, 11)), 0.2);
}

} // namespace
} // namespace zemra::test
