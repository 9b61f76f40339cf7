/*
 * Checks the in-place list, which grows as entries are added and hands the index of the chosen one
 * to a callback. ListWindow collects those indices in selected, and Closed() runs the posted
 * deletion that ends a list. The tests cover the ways out: Enter and a mouse release report an
 * index, Escape and a loss of focus report none.
 */
#include "Inplaced/TInplacedListBox.h"

#include "FocusedWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace zemra {
namespace {

class ListWindow : public FocusedWindow {
protected:
    TInplacedListBox* Open(int columns) {
        list = new TInplacedListBox(&window, 10, 10, 40, columns, Qt::white, Qt::black,
                                    [this](int index) { selected.push_back(index); });
        return list;
    }

    bool Closed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list.isNull();
    }

    QPointer<TInplacedListBox> list;
    std::vector<int> selected;
};

TEST_F(ListWindow, GrowsWithEachEntry) {
    for (const int columns : {0, 1, 2}) {
        SCOPED_TRACE(columns);
        other->setFocus();
        Open(columns);
        EXPECT_TRUE(list->hasFocus());
        EXPECT_EQ(list->geometry(), QRect(10, 10, 40, 0));
        const int itemHeight = list->fontMetrics().height();
        // Zero columns count as one.
        const int perRow = columns > 1 ? columns : 1;
        for (int n = 1; n <= 5; ++n) {
            list->AddString(QStringLiteral("Entry %1").arg(n));
            // Rows are rounded up: 3 entries in 2 columns take (3 + 1) / 2 = 2 rows. The 2 extra
            // pixels are added once for the whole list, not for each row.
            EXPECT_EQ(list->height(), (n + perRow - 1) / perRow * itemHeight + 2) << n << " entries";
        }
        EXPECT_GE(list->width(),
                  perRow * list->fontMetrics().horizontalAdvance(QStringLiteral("Entry 5")) + 2);
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_TRUE(Closed());
    }
    EXPECT_TRUE(selected.empty()) << "Escape selects nothing";
}

TEST_F(ListWindow, EnterReportsTheSelectedEntryAndCloses) {
    Open(1);
    for (const char* entry : {"E6", "E12", "E24"}) {
        list->AddString(QString::fromLatin1(entry));
    }
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    // Rows count from zero, so 1 is E12.
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(Closed());
}

TEST_F(ListWindow, MouseReleaseSelects) {
    Open(1);
    for (const char* entry : {"E6", "E12", "E24"}) {
        list->AddString(QString::fromLatin1(entry));
    }
    const QRect item = list->visualItemRect(list->item(2));
    // visualItemRect() is in viewport coordinates, so the point is mapped from the viewport and
    // not from the list.
    const QPoint at = list->viewport()->mapTo(&window, item.center());
    QTest::mouseMove(&window, at);
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_TRUE(Closed());
}

TEST_F(ListWindow, LosingTheFocusDeletesIt) {
    Open(1);
    list->AddString(QStringLiteral("E6"));
    other->setFocus();
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(Closed());
}

} // namespace
} // namespace zemra
