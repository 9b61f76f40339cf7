// What the Response window shows does not mislead: f0 lies where the DUT has values, the sweep
// boxes say when other frequencies are drawn, the yield says what it describes, and the window
// closes from the keyboard.

#include "AppTestSupport.h"
#include "DutFiles.h"
#include "app/TResponseFrm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace zemra::test {
namespace {

// Adds to WindowTest the steps these tests share. A test first calls Show, because Open sends its
// key to the main window. Open comes next, because LoadAntenna and InResponse reach the window
// through Response(). A failed EXPECT in these helpers is recorded but does not end the test.
class ResponseClarityTest : public WindowTest {
protected:
    // Ctrl+R on the main window brings the Response window up. The wait before the return keeps a
    // test from reading texts that are still being worked out.
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        response->WaitForBand();
        return *response;
    }
    // The antenna from 2.3 to 2.6 GHz.
    void LoadAntenna() {
        // The file and the dialog's answer have to be in place before the click, since the load
        // reads the path from that answer.
        WriteFile(QStringLiteral("antenna.s1p"), QByteArray::fromStdString(testing::AntennaFile()));
        dialogAnswer_ = PathOf(QStringLiteral("antenna.s1p"));
        Click("btLoadDut");
        Response()->WaitForBand();
    }
    // The lookup needs both the object name and the type T to fit. A control that was renamed or
    // became another class gives null, and its name is then printed.
    template <class T> T* InResponse(const char* name) const {
        T* control = Response()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
};

TEST_F(ResponseClarityTest, ADutLoadedAwayFromF0TakesF0ToItsMiddle) {
    Show();
    TResponseFrm& response = Open();
    // The test rests on this start: 1 GHz lies outside the antenna's 2.3 to 2.6 GHz, so the load
    // has a reason to move f0.
    ASSERT_EQ(response.F0(), 1e9);
    LoadAntenna();
    // The middle of the file's range: (2300 + 2600) / 2 = 2450 MHz.
    EXPECT_EQ(response.F0(), 2450e6);
    // The box counts in MHz while F0() is in Hz, so 2450e6 reads as 2450.
    EXPECT_EQ(InResponse<QDoubleSpinBox>("F0")->value(), 2450);
    EXPECT_FALSE(response.MarkerText().contains(QStringLiteral("no value"))) << response.MarkerText().toStdString();
    // An f0 the DUT has a value at stays where it is.
    response.SetF0(2320e6);
    // 2320 MHz is inside the file's range but not its middle, so a load that moved f0 regardless
    // would show here as 2450 MHz.
    LoadAntenna();
    EXPECT_EQ(response.F0(), 2320e6);
}

TEST_F(ResponseClarityTest, TheSweepBoxesAreOffWhileOtherFrequenciesAreDrawn) {
    Show();
    TResponseFrm& response = Open();
    auto* note = InResponse<QLabel>("SweepNote");
    // Takes SweepStart as the reference, requires the other two boxes to agree with it and the
    // note to be visible exactly when they are off. One call thus checks four controls, and the
    // caller says which state is due.
    const auto sweepOn = [&] {
        const bool on = InResponse<QDoubleSpinBox>("SweepStart")->isEnabled();
        EXPECT_EQ(InResponse<QDoubleSpinBox>("SweepStop")->isEnabled(), on);
        EXPECT_EQ(InResponse<QSpinBox>("SweepPoints")->isEnabled(), on);
        EXPECT_EQ(note->isVisible(), !on) << "a note says why";
        return on;
    };
    EXPECT_TRUE(sweepOn());
    LoadAntenna();
    EXPECT_FALSE(sweepOn());
    EXPECT_TRUE(note->text().contains(QStringLiteral("DUT file"))) << note->text().toStdString();
    // With the DUT gone and no connection, the curves go back to the sweep, so the boxes count
    // again.
    Click("btClearDut");
    response.WaitForCurves();
    EXPECT_TRUE(sweepOn());
    Click("btConnect");
    ASSERT_NE(window_->Link().DriverSession(), 0u);
    response.WaitForCurves();
    EXPECT_FALSE(sweepOn());
    // The note has to name the present source: the same label spoke of the DUT file above.
    EXPECT_TRUE(note->text().contains(QStringLiteral("channel"))) << note->text().toStdString();
    // btConnect also disconnects. No DUT is loaded by now, so the sweep is what remains to be
    // drawn.
    Click("btConnect");
    response.WaitForCurves();
    EXPECT_TRUE(sweepOn()) << "disconnected";
}

// With the action None the curve is the DUT itself, while the yield is that of the circuit
// embedded: it says so.
TEST_F(ResponseClarityTest, TheYieldSaysItIsOfTheCircuitEmbeddedWhenTheActionIsNone) {
    Show();
    TResponseFrm& response = Open();
    LoadAntenna();
    auto* yield = response.findChild<QLabel*>(QStringLiteral("YieldLabel"));
    ASSERT_NE(yield, nullptr);
    // None stands between the two other actions, so the addition to the text has to appear when
    // None is chosen and go away again afterwards.
    for (const auto& [button, embedded] : {std::pair{"rbEmbed", false}, std::pair{"rbNone", true},
                                          std::pair{"rbDeembed", false}}) {
        Click(button);
        response.WaitForBand();
        EXPECT_TRUE(yield->text().startsWith(QStringLiteral("Yield of the port's values"))) << yield->text().toStdString();
        EXPECT_EQ(yield->text().contains(QStringLiteral("with the circuit embedded")), embedded)
            << button << ": " << yield->text().toStdString();
    }
}

TEST_F(ResponseClarityTest, EscapeAndCtrlWCloseTheWindow) {
    Show();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The round before left the Response window active, so the main window is made active
        // again before Open sends it Ctrl+R.
        QApplication::setActiveWindow(window_.get());
        TResponseFrm& response = Open();
        ASSERT_TRUE(response.isVisible());
        // The keys go to the window the user works in.
        QApplication::setActiveWindow(&response);
        QTest::keySequence(&response, keys);
        // Lets events still queued by the keys run before the visibility is read.
        QApplication::processEvents();
        EXPECT_FALSE(response.isVisible()) << keys.toString().toStdString();
    }
}

TEST_F(ResponseClarityTest, EachKindOfFileDialogOpensWhereItsLastFileWas) {
    ASSERT_TRUE(QDir(ProgramDir()).mkpath(QStringLiteral("duts")));
    ASSERT_TRUE(QDir(ProgramDir()).mkpath(QStringLiteral("pictures")));
    const QString duts = QDir(PathOf(QStringLiteral("duts"))).absolutePath();
    const QString pictures = QDir(PathOf(QStringLiteral("pictures"))).absolutePath();
    const QString program = QDir(ProgramDir()).absolutePath();
    // Reads the dialog recorded last, so it has to follow a click that opens one. Both sides of
    // the comparisons are absolute paths, so that spelling makes no difference.
    const auto lastFolder = [&] { return QDir(dialogs_.back().Directory).absolutePath(); };
    Show();
    TResponseFrm& response = Open();
    WriteFile(QStringLiteral("duts/antenna.s1p"), QByteArray::fromStdString(testing::AntennaFile()));
    dialogAnswer_ = PathOf(QStringLiteral("duts/antenna.s1p"));
    Click("btLoadDut");
    EXPECT_EQ(lastFolder(), program) << "none used yet";
    response.WaitForBand();
    dialogAnswer_ = PathOf(QStringLiteral("pictures/plots.png"));
    Click("btSavePlots");
    EXPECT_EQ(lastFolder(), program) << "another kind of file";
    Settle();
    dialogAnswer_.clear();
    Click("btLoadDut");
    EXPECT_EQ(lastFolder(), duts);
    Click("btSavePlots");
    EXPECT_EQ(lastFolder(), pictures);
    Click("btExportCurves");
    // Curves have not been exported in this test, so this third kind still starts in the program's
    // folder although the two others have moved on.
    EXPECT_EQ(lastFolder(), program);
    // Kept with the window's settings.
    Close();
    Show();
    Open();
    // A new session: the folder can come only from what the closed window stored.
    Click("btLoadDut");
    EXPECT_EQ(lastFolder(), duts);
}

TEST_F(ResponseClarityTest, EveryControlSaysWhatItDoes) {
    Show();
    TResponseFrm& response = Open();
    int controls = 0;
    for (QWidget* widget : response.findChildren<QWidget*>()) {
        // A spin box's own line edit is the box's; the lists' scroll bars and headers are the lists'.
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
                             qobject_cast<QComboBox*>(widget) != nullptr ||
                             qobject_cast<QAbstractItemView*>(widget) != nullptr ||
                             (qobject_cast<QLineEdit*>(widget) != nullptr &&
                              qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) == nullptr &&
                              qobject_cast<QComboBox*>(widget->parentWidget()) == nullptr);
        // Widgets placed directly in an item view are passed over as parts of that list.
        if (!control || qobject_cast<QAbstractItemView*>(widget->parentWidget()) != nullptr)
            continue;
        ++controls;
        EXPECT_FALSE(widget->toolTip().isEmpty()) << widget->metaObject()->className() << " "
                                                  << widget->objectName().toStdString();
    }
    // Keeps the test from passing on an empty search: without this bound, a loop that found no
    // controls would fail nothing.
    EXPECT_GE(controls, 15);
}

} // namespace
} // namespace zemra::test
