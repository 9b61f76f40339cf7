/*
 * Drives the in-place edit box with key, mouse and focus events and checks what it shows and what
 * it hands to its owner. EditorWindow plays the owner: its callbacks supply a value, step it and
 * take commits, and the last two are logged in rates and commits. An editor ends by a posted
 * deletion, so many tests finish with Closed(), which runs that event and reports whether the
 * object is gone. Loops that open one editor after another first move the focus to the other
 * control, where it returns on closing. UnitAfterMultiplier adds a clock moved by hand.
 */
#include "Inplaced/TInplacedEdit.h"

#include "FocusedWindow.h"
#include "Inplaced/UnitKeys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace zemra {
namespace {

// The size check is an ASSERT, so it leaves this helper before the loop could index past the
// shorter vector; the calling test carries on. Values compare within a few units in the last
// place, since a scaled 4.7 need not have the very bits of the literal 4.7e-12.
void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "value " << i;
    }
}

// One pixel tells the glyph's states apart: the middle of the top row, column 2 for a glyph 5
// wide. toRgb() matters because QColor equality also compares the colour model, and the constants
// below are RGB.
QColor TopCentre(const QImage& glyph) {
    return glyph.pixelColor(glyph.width() / 2, 0).toRgb();
}

// What TopCentre reads with the pointer away from the button, over its upper half and over its
// lower half, in that order.
const QColor kNeutral(128, 128, 128);
const QColor kLit(0, 0, 0);
const QColor kUnlit(192, 192, 192);

// A window with a value panel of the main window's size and an edit box that has the focus before the
// editor opens. The owner's value starts at 4.7e-9; a step adds rate nanounits.
class EditorWindow : public FocusedWindow {
protected:
    void SetUp() override {
        FocusedWindow::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so without this
        // check the panel would be built on a window that may not have come up.
        if (HasFatalFailure())
            return;
        panel = MakePanel(20, 20);
    }

    // The window owns the label, so a test need not delete it. Its 82 x 25 pixels leave room for
    // the editor's QRect(2, 2, 77, 20), which ends at x 78 and y 21.
    QLabel* MakePanel(int left, int top) {
        auto* label = new QLabel(QStringLiteral("1.000 nH"), &window);
        label->setGeometry(left, top, 82, 25);
        label->setAutoFillBackground(true);
        QPalette white = label->palette();
        white.setColor(QPalette::Window, Qt::white);
        label->setPalette(white);
        label->show();
        return label;
    }

    // Opens an editor on the given panel, or on the fixture's own, and makes it the current one;
    // an editor opened before is no longer pointed to but is not deleted by this. With delayed
    // true, steps commit when the key or button is released, with false each step commits.
    TInplacedEdit* Open(bool delayed = true, QLabel* on = nullptr) {
        editor = new TInplacedEdit(
            on ? on : panel, QRect(2, 2, 77, 20), true, delayed, [this] { return value; },
            [this](double v) {
                // The log takes the number as handed over, before store changes it, so commits and
                // value differ when a test swaps store.
                commits.push_back(v);
                value = store(v);
            },
            [this](double& v, int rate) {
                // The number is changed in place: rate 10 adds 1e-8 to it. The owner's own value
                // stays as it was until a commit.
                rates.push_back(rate);
                v += rate * 1e-9;
            },
            false);
        return editor;
    }

    // Runs the editor's posted self-deletion; true when it is gone.
    bool Closed() {
        // Naming the event type makes Qt deliver the deferred deletions here; with no event loop
        // running they would stay queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor.isNull();
    }

    // y counts from the top of the button, so 3 hits the upper half and 15 the lower half of a
    // button 20 high. The result is in window coordinates, because the mouse events are addressed
    // to the window. Needs a living editor.
    QPoint OnButton(int y) const {
        const QRect button = editor->ScrollButton()->geometry();
        return editor->ScrollButton()->parentWidget()->mapTo(&window,
                                                             QPoint(button.center().x(), button.top() + y));
    }

    QLabel* panel = nullptr;
    // Turns null when the editor is deleted, which lets Closed() ask about an object that deletes
    // itself.
    QPointer<TInplacedEdit> editor;
    double value = 4.7e-9;
    // What the owner makes of a committed number; the default keeps it unchanged.
    std::function<double(double)> store = [](double v) { return v; };
    std::vector<double> commits;
    std::vector<int> rates;
};

TEST_F(EditorWindow, OpensOverThePanelWithTheValueSelected) {
    Open();
    // The 77 pixels asked for are split into 64 for the box and 13 for the button, which starts
    // where the box ends, at 2 + 64 = 66.
    EXPECT_EQ(editor->geometry(), QRect(2, 2, 64, 20));
    EXPECT_EQ(editor->ScrollButton()->geometry(), QRect(66, 2, 13, 20));
    EXPECT_EQ(editor->ScrollButton()->parentWidget(), panel);
    EXPECT_EQ(editor->EditLabel()->width(), 0);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->text(), QStringLiteral("4.7n"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("4.7n"));
    EXPECT_EQ(editor->ScrollButton()->Glyph().size(), QSize(5, 8));
    EXPECT_EQ(TopCentre(editor->ScrollButton()->Glyph()), kNeutral);
}

TEST_F(EditorWindow, TypedNumberCommitsWithItsLetterAndCloses) {
    Open();
    // Taken now, because the editor can no longer be asked for its button once it is gone.
    QPointer<TLbSpeedButton> button = editor->ScrollButton();
    QTest::keyClicks(editor, QStringLiteral("2"));
    EXPECT_EQ(editor->text(), QStringLiteral("2"));
    EXPECT_TRUE(commits.empty());
    // The letter multiplies the typed 2 by 1e-9, commits and closes in one go, without Enter.
    QTest::keyClicks(editor, QStringLiteral("n"));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_DOUBLE_EQ(commits[0], 2e-9);
    EXPECT_TRUE(other->hasFocus()) << "the focus goes back where it was";
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(button.isNull()) << "the spin button goes with the editor";
}

// While the opening selection is untouched, a letter does not replace the text but scales the
// number shown: 4.7n and k give 4.7e-9 * 1e3 = 4.7e-6. The slash stands for a factor of 1e-3, and
// the micro sign counts as u.
TEST_F(EditorWindow, LetterRightAfterOpeningMultipliesTheShownValue) {
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("k"), 4.7e-6},
        {QStringLiteral("u"), 4.7e-15},
        {QString(QChar(0x00B5)), 4.7e-15},
        {QStringLiteral("/"), 4.7e-12},
    };
    for (const auto& [letter, committed] : cases) {
        SCOPED_TRACE(letter.toStdString());
        commits.clear();
        // The commit of the pass before has overwritten the owner's value, so each pass sets it
        // back.
        value = 4.7e-9;
        other->setFocus();
        Open();
        QTest::keyClicks(editor, letter);
        // Closing also takes the focus away, which by itself commits, so a count of one shows that
        // the two do not add up.
        ASSERT_EQ(commits.size(), 1u) << "committed once, not again on closing";
        EXPECT_DOUBLE_EQ(commits[0], committed);
        EXPECT_TRUE(Closed());
    }
}

// A minus adds or removes the sign wherever the caret stands, and the caret keeps its place among
// the digits: in 47 with the caret after the 4, it goes from 1 to 2 and back to 1. While the whole
// text is still selected, the minus replaces it instead.
TEST_F(EditorWindow, MinusTogglesTheSign) {
    struct Step {
        std::function<void(TInplacedEdit*)> act;
        const char* text;
        int caret;
    };
    // Just the pointer is kept until the step runs, which works because the scripts pass string
    // literals.
    const auto type = [](const char* keys) {
        return [keys](TInplacedEdit* e) { QTest::keyClicks(e, QString::fromLatin1(keys)); };
    };
    const auto key = [](Qt::Key k) { return [k](TInplacedEdit* e) { QTest::keyClick(e, k); }; };
    // The last script removes the sign with the caret in front of it, where the caret has to stay
    // at 0 and not go to -1.
    const std::vector<std::vector<Step>> scripts = {
        {{type("-"), "-", 1}},
        {{key(Qt::Key_End), "4.7n", 4}, {type("-"), "-4.7n", 5}, {type("-"), "4.7n", 4}},
        {{type("47"), "47", 2}, {key(Qt::Key_Left), "47", 1}, {type("-"), "-47", 2}, {type("-"), "47", 1}},
        {{key(Qt::Key_Home), "4.7n", 0},
         {type("-"), "-4.7n", 1},
         {key(Qt::Key_Home), "-4.7n", 0},
         {type("-"), "4.7n", 0}},
    };
    for (const auto& script : scripts) {
        // Taking the focus closes the editor of the script before, and that commits: the third one
        // leaves 47. So the value is reset after this line and not before it.
        other->setFocus();
        value = 4.7e-9;
        Open();
        for (const Step& step : script) {
            step.act(editor);
            EXPECT_EQ(editor->text(), QString::fromLatin1(step.text));
            EXPECT_EQ(editor->cursorPosition(), step.caret) << step.text;
            EXPECT_FALSE(editor->hasSelectedText());
        }
    }
}

TEST_F(EditorWindow, CommaEntersTheOnePoint) {
    Open();
    QTest::keyClicks(editor, QStringLiteral("12,"));
    EXPECT_EQ(editor->text(), QStringLiteral("12."));
    // The text already has its point, so both the comma and the point are refused and just the 5
    // goes in.
    QTest::keyClicks(editor, QStringLiteral(",.5"));
    EXPECT_EQ(editor->text(), QStringLiteral("12.5"));
    // Enter without a letter takes the number as it stands, 12.5 with no factor.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_DOUBLE_EQ(commits[0], 12.5);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(Closed());
}

TEST_F(EditorWindow, OnlyDigitsAndBackspaceAreTyped) {
    Open();
    QTest::keyClicks(editor, QStringLiteral("1x 2#3"));
    EXPECT_EQ(editor->text(), QStringLiteral("123"));
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), QStringLiteral("12"));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // A plain m would commit the 12 as 12e-3 and close the box; with Ctrl held it must do neither.
    QTest::keyClick(editor, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("12")) << "control keys are no multiplier letters";
    EXPECT_TRUE(commits.empty());
}

TEST_F(EditorWindow, AcceptsAtMostFifteenCharacters) {
    Open();
    // Sixteen characters: ten digits, the point and four decimals fill the fifteen places, so the
    // last 5 is lost.
    QTest::keyClicks(editor, QStringLiteral("1234567890.12345"));
    EXPECT_EQ(editor->text(), QStringLiteral("1234567890.1234"));
    QTest::keyClicks(editor, QStringLiteral("9"));
    EXPECT_EQ(editor->text(), QStringLiteral("1234567890.1234"));
    // With one character selected the 9 takes the place of the 1, and the length stays at fifteen.
    editor->setSelection(0, 1);
    QTest::keyClicks(editor, QStringLiteral("9"));
    EXPECT_EQ(editor->text(), QStringLiteral("9234567890.1234")) << "typing over a selection still works";
}

TEST_F(EditorWindow, ShowsLongValuesWhole) {
    // Shown as 123.4567890123n, this takes exactly fifteen characters, as many as can be typed.
    // Enter on the untouched text must hand back the same number, not one rounded for display.
    value = 1.234567890123e-7;
    Open();
    EXPECT_EQ(editor->text(), QStringLiteral("123.4567890123n"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_DOUBLE_EQ(commits[0], 1.234567890123e-7);
}

// Keys as a keyboard sends them: each goes to whichever control has the focus at that moment. Capitals
// come with the Shift key.
void TypeAtFocus(const QString& keys) {
    for (const QChar c : keys) {
        // Qt's key codes for ASCII letters are those of the capitals, so p is sent as 0x50, Key_P.
        // A character beyond ASCII, such as the omega, goes out with an unknown key and can be
        // told by its text alone.
        const Qt::Key code = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), code, QString(c), shift);
    }
}

// Puts a clock that the test moves itself in place of the global UnitKeyClock, so pauses take no
// real time. The clock's lambda points into the fixture, and swallowing outlasts the editor, so
// TearDown has to end both before the fixture dies.
class UnitAfterMultiplier : public EditorWindow {
protected:
    void SetUp() override {
        EditorWindow::SetUp();
        UnitKeyClock = [this] { return now; };
    }
    void TearDown() override {
        StopSwallowingUnitKeys();
        UnitKeyClock = savedClock;
    }

    std::int64_t now = 1000;
    // Copied while the fixture is constructed, hence before SetUp replaces the clock.
    TMillisecondClock savedClock = UnitKeyClock;
};

// The multiplier closes the editor and sends the focus to the other control, so the rest of the
// unit would be typed there. In 4.7pF the p commits 4.7e-12 and the F is swallowed. In 4.7pF-x the
// minus ends the unit, and the x after it arrives although it is a letter.
TEST_F(UnitAfterMultiplier, LettersOfTheUnitReachNoOtherControl) {
    struct Case {
        QString typed;
        double committed;
        QString reachesOther;
    };
    const Case cases[] = {
        {QStringLiteral("4.7pF"), 4.7e-12, {}},
        {QStringLiteral("4.7pf"), 4.7e-12, {}},
        {QStringLiteral("10nH"), 10e-9, {}},
        {QStringLiteral("2mS"), 2e-3, {}},
        {QStringLiteral("1kOhm"), 1e3, {}},
        {QStringLiteral("1kohm"), 1e3, {}},
        {QStringLiteral("1k") + QChar(0x03A9), 1e3, {}},
        {QStringLiteral("4.7pF-x"), 4.7e-12, QStringLiteral("-x")},
        {QStringLiteral("4.7pF 1"), 4.7e-12, QStringLiteral(" 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        commits.clear();
        other->clear();
        other->setFocus();
        Open();
        TypeAtFocus(c.typed);
        ExpectValues(commits, {c.committed});
        EXPECT_EQ(other->text(), c.reachesOther) << "a key that is no letter ends the unit and goes through";
        EXPECT_TRUE(Closed());
    }
}

TEST_F(UnitAfterMultiplier, APauseEndsTheUnit) {
    Open();
    TypeAtFocus(QStringLiteral("4.7p"));
    // Exactly UnitKeyPauseMs after the p still counts as within the pause.
    now += UnitKeyPauseMs;
    TypeAtFocus(QStringLiteral("F"));
    now += UnitKeyPauseMs;
    TypeAtFocus(QStringLiteral("F"));
    EXPECT_EQ(other->text(), QString()) << "each letter within the pause extends it";
    // One millisecond more than the pause, counted from the second F, ends the unit, so both
    // letters come through.
    now += UnitKeyPauseMs + 1;
    TypeAtFocus(QStringLiteral("ab"));
    EXPECT_EQ(other->text(), QStringLiteral("ab"));
    EXPECT_FALSE(SwallowingUnitKeys());
    ExpectValues(commits, {4.7e-12});
}

TEST_F(EditorWindow, StepKeysShowTheStepAndCommitOnRelease) {
    // An owner that stores something other than it was given: the 6.7e-9 committed below becomes
    // 13.4e-9, which the box must then show.
    store = [](double v) { return 2 * v; };
    Open();
    QTest::keyPress(editor, Qt::Key_Up);
    EXPECT_EQ(editor->text(), QStringLiteral("5.7n"));
    EXPECT_EQ(editor->cursorPosition(), 4);
    EXPECT_FALSE(editor->hasSelectedText());
    // A held key arrives as pairs of release and press, marked as auto-repeat by the last
    // argument. Such a release must not commit, while such a press still steps, here from 5.7n to
    // 6.7n.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(editor, &repeatUp);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(editor, &repeatDown);
    EXPECT_EQ(editor->text(), QStringLiteral("6.7n"));
    EXPECT_TRUE(commits.empty()) << "a held key commits once, when it is released";
    QTest::keyRelease(editor, Qt::Key_Up);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_DOUBLE_EQ(commits[0], 6.7e-9);
    EXPECT_EQ(editor->text(), QStringLiteral("13.4n")) << "then the owner's value shows";

    for (const Qt::Key k : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Down}) {
        QTest::keyClick(editor, k);
    }
    // The two presses of Up come first, then the three clicked keys: the page keys step by ten,
    // the arrows by one.
    EXPECT_EQ(rates, (std::vector<int>{1, 1, 10, -10, -1}));
}

// Without the delay each press commits at once, 5.7e-9 and then 6.7e-9, and the release adds no
// third commit.
TEST_F(EditorWindow, ImmediateStepsCommitEachStep) {
    Open(false);
    QTest::keyPress(editor, Qt::Key_Up);
    QTest::keyPress(editor, Qt::Key_Up, Qt::NoModifier);
    QTest::keyRelease(editor, Qt::Key_Up);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_DOUBLE_EQ(commits[1], 6.7e-9);
    EXPECT_EQ(editor->text(), QStringLiteral("6.7n"));
}

TEST_F(EditorWindow, EscapeAfterCommittedStepsKeepsThem) {
    Open();
    QTest::keyClick(editor, Qt::Key_Up);
    ASSERT_EQ(commits.size(), 1u);
    // The 9 changes the text after the step was committed. Escape drops the 9 but does not take
    // the step back.
    QTest::keyClicks(editor, QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(commits.size(), 1u) << "Escape commits nothing";
    EXPECT_DOUBLE_EQ(value, 5.7e-9);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(Closed());
}

TEST_F(EditorWindow, LosingTheFocusCommitsWhatReads) {
    struct Case {
        const char* typed;
        std::vector<double> committed;
    };
    // 33 reads as a number and is committed. A lone minus does not, so the owner keeps its value.
    // With nothing typed, the value the box opened with is committed.
    for (const Case& c : {Case{"33", {33}}, Case{"-", {}}, Case{"", {4.7e-9}}}) {
        SCOPED_TRACE(c.typed);
        commits.clear();
        value = 4.7e-9;
        other->setFocus();
        Open();
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        other->setFocus();
        ExpectValues(commits, c.committed);
        EXPECT_TRUE(Closed());
    }
}

TEST_F(EditorWindow, ResizingThePanelCloses) {
    Open();
    QTest::keyClicks(editor, QStringLiteral("1"));
    // A resize ends the editing as a loss of focus does: the typed 1 is committed, not dropped.
    panel->resize(90, 25);
    ExpectValues(commits, {1});
    EXPECT_TRUE(Closed());
}

TEST_F(EditorWindow, DeletingThePanelTakesTheEditorAlong) {
    Open();
    QPointer<TLbSpeedButton> button = editor->ScrollButton();
    QTest::keyClicks(editor, QStringLiteral("7"));
    // Child widgets die with their parent at once, so both pointers are null without Closed(). The
    // 7 is still pending here and would be committed by a mere loss of focus.
    delete panel;
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(commits.empty()) << "nothing is committed to an owner that is going away";
}

TEST_F(EditorWindow, EditorOpenedOverAnotherFallsBackToTheWindow) {
    QLabel* second = MakePanel(120, 20);
    Open();
    // Open() overwrites editor, so the first one needs a pointer of its own.
    QPointer<TInplacedEdit> first = editor;
    // The second editor takes the focus from the first, which commits its untouched 4.7e-9 and
    // closes. The first is deleted before the second closes, so it cannot get the focus back and
    // the window takes it.
    Open(true, second);
    EXPECT_TRUE(editor->hasFocus());
    ExpectValues(commits, {4.7e-9});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    QTest::keyClicks(editor, QStringLiteral("5"));
    QTest::keyClick(editor, Qt::Key_Return);
    ExpectValues(commits, {4.7e-9, 5});
    EXPECT_TRUE(Closed()) << "Enter closes it although its focus came from the first editor";
    EXPECT_EQ(QApplication::focusWidget(), &window);
}

TEST_F(EditorWindow, SpinButtonGlyphFollowsThePointer) {
    Open();
    QTest::mouseMove(&window, OnButton(3));
    EXPECT_EQ(TopCentre(editor->ScrollButton()->Glyph()), kLit) << "upper half";
    QTest::mouseMove(&window, OnButton(15));
    EXPECT_EQ(TopCentre(editor->ScrollButton()->Glyph()), kUnlit) << "lower half";
    QTest::mouseMove(&window, QPoint(250, 150));
    EXPECT_EQ(TopCentre(editor->ScrollButton()->Glyph()), kNeutral) << "away";
}

TEST_F(EditorWindow, SpinButtonRepeatsAfterASecondThenInTens) {
    Open();
    QTimer* timer = editor->RepeatTimer();
    QTest::mouseMove(&window, OnButton(3));
    QTest::mousePress(&window, Qt::LeftButton, {}, OnButton(3));
    EXPECT_EQ(rates, std::vector<int>{1}) << "one step at once";
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    // The test calls the timer's handler itself, so the repeats come without waiting. The first
    // one shortens the interval from 1000 to 100 ms.
    editor->ResponseToRepeatTimer();
    EXPECT_EQ(timer->interval(), 100);
    for (int tick = 2; tick <= 17; ++tick) {
        editor->ResponseToRepeatTimer();
    }
    // The press and the first 15 repeats step by one, 16 in all; repeats 16 and 17 step by ten.
    // Together that is 16 + 20 = 36, the 36e-9 in the commit below.
    std::vector<int> expected(16, 1);
    expected.push_back(10);
    expected.push_back(10);
    EXPECT_EQ(rates, expected) << "steps of ten from the 16th repeat on";
    EXPECT_TRUE(commits.empty());

    QTest::mouseRelease(&window, Qt::LeftButton, {}, OnButton(3));
    EXPECT_FALSE(timer->isActive());
    ASSERT_EQ(commits.size(), 1u) << "one commit when the button is released";
    EXPECT_DOUBLE_EQ(commits[0], 4.7e-9 + 36e-9);
    EXPECT_TRUE(editor->hasFocus()) << "the spin button leaves the focus in the box";

    rates.clear();
    QTest::mouseMove(&window, OnButton(15));
    QTest::mouseClick(&window, Qt::LeftButton, {}, OnButton(15));
    EXPECT_EQ(rates, std::vector<int>{-1}) << "the lower half steps down";
}

TEST_F(EditorWindow, LeavingTheHeldSpinButtonPausesAndRestartsTheCount) {
    Open();
    QTest::mouseMove(&window, OnButton(3));
    QTest::mousePress(&window, Qt::LeftButton, {}, OnButton(3));
    // Sixteen repeats are just enough to reach the steps of ten, so a later 1 proves that the
    // count has started over.
    for (int tick = 1; tick <= 16; ++tick) {
        editor->ResponseToRepeatTimer();
    }
    ASSERT_EQ(rates.back(), 10);
    rates.clear();
    QTest::mouseMove(&window, QPoint(250, 150));
    editor->ResponseToRepeatTimer();
    EXPECT_TRUE(rates.empty()) << "no steps while the pointer is off the button";
    EXPECT_EQ(TopCentre(editor->ScrollButton()->Glyph()), kLit) << "the held button keeps its glyph";
    QTest::mouseMove(&window, OnButton(3));
    editor->ResponseToRepeatTimer();
    EXPECT_EQ(rates, std::vector<int>{1}) << "single steps again after the pause";

    QTest::mouseMove(&window, QPoint(250, 150));
    // A pressed widget keeps the mouse until the release, so this event must stop the timer and
    // commit although the pointer is elsewhere.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(250, 150));
    EXPECT_FALSE(editor->RepeatTimer()->isActive()) << "the release outside still reaches the editor";
    EXPECT_EQ(commits.size(), 1u);
    EXPECT_EQ(TopCentre(editor->ScrollButton()->Glyph()), kNeutral);
}

TEST_F(EditorWindow, NothingCommitsAfterEscapeWhileTheButtonIsHeld) {
    Open();
    QTest::mouseMove(&window, OnButton(3));
    QTest::mousePress(&window, Qt::LeftButton, {}, OnButton(3));
    // Escape closes the editor but its deletion is only posted, so OnButton can still ask it for
    // the button's place.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, OnButton(3));
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(Closed());
}

TEST_F(EditorWindow, SpinGlyphSizeFollowsTheButtonWidth) {
    // Heights on both sides of two borders: a button 13 wide has the small glyph, 14 and 17 share
    // the middle one, and 18 has the large one.
    const std::tuple<int, int, QSize> cases[] = {
        {20, 13, {5, 8}},
        {21, 14, {7, 11}},
        {25, 17, {7, 11}},
        {26, 18, {9, 14}},
    };
    for (const auto& [height, buttonWidth, glyph] : cases) {
        SCOPED_TRACE(height);
        other->setFocus();
        editor = new TInplacedEdit(
            panel, 2, 0, 60, height, true, true, [] { return 1.0; }, [](double) {}, [](double&, int) {},
            false);
        EXPECT_EQ(editor->geometry(), QRect(2, 0, 60 - buttonWidth, height));
        // Box and button together fill the 60 pixels from x 2. For height 21 the box is 46 wide
        // and the button takes the 14 pixels from x 48.
        EXPECT_EQ(editor->ScrollButton()->geometry(), QRect(62 - buttonWidth, 1, buttonWidth, height - 1));
        EXPECT_EQ(editor->ScrollButton()->Glyph().size(), glyph);
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(Closed());
    }
}

TEST_F(EditorWindow, WithoutValueCallbacksOpensEmptyAndChangesNothing) {
    // Calling an empty std::function throws, so the editor has to do without each missing
    // callback: the text stays empty, and Enter closes without a commit.
    editor = new TInplacedEdit(panel, QRect(2, 2, 77, 20), true, true, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(editor->text(), QString());
    EXPECT_EQ(editor->geometry().width(), 77) << "no spin button without a step callback";
    QTest::keyClicks(editor, QStringLiteral("12"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(Closed());
}

TEST_F(EditorWindow, TextModeTypesEverythingAndHandsOverTheText) {
    // Declared ahead of the callbacks, which write to it by reference until the editor has closed.
    std::vector<QString> log;
    editor = new TInplacedEdit(
        &window, 100, 80, 60, 20, Qt::black, QStringLiteral("abc"), QStringLiteral("Name:"), edNone,
        [&log](const QString& text) { log.push_back(QStringLiteral("set ") + text); },
        [&log] { log.push_back(QStringLiteral("enter")); },
        [&log] { log.push_back(QStringLiteral("exit")); });
    EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(Qt::white)) << "light text on a dark box";
    QLabel* label = editor->EditLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Name:"));
    // QRect::right() is the last column inside the label, hence the + 1.
    EXPECT_EQ(label->geometry().right() + 1, editor->x()) << "the caption stands left of the box";
    QTest::keyClick(editor, Qt::Key_End);
    // With numbers each of these keys is special: x is refused, the minus toggles the sign, k
    // multiplies and the comma becomes a point. Here all four go in as typed.
    QTest::keyClicks(editor, QStringLiteral("x-k,"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The exit callback runs before the text is handed over.
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("enter"), QStringLiteral("exit"),
                                         QStringLiteral("set abcx-k,")}));
    EXPECT_TRUE(Closed());
}

TEST_F(EditorWindow, GrowsWithItsTextAndStaysInsideTheParent) {
    struct Case {
        TExpDirection direction;
        int left;
    };
    for (const Case c : {Case{edLeft, 100}, Case{edRight, 100}, Case{edCenter, 100}, Case{edLeft, 250}}) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " at " << c.left);
        other->setFocus();
        editor = new TInplacedEdit(&window, c.left, 80, 30, 20, Qt::white, QString(), QString(), c.direction,
                                   nullptr, nullptr, nullptr);
        const QRect before = editor->geometry();
        editor->setText(QStringLiteral("a rather long text"));
        const QRect after = editor->geometry();
        const int growth = after.width() - before.width();
        EXPECT_GT(growth, 0);
        // Tested ahead of the direction, because this case is edLeft too: staying inside the
        // parent outranks keeping the left side in place.
        if (c.left == 250) {
            EXPECT_EQ(after.right(), window.width() - 1) << "moved left just enough to stay inside";
        } else if (c.direction == edLeft) {
            EXPECT_EQ(after.left(), before.left());
        } else if (c.direction == edRight) {
            EXPECT_EQ(after.right(), before.right());
        } else {
            // For a growth of 7 the left side moves by 4 and the right side by 3.
            EXPECT_EQ(after.left(), before.left() - (growth + 1) / 2) << "the larger half to the left";
        }
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Backspace);
        EXPECT_EQ(editor->width(), after.width()) << "it never narrows";
        editor->Close(false);
        EXPECT_TRUE(Closed());
    }
}

} // namespace
} // namespace zemra
