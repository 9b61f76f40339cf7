/*
 * Drives the main window as a user would, with clicks, slider moves, list choices and keys, and
 * checks both sides of the result: what the controls show and what PortModels() holds. The tests
 * share the WindowTest fixture and call Show() before they look up a control; directories that a
 * test needs in the chooser are made before that. State builds up step by step within a test, so
 * many expectations hold only because of the actions before them, and the order of those steps
 * matters.
 */
#include "AppTestSupport.h"
#include "LbButtons/TLbButton.h"
#include "app/TDirectoryListBox.h"
#include "app/TValuePanel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QSvgRenderer>

namespace zemra::test {
namespace {

class ControlsTest : public WindowTest {};

// Gathers the four value rows, 0 to 3, into one list, so that a single comparison covers them and
// a failure prints all four together.
QStringList RowTexts(const WindowTest&, const std::function<QString(int)>& text) {
    return {text(0), text(1), text(2), text(3)};
}

// The picture as its text should look where the first of its listed fonts is at hand, as it is
// wherever these tests run.
QImage Rendered(const QString& resource) {
    QFile file(resource);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource.toStdString();
    const QByteArray svg = file.readAll().replace("DejaVu Sans, Arial, Helvetica, sans-serif", "DejaVu Sans");
    // One row taller than the area drawn below, so the bottom row keeps the white fill. The format
    // has to match the one the label's pixmap is converted to, because QImage compares images of
    // different formats as unequal.
    QImage image(251, 202, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill the parts the picture leaves
    // transparent would differ from run to run.
    image.fill(Qt::white);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 251, 201));
    return image;
}

TEST_F(ControlsTest, EachTopologyShowsItsPictureLabelsAndValues) {
    // Circuits 0, 1 and 4 share one layout, 5 and 6 have two C and G pairs, 7 and 8 two L and R
    // pairs. Circuit 1 comes last so that the first layout is also reached by switching back from
    // another one.
    const struct {
        int Circuit;
        QStringList Labels;
        QStringList Values;
    } cases[] = {
        {0, {"L = ", "R = ", "C = ", "G = "}, {"1 nH", "50 Ohm", "1 pF", "20 mS"}},
        {4, {"L = ", "R = ", "C = ", "G = "}, {"1 nH", "50 Ohm", "1 pF", "20 mS"}},
        {5, {"C1 = ", "G1 = ", "C2 = ", "G2 = "}, {"1 pF", "20 mS", "1 pF", "20 mS"}},
        {6, {"C1 = ", "G1 = ", "C2 = ", "G2 = "}, {"1 pF", "20 mS", "1 pF", "20 mS"}},
        {7, {"L1 = ", "R1 = ", "L2 = ", "R2 = "}, {"1 nH", "50 Ohm", "1 nH", "50 Ohm"}},
        {8, {"L1 = ", "R1 = ", "L2 = ", "R2 = "}, {"1 nH", "50 Ohm", "1 nH", "50 Ohm"}},
        {1, {"L = ", "R = ", "C = ", "G = "}, {"1 nH", "50 Ohm", "1 pF", "20 mS"}},
    };
    TCommonFrm& window = Show();
    const char* labels[] = {"LB1", "LB2", "LB3", "LB4"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Circuit);
        Choose("cbCircuit", c.Circuit);
        EXPECT_EQ(window.PortModels().Circuit(0), c.Circuit);
        EXPECT_EQ(RowTexts(*this, [&](int r) { return Find<QLabel>(labels[r])->text(); }), c.Labels);
        EXPECT_EQ(RowTexts(*this, [&](int r) { return PanelText(r); }), c.Values);
        for (const char* label : labels) {
            auto* lb = Find<QLabel>(label);
            // The labels change their text with the circuit, from "L = " to "C1 = " for instance,
            // so a width that fitted the old text may cut the new one.
            EXPECT_GE(lb->width(), lb->sizeHint().width()) << label << " shows its whole text";
        }
        // The label's pixmap may have another pixel format, so it is converted to the one
        // Rendered() draws in before the two are compared.
        EXPECT_EQ(
            Find<QLabel>("ImageA")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            Rendered(QStringLiteral(":/pictures/circuit%1.svg").arg(c.Circuit)));
    }
}

// A slider position belongs to an element slot and not to the slider on the screen. TB1 stands for
// L in one layout, C1 in another and L1 in a third, and has to take on the position of the slot it
// currently stands for.
TEST_F(ControlsTest, SwitchingTopologiesKeepsTheValuesOfTheOtherLayouts) {
    TCommonFrm& window = Show();
    MoveSlider("TB1", 4);
    ASSERT_EQ(PanelText(0), "1.2 nH");
    Choose("cbCircuit", 5);
    MoveSlider("TB3", -2);
    EXPECT_EQ(PanelText(0), "1 pF") << "C1 has a slider of its own";
    EXPECT_EQ(PanelText(2), "0.91 pF");
    Choose("cbCircuit", 7);
    // L1 is a slot apart from L, so the 4 steps given to L must not show here, nor the -2 of C2 in
    // the third row.
    EXPECT_EQ(RowTexts(*this, [&](int r) { return PanelText(r); }),
              (QStringList{"1 nH", "50 Ohm", "1 nH", "50 Ohm"}));
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 0);
    // Circuit 2 was not chosen before, yet it shows the moved L: the position is kept per slot and
    // shared by the circuits that use the slot.
    Choose("cbCircuit", 2);
    EXPECT_EQ(PanelText(0), "1.2 nH");
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 4);
    Choose("cbCircuit", 6);
    EXPECT_EQ(PanelText(2), "0.91 pF");
    EXPECT_EQ(Find<QSlider>("TB3")->value(), -2);
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 4);
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::C2, 0), -2);
    // Moving a slider changes the track position alone. The base value stays at 1 nH, and the 1.2
    // nH on the panel is derived from the two.
    EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::L, 0), 1e-9);
}

TEST_F(ControlsTest, SliderPositionsAreStoredAndShownUnderEachValueMode) {
    // The expected texts agree with one rule: n steps up multiply 50 Ohm by 1 + 0.05 n, n steps
    // down divide by it, and the E modes show the nearest value of their series. Position 2 gives
    // 55, which is 47 under E6 and 56 under E12 and E24. Position 44 gives 160, shown as 150 under
    // E6, and -44 gives 50 / 3.2 = 15.625, shown as 15.6.
    const struct {
        const char* Mode;
        int Position;
        const char* Shown;
    } cases[] = {
        {"rbSmooth", 2, "55 Ohm"}, {"rbE6", 2, "47 Ohm"},         {"rbE12", 2, "56 Ohm"},
        {"rbE24", 2, "56 Ohm"},    {"rbE24", -2, "47 Ohm"},       {"rbSmooth", -2, "45.5 Ohm"},
        {"rbE6", 44, "150 Ohm"},   {"rbSmooth", -44, "15.6 Ohm"},
    };
    TCommonFrm& window = Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + std::to_string(c.Position));
        Click(c.Mode);
        MoveSlider("TB2", c.Position);
        // The model keeps the raw position whatever the mode, so rounding to a series affects only
        // the value shown and is not written back.
        EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::R, 0), c.Position);
        EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::R, 0), 50.0);
        EXPECT_EQ(PanelText(1), c.Shown);
    }
    // The last case clicked rbSmooth, whose code is 3.
    EXPECT_EQ(window.PortModels().Mode(0), 3);
}

TEST_F(ControlsTest, ActionAndModeButtonsStoreTheirCodes) {
    TCommonFrm& window = Show();
    // The rows run in order on one window. Each click changes one of the two codes and must leave
    // the other as the row before left it: rbE6 still expects action 1 from rbDeembed, and rbNone
    // still expects mode 2 from rbE24.
    const struct {
        const char* Button;
        std::int32_t Action, Mode;
    } cases[] = {
        {"rbEmbed", 0, 3}, {"rbDeembed", 1, 3}, {"rbE6", 1, 0},     {"rbE12", 1, 1},
        {"rbE24", 1, 2},   {"rbNone", 2, 2},    {"rbSmooth", 2, 3},
    };
    for (const auto& c : cases) {
        Click(c.Button);
        EXPECT_EQ(window.PortModels().Action(0), c.Action) << c.Button;
        EXPECT_EQ(window.PortModels().Mode(0), c.Mode) << c.Button;
    }
}

TEST_F(ControlsTest, EachPortShowsItsOwnModelAndResetTouchesOnlyTheSelectedPort) {
    TCommonFrm& window = Show();
    Click("rbEmbed");
    MoveSlider("TB1", 3);
    Choose("cbPort", 1);
    // Port indices count from 0, so this is the second port, still at its defaults although the
    // first was just changed.
    EXPECT_TRUE(Find<QAbstractButton>("rbNone")->isChecked());
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 0);
    Choose("cbCircuit", 8);
    Click("rbDeembed");
    Click("rbE12");
    MoveSlider("TB4", -5);
    // Taken before the reset, to prove further down that the port really differed from the
    // default; otherwise the reset check would pass on a port that was never changed.
    const PortModel port2 = window.PortModels().Port(1);

    Choose("cbPort", 0);
    EXPECT_TRUE(Find<QAbstractButton>("rbEmbed")->isChecked());
    EXPECT_TRUE(Find<QAbstractButton>("rbSmooth")->isChecked());
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), 0);
    EXPECT_EQ(Find<QSlider>("TB1")->value(), 3);
    EXPECT_EQ(PanelText(0), "1.15 nH");

    Choose("cbPort", 1);
    EXPECT_EQ(Find<QLabel>("LB4")->text(), "R2 = ");
    EXPECT_EQ(Find<QSlider>("TB4")->value(), -5);
    Click("btReset");
    EXPECT_EQ(window.PortModels().Port(1), DefaultPortModel());
    EXPECT_NE(port2, DefaultPortModel());
    // The first port keeps its action code 0 (rbEmbed) and its slider position 3, although the
    // reset happened after both were set.
    EXPECT_EQ(window.PortModels().Action(0), 0);
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 3);
    EXPECT_EQ(window.PortModels().Port(2), DefaultPortModel());
    // The controls have to follow the reset model at once, without the port being chosen again.
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), 0);
    EXPECT_TRUE(Find<QAbstractButton>("rbNone")->isChecked());
    EXPECT_TRUE(Find<QAbstractButton>("rbSmooth")->isChecked());
    EXPECT_EQ(Find<QSlider>("TB4")->value(), 0);
    EXPECT_EQ(RowTexts(*this, [&](int r) { return PanelText(r); }),
              (QStringList{"1 nH", "50 Ohm", "1 pF", "20 mS"}));
}

TEST_F(ControlsTest, EnterMovesTheFocusInTheWindowsOrder) {
    Show();
    // Neither button is the default of its group. The order below names these two, which shows
    // that the focus stops at the checked button of a group and skips the others.
    Click("rbEmbed");
    Click("rbE24");
    // Starting at the last stop makes the first Enter wrap round to TB1, so the 17 key presses
    // walk the whole ring once and end where they began.
    Find<QWidget>("btApply")->setFocus();
    const QStringList order = {"TB1",
                               "TB2",
                               "TB3",
                               "TB4",
                               "rbE24",
                               "rbEmbed",
                               "btReset",
                               "btSaveModel",
                               "btLoadModel",
                               "cbImmediate",
                               "cbPort",
                               "cbCircuit",
                               "EditPrefix",
                               "VISAResourceEdit",
                               "OptionStringEdit",
                               "btConnect",
                               "btApply"};
    QStringList seen;
    for (int i = 0; i < order.size(); ++i) {
        // The key goes to whatever has the focus at that moment, so one wrong stop shifts the rest
        // of the list as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        seen << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(seen, order);
    EXPECT_TRUE(messages_.empty()) << "Enter on a styled button moves on without clicking it";
    EXPECT_TRUE(dialogs_.empty());
}

TEST_F(ControlsTest, EnterInThePrefixBoxTakesThePrefixAndASeparatorIsRefused) {
    TCommonFrm& window = Show();
    TypeInto("EditPrefix", "Fix_");
    EXPECT_EQ(window.NamePrefix(), "Prefix_") << "the prefix takes effect when the box is left";
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "VISAResourceEdit");
    EXPECT_EQ(window.NamePrefix(), "Fix_");
    EXPECT_EQ(Find<QLabel>("lbNames")->text(), "File names:    Fix_Port[#].s2p");

    // Both kinds of slash are refused, whatever the platform's own separator is. The box then goes
    // back to the last accepted prefix, which is why each round expects "Fix_" again.
    for (const char* refused : {"../up_", "sub/", "a\\b"}) {
        SCOPED_TRACE(refused);
        TypeInto("EditPrefix", QString::fromLatin1(refused));
        QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
        EXPECT_EQ(window.NamePrefix(), "Fix_");
        EXPECT_EQ(Find<QLineEdit>("EditPrefix")->text(), "Fix_");
        EXPECT_TRUE(StatusText().contains("path separator")) << StatusText().toStdString();
    }

    TypeInto("EditPrefix", "");
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Backspace);
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    // An empty prefix is accepted, and the file names then begin directly with "Port".
    EXPECT_EQ(window.NamePrefix(), "");
    EXPECT_EQ(Find<QLabel>("lbNames")->text(), "File names:    Port[#].s2p");
}

TEST_F(ControlsTest, EscapeUndoesTheLastEditOfAnEditBox) {
    Show();
    for (const char* name : {"VISAResourceEdit", "OptionStringEdit", "EditPrefix"}) {
        SCOPED_TRACE(name);
        auto* edit = Find<QLineEdit>(name);
        const QString before = edit->text();
        edit->setFocus();
        // Puts the cursor at the end with nothing selected, so that the typed letters are appended
        // and do not replace the text.
        edit->end(false);
        QTest::keyClicks(edit, "XYZ");
        ASSERT_EQ(edit->text(), before + "XYZ");
        // One Escape takes back all three letters, not just the last one.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(edit->text(), before);
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(edit->text(), before) << "the undo buffer is cleared";
    }
}

TEST_F(ControlsTest, TheDirectoryChooserSetsTheOutputDirectory) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
    TCommonFrm& window = Show();
    Click("s2pPath");
    EXPECT_TRUE(Find<QWidget>("gbS2P")->isVisible());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btOk");

    auto* list = Find<TDirectoryListBox>("DirectoryListBox1");
    list->setFocus();
    // Subdirectories are listed after the ancestors and the directory itself, so the only one made
    // here is in the last row.
    list->setCurrentRow(list->count() - 1);
    ASSERT_EQ(list->currentItem()->text().trimmed(), "out");
    QTest::keyClick(list, Qt::Key_Return);
    const QString out = QDir::toNativeSeparators(dir_.filePath(QStringLiteral("out")));
    // The path takes effect as soon as the entry is opened, before btOk is pressed. FixturePath()
    // ends with a separator, while the tool tip shows the directory without one.
    EXPECT_EQ(window.FixturePath(), out + QDir::separator());
    EXPECT_EQ(Find<QLabel>("s2pPath")->toolTip(), out);
    EXPECT_TRUE(Find<QWidget>("gbS2P")->isVisible()) << "Enter belongs to the list while the chooser is open";

    QTest::keyClick(Find<QWidget>("btOk"), Qt::Key_Return);
    EXPECT_TRUE(Find<QWidget>("gbS2P")->isHidden());
    EXPECT_EQ(window.FixturePath(), out + QDir::separator());
}

TEST_F(ControlsTest, TheDirectoryChooserRefusesAControlCharacter) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows creates no directory with a control character in its name";
#endif
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("new\nline")));
    TCommonFrm& window = Show();
    Click("s2pPath");
    auto* list = Find<TDirectoryListBox>("DirectoryListBox1");
    list->setFocus();
    list->setCurrentRow(list->count() - 1);
    QTest::keyClick(list, Qt::Key_Return);
    // A refused entry leaves both the output directory and the list where they were, so the two
    // cannot drift apart.
    EXPECT_EQ(window.FixturePath(), QDir::toNativeSeparators(ProgramDir()));
    EXPECT_EQ(list->Directory(), QDir::toNativeSeparators(dir_.path()));
    EXPECT_TRUE(StatusText().contains("control character")) << StatusText().toStdString();
    // The status holds a backslash and an "n" in place of the line break, which keeps the message
    // on one line.
    EXPECT_TRUE(StatusText().contains("new\\nline")) << "shown escaped";
}

} // namespace
} // namespace zemra::test
