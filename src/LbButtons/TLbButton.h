#pragma once

#include "LbButtons.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace zemra {

// A focusable push button painted in one of the styled looks. Enter and Space click it while it has
// the focus; as the window's default or cancel button, Enter or Escape that no other control takes
// click it; Alt with the caption's accelerator character clicks it.
class TLbButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TLbButton(QWidget* parent = nullptr);
    ~TLbButton() override;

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
    TLbButtonStyle Style() const { return style_; }
    void SetStyle(TLbButtonStyle style);
    // Writing a preset applies its colours and style; the property itself always reads lcsCustom.
    TLbColorStyle ColorStyle() const { return lcsCustom; }
    void SetColorStyle(TLbColorStyle style);
    TLbButtonKind Kind() const { return kind_; }
    void SetKind(TLbButtonKind kind);
    QImage Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int numGlyphs);
    TLbButtonLayout Layout() const { return layout_; }
    void SetLayout(TLbButtonLayout layout);
    // The button's own enabled flag; the widget stays enabled, as it can keep the focus.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    // Handed to the enclosing dialog on click when not 0.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int modalResult);
    bool Default() const { return default_; }
    void SetDefault(bool isDefault);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool cancel);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);

    bool IsDown() const { return bDown_; }
    bool IsCursorOnButton() const { return bCursorOnButton_; }

    // Runs a click as the user's would: only while visible, enabled and pressed.
    void Click();

signals:
    void clicked();
    void mouseEntered();
    void mouseExited();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Changed();
    void WatchWindow();
    bool DialogKey(QKeyEvent* e);
    void UpdateAccelerator();

    QString caption_;
    TAlignment alignment_ = taCenter;
    TColor color_ = clBtnFace;
    TColor hotTrackColor_ = clNone;
    TColor colorWhenDown_ = clNone;
    TColor lightColor_ = clWhite;
    TColor shadowColor_ = clGray;
    TLbButtonStyle style_ = bsNormal;
    TLbButtonKind kind_ = bkCustom;
    QImage glyph_;
    int numGlyphs_ = 0;
    TLbButtonLayout layout_ = blGlyphLeft;
    bool enabled_ = true;
    bool flat_ = false;
    bool wordWrap_ = false;
    int modalResult_ = 0;
    bool default_ = false;
    bool cancel_ = false;
    bool tabStop_ = true;
    QPointer<QMenu> popupMenu_;
    bool bDown_ = false;
    bool bCursorOnButton_ = false;
    int acceleratorId_ = 0;
    QPointer<QWidget> watchedWindow_;
};

} // namespace zemra
