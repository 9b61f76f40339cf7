#pragma once

#include <QPointer>
#include <QWidget>

namespace zemra {

// The widget to give the focus back to when an in-place control closes: the one that has the focus
// now, unless that is another in-place control, which is about to close and go away itself.
QPointer<QWidget> FocusToReturnTo();

// Gives the focus back to previous, or to the owner's window when previous is gone or cannot take
// it, so that the in-place control always loses the focus and closes.
void GiveFocusBack(QWidget* previous, QWidget* owner);

} // namespace zemra
