#pragma once

#include "LbButtons/TLbButtonBase.h"

namespace zemra {

// A focusable push button painted in one of the styled looks. Enter and Space click it while it has
// the focus; as the window's default or cancel button, Enter or Escape that no other control takes
// click it; Alt with the caption's accelerator character clicks it. Every property write repaints it
// at once.
class TLbButton : public TLbButtonBase {
    Q_OBJECT

public:
    explicit TLbButton(QWidget* parent = nullptr);
    ~TLbButton() override;

    TLbButtonKind Kind() const { return kind_; }
    void SetKind(TLbButtonKind kind);
    // Takes the image count from the glyph's shape (square images side by side) and makes the kind
    // custom.
    void SetGlyph(const QImage& glyph);
    // The button's own enabled flag; the widget stays enabled, as it can keep the focus.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Handed to the enclosing dialog on click when not 0.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int modalResult);
    bool Default() const { return default_; }
    void SetDefault(bool isDefault);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool cancel);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

    bool IsDown() const { return bDown_; }

    // Runs a click as the user's would: only while visible, enabled and pressed.
    void Click();

protected:
    void AppearanceSet(bool changed) override;
    void PaintState(TLbPaintParams& p) const override;
    void AcceleratorTyped() override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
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

    TLbButtonKind kind_ = bkCustom;
    bool enabled_ = true;
    int modalResult_ = 0;
    bool default_ = false;
    bool cancel_ = false;
    bool tabStop_ = true;
    bool bDown_ = false;
    QPointer<QWidget> watchedWindow_;
};

} // namespace zemra
