/*
 * Turns mouse, keyboard and window events into clicks of a push button. A press sets bDown_, and
 * Click acts only while it is set: it clears the flag, emits clicked, ends a surrounding dialog if
 * there is a modal result, and calls ShowPopupMenu last. Default and cancel keys come in through
 * an event filter on the window, which WatchWindow moves along when the parent changes. PaintState
 * hands the state flags to the painting code.
 */
#include "LbButtons/TLbButton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zemra {

namespace {

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TLbButton::TLbButton(QWidget* parent) : TLbButtonBase(parent, TLbAppearance{}) {
    resize(100, 23);
    setFocusPolicy(Qt::TabFocus);
    WatchWindow();
}

TLbButton::~TLbButton() {
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
}

void TLbButton::Changed() {
    // Paints before it returns, unlike update, so the new state must be set before this is called.
    repaint();
}

void TLbButton::AppearanceSet(bool) {
    Changed();
}

void TLbButton::SetKind(TLbButtonKind kind) {
    kind_ = kind;
    // bkCustom leaves glyph, caption and modal result as they are.
    if (kind != bkCustom) {
        const TLbKindData data = KindData(kind);
        look_.NumGlyphs = 2;
        modalResult_ = data.ModalResult;
        look_.Glyph = LoadLbGlyph(QString::fromLatin1(data.GlyphResource));
        look_.Caption = QString::fromUtf8(data.Caption);
        UpdateAccelerator();
    }
    Changed();
}

void TLbButton::SetGlyph(const QImage& glyph) {
    look_.Glyph = glyph;
    // Takes the images to be square: a 32 x 16 bitmap holds 2. A height of 0 gives none and avoids
    // the division.
    look_.NumGlyphs = glyph.height() > 0 ? glyph.width() / glyph.height() : 0;
    kind_ = bkCustom;
    Changed();
}

void TLbButton::SetEnabled(bool enabled) {
    enabled_ = enabled;
    SetAcceleratorEnabled(enabled);
    Changed();
}

void TLbButton::SetModalResult(int modalResult) {
    modalResult_ = modalResult;
    kind_ = bkCustom;
}

void TLbButton::SetDefault(bool isDefault) {
    default_ = isDefault;
}

void TLbButton::SetCancel(bool cancel) {
    cancel_ = cancel;
}

void TLbButton::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void TLbButton::Click() {
    if (!isVisible() || !enabled_ || !bDown_) {
        return;
    }
    // Cleared before the signal, so a call of Click from a handler does nothing.
    bDown_ = false;
    // A handler may delete the button; the members below are read only if it still exists.
    const QPointer<TLbButton> self(this);
    emit clicked();
    if (!self) {
        return;
    }
    if (modalResult_ != 0) {
        if (auto* dialog = qobject_cast<QDialog*>(window())) {
            dialog->done(modalResult_);
        }
    }
    ShowPopupMenu();
}

// Keys the window's controls leave alone reach the window; that is where the default and cancel
// buttons listen, so the focused control always has the first say.
void TLbButton::WatchWindow() {
    QWidget* top = window();
    // A button without a parent is its own window and has nothing to watch.
    if (top == this) {
        top = nullptr;
    }
    if (top == watchedWindow_) {
        return;
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = top;
    if (top) {
        top->installEventFilter(this);
    }
}

bool TLbButton::DialogKey(QKeyEvent* e) {
    const int key = e->key();
    if (!IsEnterKey(key) && key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
        return false;
    }
    // Any of these keys releases a pressed button, even if the key isn't meant for it.
    bDown_ = false;
    Changed();
    const bool active = isVisible() && enabled_;
    const bool clicks = (IsEnterKey(key) && default_) ||
                        (key == Qt::Key_Escape && !(e->modifiers() & Qt::ShiftModifier) && cancel_);
    // Returning false lets the key go on to the filters of other buttons and to the window.
    if (!clicks || !active) {
        return false;
    }
    // Click does nothing without this flag, so a key has to set it as a mouse press does.
    bDown_ = true;
    Click();
    return true;
}

bool TLbButton::eventFilter(QObject* watched, QEvent* e) {
    if (watched == watchedWindow_ && e->type() == QEvent::KeyPress) {
        return DialogKey(static_cast<QKeyEvent*>(e));
    }
    return QWidget::eventFilter(watched, e);
}

bool TLbButton::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) {
        WatchWindow();
    }
    return TLbButtonBase::event(e);
}

void TLbButton::AcceleratorTyped() {
    if (enabled_) {
        bDown_ = true;
        Click();
    }
}

void TLbButton::PaintState(TLbPaintParams& p) const {
    p.Down = bDown_;
    // The focus gives the same look as the mouse pointer.
    p.Hot = bCursorOnButton_ || hasFocus();
    p.Enabled = enabled_;
}

void TLbButton::enterEvent(QEnterEvent*) {
    emit mouseEntered();
    bCursorOnButton_ = true;
    Changed();
}

void TLbButton::leaveEvent(QEvent*) {
    emit mouseExited();
    bCursorOnButton_ = false;
    Changed();
}

void TLbButton::mousePressEvent(QMouseEvent*) {
    if (enabled_) {
        bDown_ = true;
        setFocus(Qt::MouseFocusReason);
        Changed();
    }
}

void TLbButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt reports the second press of a quick pair as a double click; without this call its release
    // would find bDown_ clear and not click.
    mousePressEvent(e);
}

void TLbButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPointer<TLbButton> self(this);
    // A release outside the button only clears the pressed state, so dragging off cancels the
    // click.
    if (rect().contains(e->position().toPoint())) {
        Click();
    }
    if (self) {
        bDown_ = false;
        Changed();
    }
}

void TLbButton::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (IsEnterKey(key)) {
        // Enter is the window's before it is the button's, so the default button takes it first.
        QKeyEvent offered(e->type(), key, e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
        // A new key event starts out accepted and stays so when a button's filter takes it. Enter
        // presses this button only if the window ignored the event.
        if (watchedWindow_) {
            QCoreApplication::sendEvent(watchedWindow_, &offered);
            if (offered.isAccepted()) {
                return;
            }
        }
    }
    if ((IsEnterKey(key) || key == Qt::Key_Space) && enabled_) {
        bDown_ = true;
        Changed();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TLbButton::keyReleaseEvent(QKeyEvent* e) {
    const int key = e->key();
    // The click comes with the release. Holding a key down sends repeated releases, which must not
    // click each time.
    if ((IsEnterKey(key) || key == Qt::Key_Space) && !e->isAutoRepeat()) {
        const QPointer<TLbButton> self(this);
        Click();
        if (self) {
            Changed();
        }
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TLbButton::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    Changed();
}

void TLbButton::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    Changed();
}

} // namespace zemra
