#include "app/SvgPicture.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <string>

namespace zemra {
namespace {

QByteArray PictureWithText(const QString& fontFamily) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"60\" viewBox=\"0 0 240 60\">"
                          "<text x=\"4\" y=\"40\" font-family=\"%1\" font-size=\"28\" font-weight=\"bold\">Test port</text>"
                          "</svg>")
        .arg(fontFamily)
        .toUtf8();
}

// Drawn straight by the SVG renderer, with nothing of the window's in between.
QImage Reference(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    QImage image(240, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 240, 60));
    return image;
}

struct FamilyListCase {
    const char* name;
    const char* list;
    const char* drawnIn;
};

class PictureTest : public ::testing::TestWithParam<FamilyListCase> {};

// A picture's text names its fonts as a list, first choice first: it is drawn in the first of them
// the system has, as the picture named that family alone.
TEST_P(PictureTest, TextIsDrawnInTheFirstListedFamilyTheSystemHas) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString file = directory.filePath(QStringLiteral("picture.svg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(PictureWithText(QString::fromLatin1(GetParam().list)));
    out.close();

    const QImage drawn = RenderPicture(file, QSize(240, 60)).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = Reference(PictureWithText(QString::fromLatin1(GetParam().drawnIn)));
    // The families of the cases look different, so equal pictures say which one was drawn.
    ASSERT_NE(expected, Reference(PictureWithText(QStringLiteral("DejaVu Sans Mono"))));
    EXPECT_EQ(drawn, expected);
}

INSTANTIATE_TEST_SUITE_P(FamilyLists, PictureTest,
                         ::testing::Values(FamilyListCase{"FirstPresent", "DejaVu Serif, DejaVu Sans, sans-serif", "DejaVu Serif"},
                                           FamilyListCase{"FirstMissing", "No Such Family Zq, DejaVu Serif, serif", "DejaVu Serif"},
                                           FamilyListCase{"OneFamily", "DejaVu Serif", "DejaVu Serif"}),
                         [](const ::testing::TestParamInfo<FamilyListCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zemra
