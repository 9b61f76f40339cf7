/*
 * Checks how a TLbSpeedButton behaves with the mouse, within a group and when its properties
 * change. Buttons are placed on a shown window and clicked through it, so events take the route
 * from window to control. Signals are written to a log where their order matters, and paints are
 * counted where their timing does. Unlike TLbButton, this control is expected to repaint later and
 * only on a real change, and to leave the focus alone.
 */
#include "LbButtons/TLbSpeedButton.h"

#include "ButtonTestSupport.h"

#include <QApplication>
#include <string>
#include <vector>

namespace zemra {
namespace {

class SpeedButtonWindow : public test::ShownWindow {
protected:
    // The window is the parent and owns the button. Each is 40 wide, so the lefts 10, 60 and 110
    // used below leave gaps and a click hits just one.
    TLbSpeedButton* AddButton(int left, int groupIndex) {
        auto* button = new TLbSpeedButton(&window);
        button->setGeometry(left, 20, 40, 30);
        button->SetGroupIndex(groupIndex);
        button->show();
        return button;
    }

    // Moves the cursor over the button before pressing, in window coordinates.
    void Click(TLbSpeedButton* button) {
        const QPoint at = button->geometry().center();
        QTest::mouseMove(&window, at);
        QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    }
};

TEST_F(SpeedButtonWindow, GroupedButtonsActAsRadioButtons) {
    TLbSpeedButton* a = AddButton(10, 1);
    TLbSpeedButton* b = AddButton(60, 1);
    TLbSpeedButton* other = AddButton(110, 2);
    // Set from code before the clicks, so that a release reaching beyond group 1 would be noticed.
    other->SetDown(true);

    Click(a);
    EXPECT_TRUE(a->Down());
    Click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down()) << "pressing one releases the others of its group";
    EXPECT_TRUE(other->Down()) << "another group is left alone";
    Click(b);
    EXPECT_TRUE(b->Down()) << "without AllowAllUp a pressed button stays down";
    b->SetAllowAllUp(true);
    Click(b);
    EXPECT_FALSE(b->Down());
    EXPECT_NE(QApplication::focusWidget(), b) << "never takes the focus";
}

TEST_F(SpeedButtonWindow, HoldsTheMouseWhilePressed) {
    TLbSpeedButton* button = AddButton(10, 0);
    std::vector<std::string> log;
    QObject::connect(button, &TLbSpeedButton::mousePressed,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
                         log.push_back("down " + std::to_string(p.y()));
                     });
    QObject::connect(button, &TLbSpeedButton::mouseMoved,
                     [&](Qt::MouseButtons held, Qt::KeyboardModifiers, QPoint p) {
                         // Hover moves are left out of the log; only moves with a mouse button
                         // held show that the mouse is kept.
                         if (held != Qt::NoButton) {
                             log.push_back("move " + std::to_string(p.x()) + "," + std::to_string(p.y()));
                         }
                     });
    QObject::connect(button, &TLbSpeedButton::mouseReleased,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
                         log.push_back("up " + std::to_string(p.x()));
                     });
    QObject::connect(button, &TLbSpeedButton::mouseEntered, [&] { log.push_back("enter"); });
    QObject::connect(button, &TLbSpeedButton::mouseExited, [&] { log.push_back("exit"); });
    QObject::connect(button, &TLbSpeedButton::clicked, [&] { log.push_back("click"); });

    // The button's corner is at (10, 20), so this point is (10, 5) inside it and logs "down 5".
    // The later point (200, 100) becomes (190, 80).
    QTest::mouseMove(&window, QPoint(20, 25));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(20, 25));
    EXPECT_TRUE(button->Down());
    QTest::mouseMove(&window, QPoint(200, 100));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_FALSE(button->Down()) << "an ungrouped button is down only while pressed";

    const std::vector<std::string> expected = {"enter", "down 5", "exit", "move 190,80", "up 190"};
    EXPECT_EQ(log, expected)
        << "moves and the release outside arrive, relative to the button, without a click";

    log.clear();
    Click(button);
    // Only the last entry is compared: the click has to come after the other signals of the
    // gesture.
    EXPECT_EQ(log.back(), "click");
}

TEST_F(SpeedButtonWindow, PropertyWritesRepaintLaterAndOnlyOnChange) {
    TLbSpeedButton* button = AddButton(10, 0);
    button->repaint(); // settles the paints the showing left pending
    test::PaintCounter paints(button);
    button->SetColor(button->Color());
    button->SetMargin(button->Margin());
    button->SetCaption(button->Caption());
    // A delayed paint would arrive only here, so the zero has to be checked after the events have
    // run.
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0) << "unchanged values";

    button->SetColor(clSkyBlue);
    button->SetMargin(5);
    EXPECT_EQ(paints.count, 0) << "not at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1) << "one paint for both changes";
}

TEST(TLbSpeedButton, GlyphDoesNotSetTheImageCount) {
    TLbSpeedButton button;
    EXPECT_EQ(button.Margin(), 2);
    EXPECT_EQ(button.Spacing(), 1);
    EXPECT_EQ(button.ShadowColor(), clBlack);
    // Twice as wide as high, yet the count stays 0: it is not derived from the shape as in
    // TLbButton.
    button.SetGlyph(QImage(20, 10, QImage::Format_RGB32));
    EXPECT_EQ(button.NumGlyphs(), 0);
    button.SetNumGlyphs(2);
    // The count set by hand survives a new glyph, even one of 30 by 10; only the null image below
    // puts it back to 0.
    button.SetGlyph(QImage(30, 10, QImage::Format_RGB32));
    EXPECT_EQ(button.NumGlyphs(), 2);
    button.SetGlyph(QImage());
    EXPECT_EQ(button.NumGlyphs(), 0);
    button.SetColorStyle(lcsRed);
    EXPECT_EQ(button.ColorStyle(), lcsCustom);
    EXPECT_EQ(button.Color(), TColor::Rgb(255, 0, 0));
    EXPECT_EQ(button.Style(), bsModern);
}

} // namespace
} // namespace zemra
