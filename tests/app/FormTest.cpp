/*
 * Checks the main window against its design: where each control lies, what it says, the ranges and
 * choices it starts with, how a long status is shortened and how focus is drawn. The Layout table
 * feeds the first test, which finds controls by object name and reads their text through
 * CaptionOf. The first two tests only build the window, while the status and focus tests show it,
 * because they type, click and move the focus.
 */
#include "AppTestSupport.h"
#include "LbButtons/TLbButton.h"
#include "app/TStatusText.h"
#include "app/TValuePanel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

namespace zemra::test {
namespace {

// Rows of Layout fill these fields by position, so their order matters. Left and Top count from
// the container named in Inside, not from the window: btConnect at (353, 18) in gbVisa, itself at
// (11, 151), lies at (364, 169) in the window.
struct Placement {
    const char* Name;
    // Object name of the direct parent; a control moved into a nested container fails even if it
    // stays at the same place on screen.
    const char* Inside;
    int Left, Top, Width, Height;
    // nullptr leaves the caption unchecked, for controls without one or whose text is not fixed
    // here.
    const char* Caption;
};

// Every control with its container, pixel position and caption as the window is designed.
const Placement Layout[] = {
    {"Memo1", "TCommonFrm", 10, 12, 509, 133, nullptr},
    {"gbVisa", "TCommonFrm", 11, 151, 508, 63, " VISA Resource and Option String "},
    {"VISAResourceEdit", "gbVisa", 12, 28, 109, 21, "PXI1Slot3"},
    {"OptionStringEdit", "gbVisa", 132, 28, 209, 21, "Simulate=false, Visible=true"},
    {"btConnect", "gbVisa", 353, 18, 143, 33, "Connect"},
    {"pnConnect", "gbVisa", 476, 28, 12, 13, nullptr},
    {"ImageA", "TCommonFrm", 10, 220, 251, 202, nullptr},
    {"Image3", "TCommonFrm", 267, 220, 251, 202, nullptr},
    {"lbKey", "TCommonFrm", 286, 244, 45, 29, "R"},
    {"gbModel", "TCommonFrm", 10, 428, 257, 61, " Model "},
    {"cbCircuit", "gbModel", 15, 24, 230, 24, "Series L - Shunt C"},
    {"gbPort", "TCommonFrm", 278, 428, 113, 61, " Test Port "},
    {"cbPort", "gbPort", 13, 22, 84, 24, "1"},
    {"gbA", "TCommonFrm", 402, 428, 117, 120, " Circuit A "},
    {"rbEmbed", "gbA", 12, 28, 85, 17, "Embed"},
    {"rbDeembed", "gbA", 12, 56, 93, 17, "Deembed"},
    {"rbNone", "gbA", 12, 84, 93, 17, "None"},
    {"gbValues", "TCommonFrm", 10, 495, 257, 185, " Circuit A Values: "},
    {"rbE6", "gbValues", 12, 24, 53, 17, "E6"},
    {"rbE12", "gbValues", 68, 24, 53, 17, "E12"},
    {"rbE24", "gbValues", 124, 24, 53, 17, "E24"},
    {"rbSmooth", "gbValues", 176, 24, 73, 17, "Smooth"},
    {"LB1", "gbValues", 8, 56, 20, 16, "L = "},
    {"LB2", "gbValues", 8, 89, 23, 16, "R = "},
    {"LB3", "gbValues", 8, 121, 22, 16, "C = "},
    {"LB4", "gbValues", 8, 152, 23, 16, "G = "},
    {"Edit1", "gbValues", 37, 52, 82, 25, "1.000 nH"},
    {"Edit2", "gbValues", 37, 85, 82, 25, "50.000 Ohm"},
    {"Edit3", "gbValues", 37, 116, 82, 25, "1.000 pF"},
    {"Edit4", "gbValues", 37, 148, 82, 25, "20.000 mS"},
    {"TB1", "gbValues", 120, 52, 133, 33, nullptr},
    {"TB2", "gbValues", 120, 83, 133, 33, nullptr},
    {"TB3", "gbValues", 120, 116, 133, 33, nullptr},
    {"TB4", "gbValues", 120, 148, 133, 33, nullptr},
    {"gbFileSettings", "TCommonFrm", 278, 495, 241, 130, " S2P File Settings "},
    {"EditPrefix", "gbFileSettings", 12, 28, 101, 21, "Prefix_"},
    {"lbNames", "gbFileSettings", 12, 64, 217, 18, "File names:    Prefix_Port[#].s2p"},
    {"frPath", "gbFileSettings", 12, 92, 217, 25, nullptr},
    {"s2pPath", "gbFileSettings", 16, 96, 209, 17, nullptr},
    {"gbS2P", "TCommonFrm", 10, 428, 257, 296, " S2P File Path "},
    {"DirectoryListBox1", "gbS2P", 15, 24, 226, 211, nullptr},
    {"btOk", "gbS2P", 15, 246, 226, 33, "Ok"},
    {"frApply", "TCommonFrm", 314, 636, 205, 88, nullptr},
    {"btApply", "TCommonFrm", 328, 647, 179, 33, "Apply"},
    {"cbImmediate", "TCommonFrm", 328, 695, 184, 17, "Apply Changes Immediate"},
    {"btSaveModel", "TCommonFrm", 15, 691, 93, 33, "Save Model"},
    {"btLoadModel", "TCommonFrm", 114, 691, 93, 33, "Load Model"},
    {"btReset", "TCommonFrm", 213, 691, 86, 33, "Reset"},
    {"StatusBar1", "TCommonFrm", 0, 736, 530, 19, nullptr},
};

// The first cast that fits decides, so a widget matching several types gives the text of the
// earliest. A combo box gives its selected entry, which makes the table check the initial choice
// too. A widget of no listed type gives an empty string and so fails against a non-empty caption.
QString CaptionOf(const QWidget* w) {
    if (auto* b = qobject_cast<const TLbButton*>(w))
        return b->Caption();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return {};
}

class FormTest : public WindowTest {};

TEST_F(FormTest, EveryControlLiesWhereTheFormPlacesItWithItsCaption) {
    TCommonFrm& window = Build();
    EXPECT_EQ(window.size(), QSize(530, 755));
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // pixel positions rely on.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), "Zemra PXI ");
    for (const Placement& p : Layout) {
        SCOPED_TRACE(p.Name);
        const QWidget* w = Find<QWidget>(p.Name);
        // Asserted rather than expected, since the lines below dereference the pointer; a missing
        // control ends the test here, named by the trace.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), p.Inside);
        EXPECT_EQ(w->geometry(), QRect(p.Left, p.Top, p.Width, p.Height));
        if (p.Caption != nullptr) {
            EXPECT_EQ(CaptionOf(w), p.Caption);
        }
    }
}

TEST_F(FormTest, InstructionLinesModelListAndSlidersAreAsDesigned) {
    Build();
    const QStringList memo = Find<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
    const QStringList expected = {
        " 1. Set the resource name and option string for the IVI-C driver.",
        " 2. Click the \"Connect\" button to connect to the device. ",
        " 3. Select the Circuit A from the drop-down list.",
        " 4. If necessary, select Test Port",
        " 5. Enter the values of R, L, C, G. The E-series option or a smooth value is available.",
        " 6. Select the Embed/Deembed/None action for Circuit A.",
        " 7. If necessary, specify a unique prefix for s2p files.",
        " 8. Click the Apply button or select the Apply Changes Immediately checkbox.",
    };
    // Comparing the lists covers the number of lines as well: a trailing newline in the memo would
    // add an empty ninth entry and fail.
    EXPECT_EQ(memo, expected);
    EXPECT_FALSE(Find<QPlainTextEdit>("Memo1")->isEnabled());

    // Order matters as much as wording, because tests choose circuits by position: index 6 is
    // "Shunt C - Series C", and the End key must land on "Footprint".
    const QStringList circuits = {"Series L - Shunt C", "Shunt C - Series L", "Shunt L - Series C",
                                  "Series C - Shunt L", "Shunt L - Shunt C",  "Series C - Shunt C",
                                  "Shunt C - Series C", "Series L - Shunt L", "Shunt L - Series L", "Footprint"};
    auto* cbCircuit = Find<QComboBox>("cbCircuit");
    // Stops before the loop could index circuits past its end.
    ASSERT_EQ(cbCircuit->count(), circuits.size());
    for (int i = 0; i < cbCircuit->count(); ++i)
        EXPECT_EQ(cbCircuit->itemText(i), circuits[i]);

    for (const char* name : {"TB1", "TB2", "TB3", "TB4"}) {
        SCOPED_TRACE(name);
        const QSlider* tb = Find<QSlider>(name);
        // The range is symmetric about 0, where the slider rests. With a tick every 4 steps, 44 /
        // 4 = 11 intervals lie on each side, so both ends and the centre fall on a tick.
        EXPECT_EQ(tb->minimum(), -44);
        EXPECT_EQ(tb->maximum(), 44);
        EXPECT_EQ(tb->pageStep(), 5);
        EXPECT_EQ(tb->tickInterval(), 4);
        EXPECT_EQ(tb->orientation(), Qt::Horizontal);
        EXPECT_EQ(tb->value(), 0);
    }
    EXPECT_TRUE(Find<QAbstractButton>("rbNone")->isChecked());
    EXPECT_TRUE(Find<QAbstractButton>("rbSmooth")->isChecked());
    EXPECT_FALSE(Find<QAbstractButton>("cbImmediate")->isChecked());
    // This group spans (10, 428) to (267, 724) and so overlies gbModel and gbValues; it has to
    // start hidden or it would cover them.
    EXPECT_TRUE(Find<QWidget>("gbS2P")->isHidden());
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
        EXPECT_EQ(Find<QLabel>(name)->font().family(), "Lirra Tahoma") << name;
}

// A status longer than the line shows its beginning and its end, the middle left out, and the
// whole of it as a tooltip; a short one is shown whole.
TEST_F(FormTest, TheStatusBarShowsTheWholeStatusAsATooltip) {
    Show();
    auto* status = Find<TStatusText>("StatusText");
    EXPECT_TRUE(IsStandInStatus(status->toolTip())) << status->toolTip().toStdString();
    // Twelve copies of the 14-character folder put 168 characters in the middle, between a
    // beginning and an end that can be recognised after shortening.
    const QString text = QStringLiteral("The stand-in driver ") + QString(QStringLiteral("/a/long/folder")).repeated(12) +
                         QStringLiteral(" is in use: no analyzer is reached.");
    status->setText(text);
    // Without this the checks below could pass or fail for the wrong reason: a text that fits is
    // not shortened at all.
    ASSERT_GT(status->fontMetrics().horizontalAdvance(text), status->contentsRect().width());
    const QString shown = status->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The stand-in driver /a/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" is in use: no analyzer is reached."))) << shown.toStdString();
    // U+2026 is the single ellipsis character, standing for the part left out; three dots would
    // not match.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());

    TypeInto("EditPrefix", "../a rather long prefix that leads into another directory_");
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    // The tooltip has to agree with whatever status the window holds after the prefix is entered,
    // and the text must again be too wide for the line.
    ASSERT_GT(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width());
    EXPECT_EQ(status->toolTip(), status->text());

    status->setText(QStringLiteral("Status: Success."));
    EXPECT_EQ(status->ShownText(), QStringLiteral("Status: Success."));
}

// Every kind of control the keyboard reaches draws itself differently while it has the focus,
// however the focus came to it.
TEST_F(FormTest, EveryFocusableControlShowsTheFocus) {
    Show();
    // btOk and DirectoryListBox1 sit in gbS2P, which starts hidden, and a hidden control cannot
    // take the focus; the click on the path comes first to open it.
    Click("s2pPath");
    for (const char* name : {"TB1", "rbE6", "rbEmbed", "cbImmediate", "cbPort", "cbCircuit", "EditPrefix",
                             "VISAResourceEdit", "btApply", "btOk", "DirectoryListBox1"}) {
        SCOPED_TRACE(name);
        auto* control = Find<QWidget>(name);
        // Checked separately because setFocus() in code does not consult the policy: a control
        // with Qt::NoFocus could pass the rest and still be out of reach of Tab.
        ASSERT_NE(control->focusPolicy(), Qt::NoFocus);
        // Parks the focus on a control outside the list, so that the first picture is taken
        // unfocused whatever the previous round left focused.
        Find<QWidget>("OptionStringEdit")->setFocus(Qt::OtherFocusReason);
        // grab() renders the control itself, so one lying under the opened path group is still
        // pictured whole.
        const QImage without = control->grab().toImage();
        // This reason is neither Tab nor mouse, so a control that marks focus only after a Tab
        // would fail.
        control->setFocus(Qt::OtherFocusReason);
        // Makes sure that equal pictures mean a missing focus mark and not a focus that was never
        // given.
        ASSERT_TRUE(control->hasFocus());
        const QImage with = control->grab().toImage();
        EXPECT_NE(with, without);
    }
}

} // namespace
} // namespace zemra::test
