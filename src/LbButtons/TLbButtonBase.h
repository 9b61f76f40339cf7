#pragma once

#include "LbButtons/LbButtons.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace zemra {

// What both styled buttons share: the looks they are painted with, the caption's accelerator, the
// popup menu and whether the pointer is over them. Each kind says how a property change repaints it,
// which state its paint shows and what its accelerator does.
class TLbButtonBase : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    QString Caption() const { return look_.Caption; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return look_.Alignment; }
    void SetAlignment(TAlignment alignment);
    TColor Color() const { return look_.Color; }
    void SetColor(TColor color);
    TColor HotTrackColor() const { return look_.HotTrackColor; }
    void SetHotTrackColor(TColor color);
    TColor ColorWhenDown() const { return look_.ColorWhenDown; }
    void SetColorWhenDown(TColor color);
    TColor LightColor() const { return look_.LightColor; }
    void SetLightColor(TColor color);
    TColor ShadowColor() const { return look_.ShadowColor; }
    void SetShadowColor(TColor color);
    TLbButtonStyle Style() const { return look_.Style; }
    void SetStyle(TLbButtonStyle style);
    // Writing a preset applies its colours and style; the property itself always reads lcsCustom.
    TLbColorStyle ColorStyle() const { return lcsCustom; }
    void SetColorStyle(TLbColorStyle style);
    QImage Glyph() const { return look_.Glyph; }
    int NumGlyphs() const { return look_.NumGlyphs; }
    void SetNumGlyphs(int numGlyphs);
    TLbButtonLayout Layout() const { return look_.Layout; }
    void SetLayout(TLbButtonLayout layout);
    bool Flat() const { return look_.Flat; }
    void SetFlat(bool flat);
    bool WordWrap() const { return look_.WordWrap; }
    void SetWordWrap(bool wordWrap);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);

    bool IsCursorOnButton() const { return bCursorOnButton_; }

signals:
    void clicked();
    void mouseEntered();
    void mouseExited();

protected:
    TLbButtonBase(QWidget* parent, const TLbAppearance& look);

    // Called after each property write; changed tells whether the value differs from the old one.
    virtual void AppearanceSet(bool changed) = 0;
    // Fills in the state the paint shows (Down, Hot, Enabled) and what this kind paints its own way.
    virtual void PaintState(TLbPaintParams& p) const = 0;
    // The caption's accelerator was typed while the button and its parent are shown.
    virtual void AcceleratorTyped() = 0;

    // Writes a property and reports the write; true when the value changed.
    template <typename T> bool Set(T& field, const T& value) {
        const bool changed = !(field == value);
        if (changed) {
            field = value;
        }
        AppearanceSet(changed);
        return changed;
    }

    void UpdateAccelerator();
    void SetAcceleratorEnabled(bool enabled);
    void ShowPopupMenu();

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    TLbAppearance look_;
    bool bCursorOnButton_ = false;

private:
    QPointer<QMenu> popupMenu_;
    int acceleratorId_ = 0;
    bool acceleratorEnabled_ = true;
};

} // namespace zemra
