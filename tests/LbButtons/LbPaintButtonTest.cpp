/*
 * Paints buttons into an image, without any window, and checks single pixels as well as the places
 * LbButtonGeometry gives to glyph and caption. The painting tests fill a TLbPaintParams, and
 * Paint() runs LbPaintButton on it and returns the picture. LbButtonGeometry works from the same
 * parameters, so its positions tell the tests which pixels to look at. Tables of cases pair a
 * button state with the colour or position it must give.
 */
#include "ButtonTestSupport.h"
#include "LbButtons/LbButtons.h"

#include <QFontMetrics>
#include <QPainter>

namespace zemra {
namespace {

using test::At;

const QColor kBackground(10, 20, 30);
const QColor kSilver(192, 192, 192);
const QColor kSkyBlue(166, 202, 240);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

QImage Paint(const TLbPaintParams& p) {
    QImage image(p.Width, p.Height, QImage::Format_RGB32);
    // Magenta is not among the expected colours, so a pixel the paint routine leaves out fails its
    // comparison.
    image.fill(Qt::magenta);
    QPainter canvas(&image);
    // The painter's brush carries the colour around the button, which the rounded corners of the
    // modern style have to show.
    canvas.setBrush(kBackground);
    LbPaintButton(canvas, p);
    return image;
}

TLbPaintParams MainWindowButton() {
    // Fields not set here keep their defaults; tests change single ones on the copy they get.
    TLbPaintParams p;
    p.Width = 179;
    p.Height = 33;
    p.Style = bsModern;
    p.Color = clSilver;
    p.HotTrackColor = clSkyBlue;
    p.Caption = QStringLiteral("Apply");
    return p;
}

// Integer halves, rounded down: grey 128 and silver 192 give 160, the shaded side of the frame.
QColor Mean(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// The main window's 179 x 33 button: the face band a quarter of the way down and the top row of the
// sheen, as the 32 overlapping gradient bands leave them.
TEST(LbPaintButton, ModernStyleFaceFramesAndOutline) {
    struct Case {
        bool hot;
        bool down;
        QColor face;
        QColor faceBand;
        QColor topRow;
    };
    const Case cases[] = {
        {false, false, kSilver, test::kMainFaceNormal, QColor(246, 246, 246)},
        {true, false, kSkyBlue, test::kMainFaceHot, QColor(243, 248, 253)},
        {true, true, kSkyBlue, test::kMainFaceHot, QColor(246, 249, 253)},
        {false, true, kSilver, test::kMainFaceNormal, QColor(248, 248, 248)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hot " << c.hot << ", down " << c.down);
        TLbPaintParams p = MainWindowButton();
        p.Hot = c.hot;
        p.Down = c.down;
        const QImage image = Paint(p);
        const int W = p.Width;
        const int H = p.Height;
        // A press moves the band by one row: 33 / 4 = 8, so it is then looked for in row 9.
        const int offset = c.down ? 1 : 0;
        const QColor mean = Mean(kGrey, c.face);

        EXPECT_EQ(At(image, W / 2, H / 4 + offset), c.faceBand);
        if (c.down) {
            EXPECT_NE(At(image, W / 2, H / 4), c.faceBand) << "the face band moves down with the press";
        }
        EXPECT_EQ(At(image, W / 2, 2), c.topRow) << "the sheen starts light at the top";
        const QColor bottom = At(image, W / 2, H - 3);
        // More than three quarters of the way from the face to white: for silver, red has to
        // exceed 192 + 63 * 3 / 4 = 239.
        EXPECT_GT(bottom.red(), c.face.red() + (255 - c.face.red()) * 3 / 4)
            << "and ends light at the bottom";
        EXPECT_EQ(At(image, 2, 2), c.topRow) << "the bands span the face";
        EXPECT_EQ(At(image, W - 3, 2), c.topRow);

        // The outline cuts the corners: (1, 1) and its opposite are grey, while the four corner
        // pixels themselves lie outside it.
        for (const QPoint edge : {QPoint(W / 2, 0), QPoint(W / 2, H - 1), QPoint(0, H / 2),
                                  QPoint(W - 1, H / 2), QPoint(1, 1), QPoint(W - 2, H - 2)}) {
            EXPECT_EQ(At(image, edge.x(), edge.y()), kGrey) << "outline at " << edge.x() << ", " << edge.y();
        }
        for (const QPoint corner : {QPoint(0, 0), QPoint(W - 1, 0), QPoint(0, H - 1), QPoint(W - 1, H - 1)}) {
            EXPECT_EQ(At(image, corner.x(), corner.y()), kBackground)
                << "rounded corner shows the background";
        }
        // The frame inside the outline is white at the top left and has the mean colour at the
        // bottom right; a press swaps the two.
        const QColor topLeft = c.down ? mean : kWhite;
        const QColor bottomRight = c.down ? kWhite : mean;
        EXPECT_EQ(At(image, W / 2, 1), topLeft);
        EXPECT_EQ(At(image, 1, H / 2), topLeft);
        EXPECT_EQ(At(image, W / 2, H - 2), bottomRight);
        EXPECT_EQ(At(image, W - 2, H / 2), bottomRight);
    }
}

TEST(LbPaintButton, FaceColourOfHotAndPressedStates) {
    const QColor red(255, 0, 0);
    struct Case {
        bool hot;
        bool down;
        bool enabled;
        TColor hotColor;
        TColor downColor;
        QColor face;
    };
    // clNone leaves the face as it is. The pressed colour outranks the hot one, but a disabled
    // button ignores the press and still shows the hot colour, as the last case has it.
    const Case cases[] = {
        {true, false, true, clNone, clNone, kSilver},
        {true, false, true, clSkyBlue, TColor::Rgb(255, 0, 0), kSkyBlue},
        {true, true, true, clSkyBlue, TColor::Rgb(255, 0, 0), red},
        {false, true, true, clNone, TColor::Rgb(255, 0, 0), red},
        {true, true, false, clSkyBlue, TColor::Rgb(255, 0, 0), kSkyBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hot " << c.hot << ", down " << c.down << ", enabled " << c.enabled);
        TLbPaintParams p;
        p.Width = 60;
        p.Height = 23;
        p.Color = clSilver;
        p.Hot = c.hot;
        p.Down = c.down;
        p.Enabled = c.enabled;
        p.HotTrackColor = c.hotColor;
        p.ColorWhenDown = c.downColor;
        EXPECT_EQ(At(Paint(p), 3, 3), c.face);
    }
}

TEST(LbPaintButton, ButtonFaceTakesThePaletteColour) {
    TLbPaintParams p;
    p.Width = 40;
    p.Height = 20;
    // Color keeps its default here, and the face then comes from the Button role of the palette.
    p.Palette.setColor(QPalette::Button, QColor(1, 2, 3));
    EXPECT_EQ(At(Paint(p), 3, 3), QColor(1, 2, 3));
}

TEST(LbPaintButton, FlatEdgesOfTheOtherStyles) {
    struct Case {
        bool down;
        bool flat;
        bool hot;
        bool enabled;
        QColor topLeft;
        QColor bottomRight;
    };
    // Raised is white at the top left and grey at the bottom right, sunken the reverse. A flat
    // button has edges in the face colour, so none to see, until it is hot or down. A disabled
    // button stays raised even when down.
    const Case cases[] = {
        {false, false, false, true, kWhite, kGrey},   {true, false, false, true, kGrey, kWhite},
        {false, true, false, true, kSilver, kSilver}, {false, true, true, true, kWhite, kGrey},
        {true, true, false, true, kGrey, kWhite},     {true, false, false, false, kWhite, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "down " << c.down << ", flat " << c.flat << ", hot " << c.hot
                                        << ", enabled " << c.enabled);
        TLbPaintParams p;
        p.Width = 50;
        p.Height = 20;
        p.Color = clSilver;
        p.Down = c.down;
        p.Flat = c.flat;
        p.Hot = c.hot;
        p.Enabled = c.enabled;
        const QImage image = Paint(p);
        EXPECT_EQ(At(image, 0, 10), c.topLeft);
        EXPECT_EQ(At(image, 25, 0), c.topLeft);
        // Corners count as part of an edge: (0, 0) goes with the top and left ones, (49, 19) with
        // the bottom and right ones.
        EXPECT_EQ(At(image, 0, 0), c.topLeft);
        EXPECT_EQ(At(image, 49, 10), c.bottomRight);
        EXPECT_EQ(At(image, 25, 19), c.bottomRight);
        EXPECT_EQ(At(image, 49, 19), c.bottomRight);
    }
}

// Four 6 x 6 images in red, green, blue and yellow, each with a magenta bottom row, the bitmap's
// transparent colour.
QImage FourImageGlyph() {
    QImage glyph(24, 6, QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                glyph.setPixelColor(6 * i + x, y, y == 5 ? QColor(Qt::magenta) : colours[i]);
            }
        }
    }
    return glyph;
}

TEST(LbPaintButton, GlyphImageOfEachState) {
    struct Case {
        int images;
        bool enabled;
        bool hot;
        bool down;
        Qt::GlobalColor shown;
    };
    // The images stand for normal, disabled, down and hot, in that order. Down outranks hot, and
    // disabled outranks both. Where the sheet has no image for a state the first one is shown:
    // with two images a pressed button is red, with one even a disabled button is.
    const Case cases[] = {
        {4, true, false, false, Qt::red},    {4, true, true, false, Qt::yellow},
        {4, true, false, true, Qt::blue},    {4, true, true, true, Qt::blue},
        {4, false, true, true, Qt::green},   {2, true, true, true, Qt::red},
        {2, false, false, false, Qt::green}, {1, true, true, true, Qt::red},
        {1, false, false, false, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.images << " images, enabled " << c.enabled << ", hot " << c.hot
                                        << ", down " << c.down);
        TLbPaintParams p;
        p.Width = 40;
        p.Height = 20;
        p.Color = clSilver;
        p.Glyph = FourImageGlyph().copy(0, 0, 6 * c.images, 6);
        p.NumGlyphs = c.images;
        p.Enabled = c.enabled;
        p.Hot = c.hot;
        p.Down = c.down;
        const QImage image = Paint(p);
        // Taken from the same parameters, so the shift of a pressed button is already in it.
        const QPoint at = LbButtonGeometry(p).GlyphPos;
        EXPECT_EQ(At(image, at.x() + 2, at.y() + 2), QColor(c.shown));
        EXPECT_EQ(At(image, at.x() + 2, at.y() + 5), kSilver) << "the transparent colour is left out";
    }
}

TEST(LbPaintButton, GlyphPlacementOfLayoutsAndAlignments) {
    struct Case {
        TLbButtonLayout layout;
        TAlignment alignment;
        bool wordWrap;
        bool down;
        QPoint glyph;
    };
    // A 100 x 23 button without caption, a 6 x 6 glyph, margin and spacing 4.
    const Case cases[] = {
        {blGlyphLeft, taLeftJustify, false, false, {4, 8}},
        {blGlyphLeft, taCenter, false, false, {45, 8}},
        {blGlyphLeft, taRightJustify, false, false, {86, 8}},
        {blGlyphLeft, taCenter, true, false, {4, 8}},
        {blGlyphLeft, taCenter, false, true, {46, 9}},
        {blGlyphRight, taRightJustify, false, false, {90, 8}},
        {blGlyphRight, taLeftJustify, false, false, {8, 8}},
        {blGlyphRight, taCenter, false, false, {51, 8}},
        {blGlyphRight, taCenter, true, false, {90, 8}},
        {blGlyphTop, taCenter, false, false, {47, 6}},
        {blGlyphTop, taLeftJustify, false, false, {4, 6}},
        {blGlyphTop, taRightJustify, false, true, {91, 7}},
        {blGlyphBottom, taCenter, false, false, {47, 6}},
    };
    // Margin and glyph put the right-aligned blGlyphRight at 100 - 4 - 6 = 90. For blGlyphLeft the
    // spacing counts even without a caption, 6 + 4 = 10 pixels, which gives (100 - 10) / 2 = 45
    // when centred and 100 - 4 - 10 = 86 when right-aligned. Word wrap puts the glyph at its
    // margin in spite of taCenter, and a press adds one to both x and y.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", alignment " << c.alignment << ", wrap "
                                        << c.wordWrap << ", down " << c.down);
        TLbPaintParams p;
        p.Width = 100;
        p.Height = 23;
        p.Glyph = FourImageGlyph().copy(0, 0, 6, 6);
        p.NumGlyphs = 1;
        p.Layout = c.layout;
        p.Alignment = c.alignment;
        p.WordWrap = c.wordWrap;
        p.Down = c.down;
        const TLbButtonGeometry g = LbButtonGeometry(p);
        EXPECT_EQ(g.GlyphPos, c.glyph);
        EXPECT_EQ(g.GlyphSize, QSize(6, 6));
        const QImage image = Paint(p);
        EXPECT_EQ(At(image, c.glyph.x(), c.glyph.y()), QColor(Qt::red));
        // Red at the glyph's position but not one pixel further left pins down its left edge.
        EXPECT_NE(At(image, c.glyph.x() - 1, c.glyph.y()), QColor(Qt::red));
    }
}

TEST(LbPaintButton, LongCaptionIsShortenedFromTheEnd) {
    TLbPaintParams p = MainWindowButton();
    p.Width = 60;
    p.Caption = QStringLiteral("Load Model From File");
    const QFontMetrics metrics(p.Font);
    const TLbButtonGeometry g = LbButtonGeometry(p);
    EXPECT_EQ(g.TextBox.left(), 4);
    EXPECT_EQ(g.TextBox.width(), p.Width - 8);
    ASSERT_FALSE(g.Caption.isEmpty());
    EXPECT_TRUE(p.Caption.startsWith(g.Caption)) << g.Caption.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(g.Caption), p.Width - 8);
    // Together with the check before it, this makes the caption the longest beginning that fits
    // into 52 pixels: one character more is too wide.
    EXPECT_GT(metrics.horizontalAdvance(p.Caption.left(g.Caption.size() + 1)), p.Width - 8);

    // The search leaves out the two pixels of outline and frame on each side. If no caption were
    // drawn the box would be empty, with left() at 0, and the next check would fail.
    const QRect ink = test::DarkPixels(Paint(p), QRect(2, 2, p.Width - 4, p.Height - 4));
    EXPECT_GE(ink.left(), 4);
    EXPECT_LT(ink.right(), p.Width - 4);

    // Neither a wrapping caption nor one that fits is shortened.
    p.WordWrap = true;
    EXPECT_EQ(LbButtonGeometry(p).Caption, p.Caption);
    p.WordWrap = false;
    p.Caption = QStringLiteral("Apply");
    EXPECT_EQ(LbButtonGeometry(p).Caption, p.Caption);
}

TEST(LbPaintButton, DisabledCaptionIsGrey) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        TLbPaintParams p = MainWindowButton();
        // A plain face and, below, no antialiasing leave just two colours in the text box, face
        // and ink, so a pixel that is not silver can be compared exactly.
        p.Style = bsNormal;
        p.Enabled = enabled;
        p.Font.setStyleStrategy(QFont::NoAntialias);
        const QImage image = Paint(p);
        const QRect box = LbButtonGeometry(p).TextBox;
        bool inked = false;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = At(image, x, y);
                if (c != kSilver) {
                    inked = true;
                    ASSERT_EQ(c, enabled ? kBlack : kGrey) << "at " << x << ", " << y;
                }
            }
        }
        // Without ink the loops compare nothing, and a button with no caption would pass.
        EXPECT_TRUE(inked);
    }
}

TEST(LbPaintButton, PopupArrowAtTheRight) {
    TLbPaintParams p;
    p.Width = 80;
    p.Height = 23;
    p.Color = clSilver;
    p.PopupAttached = true;
    const QImage image = Paint(p);
    // The arrow begins at x 80 - 11 = 69 and y 23 / 2 - 1 = 10. Its top row is five pixels wide,
    // and two rows further down the middle one, x 71, is black while both ends are face again, so
    // it points down.
    const int left = p.Width - 11;
    const int top = p.Height / 2 - 1;
    for (int x = left; x < left + 5; ++x) {
        EXPECT_EQ(At(image, x, top), kBlack);
    }
    EXPECT_EQ(At(image, left + 2, top + 2), kBlack);
    EXPECT_EQ(At(image, left, top + 2), kSilver);
    EXPECT_EQ(At(image, left + 4, top + 2), kSilver);
}

TEST(LbPaintButton, KindGlyphsAreTwoImagesWithTheirBackgroundTransparent) {
    for (TLbButtonKind kind :
         {bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll}) {
        const TLbKindData data = KindData(kind);
        SCOPED_TRACE(data.GlyphResource);
        const QImage glyph = LoadLbGlyph(QString::fromLatin1(data.GlyphResource));
        ASSERT_FALSE(glyph.isNull());
        // Two images 18 wide stand side by side.
        EXPECT_EQ(glyph.size(), QSize(36, kind == bkAll ? 19 : 18));
        // The bottom-left pixel gives the background colour, and pixels that differ from it count
        // as drawn. Columns 0 to 17 cover just the first image.
        const QRgb key = glyph.pixel(0, glyph.height() - 1);
        int drawn = 0;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < 18; ++x) {
                drawn += glyph.pixel(x, y) != key ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, 20) << "the normal image shows a picture";
    }
}

} // namespace
} // namespace zemra
