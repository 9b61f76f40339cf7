#pragma once

// The styled buttons' shared vocabulary: colours, enumerations, colour presets and the one routine
// that paints a button of either kind.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;

namespace zemra {

// A colour as the buttons' properties hold it: red, green, blue, the system's button face, or
// "no colour" for properties that may be left unset.
class TColor {
public:
    constexpr TColor() = default;
    static constexpr TColor Rgb(int r, int g, int b) {
        return TColor(Kind::Rgb, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b));
    }
    static constexpr TColor None() { return TColor(Kind::None, 0, 0, 0); }
    static constexpr TColor BtnFace() { return TColor(Kind::BtnFace, 0, 0, 0); }
    static TColor FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

    constexpr bool IsNone() const { return kind_ == Kind::None; }
    // System colours take their value from the palette; clNone gives a transparent colour.
    QColor ToQColor(const QPalette& palette) const;

    friend constexpr bool operator==(const TColor&, const TColor&) = default;

private:
    enum class Kind : std::uint8_t { Rgb, None, BtnFace };
    constexpr TColor(Kind kind, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : kind_(kind), r_(r), g_(g), b_(b) {}

    Kind kind_ = Kind::Rgb;
    std::uint8_t r_ = 0;
    std::uint8_t g_ = 0;
    std::uint8_t b_ = 0;
};

inline constexpr TColor clNone = TColor::None();
inline constexpr TColor clBtnFace = TColor::BtnFace();
inline constexpr TColor clBlack = TColor::Rgb(0, 0, 0);
inline constexpr TColor clWhite = TColor::Rgb(255, 255, 255);
inline constexpr TColor clGray = TColor::Rgb(128, 128, 128);
inline constexpr TColor clSilver = TColor::Rgb(192, 192, 192);
inline constexpr TColor clSkyBlue = TColor::Rgb(166, 202, 240);

enum TLbButtonStyle { bsNormal, bsEncarta, bsModern };
using TLbSpeedButtonStyle = TLbButtonStyle;

// Where the glyph stands relative to the caption.
enum TLbButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
using TLbSpeedButtonLayout = TLbButtonLayout;

enum TLbColorStyle {
    lcsCustom,
    lcsAlpha,
    lcsAlphaFlat1,
    lcsAlphaFlat2,
    lcsGold,
    lcsChrome,
    lcsBlue,
    lcsRed,
    lcsUltraFlat1,
    lcsUltraFlat2,
    lcsAqua
};

enum TLbButtonKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TLbPresetColors {
    TColor Color;
    TColor LightColor;
    TColor ShadowColor;
    TColor HotTrackColor;
    TColor ColorWhenDown;
    bool Flat = false;
    bool Modern = false;
};

// The colours of a preset; lcsCustom gives the defaults of a new button.
TLbPresetColors GetPreDefinedColors(TLbColorStyle style);

struct TLbKindData {
    int ModalResult = 0;
    const char* GlyphResource = nullptr; // a name among the module's resources
    const char* Caption = nullptr;
};

// Caption, modal result and glyph of a predefined kind; bkCustom gives empty data.
TLbKindData KindData(TLbButtonKind kind);

// The glyph bitmap of a resource name ("LBOK", "LBARROW", ...); a null image for an unknown name.
QImage LoadLbGlyph(const QString& resourceName);

// What a button holds of its looks, with the defaults of a new push button.
struct TLbAppearance {
    QString Caption;
    TAlignment Alignment = taCenter;
    TColor Color = clBtnFace;
    TColor HotTrackColor = clNone;
    TColor ColorWhenDown = clNone;
    TColor LightColor = clWhite;
    TColor ShadowColor = clGray;
    TLbButtonStyle Style = bsNormal;
    QImage Glyph; // NumGlyphs images side by side
    int NumGlyphs = 0;
    TLbButtonLayout Layout = blGlyphLeft;
    bool Flat = false;
    bool WordWrap = false;
    int Spacing = 4;
    int Margin = 4;
};

// Everything one paint of a button depends on: its looks and its state. The painter's brush is the
// background the button stands on, as the canvas's current brush.
struct TLbPaintParams : TLbAppearance {
    int Width = 0;
    int Height = 0;
    bool Down = false;
    bool Hot = false;
    bool SuppressFace = false;
    bool Enabled = true;
    bool PopupAttached = false;
    QFont Font;
    QColor FontColor = Qt::black;
    QPalette Palette; // resolves system colours such as clBtnFace
};

// Where the caption and the glyph go, and what is shown.
struct TLbButtonGeometry {
    int PressOffset = 0;
    QRect TextBox;      // (TL, TT) with width TW and height K
    QString Caption;    // shortened to fit unless word-wrapped
    QPoint GlyphPos;    // (GL, GT)
    QSize GlyphSize;    // GW x GH; empty without glyph
    int ImageIndex = 0; // which of the glyph's images
};

TLbButtonGeometry LbButtonGeometry(const TLbPaintParams& p);

void LbPaintButton(QPainter& canvas, const TLbPaintParams& p);

} // namespace zemra
