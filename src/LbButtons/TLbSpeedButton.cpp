#include "TLbSpeedButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcutEvent>

namespace zemra {

namespace {

QBrush ParentBackground(const QWidget& w) {
    const QWidget* parent = w.parentWidget();
    return parent ? parent->palette().brush(parent->backgroundRole()) : w.palette().window();
}

template <typename T> bool Assign(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

TLbSpeedButton::TLbSpeedButton(QWidget* parent) : QWidget(parent) {
    resize(23, 22);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void TLbSpeedButton::Invalidate() {
    update();
}

void TLbSpeedButton::SetCaption(const QString& caption) {
    if (Assign(caption_, caption)) {
        UpdateAccelerator();
        Invalidate();
    }
}

void TLbSpeedButton::SetAlignment(TAlignment alignment) {
    if (Assign(alignment_, alignment)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetColor(TColor color) {
    if (Assign(color_, color)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetHotTrackColor(TColor color) {
    if (Assign(hotTrackColor_, color)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetColorWhenDown(TColor color) {
    if (Assign(colorWhenDown_, color)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetLightColor(TColor color) {
    if (Assign(lightColor_, color)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetShadowColor(TColor color) {
    if (Assign(shadowColor_, color)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetStyle(TLbSpeedButtonStyle style) {
    if (Assign(style_, style)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetColorStyle(TLbColorStyle style) {
    if (style == lcsCustom) {
        return;
    }
    const TLbPresetColors preset = GetPreDefinedColors(style);
    color_ = preset.Color;
    lightColor_ = preset.LightColor;
    shadowColor_ = preset.ShadowColor;
    hotTrackColor_ = preset.HotTrackColor;
    colorWhenDown_ = preset.ColorWhenDown;
    flat_ = preset.Flat;
    style_ = preset.Modern ? bsModern : bsNormal;
    Invalidate();
}

void TLbSpeedButton::SetGlyph(const QImage& glyph) {
    if (glyph.isNull()) {
        numGlyphs_ = 0;
    }
    if (Assign(glyph_, glyph)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetNumGlyphs(int numGlyphs) {
    if (Assign(numGlyphs_, numGlyphs)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetLayout(TLbSpeedButtonLayout layout) {
    if (Assign(layout_, layout)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetFlat(bool flat) {
    if (Assign(flat_, flat)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetWordWrap(bool wordWrap) {
    if (Assign(wordWrap_, wordWrap)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetDown(bool down) {
    if (!Assign(down_, down)) {
        return;
    }
    if (down && groupIndex_ != 0 && parentWidget()) {
        const auto siblings = parentWidget()->findChildren<TLbSpeedButton*>(Qt::FindDirectChildrenOnly);
        for (TLbSpeedButton* other : siblings) {
            if (other != this && other->groupIndex_ == groupIndex_) {
                other->SetDown(false);
            }
        }
    }
    Invalidate();
}

void TLbSpeedButton::SetGroupIndex(int groupIndex) {
    groupIndex_ = groupIndex;
}

void TLbSpeedButton::SetAllowAllUp(bool allowAllUp) {
    allowAllUp_ = allowAllUp;
}

void TLbSpeedButton::SetTransparent(bool transparent) {
    if (Assign(transparent_, transparent)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetMargin(int margin) {
    if (Assign(margin_, margin)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetSpacing(int spacing) {
    if (Assign(spacing_, spacing)) {
        Invalidate();
    }
}

void TLbSpeedButton::SetPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    Invalidate();
}

void TLbSpeedButton::Click() {
    if (popupMenu_) {
        popupMenu_->popup(mapToGlobal(QPoint(0, height())));
    }
    emit clicked();
}

void TLbSpeedButton::UpdateAccelerator() {
    if (acceleratorId_ != 0) {
        releaseShortcut(acceleratorId_);
        acceleratorId_ = 0;
    }
    const QKeySequence accelerator = QKeySequence::mnemonic(caption_);
    if (!accelerator.isEmpty()) {
        acceleratorId_ = grabShortcut(accelerator);
    }
}

bool TLbSpeedButton::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->shortcutId() == acceleratorId_) {
        const QWidget* parent = parentWidget();
        if (isEnabled() && isVisible() && (!parent || parent->isVisible())) {
            const QPointer<TLbSpeedButton> self(this);
            const bool wasDown = down_;
            down_ = true;
            repaint();
            Click();
            if (self) {
                down_ = wasDown;
                repaint();
            }
        }
        return true;
    }
    return QWidget::event(e);
}

void TLbSpeedButton::paintEvent(QPaintEvent*) {
    const bool lowColour = screen() && screen()->depth() <= 8;
    TLbPaintParams p;
    p.Width = width();
    p.Height = height();
    p.NumGlyphs = numGlyphs_;
    p.Glyph = glyph_;
    p.Down = down_;
    p.Hot = bCursorOnButton_;
    p.Enabled = isEnabled();
    p.Flat = flat_;
    p.WordWrap = wordWrap_;
    p.PopupAttached = !popupMenu_.isNull();
    p.Style = lowColour || style_ < bsNormal || style_ > bsModern ? bsNormal : style_;
    p.Color = color_;
    p.ColorWhenDown = colorWhenDown_;
    p.HotTrackColor = hotTrackColor_;
    p.LightColor = lightColor_;
    p.ShadowColor = shadowColor_;
    p.Font = font();
    p.FontColor = palette().color(QPalette::ButtonText);
    p.Layout = layout_ < blGlyphLeft || layout_ > blGlyphBottom ? blGlyphLeft : layout_;
    p.Caption = caption_;
    p.Alignment = alignment_;
    p.Spacing = spacing_;
    p.Margin = margin_;
    p.Palette = palette();

    const qreal ratio = devicePixelRatioF();
    QPixmap buffer(size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter canvas(&buffer);
        canvas.setBrush(ParentBackground(*this));
        LbPaintButton(canvas, p);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void TLbSpeedButton::SetCursorOnButton(bool on) {
    if (bCursorOnButton_ == on) {
        return;
    }
    bCursorOnButton_ = on;
    if (transparent_) {
        update();
    } else {
        repaint();
    }
    if (on) {
        emit mouseEntered();
    } else {
        emit mouseExited();
    }
}

void TLbSpeedButton::enterEvent(QEnterEvent*) {
    SetCursorOnButton(true);
}

void TLbSpeedButton::leaveEvent(QEvent*) {
    SetCursorOnButton(false);
}

void TLbSpeedButton::mousePressEvent(QMouseEvent* e) {
    const QPointer<TLbSpeedButton> self(this);
    if (e->button() == Qt::LeftButton) {
        leftPressed_ = true;
    }
    emit mousePressed(e->button(), e->modifiers(), e->position().toPoint());
    if (!self) {
        return;
    }
    if (groupIndex_ == 0 || !down_) {
        SetDown(true);
    } else if (allowAllUp_) {
        SetDown(false);
    }
}

void TLbSpeedButton::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPointer<TLbSpeedButton> self(this);
    emit doubleClicked();
    if (self) {
        mousePressEvent(e);
    }
}

void TLbSpeedButton::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The pointer's coming and going still counts while the button holds the mouse.
    if (e->buttons() != Qt::NoButton) {
        SetCursorOnButton(rect().contains(pos));
    }
    emit mouseMoved(e->buttons(), e->modifiers(), pos);
}

void TLbSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPointer<TLbSpeedButton> self(this);
    const QPoint pos = e->position().toPoint();
    const bool clicks = e->button() == Qt::LeftButton && leftPressed_ && rect().contains(pos);
    if (e->button() == Qt::LeftButton) {
        leftPressed_ = false;
    }
    emit mouseReleased(e->button(), e->modifiers(), pos);
    if (self && clicks) {
        Click();
    }
    if (!self) {
        return;
    }
    if (groupIndex_ == 0) {
        SetDown(false);
    }
    if (e->buttons() == Qt::NoButton) {
        SetCursorOnButton(rect().contains(pos));
    }
}

} // namespace zemra
