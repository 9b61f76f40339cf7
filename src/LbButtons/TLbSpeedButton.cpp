/*
 * Turns mouse events and the accelerator into the pressed, hot and clicked behaviour of a button
 * that takes no focus. A press changes down_ through SetDown, which also raises the group's other
 * buttons; the release decides whether Click runs and lets an ungrouped button come up again.
 * SetCursorOnButton keeps the hot state and sends the enter and exit signals. A handler of the
 * button's signals may delete it, so the press, release and accelerator paths hold a QPointer and
 * test it before touching members again.
 */
#include "LbButtons/TLbSpeedButton.h"

#include <QMouseEvent>
#include <QScreen>

namespace zemra {

namespace {

TLbAppearance SpeedButtonLook() {
    TLbAppearance look;
    look.ShadowColor = clBlack;
    look.Spacing = 1;
    look.Margin = 2;
    return look;
}

} // namespace

TLbSpeedButton::TLbSpeedButton(QWidget* parent) : TLbButtonBase(parent, SpeedButtonLook()) {
    resize(23, 22);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void TLbSpeedButton::AppearanceSet(bool changed) {
    if (changed) {
        update();
    }
}

void TLbSpeedButton::SetGlyph(const QImage& glyph) {
    if (glyph.isNull()) {
        look_.NumGlyphs = 0;
    }
    Set(look_.Glyph, glyph);
}

void TLbSpeedButton::SetDown(bool down) {
    if (down_ == down) {
        return;
    }
    // Set before the siblings are visited. They get SetDown(false), which skips this loop, so the
    // recursion is one level deep.
    down_ = down;
    if (down && groupIndex_ != 0 && parentWidget()) {
        const auto siblings = parentWidget()->findChildren<TLbSpeedButton*>(Qt::FindDirectChildrenOnly);
        for (TLbSpeedButton* other : siblings) {
            if (other != this && other->groupIndex_ == groupIndex_) {
                other->SetDown(false);
            }
        }
    }
    update();
}

void TLbSpeedButton::SetGroupIndex(int groupIndex) {
    groupIndex_ = groupIndex;
}

void TLbSpeedButton::SetAllowAllUp(bool allowAllUp) {
    allowAllUp_ = allowAllUp;
}

void TLbSpeedButton::SetTransparent(bool transparent) {
    Set(transparent_, transparent);
}

void TLbSpeedButton::SetMargin(int margin) {
    Set(look_.Margin, margin);
}

void TLbSpeedButton::SetSpacing(int spacing) {
    Set(look_.Spacing, spacing);
}

void TLbSpeedButton::Click() {
    ShowPopupMenu();
    emit clicked();
}

void TLbSpeedButton::AcceleratorTyped() {
    if (!isEnabled()) {
        return;
    }
    const QPointer<TLbSpeedButton> self(this);
    const bool wasDown = down_;
    // Written directly, not through SetDown, so that a grouped button's flash does not raise its
    // siblings; repaint() shows it before the click handlers run.
    down_ = true;
    repaint();
    Click();
    if (self) {
        down_ = wasDown;
        repaint();
    }
}

void TLbSpeedButton::PaintState(TLbPaintParams& p) const {
    p.Down = down_;
    p.Hot = bCursorOnButton_;
    p.Enabled = isEnabled();
    const bool lowColour = screen() && screen()->depth() <= 8;
    // A copy of the look is corrected here, so Style() and Layout() still return what was written.
    if (lowColour || p.Style < bsNormal || p.Style > bsModern) {
        p.Style = bsNormal;
    }
    if (p.Layout < blGlyphLeft || p.Layout > blGlyphBottom) {
        p.Layout = blGlyphLeft;
    }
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
    // An ungrouped or raised button goes down. One that is already down in a group comes up only
    // with AllowAllUp: in group 3 without it, pressing the down button again leaves it down.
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
    // Worked out before leftPressed_ is cleared and before the signal is sent. A release outside
    // the button, or one whose press began elsewhere, does not click.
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
    // A grouped button keeps the state its press gave it.
    if (groupIndex_ == 0) {
        SetDown(false);
    }
    if (e->buttons() == Qt::NoButton) {
        SetCursorOnButton(rect().contains(pos));
    }
}

} // namespace zemra
