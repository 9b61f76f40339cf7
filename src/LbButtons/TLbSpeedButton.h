#pragma once

#include "LbButtons/TLbButtonBase.h"

namespace zemra {

// A button that never takes the focus. Buttons of one parent that share a non-zero GroupIndex act as
// a radio group. While a mouse button is held on it, it receives the pointer's moves and the release
// wherever the pointer goes. A property write schedules a repaint only when it changes the value.
class TLbSpeedButton : public TLbButtonBase {
    Q_OBJECT

public:
    explicit TLbSpeedButton(QWidget* parent = nullptr);

    // Leaves the image count alone, except that no glyph means no images.
    void SetGlyph(const QImage& glyph);
    bool Down() const { return down_; }
    void SetDown(bool down);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allowAllUp);
    // Hot changes schedule a repaint instead of painting at once.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    int Margin() const { return look_.Margin; }
    void SetMargin(int margin);
    int Spacing() const { return look_.Spacing; }
    void SetSpacing(int spacing);

    void Click();

signals:
    void doubleClicked();
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    void AppearanceSet(bool changed) override;
    void PaintState(TLbPaintParams& p) const override;
    void AcceleratorTyped() override;

    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void SetCursorOnButton(bool on);

    bool down_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool transparent_ = false;
    bool leftPressed_ = false;
};

} // namespace zemra
