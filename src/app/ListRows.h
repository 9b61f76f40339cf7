#pragma once

#include <QFontMetrics>
#include <QHeaderView>
#include <QSizePolicy>
#include <QTreeWidget>

namespace zemra {

// A list that shows `rows` rows with its header and takes more height only where the window has it
// to spare: the plots beside it come first.
inline void ShowRows(QTreeWidget& list, int rows) {
    const int row = list.fontMetrics().height() + 6;
    list.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    list.setMinimumHeight(list.header()->sizeHint().height() + rows * row + 2 * list.frameWidth() + 4);
}

} // namespace zemra
