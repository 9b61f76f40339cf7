/*
 * Drives a TLbButton with simulated mouse and key input and checks what it paints, when it emits
 * clicked and how its properties affect one another. The window tests share a fixture whose button
 * appends to a list on each click, and they count the entries after an action. The edit box starts
 * with the focus, so key handling and focus painting can be told apart from the button's resting
 * state. The remaining tests build a button without that fixture and read its properties, or the
 * dialog it closes, directly.
 */
#include "LbButtons/TLbButton.h"

#include "ButtonTestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

namespace zemra {
namespace {

using test::At;

// A window with one button in the main window's style and an edit box to hold the focus elsewhere.
class ButtonWindow : public test::ShownWindow {
protected:
    // The base set-up runs first because the controls become children of its window. A child added
    // to a parent that is already visible stays hidden until it is shown itself, hence the
    // explicit show calls.
    void SetUp() override {
        ShownWindow::SetUp();
        button = new TLbButton(&window);
        button->setGeometry(20, 20, 179, 33);
        button->SetColor(clSilver);
        button->SetHotTrackColor(clSkyBlue);
        button->SetStyle(bsModern);
        button->SetCaption(QStringLiteral("&Apply"));
        button->show();
        edit = new QLineEdit(&window);
        edit->setGeometry(20, 200, 100, 21);
        edit->show();
        edit->setFocus();
        QObject::connect(button, &TLbButton::clicked, [this] { clicks.push_back("click"); });
    }

    // In window coordinates, as the mouse events are sent to the window: the button covers x 20 to
    // 198 and y 20 to 52, so this gives (109, 36).
    QPoint Inside() const { return button->geometry().center(); }
    // Hits neither the button, which ends at (198, 52), nor the edit box, which starts at y 200.
    QPoint Outside() const { return QPoint(300, 150); }

    TLbButton* button = nullptr;
    QLineEdit* edit = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(ButtonWindow, PaintsNormalHotFocusedAndPressed) {
    const int H = button->height();
    const int W = button->width();
    QTest::mouseMove(&window, Outside());
    EXPECT_EQ(At(button->grab().toImage(), W / 2, H / 4), test::kMainFaceNormal) << "normal";

    button->setFocus();
    EXPECT_EQ(At(button->grab().toImage(), W / 2, H / 4), test::kMainFaceHot) << "focused";
    // Gives the focus back, so that the hot face read next can come only from the cursor.
    edit->setFocus();

    QTest::mouseMove(&window, Inside());
    EXPECT_TRUE(button->IsCursorOnButton());
    const QImage hot = button->grab().toImage();
    EXPECT_EQ(At(hot, W / 2, H / 4), test::kMainFaceHot) << "hot";

    QTest::mousePress(&window, Qt::LeftButton, {}, Inside());
    const QImage pressed = button->grab().toImage();
    // Read one row lower than the hot face, at y 9 instead of 8, because the pressed picture is
    // expected to sit one pixel further down.
    EXPECT_EQ(At(pressed, W / 2, H / 4 + 1), test::kMainFaceHot) << "pressed";
    // Leaves out a three-pixel frame on each side, so the comparison covers the caption and not
    // the border.
    const QRect face(3, 3, W - 6, H - 6);
    EXPECT_EQ(test::DarkPixels(pressed, face), test::DarkPixels(hot, face).translated(1, 1))
        << "the caption moves right and down by one pixel";
    QTest::mouseRelease(&window, Qt::LeftButton, {}, Inside());
}

TEST_F(ButtonWindow, EveryPropertyWriteRepaintsAtOnce) {
    button->repaint(); // settles the paints the showing left pending
    test::PaintCounter paints(button);
    // No events are processed between the write and the check, so the setter itself has to paint
    // before it returns; a merely scheduled update would leave the count at 0.
    button->SetColor(button->Color());
    EXPECT_EQ(paints.count, 1) << "an unchanged value repaints too";
    button->SetCaption(QStringLiteral("&Reset"));
    EXPECT_EQ(paints.count, 2);
}

TEST_F(ButtonWindow, ClicksOnlyWhenReleasedOverTheButton) {
    struct Case {
        const char* gesture;
        // Points visited between the press and the release, with the button held.
        std::vector<QPoint> moves;
        QPoint release;
        bool clicks;
    };
    const QPoint in = Inside();
    const QPoint out = Outside();
    const Case cases[] = {
        {"press and release inside", {}, in, true},
        {"released outside", {out}, out, false},
        {"out and back in", {out, in}, in, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        clicks.clear();
        // The case before may have left the cursor outside, so each gesture starts by moving it
        // back in.
        QTest::mouseMove(&window, in);
        QTest::mousePress(&window, Qt::LeftButton, {}, in);
        EXPECT_TRUE(button->IsDown());
        EXPECT_TRUE(button->hasFocus()) << "a press takes the focus";
        for (const QPoint to : c.moves) {
            QTest::mouseMove(&window, to);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(clicks.size(), c.clicks ? 1u : 0u);
        // The down state has to end with the release even when no click results.
        EXPECT_FALSE(button->IsDown());
    }
}

TEST_F(ButtonWindow, KeysClickTheFocusedButton) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        clicks.clear();
        button->setFocus();
        // Press and release are sent apart, so the state between them can be checked: down, but
        // not yet clicked.
        QTest::keyPress(button, key);
        EXPECT_TRUE(button->IsDown());
        EXPECT_TRUE(clicks.empty()) << "the click comes with the release";
        QTest::keyRelease(button, key);
        EXPECT_EQ(clicks.size(), 1u);
    }
}

// The roles are split over two buttons with a click list each, so a key that reaches the wrong one
// shows up in the other's count.
TEST_F(ButtonWindow, DefaultAndCancelTakeTheKeysNoControlUses) {
    auto* other = new TLbButton(&window);
    other->setGeometry(220, 20, 100, 23);
    other->show();
    std::vector<std::string> otherClicks;
    QObject::connect(other, &TLbButton::clicked, [&otherClicks] { otherClicks.push_back("click"); });
    button->SetDefault(true);
    other->SetCancel(true);

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 1u) << "Enter in an edit box clicks the default button";
    QTest::keyClick(edit, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(otherClicks.empty()) << "Shift+Escape is no cancel";
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(otherClicks.size(), 1u) << "Escape clicks the cancel button";

    clicks.clear();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 1u) << "Enter on a focused button goes to the default button first";
    // This list was not cleared, so the 1 is still the Escape click: the focused button did not
    // react to Enter as well.
    EXPECT_EQ(otherClicks.size(), 1u);
}

// The key goes to the window while the edit box has the focus. After the caption change Alt+A must
// add nothing and Alt+R one click, which makes 1 + 0 + 1 = 2.
TEST_F(ButtonWindow, AcceleratorClicks) {
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clicks.size(), 1u);
    button->SetCaption(QStringLiteral("&Reset"));
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(ButtonWindow, DisabledButtonIgnoresEveryInput) {
    // With both roles on one button, Enter and Escape in the edit box each have to reach it.
    button->SetDefault(true);
    button->SetCancel(true);
    struct Input {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Input> inputs = {
        {"mouse",
         [&] {
             QTest::mouseMove(&window, Inside());
             QTest::mouseClick(&window, Qt::LeftButton, {}, Inside());
         }},
        {"Space on the focused button",
         [&] {
             button->setFocus();
             QTest::keyClick(button, Qt::Key_Space);
         }},
        {"Enter as default", [&] { QTest::keyClick(edit, Qt::Key_Return); }},
        {"Escape as cancel", [&] { QTest::keyClick(edit, Qt::Key_Escape); }},
        {"accelerator", [&] { QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier); }},
    };
    // The enabled pass is the control: it proves that each input does click, so the zeros of the
    // disabled pass mean something.
    for (const bool enabled : {true, false}) {
        button->SetEnabled(enabled);
        for (const Input& input : inputs) {
            SCOPED_TRACE(testing::Message() << input.name << (enabled ? ", enabled" : ", disabled"));
            clicks.clear();
            // The mouse and Space inputs can move the focus to the button, while the Enter and
            // Escape inputs rely on it being in the edit box.
            edit->setFocus();
            input.act();
            EXPECT_EQ(clicks.size(), enabled ? 1u : 0u);
            EXPECT_FALSE(button->IsDown());
        }
    }
}

TEST(TLbButton, ModalResultEndsTheDialog) {
    QDialog dialog;
    auto* ok = new TLbButton(&dialog);
    ok->SetKind(bkOK);
    // Shown with show and not exec, so the test keeps control and can read the result after the
    // click. The expected 1 equals QDialog::Accepted.
    dialog.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TLbButton, KindSetsCaptionModalResultAndGlyph) {
    struct Case {
        TLbButtonKind kind;
        const char* caption;
        int modalResult;
        int glyphHeight;
    };
    // Cancel and Abort share a caption and differ only in the modal result, 2 against 3; Help and
    // Close have 0, so they carry no result of their own.
    const Case cases[] = {
        {bkOK, "OK", 1, 18},           {bkCancel, "Abbrechen", 2, 18},  {bkHelp, "Hilfe", 0, 18},
        {bkYes, "Ja", 6, 18},          {bkNo, "Nein", 7, 18},           {bkClose, "Schließen", 0, 18},
        {bkAbort, "Abbrechen", 3, 18}, {bkRetry, "Wiederholen", 4, 18}, {bkIgnore, "Ignorieren", 5, 18},
        {bkAll, "Alle", 8, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TLbButton button;
        button.SetKind(c.kind);
        EXPECT_EQ(button.Kind(), c.kind);
        EXPECT_EQ(button.Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button.ModalResult(), c.modalResult);
        // The count holds for bkAll too, whose glyph is 36 by 19: whole-number division of width
        // by height would give 1 there.
        EXPECT_EQ(button.NumGlyphs(), 2);
        EXPECT_EQ(button.Glyph().size(), QSize(36, c.glyphHeight));
    }
}

TEST(TLbButton, GlyphAndModalResultMakeTheKindCustom) {
    TLbButton button;
    EXPECT_EQ(button.size(), QSize(100, 23));
    EXPECT_EQ(button.ShadowColor(), clGray);
    button.SetKind(bkYes);
    // Only the size matters here, the pixels stay unset: 54 / 18 gives three square images.
    button.SetGlyph(QImage(54, 18, QImage::Format_RGB32));
    EXPECT_EQ(button.Kind(), bkCustom);
    EXPECT_EQ(button.NumGlyphs(), 3);
    button.SetGlyph(QImage());
    EXPECT_EQ(button.NumGlyphs(), 0);

    button.SetKind(bkNo);
    // 7 is the value bkNo has already set, so even writing an unchanged modal result turns the
    // kind into bkCustom.
    button.SetModalResult(7);
    EXPECT_EQ(button.Kind(), bkCustom);
}

TEST(TLbButton, ColorStyleAppliesPresetsAndReadsCustom) {
    // Relies on the presets having consecutive values from lcsAlpha to lcsAqua; one placed outside
    // that range would not be tested.
    for (int s = lcsAlpha; s <= lcsAqua; ++s) {
        const auto style = static_cast<TLbColorStyle>(s);
        SCOPED_TRACE(s);
        const TLbPresetColors preset = GetPreDefinedColors(style);
        TLbButton button;
        button.SetColorStyle(style);
        // The style is not remembered: a preset is copied into the single properties, and reading
        // the style back gives lcsCustom.
        EXPECT_EQ(button.ColorStyle(), lcsCustom);
        EXPECT_EQ(button.Color(), preset.Color);
        EXPECT_EQ(button.LightColor(), preset.LightColor);
        EXPECT_EQ(button.ShadowColor(), preset.ShadowColor);
        EXPECT_EQ(button.HotTrackColor(), preset.HotTrackColor);
        EXPECT_EQ(button.ColorWhenDown(), preset.ColorWhenDown);
        EXPECT_EQ(button.Flat(), preset.Flat);
        EXPECT_EQ(button.Style(), preset.Modern ? bsModern : bsNormal);
    }
    // The loop takes its expectations from the same function, so these fixed values check the
    // preset table itself.
    EXPECT_EQ(GetPreDefinedColors(lcsGold).Color, TColor::Rgb(192, 192, 0));
    EXPECT_TRUE(GetPreDefinedColors(lcsUltraFlat2).Flat);

    TLbButton button;
    button.SetColor(clSkyBlue);
    button.SetColorStyle(lcsCustom);
    EXPECT_EQ(button.Color(), clSkyBlue) << "lcsCustom changes nothing";
}

} // namespace
} // namespace zemra
