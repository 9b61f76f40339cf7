#pragma once

#include "LbButtons.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace zemra {

// A button that never takes the focus. Buttons of one parent that share a non-zero GroupIndex act as
// a radio group. While a mouse button is held on it, it receives the pointer's moves and the release
// wherever the pointer goes.
class TLbSpeedButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TLbSpeedButton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor HotTrackColor() const { return hotTrackColor_; }
    void SetHotTrackColor(TColor color);
    TColor ColorWhenDown() const { return colorWhenDown_; }
    void SetColorWhenDown(TColor color);
    TColor LightColor() const { return lightColor_; }
    void SetLightColor(TColor color);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor color);
    TLbSpeedButtonStyle Style() const { return style_; }
    void SetStyle(TLbSpeedButtonStyle style);
    TLbColorStyle ColorStyle() const { return lcsCustom; }
    void SetColorStyle(TLbColorStyle style);
    QImage Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int numGlyphs);
    TLbSpeedButtonLayout Layout() const { return layout_; }
    void SetLayout(TLbSpeedButtonLayout layout);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    bool Down() const { return down_; }
    void SetDown(bool down);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allowAllUp);
    // Hot changes schedule a repaint instead of painting at once.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    int Margin() const { return margin_; }
    void SetMargin(int margin);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);

    bool IsCursorOnButton() const { return bCursorOnButton_; }

    void Click();

signals:
    void clicked();
    void doubleClicked();
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseEntered();
    void mouseExited();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Invalidate();
    void SetCursorOnButton(bool on);
    void UpdateAccelerator();

    QString caption_;
    TAlignment alignment_ = taCenter;
    TColor color_ = clBtnFace;
    TColor hotTrackColor_ = clNone;
    TColor colorWhenDown_ = clNone;
    TColor lightColor_ = clWhite;
    TColor shadowColor_ = clBlack;
    TLbSpeedButtonStyle style_ = bsNormal;
    QImage glyph_;
    int numGlyphs_ = 0;
    TLbSpeedButtonLayout layout_ = blGlyphLeft;
    bool flat_ = false;
    bool wordWrap_ = false;
    bool down_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool transparent_ = false;
    int margin_ = 2;
    int spacing_ = 1;
    QPointer<QMenu> popupMenu_;
    bool bCursorOnButton_ = false;
    bool leftPressed_ = false;
    int acceleratorId_ = 0;
};

} // namespace zemra
