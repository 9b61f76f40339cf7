/*
 * Runs a pop-up list from creation to deletion. The constructor shows it at zero height and takes
 * the focus, and AddString enlarges it entry by entry. Enter or a mouse release passes the current
 * row to the callback, after which ReturnFocus hands the focus back. That normally brings
 * focusOutEvent, which schedules the deletion; FClosed is shared by both methods so that the list
 * closes once.
 */
#include "Inplaced/TInplacedListBox.h"

#include "Inplaced/InplacedFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

namespace zemra {

TInplacedListBox::TInplacedListBox(QWidget* aOwner, int aLeft, int aTop, int minWidth, int aColumns,
                                   const QColor& aColor, const QColor& FontColor, TOnSelect OnSelect)
    : QListWidget(aOwner), FOnSelect(std::move(OnSelect)), FColumns(std::max(aColumns, 1)) {
    setGeometry(aLeft, aTop, minWidth, 0);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, aColor);
    colours.setColor(QPalette::Text, FontColor);
    setPalette(colours);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (FColumns > 1) {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
    }
    setUniformItemSizes(true);
    FOwner = aOwner;
    // Asked before setFocus below, since from then on the list itself has the focus.
    FPrevFocusHandle = FocusToReturnTo();
    show();
    setFocus(Qt::OtherFocusReason);
}

int TInplacedListBox::ItemHeight() const {
    return fontMetrics().height();
}

void TInplacedListBox::AddString(const QString& text) {
    const int before = count();
    addItem(text);
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    FMaxItemWidth = std::max(FMaxItemWidth, fontMetrics().horizontalAdvance(text) + 2 * textMargin);
    // Rounds the new count up to full rows: with 3 columns the fourth entry gives (3 + 3) / 3 = 2.
    const int rows = (before + FColumns) / FColumns;
    // The 2 is the one-pixel frame on both sides.
    const int newWidth = std::max(width(), FMaxItemWidth * FColumns + 2);
    resize(newWidth, rows * ItemHeight() + 2);
    setGridSize(QSize((newWidth - 2) / FColumns, ItemHeight()));
}

void TInplacedListBox::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The callback may delete the list, so no member is touched afterwards unless the guard
        // still holds.
        const QPointer<TInplacedListBox> self(this);
        if (FOnSelect) {
            FOnSelect(currentRow());
        }
        if (self) {
            ReturnFocus();
        }
        return;
    }
    if (key == Qt::Key_Escape) {
        ReturnFocus();
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TInplacedListBox::mouseReleaseEvent(QMouseEvent* e) {
    const QPointer<TInplacedListBox> self(this);
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && FOnSelect) {
        FOnSelect(currentRow());
    }
    if (self) {
        ReturnFocus();
    }
}

void TInplacedListBox::focusOutEvent(QFocusEvent* e) {
    QListWidget::focusOutEvent(e);
    // A pop-up menu or a switch to another window takes the focus only for a while, so the list
    // stays open.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason || FClosed) {
        return;
    }
    FClosed = true;
    deleteLater();
}

void TInplacedListBox::ReturnFocus() {
    if (FClosed) {
        return;
    }
    const QPointer<TInplacedListBox> self(this);
    // If the focus moves, focusOutEvent runs within this call and sets FClosed.
    GiveFocusBack(FPrevFocusHandle, FOwner);
    // Without an active window the focus does not move; the list closes all the same.
    if (self && !FClosed) {
        FClosed = true;
        deleteLater();
    }
}

} // namespace zemra
