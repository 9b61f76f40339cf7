#pragma once

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

namespace zemra::test {

// The face band of the main window's 179 x 33 modern button, silver and sky blue when hot.
inline const QColor kMainFaceNormal(194, 194, 194);
inline const QColor kMainFaceHot(168, 203, 240);

inline QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).toRgb();
}

// The bounding box of the pixels of rect darker than a mid grey: where the caption was drawn.
inline QRect DarkPixels(const QImage& image, const QRect& rect) {
    QRect box;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = At(image, x, y);
            if (c.red() + c.green() + c.blue() < 3 * 100) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

// A shown, active top-level window for widgets that need focus, shortcuts and a real pointer.
class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The pointer starts over an empty corner whatever the test before left it on.
        QTest::mouseMove(&window, QPoint(1, 1));
    }

    QWidget window;
};

} // namespace zemra::test
