// Undo and redo of the port models: Ctrl+Z and Ctrl+Shift+Z in both windows, each step put back as
// a change of its port, the status line naming it; edit boxes keep the keys for their own text.

#include "AppTestSupport.h"
#include "DutFiles.h"
#include "Inplaced/TInplacedEdit.h"
#include "PartFiles.h"
#include "app/TResponseFrm.h"
#include "app/TValuePanel.h"
#include "tuning/MatchSynthesis.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTreeWidget>
#include <functional>
#include <set>

namespace zemra::test {
namespace {

// Drives undo and redo through the real key presses and judges each by comparing snapshots: Now()
// captures the model tables together with what the controls show, so a step that restores the data
// but not the window, or the reverse, fails. Drag, OpenResponse and ClickRow make the changes that
// single clicks and keys cannot.
class UndoTest : public WindowTest {
protected:
    // Everything the main window shows of the selected port.
    QStringList Shown() const {
        // Reads the controls themselves, not the tables, so the list covers only the port selected
        // at the time of the call. A snapshot taken after a port switch describes another port.
        QStringList shown;
        for (int row = 0; row < 4; ++row)
            shown << PanelText(row);
        for (const char* slider : {"TB1", "TB2", "TB3", "TB4"})
            shown << QString::number(Find<QSlider>(slider)->value());
        shown << QString::number(Find<QComboBox>("cbCircuit")->currentIndex());
        // Only the checked buttons add their names, so going from None to Embed replaces "rbNone"
        // with "rbEmbed" in the list.
        for (const char* button : {"rbEmbed", "rbDeembed", "rbNone", "rbE6", "rbE12", "rbE24", "rbSmooth"})
            if (Find<QAbstractButton>(button)->isChecked())
                shown << QString::fromLatin1(button);
        return shown;
    }
    // The tables are held by value, so a snapshot stays as it was while the window goes on
    // changing. They are read by port index and so reach ports that Shown leaves out.
    struct State {
        PortModelTable Models;
        PortPartsTable Parts;
        QStringList Shown;
        bool operator==(const State&) const = default;
    };
    State Now() const { return {window_->PortModels(), window_->PortParts(), Shown()}; }

    // The keys as the user presses them in a window (the main one unless told).
    void Undo(QWidget* in = nullptr) {
        // The key goes straight to the given window, and Settle runs before the caller reads any
        // state. A test that must see the moment before settling sends the key itself.
        QTest::keyClick(in != nullptr ? in : window_.get(), Qt::Key_Z, Qt::ControlModifier);
        Settle();
    }
    void Redo(QWidget* in = nullptr) {
        QTest::keyClick(in != nullptr ? in : window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        Settle();
    }

    // Presses the slider's handle, moves it by the offsets in turn and lets it go: one drag. Returns
    // the positions it passed.
    std::vector<int> Drag(const char* name, std::initializer_list<int> offsets) {
        // The style needs the slider's range, position and ticks to work out where the handle is
        // drawn, so the option is filled by hand from the live slider.
        auto* slider = Find<QSlider>(name);
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.tickPosition = slider->tickPosition();
        option.tickInterval = slider->tickInterval();
        option.pageStep = slider->pageStep();
        option.singleStep = slider->singleStep();
        // initFrom copies only the general widget state, so the horizontal flag has to be added
        // for the style to lay out a horizontal slider.
        option.state |= QStyle::State_Horizontal;
        const QPoint start =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
        const auto send = [slider](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Qt's convention for mouse events: a move names no button as its cause but lists the
            // held one in buttons, while a release names the left button and lists none as held.
            QMouseEvent event(type, at, slider->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(slider, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // A press beside the handle would not start a drag, and the moves that follow would then
        // prove nothing.
        EXPECT_TRUE(slider->isSliderDown()) << "pressed on the handle";
        std::vector<int> passed;
        for (const int offset : offsets) {
            // Offsets count from the press point, not from the previous move: {20, 0} goes out 20
            // pixels and comes back to the start.
            send(QEvent::MouseMove, start + QPoint(offset, 0), Qt::LeftButton);
            passed.push_back(slider->value());
        }
        // Released at the last offset, so letting go adds no movement of its own. The list of
        // offsets must not be empty, as its last element is read here.
        send(QEvent::MouseButtonRelease, start + QPoint(*(offsets.end() - 1), 0), Qt::NoButton);
        Settle();
        return passed;
    }

    TResponseFrm& OpenResponse() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        // The curves are waited for here, so callers start from a finished calculation.
        response->WaitForCurves();
        return *response;
    }
    static void ClickRow(QTreeWidget* list, int topology) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            // Rows are told apart by the number kept in column 0 under UserRole; a row without one
            // holds an invalid QVariant and never matches.
            if (item->data(0, Qt::UserRole) != QVariant(topology))
                continue;
            // The row's rectangle is only usable once the items are laid out and the row is
            // scrolled into view; the click is aimed by that rectangle.
            list->doItemsLayout();
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(item).center().y()));
            // Leaves at once, because taking a row can rebuild the list and item may no longer
            // exist.
            return;
        }
        ADD_FAILURE() << "no row of topology " << topology;
    }
};

TEST_F(UndoTest, EveryChangeOfAPortModelIsUndoneAndRedoneAsAChangeOfItsOwn) {
    using Action = std::function<void()>;
    // An empty std::function throws when called, so cases without preparation get a function that
    // does nothing.
    const Action nothing = [] {};
    const struct {
        // Step is the exact text the status line must show after "Undone: " and "Redone: ". Before
        // may add steps of its own; only Change is undone.
        const char* Step;
        Action Before;
        Action Change;
    } cases[] = {
        {"value of L, port 1", nothing, [this] { EditPanel("Edit1", QStringLiteral("4.7n")); }},
        {"slider of R, port 1", nothing, [this] { MoveSlider("TB2", 1); }},
        // A key in the closed list is one choice.
        {"circuit, port 1", nothing, [this] { Choose("cbCircuit", 1); }},
        {"value mode, port 1", [this] { MoveSlider("TB3", 3); }, [this] { Click("rbE6"); }},
        {"action, port 1", nothing, [this] { Click("rbEmbed"); }},
        {"Reset, port 1",
         [this] {
             // Several settings are moved off their defaults first, so that one undo of Reset has
             // to bring all of them back together.
             Choose("cbCircuit", 7);
             MoveSlider("TB1", -4);
             Click("rbDeembed");
             Click("rbE24");
         },
         [this] { Click("btReset"); }},
        {"Load Model",
         [this] {
             // The file sets circuits for both port 0 and port 1 of the tables, so a single undo
             // must restore two ports; the step's name therefore carries no port.
             WriteFile(QStringLiteral("model.ini"), "[Zemra]\r\nCircuit0=6\r\nAction0=1\r\nSmooth0=1\r\nC10=2.2E-12\r\n"
                                                    "TrackG10=5\r\nCircuit1=8\r\n");
             dialogAnswer_ = PathOf(QStringLiteral("model.ini"));
         },
         [this] { Click("btLoadModel"); }},
        {"part file of C, port 1",
         [this] {
             WriteFile(QStringLiteral("C.s2p"), QByteArray::fromStdString(testing::PartFileText(
                                                    {100e6, 1e9, 3e9}, testing::CapacitorPart(2.2e-12, 0, 0.1), true)));
             dialogAnswer_ = PathOf(QStringLiteral("C.s2p"));
             fixtureAnswer_ = 1;
         },
         [this] { window_->ChooseElementMenu(2, ElementMenuChoice::PartFile); }},
        {"part library of C, port 1",
         [this] {
             QDir(ProgramDir()).mkdir(QStringLiteral("lib"));
             // The numbers are formatted into the names, giving C1e-12.s2p and C2.2e-12.s2p, one
             // file for each capacitance.
             for (const double c : {1e-12, 2.2e-12})
                 WriteFile(QStringLiteral("lib/C%1.s2p").arg(c),
                           QByteArray::fromStdString(
                               testing::PartFileText({100e6, 1e9, 3e9}, testing::CapacitorPart(c, 0, 0.1), true)));
             MoveSlider("TB3", 6);
             dialogAnswer_ = PathOf(QStringLiteral("lib"));
             fixtureAnswer_ = 1;
         },
         [this] { window_->ChooseElementMenu(2, ElementMenuChoice::PartLibrary); }},
        {"loss of L as Q, port 1", [this] { qAnswer_ = SlotParts{45, 1e9, 2, {}, 0, {}}; },
         [this] { window_->ChooseElementMenu(1, ElementMenuChoice::LossAsQ); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Step);
        // Each case starts at the defaults.
        QFile::remove(PathOf(QStringLiteral("Zemra_PXI.ini")));
        Show();
        c.Before();
        // Taken after Before, so the steps made there lie beneath the one under test; an undo that
        // went too far would miss this state.
        const State before = Now();
        c.Change();
        const State after = Now();
        // Either table may carry the change, as a part or a loss can alter the parts without
        // touching the models. If neither differed, the undo would have nothing to prove.
        ASSERT_TRUE(after.Models != before.Models || after.Parts != before.Parts);
        ASSERT_NE(after.Shown, before.Shown) << "the change is seen";

        Undo();
        EXPECT_EQ(Now(), before);
        EXPECT_EQ(StatusText(), QStringLiteral("Undone: ") + QString::fromLatin1(c.Step));
        Redo();
        EXPECT_EQ(Now(), after);
        EXPECT_EQ(StatusText(), QStringLiteral("Redone: ") + QString::fromLatin1(c.Step));
        EXPECT_TRUE(messages_.empty());
        // Closed so that the next case can remove the settings file and open a new window with no
        // steps left over.
        Close();
    }
}

TEST_F(UndoTest, ADragIsOneStepAndEachKeyMoveIsOne) {
    Show();
    // Two key moves make two steps, 0 to 1 and 1 to 2, which the undos below take back one at a
    // time.
    MoveSlider("TB1", 2);
    const std::vector<int> passed = Drag("TB1", {6, 14, 22, 30});
    const int dragged = Find<QSlider>("TB1")->value();
    ASSERT_EQ(passed.back(), dragged);
    // With fewer distinct positions, a step recorded for each position could pass for a single
    // step.
    ASSERT_GE(std::set<int>(passed.begin(), passed.end()).size(), 3u) << "the drag passes several positions";
    EXPECT_EQ(window_->PortModels().TrackPosition(ElementSlot::L, 0), dragged);

    Undo();
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 2) << "the whole drag";
    EXPECT_EQ(window_->PortModels().TrackPosition(ElementSlot::L, 0), 2);
    EXPECT_EQ(PanelText(0), "1.1 nH");
    Undo();
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 1) << "one key";
    Undo();
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 0);
    // The three steps return in the order they were made: the first key gives 1, the second 2, and
    // the drag its end position.
    for (const int expected : {1, 2, dragged}) {
        Redo();
        EXPECT_EQ(Find<QSlider>("TB1")->value(), expected);
    }

    // A drag that ends where it began is no step: the undo takes the drag before it.
    Drag("TB1", {20, 0});
    // Confirms that the slider really came back; otherwise the drag would be a step of its own and
    // the next undo would stop at dragged instead of 2.
    ASSERT_EQ(Find<QSlider>("TB1")->value(), dragged);
    Undo();
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 2);
}

TEST_F(UndoTest, TheStartAndWhatTheWindowBringsInLineAreNoSteps) {
    // Odd codes show as None and Smooth; a slider beyond its end shows at the end.
    WriteFile(QStringLiteral("Zemra_PXI.ini"),
              "[Zemra]\r\nAction0=7\r\nSmooth0=9\r\nTrackL0=50\r\nAction1=0\r\nSmooth1=1\r\n");
    TCommonFrm& window = Show();
    // Copied after the window has opened, so it holds the odd codes just as they were loaded.
    const PortModelTable loaded = window.PortModels();
    const QString status = StatusText();
    Undo();
    EXPECT_EQ(window.PortModels(), loaded);
    EXPECT_EQ(StatusText(), status) << "nothing to undo";

    // Undone, the odd code shows as None again, and None is what the button stores, as on a port
    // switch; the redo stays.
    Click("rbEmbed");
    Undo();
    EXPECT_TRUE(Find<QAbstractButton>("rbNone")->isChecked());
    // Compared through ActionOf because the stored number may differ from the 7 in the file while
    // still meaning None.
    EXPECT_EQ(ActionOf(window.PortModels().Action(0)), ModelAction::None);
    // Works only if storing the button's own code after the undo has not been taken for a new
    // change, which would discard the redo.
    Redo();
    EXPECT_EQ(window.PortModels().Action(0), 0);
    EXPECT_TRUE(Find<QAbstractButton>("rbEmbed")->isChecked());

    // Back from port 2, Smooth is checked again and stores its code: no step either. The undo takes
    // the port back to its model before the click, odd mode and all.
    Choose("cbPort", 1);
    Choose("cbPort", 0);
    // Shows that the port switch did rewrite the mode, from the loaded 9 to 3. Without that,
    // finding 9 after the undo would say nothing about the step's saved model.
    ASSERT_EQ(window.PortModels().Mode(0), 3);
    Undo();
    EXPECT_EQ(StatusText(), "Undone: action, port 1");
    EXPECT_EQ(window.PortModels().Mode(0), 9);
    EXPECT_TRUE(Find<QAbstractButton>("rbSmooth")->isChecked());
}

// An undo is applied as any change is; it puts back the port it belongs to, shown or not.
TEST_F(UndoTest, AnUndoIsAppliedAndReachesAPortThatIsNotShown) {
    TCommonFrm& window = Show();
    Click("btConnect");
    ASSERT_NE(window.Link().DriverSession(), 0u);
    Click("cbImmediate");
    // The test's clock is moved on before each change, so both the slider move and the later undo
    // are expected to apply immediately and not wait for the timer.
    now_ += 1000;
    MoveSlider("TB1", 1);
    ASSERT_EQ(AppliesSeen(), 1);
    Choose("cbPort", 1);
    // Port 2's controls are recorded before the undo, which must change port 1's model and leave
    // these alone.
    const QStringList port2 = Shown();

    now_ += 1000;
    // Sent directly instead of through Undo(), whose Settle would let the apply's outcome replace
    // the status text before it is read.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    // The apply's outcome follows once the analyzer's thread reports it.
    EXPECT_EQ(Find<QLabel>("StatusText")->text(), "Undone: slider of L, port 1");
    // The slider move accounts for the first apply and the undo for the second; a third would mean
    // the restored model was sent twice.
    EXPECT_EQ(AppliesSeen(), 2) << "once, at once";
    EXPECT_FALSE(timer_->IsRunning());
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 0);
    EXPECT_EQ(Shown(), port2);
    Choose("cbPort", 0);
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 0);
}

TEST_F(UndoTest, EditBoxesKeepTheKeysForTheirOwnText) {
    Show();
    // Leaves one step waiting at position 1. If a box let the key through to the window, the
    // position would drop to 0.
    MoveSlider("TB1", 1);
    TResponseFrm& response = OpenResponse();
    const struct {
        const char* Name;
        std::function<QWidget*()> Box;
    } cases[] = {
        {"prefix box", [this] { return Find<QWidget>("EditPrefix"); }},
        {"resource box", [this] { return Find<QWidget>("VISAResourceEdit"); }},
        {"band box", [&] { return response.findChild<QWidget*>(QStringLiteral("BandEdit")); }},
        {"target box", [&] { return response.findChild<QWidget*>(QStringLiteral("BandTarget")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget* box = c.Box();
        ASSERT_NE(box, nullptr);
        // Keys and shortcuts depend on the active window and its focus, so both are set and their
        // events processed before typing.
        box->window()->activateWindow();
        box->setFocus();
        QApplication::processEvents();
        // The box may be a line edit itself or a wrapper around one, so the inner edit is looked
        // up when the cast fails.
        auto* edit = qobject_cast<QLineEdit*>(box) != nullptr ? qobject_cast<QLineEdit*>(box)
                                                              : box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(box, "12");
        const QString typed = edit->text();
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NE(edit->text(), typed) << "the box's own undo";
        EXPECT_EQ(window_->PortModels().TrackPosition(ElementSlot::L, 0), 1);
    }

    // The value editor over a panel keeps them too.
    window_->activateWindow();
    Click("Edit2");
    auto* editor = Find<TValuePanel>("Edit2")->findChild<TInplacedEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window_->PortModels().TrackPosition(ElementSlot::L, 0), 1);
    // Escape closes the editor without taking a value, so the undo that follows meets the slider
    // step, which goes from 1 to 0.
    QTest::keyClick(editor, Qt::Key_Escape);
    Undo();
    EXPECT_EQ(window_->PortModels().TrackPosition(ElementSlot::L, 0), 0);
}

// A Match row and a Band row taken in the Response window are undone there, and both windows follow.
TEST_F(UndoTest, RowsTakenInTheResponseWindowAreUndoneThere) {
    Show();
    TResponseFrm& response = OpenResponse();
    WriteFile(QStringLiteral("antenna.s1p"), QByteArray::fromStdString(testing::AntennaFile()));
    dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
    Click("btLoadDut");
    response.WaitForBand();
    // Light losses: the antenna's 15 ohm can be matched through them.
    window_->SetSlotValue(ElementSlot::R, 0.5);
    window_->SetSlotValue(ElementSlot::G, 1e-4);
    response.SetF0(2450e6);
    response.WaitForCurves();
    // Taken after the losses and F0 are set, since undoing the two rows must lead back to exactly
    // this state.
    const State start = Now();
    const std::vector<TComplex> startCurve = response.Trace().Reflection;

    Click("btFindValues");
    response.WaitForMatches();
    ClickRow(response.Solutions(), 1);
    response.WaitForCurves();
    ASSERT_EQ(window_->PortModels().Circuit(0), 1);
    const State matched = Now();

    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    Click("btOptimiseBand");
    response.WaitForBand();
    ClickRow(response.BandPanel()->Results(), 1);
    response.WaitForCurves();
    // If the band search chose the same values as the match, the first undo could not be told from
    // no undo at all.
    ASSERT_NE(Now(), matched) << "the band's optimum is another pair";

    response.activateWindow();
    Undo(&response);
    EXPECT_EQ(StatusText(), "Undone: Band row, port 1");
    EXPECT_EQ(Now(), matched);
    Undo(&response);
    EXPECT_EQ(StatusText(), "Undone: Match row, port 1");
    EXPECT_EQ(Now(), start);
    // The curve is calculated apart from the model change, so it must finish before the
    // comparison. The same model is expected to give exactly the same points.
    response.WaitForCurves();
    EXPECT_EQ(response.Trace().Reflection, startCurve) << "the Response window follows";
    Redo(&response);
    EXPECT_EQ(Now(), matched);
    EXPECT_EQ(StatusText(), "Redone: Match row, port 1");
}

} // namespace
} // namespace zemra::test
