#pragma once

#include "Inplaced/Inplaced.h"

#include <QListWidget>
#include <QPointer>

namespace zemra {

// A small pop-up list that takes the focus and grows with its entries. Enter or a release of the left
// mouse button reports the selected index (-1 when none is selected); Enter, Escape and the release
// of any mouse button close it; losing the focus deletes it.
class TInplacedListBox : public QListWidget {
    Q_OBJECT

public:
    TInplacedListBox(QWidget* aOwner, int aLeft, int aTop, int minWidth, int aColumns, const QColor& aColor,
                     const QColor& FontColor, TOnSelect OnSelect);

    void AddString(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ReturnFocus();
    int ItemHeight() const;

    TOnSelect FOnSelect;
    QPointer<QWidget> FPrevFocusHandle;
    QPointer<QWidget> FOwner;
    int FMaxItemWidth = 0;
    int FColumns = 1;
    bool FClosed = false;
};

} // namespace zemra
