#include "TLbButton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcutEvent>

namespace zemra {

namespace {

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QBrush ParentBackground(const QWidget& w) {
    const QWidget* parent = w.parentWidget();
    return parent ? parent->palette().brush(parent->backgroundRole()) : w.palette().window();
}

} // namespace

TLbButton::TLbButton(QWidget* parent) : QWidget(parent) {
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
    repaint();
}

void TLbButton::SetCaption(const QString& caption) {
    caption_ = caption;
    UpdateAccelerator();
    Changed();
}

void TLbButton::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Changed();
}

void TLbButton::SetColor(TColor color) {
    color_ = color;
    Changed();
}

void TLbButton::SetHotTrackColor(TColor color) {
    hotTrackColor_ = color;
    Changed();
}

void TLbButton::SetColorWhenDown(TColor color) {
    colorWhenDown_ = color;
    Changed();
}

void TLbButton::SetLightColor(TColor color) {
    lightColor_ = color;
    Changed();
}

void TLbButton::SetShadowColor(TColor color) {
    shadowColor_ = color;
    Changed();
}

void TLbButton::SetStyle(TLbButtonStyle style) {
    style_ = style;
    Changed();
}

void TLbButton::SetColorStyle(TLbColorStyle style) {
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
    Changed();
}

void TLbButton::SetKind(TLbButtonKind kind) {
    kind_ = kind;
    if (kind != bkCustom) {
        const TLbKindData data = KindData(kind);
        numGlyphs_ = 2;
        modalResult_ = data.ModalResult;
        glyph_ = LoadLbGlyph(QString::fromLatin1(data.GlyphResource));
        caption_ = QString::fromUtf8(data.Caption);
        UpdateAccelerator();
    }
    Changed();
}

void TLbButton::SetGlyph(const QImage& glyph) {
    glyph_ = glyph;
    numGlyphs_ = glyph.height() > 0 ? glyph.width() / glyph.height() : 0;
    kind_ = bkCustom;
    Changed();
}

void TLbButton::SetNumGlyphs(int numGlyphs) {
    numGlyphs_ = numGlyphs;
    Changed();
}

void TLbButton::SetLayout(TLbButtonLayout layout) {
    layout_ = layout;
    Changed();
}

void TLbButton::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (acceleratorId_ != 0) {
        setShortcutEnabled(acceleratorId_, enabled);
    }
    Changed();
}

void TLbButton::SetFlat(bool flat) {
    flat_ = flat;
    Changed();
}

void TLbButton::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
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

void TLbButton::SetPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    Changed();
}

void TLbButton::Click() {
    if (!isVisible() || !enabled_ || !bDown_) {
        return;
    }
    bDown_ = false;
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
    if (popupMenu_) {
        popupMenu_->popup(mapToGlobal(QPoint(0, height())));
    }
}

void TLbButton::UpdateAccelerator() {
    if (acceleratorId_ != 0) {
        releaseShortcut(acceleratorId_);
        acceleratorId_ = 0;
    }
    const QKeySequence accelerator = QKeySequence::mnemonic(caption_);
    if (!accelerator.isEmpty()) {
        acceleratorId_ = grabShortcut(accelerator);
        setShortcutEnabled(acceleratorId_, enabled_);
    }
}

// Keys the window's controls leave alone reach the window; that is where the default and cancel
// buttons listen, so the focused control always has the first say.
void TLbButton::WatchWindow() {
    QWidget* top = window();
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
    bDown_ = false;
    Changed();
    const bool active = isVisible() && enabled_;
    const bool clicks = (IsEnterKey(key) && default_) ||
                        (key == Qt::Key_Escape && !(e->modifiers() & Qt::ShiftModifier) && cancel_);
    if (!clicks || !active) {
        return false;
    }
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
    } else if (e->type() == QEvent::Shortcut) {
        if (static_cast<QShortcutEvent*>(e)->shortcutId() == acceleratorId_) {
            const QWidget* parent = parentWidget();
            if (isVisible() && enabled_ && (!parent || parent->isVisible())) {
                bDown_ = true;
                Click();
            }
            return true;
        }
    }
    return QWidget::event(e);
}

void TLbButton::paintEvent(QPaintEvent*) {
    TLbPaintParams p;
    p.Width = width();
    p.Height = height();
    p.NumGlyphs = numGlyphs_;
    p.Glyph = glyph_;
    p.Down = bDown_;
    p.Hot = bCursorOnButton_ || hasFocus();
    p.Enabled = enabled_;
    p.Flat = flat_;
    p.WordWrap = wordWrap_;
    p.PopupAttached = !popupMenu_.isNull();
    p.Style = style_;
    p.Color = color_;
    p.ColorWhenDown = colorWhenDown_;
    p.HotTrackColor = hotTrackColor_;
    p.LightColor = lightColor_;
    p.ShadowColor = shadowColor_;
    p.Font = font();
    p.FontColor = palette().color(QPalette::ButtonText);
    p.Layout = layout_;
    p.Caption = caption_;
    p.Alignment = alignment_;
    p.Spacing = 4;
    p.Margin = 4;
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
    mousePressEvent(e);
}

void TLbButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPointer<TLbButton> self(this);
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
