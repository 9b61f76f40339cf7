#pragma once

#include <QLabel>

// A value panel in the palette's field colours (white on a light desktop) with its text at the left that reports a click, as the window's value
// displays need.
class TValuePanel : public QLabel {
    Q_OBJECT
public:
    explicit TValuePanel(QWidget* parent = nullptr);
    // A text of a lead and a file's name: where the panel is too narrow for it, the name loses its
    // extension and then its middle rather than its end, so that its start (a maker's series) and
    // its end (the value) stay readable; text() is the whole text.
    void SetTextWithName(const QString& lead, const QString& name);
    // The text as drawn.
    QString ShownText() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
    QString lead_, name_;
};
