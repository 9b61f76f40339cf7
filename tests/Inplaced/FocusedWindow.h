#pragma once

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zemra {

// An active window with an edit box that has the focus before a pop-up control opens, so the tests
// can see where the focus goes back to.
class FocusedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 200);
        other = new QLineEdit(&window);
        other->setGeometry(20, 150, 100, 21);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The pointer starts over an empty corner whatever the test before left it on.
        QTest::mouseMove(&window, QPoint(1, 1));
        other->setFocus();
    }

    QWidget window;
    QLineEdit* other = nullptr;
};

} // namespace zemra
