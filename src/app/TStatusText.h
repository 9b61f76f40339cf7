#pragma once

#include <QLabel>

// The status line's text. A text longer than the line keeps its beginning and its end and leaves
// out its middle, where a long path usually lies; the whole text stays in text() and the tool tip.
class TStatusText : public QLabel {
    Q_OBJECT
public:
    explicit TStatusText(const QString& text, QWidget* parent = nullptr);

    // The text as drawn.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
