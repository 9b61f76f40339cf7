/*
 * Picks the widget that should regain the focus after an in-place control closes, and moves the
 * focus there.
 */
#include "Inplaced/InplacedFocus.h"

#include "Inplaced/TInplacedEdit.h"
#include "Inplaced/TInplacedListBox.h"

#include <QApplication>

namespace zemra {

QPointer<QWidget> FocusToReturnTo() {
    QWidget* focused = QApplication::focusWidget();
    if (qobject_cast<TInplacedEdit*>(focused) || qobject_cast<TInplacedListBox*>(focused)) {
        return nullptr;
    }
    // The QPointer turns null if the widget is deleted before GiveFocusBack uses it.
    return focused;
}

void GiveFocusBack(QWidget* previous, QWidget* owner) {
    QWidget* target = previous;
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = owner ? owner->window() : nullptr;
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace zemra
