/*
 * Implements the property writes, accelerator handling and buffered painting that the styled
 * buttons share. Simple setters go through Set, which stores the value in look_ and calls the
 * derived class's AppearanceSet, so the subclass decides when to repaint. A paint copies look_
 * into a TLbPaintParams, lets PaintState add the current state and hands the result to
 * LbPaintButton. A changed caption also grabs its shortcut anew, and that shortcut's event comes
 * back through event() to AcceleratorTyped.
 */
#include "LbButtons/TLbButtonBase.h"

#include <QPainter>
#include <QPixmap>
#include <QShortcutEvent>

namespace zemra {

namespace {

QBrush ParentBackground(const QWidget& w) {
    const QWidget* parent = w.parentWidget();
    return parent ? parent->palette().brush(parent->backgroundRole()) : w.palette().window();
}

} // namespace

TLbButtonBase::TLbButtonBase(QWidget* parent, const TLbAppearance& look) : QWidget(parent), look_(look) {}

void TLbButtonBase::SetCaption(const QString& caption) {
    if (Set(look_.Caption, caption)) {
        UpdateAccelerator();
    }
}

void TLbButtonBase::SetAlignment(TAlignment alignment) {
    Set(look_.Alignment, alignment);
}

void TLbButtonBase::SetColor(TColor color) {
    Set(look_.Color, color);
}

void TLbButtonBase::SetHotTrackColor(TColor color) {
    Set(look_.HotTrackColor, color);
}

void TLbButtonBase::SetColorWhenDown(TColor color) {
    Set(look_.ColorWhenDown, color);
}

void TLbButtonBase::SetLightColor(TColor color) {
    Set(look_.LightColor, color);
}

void TLbButtonBase::SetShadowColor(TColor color) {
    Set(look_.ShadowColor, color);
}

void TLbButtonBase::SetStyle(TLbButtonStyle style) {
    Set(look_.Style, style);
}

void TLbButtonBase::SetColorStyle(TLbColorStyle style) {
    if (style == lcsCustom) {
        return;
    }
    const TLbPresetColors preset = GetPreDefinedColors(style);
    // The fields are written directly rather than through Set, so that the seven values cause one
    // AppearanceSet call; it reports a change even when the preset equals the current look.
    look_.Color = preset.Color;
    look_.LightColor = preset.LightColor;
    look_.ShadowColor = preset.ShadowColor;
    look_.HotTrackColor = preset.HotTrackColor;
    look_.ColorWhenDown = preset.ColorWhenDown;
    look_.Flat = preset.Flat;
    look_.Style = preset.Modern ? bsModern : bsNormal;
    AppearanceSet(true);
}

void TLbButtonBase::SetNumGlyphs(int numGlyphs) {
    Set(look_.NumGlyphs, numGlyphs);
}

void TLbButtonBase::SetLayout(TLbButtonLayout layout) {
    Set(look_.Layout, layout);
}

void TLbButtonBase::SetFlat(bool flat) {
    Set(look_.Flat, flat);
}

void TLbButtonBase::SetWordWrap(bool wordWrap) {
    Set(look_.WordWrap, wordWrap);
}

void TLbButtonBase::SetPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    AppearanceSet(true);
}

void TLbButtonBase::ShowPopupMenu() {
    if (popupMenu_) {
        popupMenu_->popup(mapToGlobal(QPoint(0, height())));
    }
}

void TLbButtonBase::UpdateAccelerator() {
    // The old shortcut goes first, as its id is overwritten below. "&Apply" then grabs Alt+A,
    // while "Apply" has no mnemonic and leaves the id at 0.
    if (acceleratorId_ != 0) {
        releaseShortcut(acceleratorId_);
        acceleratorId_ = 0;
    }
    const QKeySequence accelerator = QKeySequence::mnemonic(look_.Caption);
    if (!accelerator.isEmpty()) {
        acceleratorId_ = grabShortcut(accelerator);
        setShortcutEnabled(acceleratorId_, acceleratorEnabled_);
    }
}

void TLbButtonBase::SetAcceleratorEnabled(bool enabled) {
    // Kept even while no shortcut is grabbed: UpdateAccelerator applies it to the one a later
    // caption brings.
    acceleratorEnabled_ = enabled;
    if (acceleratorId_ != 0) {
        setShortcutEnabled(acceleratorId_, enabled);
    }
}

bool TLbButtonBase::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->shortcutId() == acceleratorId_) {
        const QWidget* parent = parentWidget();
        if (isVisible() && (!parent || parent->isVisible())) {
            AcceleratorTyped();
        }
        // The button's own shortcut is consumed even when it is hidden and nothing was run.
        return true;
    }
    return QWidget::event(e);
}

void TLbButtonBase::paintEvent(QPaintEvent*) {
    TLbPaintParams p;
    static_cast<TLbAppearance&>(p) = look_;
    p.Width = width();
    p.Height = height();
    p.PopupAttached = !popupMenu_.isNull();
    p.Font = font();
    p.FontColor = palette().color(QPalette::ButtonText);
    p.Palette = palette();
    PaintState(p);

    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: at ratio 2 a 23 by 22 button gets a 46 by 44 buffer, while painting
    // still uses widget coordinates.
    QPixmap buffer(size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    {
        // The block ends this painter before the buffer is drawn onto the widget.
        QPainter canvas(&buffer);
        canvas.setBrush(ParentBackground(*this));
        LbPaintButton(canvas, p);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

} // namespace zemra
