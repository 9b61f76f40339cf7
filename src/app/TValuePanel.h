#pragma once

#include <QLabel>

// A value panel in the palette's field colours (white on a light desktop) with its text at the left that reports a click, as the window's value
// displays need.
class TValuePanel : public QLabel {
    Q_OBJECT
public:
    explicit TValuePanel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
