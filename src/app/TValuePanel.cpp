#include "app/TValuePanel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TValuePanel::TValuePanel(QWidget* parent) : QLabel(parent) {
    // A field's colours: white and black on a light desktop, the theme's own on a dark one.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setIndent(4);
}

void TValuePanel::SetTextWithName(const QString& lead, const QString& name) {
    lead_ = lead;
    name_ = name;
    setText(lead + name);
}

QString TValuePanel::ShownText() const {
    const QFontMetrics metrics(font());
    const int width = contentsRect().width() - 2 * indent();
    // Any other text, or one that fits, is shown as a label shows it.
    if (name_.isEmpty() || text() != lead_ + name_ || metrics.horizontalAdvance(text()) <= width)
        return text();
    // The extension goes first: the tool tip names the file.
    const int room = std::max(0, width - metrics.horizontalAdvance(lead_));
    const qsizetype dot = name_.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name_.left(dot) : name_;
    return lead_ + metrics.elidedText(stem, Qt::ElideMiddle, room);
}

void TValuePanel::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect().adjusted(indent(), 0, -indent(), 0), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
}

void TValuePanel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TValuePanel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the panel and released outside gives no click; pressed_ is
    // cleared either way, so it cannot count later.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}
