/*
 * Drives the value panels of the main window as a user would: a click opens an in-place editor as
 * a child of the panel, keys go into it, and a commit ends up in the port models. Values also come
 * in directly through SetSlotValue, which refuses bad ones in its own way and says so in the
 * status line. The panel shows the base value as moved by the slider, so the tests check the base,
 * the slider position and the text separately. A closed editor is deleted later, which CloseEditor
 * forces before the panel is searched again.
 */
#include "AppTestSupport.h"
#include "Inplaced/TInplacedEdit.h"
#include "Inplaced/UnitKeys.h"
#include "app/TValuePanel.h"

#include <QLineEdit>
#include <QSlider>
#include <cmath>
#include <limits>

namespace zemra::test {
namespace {

class ValueEntryTest : public WindowTest {
protected:
    // findChild gives null when no editor opened, so a caller has to check the pointer before
    // sending keys to it.
    TInplacedEdit* OpenEditor(const char* panelName) {
        Click(panelName);
        return Find<TValuePanel>(panelName)->findChild<TInplacedEdit*>();
    }
    // The editor frees itself once it has closed.
    static void CloseEditor(TInplacedEdit* editor, Qt::Key key = Qt::Key_Return) {
        // Null means that a multiplier letter has already committed and closed the editor; then
        // only the pending deletion is left to run.
        if (editor != nullptr)
            QTest::keyClick(editor, key);
        // A test body runs no event loop that would carry out deferred deletions, so without this
        // call the closed editor would still be found under the panel.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The rows share one window and build on each other: the refused -5 must leave 20 mS, 47u replaces
// it, and the empty entry must then leave 47 uS. The comma in 1,5k counts as a decimal point.
TEST_F(ValueEntryTest, TypedValuesAreStoredAndShownNegativeOnesRefused) {
    const struct {
        const char* Panel;
        const char* Keys;
        ElementSlot Slot;
        double Stored;
        const char* Shown;
    } cases[] = {
        {"Edit1", "2.2n", ElementSlot::L, 2.2e-9, "2.2 nH"}, // the letter commits at once
        {"Edit2", "75", ElementSlot::R, 75.0, "75 Ohm"},
        {"Edit2", "1,5k", ElementSlot::R, 1500.0, "1.5 kOhm"},
        {"Edit3", "0", ElementSlot::C, 0.0, "0 pF"},
        {"Edit4", "-5", ElementSlot::G, 0.02, "20 mS"}, // refused without a message
        {"Edit4", "47u", ElementSlot::G, 4.7e-5, "47 uS"},
        {"Edit4", "", ElementSlot::G, 4.7e-5, "47 uS"}, // nothing to read
    };
    TCommonFrm& window = Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Panel) + " " + c.Keys);
        TInplacedEdit* editor = OpenEditor(c.Panel);
        ASSERT_NE(editor, nullptr);
        // Removes the text the editor opened with. The row without keys depends on it: otherwise
        // Return would commit the shown value instead of an empty entry.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, QString::fromLatin1(c.Keys));
        // Looked up afresh, because a letter such as the n of 2.2n may have closed the first
        // editor already.
        CloseEditor(Find<TValuePanel>(c.Panel)->findChild<TInplacedEdit*>());
        EXPECT_DOUBLE_EQ(window.PortModels().BaseValue(c.Slot, 0), c.Stored);
        EXPECT_EQ(Find<TValuePanel>(c.Panel)->text(), c.Shown);
        EXPECT_EQ(Find<TValuePanel>(c.Panel)->findChild<TInplacedEdit*>(), nullptr);
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ValueEntryTest, AUnitTypedAfterTheMultiplierStaysOutOfThePrefixBox) {
    TCommonFrm& window = Show();
    // The box has the focus before the click, so it is where the F would land once the p has
    // committed and closed the editor.
    Find<QWidget>("EditPrefix")->setFocus();
    Click("Edit3");
    TypeAtFocus(QStringLiteral("4.7pF"));
    StopSwallowingUnitKeys();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "EditPrefix");
    EXPECT_EQ(Find<QLineEdit>("EditPrefix")->text(), "Prefix_");
    // Return commits the text of the box, so a stray F would show in the stored prefix too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window.NamePrefix(), "Prefix_");
    EXPECT_DOUBLE_EQ(window.PortModels().BaseValue(ElementSlot::C, 0), 4.7e-12);
    EXPECT_EQ(PanelText(2), "4.7 pF");
}

// Two slider steps raise 1 nH to 1.1 nH. Committing that makes it the new base with the slider at
// 0, so the same two steps then give 1.1 x 1.1 = 1.21 nH.
TEST_F(ValueEntryTest, TheEditorOpensOnTheShownValueAndACommitCentresTheSlider) {
    TCommonFrm& window = Show();
    MoveSlider("TB1", 2);
    ASSERT_EQ(PanelText(0), "1.1 nH");
    TInplacedEdit* editor = OpenEditor("Edit1");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "1.1n");
    EXPECT_EQ(editor->geometry(), QRect(2, 2, 64, 20));
    CloseEditor(editor);
    EXPECT_DOUBLE_EQ(window.PortModels().BaseValue(ElementSlot::L, 0), 1.1e-9);
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 0);
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 0);
    EXPECT_EQ(PanelText(0), "1.1 nH");

    // Committing the stored base value again changes nothing, not even the slider.
    MoveSlider("TB1", 2);
    ASSERT_EQ(PanelText(0), "1.21 nH");
    editor = OpenEditor("Edit1");
    QTest::keyClicks(editor, "1.1n");
    // The n has committed already, so no Return is sent.
    CloseEditor(nullptr);
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 2);
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 2);
    EXPECT_EQ(PanelText(0), "1.21 nH");
}

TEST_F(ValueEntryTest, CommittedValuesWithinTheToleranceOrNotFiniteOrNegativeAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A change of 5e-17 on 1e-9 is 5 parts in 1e8 and counts as no change; 1e-15 is 1 part in 1e6
    // and is stored. -0.0 passes because it is not below 0, and 1e3 is the upper limit itself.
    const struct {
        double Value;
        bool Stored;
    } cases[] = {
        {1e-9 + 5e-17, false}, {1e-9 + 1e-15, true}, {-1e-12, false}, {-0.0, true},
        {nan, false},          {inf, false},         {-inf, false},   {1e3, true},
        // Beyond an inductor's range the circuit computation would overflow to NaN.
        {1000.0000000001, false}, {1e300, false},
    };
    TCommonFrm& window = Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        window.SetSlotValue(ElementSlot::L, 1e-9);
        // Off centre on purpose: a stored value brings the slider back to 0, a refused one leaves
        // it at 1.
        MoveSlider("TB1", 1);
        window.SetSlotValue(ElementSlot::L, c.Value);
        const double stored = window.PortModels().BaseValue(ElementSlot::L, 0);
        if (c.Stored) {
            EXPECT_EQ(stored, c.Value);
            EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 0);
        } else {
            EXPECT_EQ(stored, 1e-9);
            EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 1);
        }
    }
    window.SetSlotValue(ElementSlot::L, 1e300);
    // The range a typed value may take: none below 0.
    EXPECT_EQ(StatusText(), "The value of 1e+300 H is outside 0..1000 H; it was not taken.");
}

// The rows build on each other: PageDown starts from the 1.01 nH of the first row, and PageUp from
// 56 Ohm, whose neighbour in the E12 series is 68.
TEST_F(ValueEntryTest, StepKeysMoveByTheValueModeAndCommitOnRelease) {
    const struct {
        const char* Mode;
        const char* Panel;
        Qt::Key Key;
        const char* Text;
        ElementSlot Slot;
        double Stored;
    } cases[] = {
        {"rbSmooth", "Edit1", Qt::Key_Up, "1.01n", ElementSlot::L, 1.01e-9},
        {"rbSmooth", "Edit1", Qt::Key_PageDown, "910p", ElementSlot::L, 9.1e-10},
        {"rbE12", "Edit2", Qt::Key_Up, "56", ElementSlot::R, 56.0},
        {"rbE12", "Edit2", Qt::Key_PageUp, "68", ElementSlot::R, 68.0},
        {"rbE6", "Edit3", Qt::Key_Down, "680f", ElementSlot::C, 6.8e-13},
    };
    TCommonFrm& window = Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + c.Panel + " " + c.Text);
        Click(c.Mode);
        TInplacedEdit* editor = OpenEditor(c.Panel);
        ASSERT_NE(editor, nullptr);
        // Press and release are sent apart so that the text can be checked before the release
        // commits it.
        QTest::keyPress(editor, c.Key);
        EXPECT_EQ(editor->text(), c.Text);
        QTest::keyRelease(editor, c.Key);
        EXPECT_DOUBLE_EQ(window.PortModels().BaseValue(c.Slot, 0), c.Stored);
        // The release has committed already, so Escape is enough to close the editor.
        CloseEditor(editor, Qt::Key_Escape);
    }
}

// A step in proportion to the value would never leave 0, so the first Up lands on a fixed start
// value, 1e-6 Ohm for this slot.
TEST_F(ValueEntryTest, AStepFromZeroStartsAtTheSlotsStartValue) {
    TCommonFrm& window = Show();
    window.SetSlotValue(ElementSlot::R, 0.0);
    TInplacedEdit* editor = OpenEditor("Edit2");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(window.PortModels().BaseValue(ElementSlot::R, 0), 1e-6);
    CloseEditor(editor, Qt::Key_Escape);
}

} // namespace
} // namespace zemra::test
