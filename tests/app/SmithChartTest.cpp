// The Smith chart's tolerance cloud: drawn by pixels, however many reflections it holds.

#include "app/SmithChart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace zemra {
namespace {

// `count` reflections spread evenly over a disc of `radius` about `centre`.
std::vector<TComplex> Disc(TComplex centre, double radius, std::size_t count) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(-radius, radius);
    std::vector<TComplex> cloud;
    while (cloud.size() < count) {
        const TComplex d{spread(random), spread(random)};
        if (std::abs(d) <= radius)
            cloud.push_back(centre + d);
    }
    return cloud;
}

QPicture Recorded(TSmithChart& chart) {
    QPicture picture;
    QPainter painter(&picture);
    chart.render(&painter);
    painter.end();
    return picture;
}

TEST(SmithChartTest, ACloudIsDrawnByThePixelsItCoversNotByItsPoints) {
    TSmithChart chart;
    chart.resize(320, 320);
    chart.SetTrace(nullptr, nullptr, nullptr, {}, 1);
    const QPicture empty = Recorded(chart);
    const double unit = chart.PixelOf(1).x() - chart.PixelOf(0).x();
    const TComplex middle{0.4, -0.2};
    chart.SetCloud(Disc(middle, 0.1, 300000));
    const QPicture cloud = Recorded(chart);
    // What a cloud adds to the recorded drawing is bounded by the pixels, not by 300,000 dots.
    EXPECT_LT(cloud.size() - empty.size(), 320 * 320 * 4) << cloud.size();

    QImage image(320, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.render(&painter);
    painter.end();
    const auto at = [&](TComplex g) {
        const QPointF p = chart.PixelOf(g);
        return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
    };
    // Inside the disc the orange dots overlap; 8 pixels beyond its edge the chart shows through.
    for (const TComplex g : {middle, middle + TComplex{0.05, 0.03}, middle - TComplex{0.0, 0.07}}) {
        const QColor c = at(g);
        EXPECT_GT(c.red(), c.blue() + 80) << c.name().toStdString();
        EXPECT_GT(c.green(), c.blue()) << c.name().toStdString();
    }
    const QColor outside = at(middle + TComplex{0.1 + 8 / unit, 0});
    EXPECT_LT(std::abs(outside.red() - outside.blue()), 20) << outside.name().toStdString();

    // No cloud, nothing of it drawn.
    chart.SetCloud({});
    EXPECT_EQ(Recorded(chart).size(), empty.size());
}

} // namespace
} // namespace zemra
