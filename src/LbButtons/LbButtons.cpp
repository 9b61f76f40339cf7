/*
 * Supplies the buttons' presets and glyphs and paints a button from one parameter set.
 * LbPaintButton first has LbButtonGeometry work out the caption, the positions and the glyph
 * image, then draws in layers: background, face, edges, caption, glyph and pop-up arrow. Measuring
 * and drawing take the font and text flags from the same helpers, so both must keep using them or
 * the text no longer fits its box. No button state is kept here between paints.
 */
#include "LbButtons/LbButtons.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

// The module is a static library: its resources are registered on first use.
static void InitLbButtonsResources() {
    // Q_INIT_RESOURCE can't be used inside a namespace, so this wrapper has to stay outside zemra.
    Q_INIT_RESOURCE(LbButtons);
}

namespace zemra {

QColor TColor::ToQColor(const QPalette& palette) const {
    switch (kind_) {
    case Kind::None:
        return QColor(Qt::transparent);
    case Kind::BtnFace:
        return palette.color(QPalette::Button);
    case Kind::Rgb:
        break;
    }
    return QColor(r_, g_, b_);
}

// The values follow the field order of TLbPresetColors: face, light edge, shadow edge, hot face,
// pressed face, Flat, Modern. A clNone in the hot or pressed place makes LbPaintButton keep the
// face it would otherwise have.
TLbPresetColors GetPreDefinedColors(TLbColorStyle style) {
    constexpr auto rgb = TColor::Rgb;
    switch (style) {
    case lcsCustom:
        break;
    case lcsAlpha:
        return {
            rgb(184, 180, 170), rgb(237, 233, 220), rgb(86, 84, 80), rgb(216, 212, 200), clNone, false, true};
    case lcsAlphaFlat1:
        return {
            rgb(184, 180, 170), rgb(255, 255, 255), rgb(86, 84, 80), rgb(216, 212, 200), clNone, true, false};
    case lcsAlphaFlat2:
        return {rgb(184, 180, 170),
                rgb(184, 180, 170),
                rgb(184, 180, 170),
                rgb(237, 233, 220),
                rgb(237, 233, 220),
                true,
                false};
    case lcsGold:
        return {rgb(192, 192, 0), rgb(255, 255, 0), rgb(128, 128, 0), rgb(223, 223, 0), clNone, false, true};
    case lcsChrome:
        return {rgb(192, 192, 192), rgb(255, 255, 255), rgb(128, 128, 128), clNone, clNone, false, true};
    case lcsBlue:
        return {rgb(0, 128, 255), rgb(0, 255, 255), rgb(0, 0, 255), clNone, clNone, false, true};
    case lcsRed:
        return {rgb(255, 0, 0), rgb(255, 192, 192), rgb(192, 0, 0), clNone, clNone, false, true};
    case lcsUltraFlat1:
        return {
            clBtnFace, rgb(132, 146, 181), rgb(132, 146, 181), rgb(214, 211, 222), rgb(132, 146, 181), true,
            false};
    case lcsUltraFlat2:
        return {clBtnFace, rgb(0, 0, 0), rgb(0, 0, 0), rgb(228, 246, 140), rgb(188, 218, 36), true, false};
    case lcsAqua:
        return {rgb(148, 206, 236), rgb(212, 230, 252), rgb(0, 0, 0), clNone, clNone, false, true};
    }
    return {clBtnFace, clWhite, clGray, clNone, clNone, false, false};
}

// The first value is the modal result. With 0, as for help and close, TLbButton::Click doesn't
// call the dialog's done.
TLbKindData KindData(TLbButtonKind kind) {
    switch (kind) {
    case bkCustom:
        break;
    case bkOK:
        return {1, "LBOK", "OK"};
    case bkCancel:
        return {2, "LBCANCEL", "Abbrechen"};
    case bkHelp:
        return {0, "LBHELP", "Hilfe"};
    case bkYes:
        return {6, "LBYES", "Ja"};
    case bkNo:
        return {7, "LBNO", "Nein"};
    case bkClose:
        return {0, "LBCLOSE", "Schließen"};
    case bkAbort:
        return {3, "LBABORT", "Abbrechen"};
    case bkRetry:
        return {4, "LBRETRY", "Wiederholen"};
    case bkIgnore:
        return {5, "LBIGNORE", "Ignorieren"};
    case bkAll:
        return {8, "LBALL", "Alle"};
    }
    return {};
}

QImage LoadLbGlyph(const QString& resourceName) {
    // A static initialiser runs once, at the first call, and so registers the resources before the
    // image below is opened.
    static const bool registered = (InitLbButtonsResources(), true);
    (void)registered;
    return QImage(QStringLiteral(":/LbButtons/") + resourceName, "XPM");
}

namespace {

// Lines drawn the way the canvas draws them: from the current point up to, not including, the end
// point. Every line here is horizontal or vertical.
class LinePen {
public:
    explicit LinePen(QPainter& canvas) : canvas_(canvas) {}
    void SetColor(const QColor& c) { color_ = c; }
    void MoveTo(int x, int y) { at_ = QPoint(x, y); }
    void LineTo(int x, int y) {
        // The start pixel is painted and the end pixel left for the next line, in either
        // direction. From (0, 22) to (0, 0), top is 1 and the height 22, so rows 1 to 22 are
        // filled and (0, 0) takes the colour of the line that starts there.
        if (x == at_.x() && y != at_.y()) {
            const int top = y > at_.y() ? at_.y() : y + 1;
            canvas_.fillRect(QRect(x, top, 1, std::abs(y - at_.y())), color_);
        } else if (y == at_.y() && x != at_.x()) {
            const int left = x > at_.x() ? at_.x() : x + 1;
            canvas_.fillRect(QRect(left, y, std::abs(x - at_.x()), 1), color_);
        }
        at_ = QPoint(x, y);
    }

private:
    QPainter& canvas_;
    QColor color_;
    QPoint at_;
};

// Step i of 31 on the way from a to b, cut down to a whole number: from 0 to 255, step 16 gives
// 131.6 and so 131.
int Channel(int a, int b, int i) {
    return static_cast<int>(a + i * (b - a) / 31.0);
}

// 32 bands of colour from a to b over the rows y1 to y2 (exclusive) and columns x1 to x2 (exclusive).
void Gradient(QPainter& canvas, const QColor& a, const QColor& b, int x1, int x2, int y1, int y2) {
    const int d = y2 - y1;
    // At least as high as the largest distance between two band tops, so no row stays unpainted.
    // For d = 40 the tops lie 1 or 2 rows apart and a band is 2 high; the next band paints over
    // the overlap, and the limit y2 stops the last ones.
    const int band = d / 31 + 1;
    for (int i = 0; i < 32; ++i) {
        const int top = y1 + i * d / 31;
        const int bottom = std::min(top + band, y2);
        if (bottom > top && x2 > x1) {
            canvas.fillRect(QRect(x1, top, x2 - x1, bottom - top),
                            QColor(Channel(a.red(), b.red(), i), Channel(a.green(), b.green(), i),
                                   Channel(a.blue(), b.blue(), i)));
        }
    }
}

// The outline of (0, 0)-(w, h) with its corners cut by arcs of a 6 x 6 ellipse.
void RoundOutline(QPainter& canvas, int w, int h, const QColor& c) {
    // The sides stop two pixels short of the corners, for w = 100 at x = 2 and 97, and the single
    // pixels below join them diagonally. A side with no length left is skipped.
    if (w - 4 > 0) {
        canvas.fillRect(QRect(2, 0, w - 4, 1), c);
        canvas.fillRect(QRect(2, h - 1, w - 4, 1), c);
    }
    if (h - 4 > 0) {
        canvas.fillRect(QRect(0, 2, 1, h - 4), c);
        canvas.fillRect(QRect(w - 1, 2, 1, h - 4), c);
    }
    for (const QPoint corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)}) {
        canvas.fillRect(QRect(corner, QSize(1, 1)), c);
    }
}

// Draws part of a bitmap with its transparent colour (the bottom-left pixel of the whole bitmap) left out.
void DrawTransparent(QPainter& canvas, const QImage& bitmap, const QRect& part, const QPoint& at) {
    // Read from the whole bitmap, because the part's own corner may belong to a later image with
    // another colour there. The mask drops alpha, so only red, green and blue are compared. The
    // bitmap must not be empty; both calls below check that first.
    const QRgb key = bitmap.pixel(0, bitmap.height() - 1) & RGB_MASK;
    // ARGB32 gives each pixel an alpha value to clear and makes the cast of the scan line to QRgb
    // valid.
    QImage image = bitmap.copy(part).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == key) {
                line[x] = 0;
            }
        }
    }
    canvas.drawImage(at, image);
}

// A pressed bsEncarta button has a bold caption, which is wider; measuring with this font too
// keeps the shortening right.
QFont ButtonFont(const TLbPaintParams& p, bool down) {
    QFont font = p.Font;
    if (down && p.Style == bsEncarta) {
        font.setBold(true);
    }
    return font;
}

int TextFlags(TAlignment alignment) {
    const int horizontal = alignment == taLeftJustify    ? Qt::AlignLeft
                           : alignment == taRightJustify ? Qt::AlignRight
                                                         : Qt::AlignHCenter;
    return horizontal | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

} // namespace

// The steps build on each other: TW limits the caption, the shortened caption gives K and tw, and
// these place the text and the glyph. Calculating a position before shorten has run would use the
// width of the full caption.
TLbButtonGeometry LbButtonGeometry(const TLbPaintParams& p) {
    const int W = p.Width;
    const int H = p.Height;
    const bool down = p.Down && p.Enabled;
    // In these two styles a press moves caption and glyph one pixel right and down. A disabled
    // button doesn't count as pressed.
    const int pOff = down && (p.Style == bsNormal || p.Style == bsModern) ? 1 : 0;
    const QFontMetrics fm(ButtonFont(p, down));
    const int flags = TextFlags(p.Alignment);

    const int N = p.NumGlyphs;
    const int GW = N > 0 ? p.Glyph.width() / N : 0;
    const int GH = p.Glyph.height();

    // The images stand in the order normal, disabled, pressed, hot. Pressed is tested after hot
    // and so wins when both apply. With N = 2 an enabled button stays at image 0 whatever its
    // state.
    int index = 1;
    if (p.Enabled) {
        index = 0;
        if (p.Hot && N > 3) {
            index = 3;
        }
        if (down && N > 2) {
            index = 2;
        }
    }
    // A glyph with fewer images shows its last one rather than reading past the bitmap.
    index = std::clamp(index, 0, std::max(N - 1, 0));

    QString caption = p.Caption;
    // The box is far larger than a button, so it doesn't limit the result, and the mnemonic flag
    // leaves the marking ampersand out of the width.
    const auto oneLineWidth = [&fm](const QString& text) {
        return fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextSingleLine | Qt::TextShowMnemonic, text)
            .width();
    };
    // Takes characters off the end without adding an ellipsis, down to an empty caption if need
    // be. It changes the captured caption, so textHeight and the later width see the short text.
    const auto shorten = [&](int TW) {
        while (!caption.isEmpty() && oneLineWidth(caption) > TW) {
            caption.chop(1);
        }
    };
    const auto textHeight = [&](int TW) {
        return caption.isEmpty() ? 0 : fm.boundingRect(QRect(0, 0, TW, 1 << 20), flags, caption).height();
    };

    int TW = 0;
    int K = 0;
    int TL = 0;
    int TT = 0;
    int GL = 0;
    int GT = 0;
    const int M = p.Margin;
    const int S = p.Spacing;
    switch (p.Layout) {
    case blGlyphLeft:
    case blGlyphRight: {
        const bool left = p.Layout == blGlyphLeft;
        if (left) {
            // With W = 100, M = 4, S = 4 and GW = 16 this is 100 - 8 - 20 = 72. The text then
            // starts at 16 + 4 + 4 = 24 and its box ends at 96, one margin from the right edge.
            TW = std::max(GW > 0 ? W - 2 * M - (GW + S) : W - 2 * M, 0);
        } else {
            // Here fixed gaps of 4 pixels replace Margin and Spacing: before the text, between
            // text and glyph, and after the glyph.
            TW = std::max(GW > 0 ? W - GW - 12 : W - 8, 0);
        }
        if (!p.WordWrap) {
            shorten(TW);
        }
        K = textHeight(TW);
        // The width the caption really takes, whereas TW is the width it may take.
        const int tw = oneLineWidth(caption);
        TT = (H - K) / 2 + pOff;
        GT = (H - GH) / 2 + pOff;
        if (left) {
            TL = GW > 0 ? GW + S + M + pOff : M + pOff;
            GL = M + pOff;
            // Moves the glyph next to the text instead of leaving it at the edge. With the numbers
            // above and tw = 30, right-justified text starts at 66 and GL is 46, so the glyph ends
            // S before it; centred, the text starts at 45 and GL is 25. Wrapped text may fill its
            // box, so there the glyph stays at the margin.
            if (!p.WordWrap && p.Alignment == taRightJustify) {
                GL = W + pOff - GW - tw - S - M;
            } else if (!p.WordWrap && p.Alignment == taCenter) {
                GL = (W - GW - tw - S) / 2 + pOff;
            }
        } else {
            TL = pOff + 4;
            GL = W + pOff - GW - 4;
            if (!p.WordWrap && p.Alignment == taLeftJustify) {
                GL = tw + TL + 4;
            } else if (!p.WordWrap && p.Alignment == taCenter) {
                GL = (tw + W - GW) / 2 + pOff + 4;
            }
        }
        break;
    }
    case blGlyphTop:
    case blGlyphBottom: {
        TW = std::max(W - 8, 0);
        // The caption isn't shortened in these layouts; it wraps within TW whatever WordWrap says.
        K = textHeight(TW);
        const int span = GH > 0 ? GH + K + 4 : K;
        // Centres glyph and text as one block: H = 60, GH = 16 and K = 13 give a span of 33 and B
        // = 13.
        const int B = (H - span) / 2;
        TL = pOff + 4;
        if (p.Layout == blGlyphTop) {
            TT = B + GH + pOff;
            GT = B + pOff;
        } else {
            TT = B + pOff;
            GT = B + K + pOff;
        }
        GL = p.Alignment == taLeftJustify    ? pOff + 4
             : p.Alignment == taRightJustify ? W + pOff - GW - 4
                                             : (W - GW) / 2 + pOff;
        break;
    }
    }

    TLbButtonGeometry g;
    g.PressOffset = pOff;
    g.TextBox = QRect(TL, TT, TW, K);
    g.Caption = caption;
    g.GlyphPos = QPoint(GL, GT);
    g.GlyphSize = QSize(GW, GH);
    g.ImageIndex = index;
    return g;
}

void LbPaintButton(QPainter& canvas, const TLbPaintParams& p) {
    const int W = p.Width;
    const int H = p.Height;
    // The background must be filled before the brush is reset below. It stays visible where the
    // face is suppressed or transparent. A caller that paints again with the same painter has to
    // set the brush anew.
    canvas.fillRect(QRect(0, 0, W, H), canvas.brush());

    const bool down = p.Down && p.Enabled;
    const TLbButtonGeometry g = LbButtonGeometry(p);
    const int pOff = g.PressOffset;

    // Pressed overrides hot and hot overrides the plain colour, but only where the stronger state
    // has a colour set.
    TColor faceColor = p.Color;
    if (p.Hot && !p.HotTrackColor.IsNone()) {
        faceColor = p.HotTrackColor;
    }
    if (down && !p.ColorWhenDown.IsNone()) {
        faceColor = p.ColorWhenDown;
    }
    const QColor F = faceColor.ToQColor(p.Palette);
    const QColor light = p.LightColor.ToQColor(p.Palette);
    const QColor shadow = p.ShadowColor.ToQColor(p.Palette);

    if (!p.SuppressFace) {
        if (p.Style == bsModern) {
            // The face runs from light to F in the top quarter and back to light below. For H = 23
            // these are rows 2 to 5 and 5 to 21, the second painting over the shared row; a press
            // moves the turning point down by one.
            Gradient(canvas, light, F, 2, W - 2, 2, H / 4 + pOff + 1);
            Gradient(canvas, F, light, 2, W - 2, H / 4 + pOff, H - 1);
        } else {
            canvas.fillRect(QRect(0, 0, W, H), F);
        }
    }
    canvas.setBrush(Qt::NoBrush);

    LinePen pen(canvas);
    if (p.Style == bsModern) {
        const QColor mean((shadow.red() + F.red()) / 2, (shadow.green() + F.green()) / 2,
                          (shadow.blue() + F.blue()) / 2);
        // Swapping the two edge colours makes a pressed button look sunken.
        pen.SetColor(down ? mean : light);
        pen.MoveTo(1, H - 2);
        pen.LineTo(1, 1);
        pen.LineTo(W - 2, 1);
        pen.SetColor(down ? light : mean);
        pen.LineTo(W - 2, H - 2);
        pen.LineTo(1, H - 2);
        // Comes after the bevel, because its corner pixels, such as (1, 1), lie on the bevel's
        // lines.
        RoundOutline(canvas, W, H, shadow);
    } else if (!p.Flat || p.Hot || down) {
        pen.SetColor(down ? shadow : light);
        pen.MoveTo(0, H - 1);
        pen.LineTo(0, 0);
        pen.LineTo(W - 1, 0);
        pen.SetColor(down ? light : shadow);
        pen.LineTo(W - 1, H - 1);
        pen.LineTo(0, H - 1);
    }

    canvas.setFont(ButtonFont(p, down));
    canvas.setPen(p.Enabled ? p.FontColor : QColor(128, 128, 128));
    if (!g.Caption.isEmpty()) {
        canvas.drawText(g.TextBox, TextFlags(p.Alignment), g.Caption);
    }

    if (p.NumGlyphs > 0 && !g.GlyphSize.isEmpty()) {
        const QRect part(g.ImageIndex * g.GlyphSize.width(), 0, g.GlyphSize.width(), g.GlyphSize.height());
        DrawTransparent(canvas, p.Glyph, part, g.GlyphPos);
    }

    if (p.PopupAttached) {
        // Loaded at the first paint that needs it and then shared by all buttons.
        static const QImage arrow = LoadLbGlyph(QStringLiteral("LBARROW"));
        if (!arrow.isNull()) {
            DrawTransparent(canvas, arrow, arrow.rect(), QPoint(W - 11, H / 2 - 1));
        }
    }
}

} // namespace zemra
