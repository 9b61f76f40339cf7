/*
 * Cuts the label's text in the middle at each paint, to fit the current width, so a resize needs
 * no stored state.
 */
#include "app/TStatusText.h"

#include <QPainter>
#include <QStyle>

TStatusText::TStatusText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString TStatusText::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TStatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}
