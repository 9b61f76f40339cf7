/*
 * Drives the Response window through the main window's controls and compares what it draws, lists,
 * saves and stores with results computed here by the same model functions. A test shows the main
 * window, opens the Response window with Ctrl+R, makes a change and then waits, because curves and
 * matches are worked out on a worker. TraceOf does that waiting for curves, while match lists need
 * WaitForMatches. File dialogs are answered through dialogAnswer_, which is set before the click,
 * and message boxes are collected in messages_. Settings files carry state from one Show and Close
 * to the next.
 */
#include "AppTestSupport.h"
#include "PartFiles.h"
#include "app/FrequencyPlot.h"
#include "app/SmithChart.h"
#include "app/TResponseFrm.h"
#include "model/ElementScales.h"
#include "touchstone/PartFiles.h"
#include "tuning/MatchSynthesis.h"
#include "tuning/ResponseCurves.h"
#include "ui/MeasureUnits.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zemra::test {
namespace {

// The circuit's S-parameters of a port's model at the trace's frequencies, computed apart from the
// window.
PortSParameters CircuitOf(const PortModel& model, const std::vector<double>& frequencies) {
    PortSParameters s;
    ComputePortSParameters(model.Circuit, EffectiveValues(model), frequencies, s);
    return s;
}

// Compares the real and imaginary parts separately to within 1e-12, which leaves room for rounding
// but not for another formula or other element values.
void ExpectNear(TComplex actual, TComplex expected, const char* what) {
    EXPECT_NEAR(actual.real(), expected.real(), 1e-12) << what;
    EXPECT_NEAR(actual.imag(), expected.imag(), 1e-12) << what;
}

// Holds the steps the tests share. Open needs a main window that Show has made, and LoadDut needs
// Open to have run, since it waits on Response().
class ResponseTest : public WindowTest {
protected:
    // Returns once the first curves are drawn, so that a test can read the trace at once. The
    // reference is of use only until Close, after which a test has to call Open again.
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        EXPECT_NE(response, nullptr);
        EXPECT_TRUE(response->isVisible());
        response->WaitForCurves();
        return *response;
    }
    // A one-port DUT of reflection 0.5 at 30 degrees from 100 MHz to 2 GHz, and 0.2 at -60 at 3 GHz.
    QString WriteDut(const QString& name = QStringLiteral("dut.s1p")) {
        // The first two rows hold the same value, so the load is 0.5 at 30 degrees at 900 MHz too,
        // where several tests put f0. The third row differs, and the three rows make a file's
        // frequencies easy to tell from the 201 points of the sweep.
        WriteFile(name, "! test load\n# MHz S MA R 50\n100 0.5 30\n2000 0.5 30\n3000 0.2 -60\n");
        return PathOf(name);
    }
    // The answer is set before the click because the dialog takes it from there. The wait covers
    // the reading of the file as well as the drawing.
    void LoadDut(const QString& path) {
        dialogAnswer_ = path;
        Click("btLoadDut");
        Response()->WaitForCurves();
    }
    // Hands out a copy, so a model kept in a variable does not follow later changes. Tests call
    // this again after each change.
    PortModel Model(int port) const { return window_->PortModels().Port(port); }
    // The curves once the worker has drawn the last change.
    static const ResponseTrace& TraceOf(TResponseFrm& response) {
        // The wait comes before the access, since a trace read earlier could still be that of the
        // last change but one. The result is a reference into the window: a test that wants the
        // old curve later has to copy it.
        response.WaitForCurves();
        return response.Trace();
    }
};

TEST_F(ResponseTest, FollowsSliderStepsTypedValuesAndPortSwitches) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    EXPECT_EQ(TraceOf(response).Frequencies, LinearSweep(10e6, 6e9, 201)) << "the default sweep";

    // The circuit's own S11, DUT side in 50 ohm, through the same values Apply uses.
    const auto expectCircuit = [&](int port) {
        // An ASSERT in this lambda leaves the lambda alone, not the test, so the steps after it
        // still run.
        ASSERT_EQ(response.Port(), port);
        const PortSParameters s = CircuitOf(Model(port), TraceOf(response).Frequencies);
        // The first, middle and last of the 201 points, enough to catch a wrong frequency order or
        // a curve of another port.
        for (std::size_t k : {std::size_t(0), std::size_t(100), std::size_t(200)})
            ExpectNear(TraceOf(response).Reflection[k], s.S11[k], "S11");
        EXPECT_NEAR(TraceOf(response).S21Db[100], 20 * std::log10(std::abs(s.S21[100])), 1e-9);
    };
    // Copied as a value before the slider moves. A reference would show the new curve and the
    // comparison below could not tell the two apart.
    const TComplex before = TraceOf(response).Reflection[100];
    MoveSlider("TB1", 7);
    EXPECT_NE(TraceOf(response).Reflection[100], before);
    expectCircuit(0);
    // Typed text has to reach the curve as a slider step does. The carriage return at its end is
    // the character of the Enter key.
    EditPanel("Edit2", QStringLiteral("3.3p\r"));
    expectCircuit(0);
    Choose("cbCircuit", 5);
    expectCircuit(0);

    Choose("cbPort", 2);
    // Ports are counted from 0 in the code and from 1 in the title, so index 2 reads as Port 3.
    expectCircuit(2);
    EXPECT_EQ(response.windowTitle(), QStringLiteral("Response - Port 3"));
    Choose("cbPort", 0);
    Click("btReset");
    expectCircuit(0);
    // The reset is checked on the model as well as on the curve, since two different models could
    // draw the same curve at the points compared.
    EXPECT_EQ(Model(0), DefaultPortModel());
}

TEST_F(ResponseTest, ADutFileIsShownAsEachActionMakesTheAnalyzerShowIt) {
    Show(AnalyzerEdition::FourPort);
    Choose("cbCircuit", 0);
    MoveSlider("TB1", 10);
    TResponseFrm& response = Open();
    LoadDut(WriteDut());
    EXPECT_EQ(response.DutFile(0), PathOf(QStringLiteral("dut.s1p")));
    EXPECT_EQ(TraceOf(response).Frequencies, (std::vector<double>{100e6, 2000e6, 3000e6})) << "the file's";

    // The file's first row, 0.5 at 30 degrees, as a complex number: about 0.433 + j0.25.
    const TComplex load = std::polar(0.5, 30 * std::numbers::pi / 180);
    for (const char* button : {"rbEmbed", "rbDeembed", "rbNone"}) {
        // The action is chosen before the trace is read, and the circuit is computed anew in each
        // round because the slider step at the end of the round before changed the model.
        Click(button);
        const PortSParameters s = CircuitOf(Model(0), TraceOf(response).Frequencies);
        // The part of the load's reflection that the circuit's own S11 does not explain.
        // De-embedding starts from it.
        const TComplex d = load - s.S11[0];
        const std::string_view action(button);
        // Embed puts the load behind the circuit: S11 + S12 S21 load / (1 - S22 load). De-embed
        // solves the same equation for the load, with d = load - S11, which gives d / (S22 d + S12
        // S21). None leaves the file's value as it is.
        const TComplex expected = action == "rbEmbed"
                                      ? s.S11[0] + s.S12[0] * s.S21[0] * load / (1.0 - s.S22[0] * load)
                                  : action == "rbDeembed" ? d / (s.S22[0] * d + s.S12[0] * s.S21[0])
                                                          : load;
        ExpectNear(TraceOf(response).Reflection[0], expected, button);
        // A slider drag with the DUT loaded is followed under every action.
        const TComplex held = TraceOf(response).Reflection[1];
        // The step is relative to where the slider stands, so that each round makes a real change.
        // An absolute position would change nothing from the second round on.
        MoveSlider("TB2", Find<QSlider>("TB2")->value() + 3);
        // Under None the curve is the DUT itself and does not depend on the circuit, so a
        // difference is asked for only under the two other actions.
        if (action != "rbNone") {
            EXPECT_NE(TraceOf(response).Reflection[1], held) << button;
        }
    }

    // The file belongs to port 1: port 2 shows its circuit until it gets one of its own.
    Choose("cbPort", 1);
    EXPECT_TRUE(response.DutFile(1).isEmpty());
    EXPECT_EQ(TraceOf(response).Frequencies.size(), 201u);
    WriteFile(QStringLiteral("bad.s1p"), "# MHz S MA R 50\n100 0.5\n");
    LoadDut(PathOf(QStringLiteral("bad.s1p")));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("line 2"))) << messages_[0].Text.toStdString();
    // A failed load must not leave its path behind, or the port would claim a DUT it has no values
    // of.
    EXPECT_TRUE(response.DutFile(1).isEmpty());
    Choose("cbPort", 0);
    // The failure at the second port leaves the first port's file alone: its three points are
    // still drawn.
    EXPECT_EQ(TraceOf(response).Frequencies.size(), 3u);

    // Outside the file's range nothing is drawn at the marker.
    response.SetF0(5e9);
    // The marker is at 5 GHz while the file ends at 3 GHz. The text says so instead of giving a
    // value carried on beyond the last row.
    EXPECT_TRUE(response.MarkerText().contains(QStringLiteral("outside")))
        << response.MarkerText().toStdString();
}

TEST_F(ResponseTest, TheChannelsFrequenciesComeFirstWhileConnected) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    // The DUT is loaded before connecting, so that both sources of frequencies are there and the
    // test shows which one wins.
    LoadDut(WriteDut());
    Click("btConnect");
    ASSERT_NE(window_->Link().DriverSession(), 0u);
    Click("btApply");
    // An apply may be waiting on the timer. Firing it by hand finishes the apply without real
    // waiting.
    if (timer_->IsRunning())
        timer_->Fire();
    ASSERT_FALSE(window_->Link().FrequencyList().empty());
    // The slider step asks for a new curve, so the frequencies compared next are chosen after the
    // connection was made.
    MoveSlider("TB1", 2);
    EXPECT_EQ(TraceOf(response).Frequencies, window_->Link().FrequencyList());
    Click("btConnect");
    MoveSlider("TB1", 3);
    // The DUT file was kept through the connection, so its three points come back rather than the
    // 201 of the sweep.
    EXPECT_EQ(TraceOf(response).Frequencies.size(), 3u) << "the DUT file's once disconnected";
}

TEST_F(ResponseTest, ClickingASolutionStoresItsValuesAsTheBaseValues) {
    Show(AnalyzerEdition::FourPort);
    // Light losses in both circuits: R, G of the L-C circuits and G1, G2 of the C-C circuits.
    for (const auto& [slot, value] : {std::pair{ElementSlot::R, 0.5}, std::pair{ElementSlot::G, 1e-4},
                                      std::pair{ElementSlot::G1, 1e-4}, std::pair{ElementSlot::G2, 1e-4}})
        window_->SetSlotValue(slot, value);
    Choose("cbCircuit", 5);
    Click("rbE12");
    // Moves the slider away from its middle on purpose: the click on a solution has to bring the
    // track back to 0, which could not be seen if it were there already.
    MoveSlider("TB1", 5);
    TResponseFrm& response = Open();
    // 20 + j80 ohm: both a C-C and an L-C circuit can match it.
    WriteFile(QStringLiteral("load.s1p"), "# MHz S RI R 50\n800 0.38 0.71\n1000 0.38 0.71\n");
    LoadDut(PathOf(QStringLiteral("load.s1p")));
    Click("rbEmbed");
    // 900 MHz lies between the file's two rows, which are equal, so interpolating gives 0.38 +
    // j0.71 again and the expected matches can be computed from that number.
    response.SetF0(900e6);
    Click("btFindValues");
    response.WaitForMatches();

    QTreeWidget* list = response.Solutions();
    ASSERT_GT(list->topLevelItemCount(), 0);
    const TComplex load(0.38, 0.71);
    // The same search run directly, with the port's effective values. It shows that circuit 5 has
    // a match here, so that the check of the first row has something to stand on.
    const auto expected = SynthesizeMatch(5, load, 900e6, EffectiveValues(Model(0)), 1);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(list->topLevelItem(0)->text(0).startsWith(QString::fromLatin1(TopologyName(5).data())))
        << "the port's own circuit comes first";

    // A solution of another circuit switches the port to that circuit; each click applies at once.
    Click("btConnect");
    // With this on, a click on a solution should lead to an apply without a press of btApply. The
    // applies counted below test that.
    Click("cbImmediate");
    // The port's own circuit comes first and the change to another one second. In the other order
    // the list would be found for circuit 0 before the row of circuit 5 is clicked.
    for (const std::int32_t topology : {5, 0}) {
        // The list is found again for the circuit a row switched to.
        response.WaitForMatches();
        // Counted right before the click, so that the difference afterwards belongs to this one
        // solution.
        const int applies = AppliesSeen();
        // Computed anew in each round because the click of the round before changed the model
        // whose values go into the search.
        const auto solutions = SynthesizeMatch(topology, load, 900e6, EffectiveValues(Model(0)), 1);
        ASSERT_FALSE(solutions.empty()) << topology;
        QTreeWidgetItem* item = nullptr;
        // Stops at the first row of this circuit, which is why the values are compared with
        // solutions[0] further down. Rows that carry no circuit number do not match and are passed
        // over.
        for (int i = 0; i < list->topLevelItemCount() && item == nullptr; ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole) == QVariant(topology))
                item = list->topLevelItem(i);
        ASSERT_NE(item, nullptr) << topology;
        // The row's rectangle is right only after a layout, and a row scrolled out of view cannot
        // be clicked. Layout, scrolling and reading the rectangle have to come in this order.
        list->doItemsLayout();
        list->scrollToItem(item);
        const QPoint at(8, list->visualItemRect(item).center().y());
        ASSERT_TRUE(list->viewport()->rect().contains(at));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // Moves the test's clock on and fires a waiting timer, so that an apply held back for a
        // while is carried out before the count is read.
        now_ += 1000;
        if (timer_->IsRunning())
            timer_->Fire();
        // Exactly one more: a click changes the circuit, two base values and two tracks, and these
        // must not cause an apply each.
        EXPECT_EQ(AppliesSeen(), applies + 1) << topology;
        const PortModel model = Model(0);
        EXPECT_EQ(model.Circuit, topology);
        const auto elements = MatchedSlots(topology);
        for (std::size_t i = 0; i < 2; ++i) {
            // The snapped value goes into the base and the track returns to 0, so that the
            // effective value is the one listed and not shifted by an earlier slider position.
            EXPECT_DOUBLE_EQ(model.Base(elements[i]), solutions[0].Snapped[i]) << topology;
            EXPECT_EQ(model.Track(elements[i]), 0) << topology;
        }
        // The window follows, and the marker shows what the snapped values reach.
        EXPECT_NEAR(std::abs(ResponseAt(model, nullptr, 900e6) -
                             InputReflection(topology, EffectiveValues(model), 900e6, {})),
                    0, 1e-12);
        EXPECT_TRUE(response.MarkerText().contains(QStringLiteral("RL = ")))
            << response.MarkerText().toStdString();
    }
}

TEST_F(ResponseTest, ChoicesPersistBesideAnUntouchedSettingsFile) {
    Show(AnalyzerEdition::FourPort);
    // A first session without the Response window gives the main settings file to compare with,
    // and shows that the Response window's own file is not written when that window was never
    // opened.
    Close();
    const QByteArray settings = ReadFile(QStringLiteral("Zemra_PXI.ini"));
    EXPECT_FALSE(QFile::exists(PathOf(QString::fromLatin1(ResponseSettingsFileName))));

    Show(AnalyzerEdition::FourPort);
    {
        TResponseFrm& response = Open();
        LoadDut(WriteDut());
        // The sweep is set while the fourth port is shown and read back at the second one, so it
        // has to belong to the window and not to a port.
        Choose("cbPort", 3);
        response.SetSweep(1e6, 2e9, 1601);
        response.SetF0(433e6);
        response.setGeometry(40, 50, 780, 560);
        Choose("cbPort", 0);
    }
    // The settings are compared and read back after this, since closing is what completes the
    // session's files.
    Close();
    EXPECT_EQ(ReadFile(QStringLiteral("Zemra_PXI.ini")), settings) << "the main settings file is untouched";

    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    EXPECT_EQ(response.DutFile(0), PathOf(QStringLiteral("dut.s1p")));
    EXPECT_TRUE(response.DutFile(3).isEmpty());
    EXPECT_EQ(response.F0(), 433e6);
    // The size is compared and the position is not, as a platform may shift a window by its frame.
    EXPECT_EQ(response.geometry().size(), QSize(780, 560));
    // The first port would show its DUT file's three frequencies. The second has no DUT, so the
    // stored sweep is what it draws.
    Choose("cbPort", 1);
    EXPECT_EQ(TraceOf(response).Frequencies, LinearSweep(1e6, 2e9, 1601));
}

// Text typed into a box and not yet taken when the window goes is left out, and the box's last
// word reaches no window that is gone.
TEST_F(ResponseTest, ClosingWhileABoxHoldsTypedTextLeavesTheTextOut) {
    // One box of each build: a plain line edit and a spin box, whose text is held by a line edit
    // inside it.
    for (const char* name : {"BandEdit", "SweepStart"}) {
        SCOPED_TRACE(name);
        Show();
        TResponseFrm& response = Open();
        auto* box = response.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        // A box that is a line edit is used directly. For a spin box the line edit within it is
        // searched, because that is where the text to be replaced is selected.
        auto* edit = qobject_cast<QLineEdit*>(box) != nullptr ? qobject_cast<QLineEdit*>(box)
                                                              : box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // Replaces the selected text and sends no Enter, so the box still holds a text it has not
        // taken when the window closes.
        QTest::keyClicks(box, "5");
        Close();
        const QByteArray kept = ReadFile(QString::fromLatin1(ResponseSettingsFileName));
        // Both lines are the defaults: the typed 5 reached neither the bands nor the sweep's
        // start, which stays at 10 MHz, written in Hz.
        EXPECT_TRUE(kept.contains("Bands=2400:2500\r\n")) << kept.toStdString();
        EXPECT_TRUE(kept.contains("SweepStart=10000000\r\n")) << kept.toStdString();
    }
}

TEST_F(ResponseTest, PlotsAreSavedAsPngAndSvg) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    // Every circuit kind, with and without a DUT; the pictures are kept for a look.
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    QDir().mkpath(pictures);
    response.resize(1000, 700);
    const QString dut = WriteDut();
    struct Case {
        int Circuit;
        const char* Name;
    };
    // The numbers are the circuits' indices in cbCircuit, and the names go into the picture files.
    for (const Case& c : {Case{0, "LC"}, Case{5, "CC"}, Case{7, "LL"}}) {
        for (const bool withDut : {false, true}) {
            Choose("cbCircuit", c.Circuit);
            if (withDut) {
                // The round before cleared the DUT, so it is loaded again here. Embed makes the
                // picture show the circuit together with the load.
                Click("rbEmbed");
                LoadDut(dut);
            } else {
                Click("btClearDut");
            }
            response.SetF0(900e6);
            Click("btFindValues");
            // Both waits come before the picture is taken. A picture taken earlier could lack the
            // match list or show the curves of the previous case.
            response.WaitForMatches();
            response.WaitForCurves();
            const QString name =
                QStringLiteral("%1/%2%3.png")
                    .arg(pictures, QLatin1String(c.Name), withDut ? QStringLiteral("-dut") : QString());
            EXPECT_TRUE(response.grab().save(name));
        }
    }
    EXPECT_TRUE(window_->grab().save(pictures + QStringLiteral("/main.png")));
    // The same button writes both formats, and the ending of the chosen name decides which. The
    // two checks look at the content: an SVG element, and a picture Qt can load.
    dialogAnswer_ = PathOf(QStringLiteral("plots.svg"));
    Click("btSavePlots");
    EXPECT_TRUE(ReadFile(QStringLiteral("plots.svg")).contains("<svg"));
    dialogAnswer_ = PathOf(QStringLiteral("plots.png"));
    Click("btSavePlots");
    EXPECT_FALSE(QImage(dialogAnswer_).isNull());
    EXPECT_TRUE(messages_.empty());
}

// The pictures the tests keep for a look.
QString PictureDirectory() {
    const QString pictures = QDir::temp().filePath(QStringLiteral("zemra-response"));
    // mkpath also succeeds when the folder is there already, so several tests can call this in any
    // order.
    QDir().mkpath(pictures);
    return pictures;
}

TEST_F(ResponseTest, TheMatchListBelongsToItsInputs) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    const QString dut = WriteDut();
    response.SetF0(900e6);
    QTreeWidget* list = response.Solutions();
    struct Step {
        const char* Name;
        std::function<void()> Change;
    };
    // The steps build on one another: the DUT is loaded for the port chosen in the step before it.
    // Each one has to be a real change from the state it finds, or the list would rightly stay.
    const std::vector<Step> steps = {
        {"port", [&] { Choose("cbPort", 1); }},
        {"DUT", [&] { LoadDut(dut); }},
        {"f0", [&] { response.SetF0(1.1e9); }},
        {"circuit", [&] { Choose("cbCircuit", 3); }},
        {"losses", [&] { window_->SetSlotValue(ElementSlot::G, 1e-3); }},
        {"mode", [&] { Click("rbE12"); }},
        {"losses used", [&] { Choose("cbMatchLosses", 1); }},
        {"port again", [&] { Choose("cbPort", 0); }},
    };
    for (const Step& step : steps) {
        Click("btFindValues");
        response.WaitForMatches();
        // A list that was empty before the change would make the check after it pass without
        // meaning.
        ASSERT_GT(list->topLevelItemCount(), 0) << step.Name;
        step.Change();
        // There is no wait for matches here: the old rows have to go with the change itself, not
        // when a new search ends.
        EXPECT_EQ(list->topLevelItemCount(), 0) << step.Name;
    }
    // A slider of an element the finder solves for leaves the list as it is.
    Click("btFindValues");
    response.WaitForMatches();
    const int rows = list->topLevelItemCount();
    // The finder works out this element's value itself, so its slider is no input of the search.
    // Clearing the list here would take the rows away while the user tries them.
    MoveSlider("TB1", 4);
    EXPECT_EQ(list->topLevelItemCount(), rows);
}

// The finder works on a worker: a search whose inputs change before its solutions come lists
// nothing, and of two searches only the newer one's solutions are listed.
TEST_F(ResponseTest, SolutionsFoundForInputsThatChangedMeanwhileAreDropped) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    LoadDut(WriteDut());
    response.SetF0(900e6);
    QTreeWidget* list = response.Solutions();
    Click("btFindValues");
    response.WaitForMatches();
    // The number of rows of one undisturbed search, which the double search below has to
    // reproduce.
    const int rows = list->topLevelItemCount();
    ASSERT_GT(rows, 0);
    // Two clicks with no wait between them leave two searches under way for the same inputs. If
    // both were listed, the count would be twice the number of rows.
    Click("btFindValues");
    Click("btFindValues");
    response.WaitForMatches();
    EXPECT_EQ(list->topLevelItemCount(), rows);

    Click("btFindValues");
    // Changed before the wait, so the search was started for 900 MHz and its solutions no longer
    // fit f0. The list has to stay empty even after they arrive.
    response.SetF0(1.1e9);
    response.WaitForMatches();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    Click("btFindValues");
    // The same with another circuit: the inputs are more than the frequency.
    Choose("cbCircuit", 3);
    response.WaitForMatches();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(ResponseTest, EachRowShowsTheLossesItWasFoundWith) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    LoadDut(WriteDut());
    response.SetF0(900e6);
    const TComplex load = std::polar(0.5, 30 * std::numbers::pi / 180);
    for (const MatchLosses losses : {MatchLosses::AsStored, MatchLosses::Lossless}) {
        // Entry 1 of the box means without losses and entry 0 means as stored, in line with the
        // enumeration value used for the expected values.
        Choose("cbMatchLosses", losses == MatchLosses::Lossless ? 1 : 0);
        Click("btFindValues");
        response.WaitForMatches();
        QTreeWidget* list = response.Solutions();
        // The element values the finder is given under this choice. The expected solutions are
        // computed from them, so a row found with the other losses would not agree.
        const std::array<double, SlotCount> values = FinderValues(Model(0), losses);
        int rows = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            // Rows without a circuit number are no solutions and have nothing to compare.
            if (!item->data(0, Qt::UserRole).isValid())
                continue;
            ++rows;
            const std::int32_t topology = item->data(0, Qt::UserRole).toInt();
            const QString used = item->text(4);
            if (losses == MatchLosses::Lossless) {
                EXPECT_EQ(used, QStringLiteral("none")) << topology;
            } else {
                // Looks up the loss slots of the circuit's two elements. The row has to name both,
                // in the form of the slot's name followed by its value.
                const TopologyLayout& layout = *TopologyOf(topology);
                for (const ElementSlot slot : {layout.First.Loss, layout.Second.Loss})
                    EXPECT_TRUE(
                        used.contains(QString::fromLatin1(SlotNames[std::size_t(CodeOf(slot))].data()) +
                                      QStringLiteral(" = ")))
                        << used.toStdString();
            }
            // The row is a solution of the finder with exactly these values, and a row that loses
            // more than 1 dB in the circuit says so.
            const auto solutions = SynthesizeMatch(topology, load, 900e6, values, Model(0).Mode);
            // The text after the # is the solution's number within its circuit, counted from 1: #2
            // stands for solutions[1]. The bounds are asserted first, because the number is used
            // as an index.
            const int number = item->text(0).section(QLatin1Char('#'), 1).toInt();
            ASSERT_GE(number, 1);
            ASSERT_LE(std::size_t(number), solutions.size());
            const MatchSolution& s = solutions[std::size_t(number - 1)];
            EXPECT_EQ(item->data(0, Qt::UserRole + 1).toDouble(), s.Snapped[0]);
            // The efficiency as a loss in dB. With the limit at 1 dB, an efficiency of 0.80 loses
            // 0.97 dB and is not marked, while 0.79 loses 1.02 dB and is.
            const bool lossy = -10 * std::log10(s.Efficiency) > LossyMatchDb;
            EXPECT_EQ(item->text(3).contains(QStringLiteral("lossy")), lossy) << item->text(3).toStdString();
        }
        // At least one row has to have been compared under this choice of losses, or the loop
        // would have proved nothing.
        EXPECT_GT(rows, 0);
    }
}

TEST_F(ResponseTest, TheMatchListSnapsALibrarySlotToItsPartsAndNamesThem) {
    Show();
    // Capacitors of 0.5 to 6 pF with 0.5 nH in series, measured series-thru, as the library of C.
    QDir(ProgramDir()).mkdir(QStringLiteral("lib"));
    // Part n has n times 0.5 pF, so the twelve files run from 0.5 to 6 pF in equal steps.
    for (int n = 1; n <= 12; ++n)
        WriteFile(QStringLiteral("lib/C%1.s2p").arg(n),
                  QByteArray::fromStdString(zemra::testing::PartFileText(
                      {100e6, 1e9, 3e9},
                      [n](double f) {
                          // The impedance of the part at f: 0.1 ohm, 0.5 nH and the capacitor in
                          // series. For n = 2, which is 1 pF, at 1 GHz the reactance is 3.1 -
                          // 159.2 = -156 ohm.
                          const double w = 2 * std::numbers::pi * f;
                          return std::complex<double>{0.1, w * 0.5e-9 - 1 / (w * n * 0.5e-12)};
                      },
                      false)));
    dialogAnswer_ = PathOf(QStringLiteral("lib"));
    fixtureAnswer_ = 0;
    // The folder to read comes from dialogAnswer_, so the files and the answer had to be set
    // before this call.
    window_->ChooseElementMenu(2, ElementMenuChoice::PartLibrary);
    window_->SetSlotValue(ElementSlot::R, 0);
    TResponseFrm& response = Open();
    LoadDut(WriteDut());
    response.SetF0(900e6);
    response.WaitForCurves();
    Click("btFindValues");
    response.WaitForMatches();

    // The finder's own answer with the port's models, found apart from the window.
    const ElementModels models = ResolveElementModels(window_->PortParts()[0], Model(0));
    // Passing the models is what lets the search snap C to the parts of the library. Without this
    // last argument the expected solutions would not name any parts.
    const auto solutions = SynthesizeMatch(0, std::polar(0.5, 30 * std::numbers::pi / 180), 900e6,
                                           FinderValues(Model(0), MatchLosses::AsStored), Model(0).Mode, &models);
    ASSERT_FALSE(solutions.empty());
    QTreeWidget* list = response.Solutions();
    int rows = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // The list also holds matches of other circuits, while the solutions above are those of
        // circuit 0.
        if (item->data(0, Qt::UserRole) != QVariant(0))
            continue;
        const int number = item->text(0).section(QLatin1Char('#'), 1).toInt();
        ASSERT_GE(number, 1);
        ASSERT_LE(std::size_t(number), solutions.size());
        const MatchSolution& s = solutions[std::size_t(number - 1)];
        // Index 1 is the circuit's second element, here C. Its part has to be set before its file
        // name is read below.
        ASSERT_TRUE(s.SnappedParts[1]);
        EXPECT_EQ(item->data(0, Qt::UserRole + 2).toDouble(), s.Snapped[1]);
        // The row shows the file name without its folder, so the stored path is cut down in the
        // same way before the comparison.
        EXPECT_TRUE(item->text(1).endsWith(
            QStringLiteral(", C: ") + QFileInfo(QString::fromStdString(s.SnappedParts[1]->FileName())).fileName()))
            << item->text(1).toStdString();
        ++rows;
    }
    // Counting the rows shows that no solution is missing from the list. The loop alone would pass
    // if some were left out.
    EXPECT_EQ(std::size_t(rows), solutions.size());
    response.grab().save(QStringLiteral("/tmp/zemra-match-library.png"));
}

TEST_F(ResponseTest, ConnectAloneSwitchesToTheChannelsFrequencies) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    Click("btConnect");
    ASSERT_NE(window_->Link().DriverSession(), 0u);
    ASSERT_FALSE(window_->Link().FrequencyList().empty());
    // Neither an apply nor a slider step comes between the click and this check, so connecting by
    // itself has to bring the new curve.
    EXPECT_EQ(TraceOf(response).Frequencies, window_->Link().FrequencyList());
    Click("btConnect");
    EXPECT_EQ(TraceOf(response).Frequencies, LinearSweep(10e6, 6e9, 201)) << "the sweep once disconnected";
}

TEST_F(ResponseTest, ReflectionsBeyondOneAndMarkersAboveTheCurveStayInSight) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    response.resize(1000, 700);
    // The DUT itself: |reflection| 1.4 at 100 MHz, and a near-perfect match at 900 MHz.
    WriteFile(QStringLiteral("active.s1p"), "# MHz S MA R 50\n100 1.4 30\n900 0.0001 0\n2000 0.5 -60\n");
    LoadDut(PathOf(QStringLiteral("active.s1p")));
    Click("rbNone");
    response.SetF0(900e6);
    response.WaitForCurves();
    // The largest reflection is 1.4, so the chart reaches out to 1.5 to keep it inside, instead of
    // ending at the unit circle.
    EXPECT_EQ(response.SmithChart()->Radius(), 1.5);
    // Asks whether the note would be seen within this window, which does not depend on the window
    // itself being on the screen.
    EXPECT_TRUE(Find<QLabel>("ReflectionNote")->isVisibleTo(&response));
    const AxisRange axis = response.FrequencyPlot()->LossAxis();
    // A reflection of 1.4 has a return loss of -20 log10(1.4) = -2.9 dB, so the axis has to begin
    // below 0.
    EXPECT_LE(axis.Low, -20 * std::log10(1.4));
    // A reflection of 0.0001 gives -20 log10(0.0001) = 80 dB, and the marker at 900 MHz sits on
    // that value.
    EXPECT_GE(axis.High, 80.0) << "the marker's 80 dB";
    EXPECT_TRUE(response.grab().save(PictureDirectory() + QStringLiteral("/beyond-one.png")));

    // A passive DUT: the unit circle and no note.
    LoadDut(WriteDut());
    // The chart and the axis have to return to their usual limits: what the active DUT widened
    // must not stay for the next one.
    response.WaitForCurves();
    EXPECT_EQ(response.SmithChart()->Radius(), 1.0);
    EXPECT_FALSE(Find<QLabel>("ReflectionNote")->isVisibleTo(&response));
    EXPECT_EQ(response.FrequencyPlot()->LossAxis().Low, 0.0);
}

TEST_F(ResponseTest, TheMarkerIsPlacedByClickingTheChartOrThePlot) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    response.resize(1000, 700);
    QApplication::processEvents();
    response.WaitForCurves();
    // On the Smith chart: the trace point under the pointer.
    TSmithChart* chart = response.SmithChart();
    const std::size_t k = 120;
    const TComplex g = TraceOf(response).Reflection[k];
    // Pixels for a reflection of 1: half the shorter side less a margin of 14, divided by the
    // radius shown. A chart of 400 by 300 pixels at radius 1 gives 150 - 14 = 136. This has to
    // follow the chart's own scale, or the click misses the trace.
    const double unit = (std::min(chart->width(), chart->height()) / 2.0 - 14) / chart->Radius();
    // The centre of the chart is reflection 0. The imaginary part points up while pixels count
    // down, hence the minus sign in the second line.
    const QPoint at(int(std::lround(chart->width() / 2.0 + g.real() * unit)),
                    int(std::lround(chart->height() / 2.0 - g.imag() * unit)));
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    // Neighbouring points lie closer than a pixel: the one picked is a trace point within a pixel.
    const std::vector<double>& f = TraceOf(response).Frequencies;
    // An exact search is right here: a click on the chart takes over the frequency of a trace
    // point as it is, with no value in between.
    const auto picked = std::find(f.begin(), f.end(), response.F0());
    ASSERT_NE(picked, f.end());
    const TComplex p = TraceOf(response).Reflection[std::size_t(picked - f.begin())];
    EXPECT_LE(std::hypot(chart->width() / 2.0 + p.real() * unit - at.x(),
                         chart->height() / 2.0 - p.imag() * unit - at.y()),
              1.0);
    // Nearness on the chart is not enough, because the trace could pass the same place again at
    // quite another frequency. The point also has to be within five places of the one aimed at.
    EXPECT_LE(std::abs(picked - f.begin() - std::ptrdiff_t(k)), 5);
    // On the plot: the frequency under the pointer, here the middle of the sweep.
    TFrequencyPlot* plot = response.FrequencyPlot();
    response.WaitForCurves();
    // Goes from the plot area through the chart and the scene to the pixels of the view, since the
    // click is sent to the viewport.
    const QPoint middle = plot->mapFromScene(plot->chart()->mapToScene(plot->chart()->plotArea().center()));
    QTest::mouseClick(plot->viewport(), Qt::LeftButton, {}, middle);
    // The middle of the sweep is 3005 MHz. The allowance of 120 MHz covers the rounding of the
    // click to whole pixels.
    EXPECT_NEAR(response.F0(), (10e6 + 6e9) / 2, 0.02 * 6e9);
    EXPECT_TRUE(response.MarkerText().contains(QStringLiteral("Marker 1 at")));

    // Shift+click adds markers, each with its readout line; f0 stays.
    const double f0 = response.F0();
    QTest::mouseClick(chart, Qt::LeftButton, Qt::ShiftModifier, at);
    // 60 pixels left of the middle, so that this marker gets a lower frequency than f0 and the two
    // can be told apart below.
    QTest::mouseClick(plot->viewport(), Qt::LeftButton, Qt::ShiftModifier, middle - QPoint(60, 0));
    EXPECT_EQ(response.F0(), f0);
    const std::vector<double> markers = response.MarkerFrequencies();
    // f0 comes first, and the two added markers follow in the order they were placed. The last one
    // is therefore the one on the left.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_LT(markers[2], markers[0]);
    const QStringList lines = response.MarkersText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // The readout counts markers from 1 and gives MHz with seven significant digits, and its lines
    // keep the order of the frequencies.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("Marker %1 at %2 MHz")
                                            .arg(i + 1)
                                            .arg(QString::number(markers[std::size_t(i)] / 1e6, 'g', 7))))
            << lines[i].toStdString();
    response.WaitForCurves();
    QApplication::processEvents();
    EXPECT_TRUE(response.grab().save(PictureDirectory() + QStringLiteral("/markers.png")));
    Click("btClearMarkers");
    // Clearing removes the added markers and leaves the first one, which is f0 itself.
    EXPECT_EQ(response.MarkerFrequencies(), std::vector<double>{f0});
}

TEST_F(ResponseTest, ChartAndPlotZoomAndPanUntilAutoscale) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    response.resize(1000, 700);
    QApplication::processEvents();
    response.WaitForCurves();
    // Sends a wheel event straight to the widget. One notch is 120 units, the step of a common
    // mouse wheel, and the position decides which point stays in place while zooming.
    const auto wheel = [](QWidget* target, QPointF at, int notches) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    TSmithChart* chart = response.SmithChart();
    wheel(chart, QPointF(chart->width() / 2.0, chart->height() / 2.0), 3);
    // One notch zooms by 1.25, so three give 1.25 cubed, about 1.95.
    EXPECT_NEAR(chart->Zoom(), std::pow(1.25, 3), 1e-12);
    TFrequencyPlot* plot = response.FrequencyPlot();
    // Kept for two uses: as the measure of the zoom below, and as the range that the autoscale has
    // to bring back.
    const auto full = plot->FrequencyRange();
    const QPoint middle = plot->mapFromScene(plot->chart()->mapToScene(plot->chart()->plotArea().center()));
    wheel(plot->viewport(), middle, 2);
    const auto zoomed = plot->FrequencyRange();
    EXPECT_TRUE(plot->IsZoomed());
    // Two notches divide the width shown by 1.25 x 1.25 = 1.5625.
    EXPECT_NEAR(zoomed.second - zoomed.first, (full.second - full.first) / 1.5625, 1e-6 * full.second);
    // The curves follow the model in the zoomed view.
    MoveSlider("TB1", 6);
    response.WaitForCurves();
    // A new curve must not reset the view, or the user would lose the zoomed place with each
    // slider step.
    EXPECT_EQ(plot->FrequencyRange(), zoomed);
    EXPECT_TRUE(response.grab().save(PictureDirectory() + QStringLiteral("/zoomed.png")));
    Click("btAutoscale");
    EXPECT_EQ(chart->Zoom(), 1.0);
    EXPECT_FALSE(plot->IsZoomed());
    EXPECT_EQ(plot->FrequencyRange(), full);
}

TEST_F(ResponseTest, DutFilesAreReadOffTheUiThreadAndABrokenOneIsForgotten) {
    Show(AnalyzerEdition::FourPort);
    {
        TResponseFrm& response = Open();
        LoadDut(WriteDut());
        EXPECT_EQ(response.DutFile(0), PathOf(QStringLiteral("dut.s1p")));
        EXPECT_EQ(TraceOf(response).Frequencies.size(), 3u);
    }
    Close();
    // The file of the last session broke meanwhile: the next window says so and forgets it.
    WriteFile(QStringLiteral("dut.s1p"), "# MHz S MA R 50\n100 0.5\n");
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    // The stored path is read when the window opens, with no click by the user, so the one message
    // has to come from that reading.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("line 2"))) << messages_[0].Text.toStdString();
    EXPECT_TRUE(response.DutFile(0).isEmpty());
    // The port falls back to the sweep of 201 points, as if it never had a DUT.
    EXPECT_EQ(TraceOf(response).Frequencies.size(), 201u);
}

TEST_F(ResponseTest, AHiddenWindowComputesNothingUntilShown) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    // A copy of the whole curve. TraceOf gives a reference, and with that the comparisons below
    // would set the trace against itself.
    const std::vector<TComplex> before = TraceOf(response).Reflection;
    response.hide();
    MoveSlider("TB1", 9);
    // TraceOf waits for a worker here too, so an unchanged curve means that the hidden window
    // asked for none, not that it came late.
    EXPECT_EQ(TraceOf(response).Reflection, before);
    EXPECT_TRUE(response.IsOutOfDate());
    response.show();
    // Showing the window again has to start the missed work by itself, without another change of
    // the model.
    EXPECT_FALSE(response.IsOutOfDate());
    EXPECT_NE(TraceOf(response).Reflection, before);
    // Compared for equality and not within a margin: the circuit is computed from the model as it
    // stands now, and the window has to arrive at the same numbers.
    EXPECT_EQ(TraceOf(response).Reflection[100], CircuitOf(Model(0), TraceOf(response).Frequencies).S11[100]);
}

TEST_F(ResponseTest, SavedPicturesCarryTheReadoutTheDutAndTheValues) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    response.resize(1000, 700);
    LoadDut(WriteDut());
    Click("rbEmbed");
    response.SetF0(900e6);
    const std::array<double, SlotCount> values = EffectiveValues(Model(0));
    // The text is built by the same formatting that the program uses for units, so the test does
    // not fix how the value is written. Index 1 holds the value of L.
    const QString inductance = QString::fromStdString(FormatWithUnit(UnitsOf(ElementSlot::L), values[1]));
    for (const char* name : {"plots.svg", "plots.png"}) {
        dialogAnswer_ = PathOf(QString::fromLatin1(name));
        Click("btSavePlots");
    }
    // An SVG can be searched as text, so the caption is checked there. For the PNG the height has
    // to do.
    const QByteArray svg = ReadFile(QStringLiteral("plots.svg"));
    for (const QString& text : {QStringLiteral("Marker 1 at 900 MHz"), QStringLiteral("dut.s1p"),
                                QStringLiteral("Action: Embed"), QStringLiteral("L = ") + inductance})
        EXPECT_TRUE(svg.contains(text.toUtf8())) << text.toStdString();
    // The curve itself, as Touchstone and as CSV.
    for (const char* name : {"curve.s1p", "curve.csv"}) {
        dialogAnswer_ = PathOf(QString::fromLatin1(name));
        Click("btExportCurves");
    }
    // Reading the exported file back and comparing for equality requires the export to write
    // enough digits to restore each number exactly.
    const DutData curve = ReadTouchstoneFile(PathOf(QStringLiteral("curve.s1p")).toStdString());
    EXPECT_EQ(curve.Frequencies, TraceOf(response).Frequencies);
    EXPECT_EQ(curve.S.S11, TraceOf(response).Reflection);
    EXPECT_TRUE(ReadFile(QStringLiteral("curve.csv")).startsWith("frequency_Hz,"));
    const QImage png(PathOf(QStringLiteral("plots.png")));
    // The saved picture is taller than the plots on the screen, as the caption needs room of its
    // own.
    EXPECT_GT(png.height(), response.findChild<QWidget*>(QStringLiteral("Plots"))->height());
    EXPECT_TRUE(png.save(PictureDirectory() + QStringLiteral("/saved-with-caption.png")));
    EXPECT_TRUE(messages_.empty());
}

// A picture goes through the one safe replacement: a FIFO, a folder that is not there and another
// user's link in a folder others can write are refused with the system's reason, and what lies
// behind them is left as it was.
TEST_F(ResponseTest, APictureIsWrittenWholeOrNotAtAllAndTheBoxSaysWhy) {
    Show();
    Open();
    // The file the link made below leads to. Its content is compared at the end, since a write
    // through the link would end up here.
    WriteFile(QStringLiteral("victim.png"), "victim");
    struct Case {
        const char* Name;
        QString Target;
        QString Reason;
    };
    std::vector<Case> cases{
        {"no folder", PathOf(QStringLiteral("none/plots.png")), QStringLiteral("cannot create file (No such file or directory)")},
        {"no folder, SVG", PathOf(QStringLiteral("none/plots.svg")),
         QStringLiteral("cannot create file (No such file or directory)")},
        {"a folder", PathOf(QStringLiteral("shared")), QStringLiteral("cannot replace file (Is a directory)")},
    };
    // Made before the loop runs, so that the third case finds a folder under the name it wants to
    // write.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("shared")));
#ifndef _WIN32
    // A reader holds the FIFO open, so that a write straight into it would not block the test.
    const QByteArray fifo = QFile::encodeName(PathOf(QStringLiteral("pipe.png")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    cases.push_back({"a FIFO", PathOf(QStringLiteral("pipe.png")), QStringLiteral("cannot replace file (not a regular file)")});
    // Giving a link to another owner needs the rights of root, so this case is added only when the
    // test runs as root.
    if (::geteuid() == 0) {
        const QByteArray shared = QFile::encodeName(PathOf(QStringLiteral("shared")));
        // Everybody may create files in the folder, and the sticky bit keeps users from removing
        // those of others, as is usual for a shared temporary folder.
        ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
        const QByteArray planted = QFile::encodeName(PathOf(QStringLiteral("shared/planted.png")));
        // The target is relative to the folder of the link: from shared, ../victim.png is the file
        // written at the start.
        ASSERT_EQ(::symlink("../victim.png", planted.constData()), 0);
        // lchown changes the link itself, where chown would follow it and change the owner of the
        // file behind it.
        ASSERT_EQ(::lchown(planted.constData(), 65534, 65534), 0);
        cases.push_back({"another user's link", PathOf(QStringLiteral("shared/planted.png")),
                         QStringLiteral("cannot replace file (a link of another user in a folder others can write is "
                                        "not followed)")});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, so that the count of one below means one message for this click.
        messages_.clear();
        dialogAnswer_ = c.Target;
        Click("btSavePlots");
        ASSERT_EQ(messages_.size(), 1u);
        // The whole text is compared: the path chosen, the sentence and the reason, so a general
        // message without the reason would fail.
        EXPECT_EQ(messages_[0].Text, c.Target + QStringLiteral("\n\nThe plots could not be written: ") + c.Reason +
                                         QStringLiteral("."));
    }
    EXPECT_EQ(ReadFile(QStringLiteral("victim.png")), "victim");
#ifndef _WIN32
    char byte = 0;
    // With nothing written, read returns 0 when no writer has the FIFO open, or -1 when there is
    // one but no data. A result of 1 would mean that a byte came through.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing went into the FIFO";
    ::close(reader);
#endif
}

// The sweep and f0 are only what the boxes can show, from the settings file and from a call alike: a
// box that clamped them would show another sweep than the one drawn.
TEST_F(ResponseTest, TheSweepDrawnIsTheSweepTheBoxesShow) {
    WriteFile(QString::fromLatin1(ResponseSettingsFileName),
              "[Response]\r\nSweepStart=100\r\nSweepStop=500000\r\nSweepPoints=11\r\nF0=500\r\n");
    Show();
    TResponseFrm& response = Open();
    // Brings the boxes into the form of drawn below, in Hz and with the number of points last, so
    // that the two vectors can be compared directly.
    const auto shown = [&] {
        return std::vector<double>{Find<QDoubleSpinBox>("SweepStart")->value() * 1e6,
                                   Find<QDoubleSpinBox>("SweepStop")->value() * 1e6,
                                   double(Find<QSpinBox>("SweepPoints")->value())};
    };
    const auto drawn = [&] {
        const std::vector<double>& f = TraceOf(response).Frequencies;
        return std::vector<double>{f.front(), f.back(), double(f.size())};
    };
    // The file asks for a start of 100 Hz, below what the box can show. The whole stored sweep is
    // then left out, its stop and its 11 points too, and the defaults stand. The stored f0 of 500
    // Hz fares the same.
    EXPECT_EQ(drawn(), (std::vector<double>{10e6, 6e9, 201}));
    EXPECT_EQ(shown(), drawn());
    EXPECT_EQ(response.F0(), 1e9);
    EXPECT_EQ(Find<QDoubleSpinBox>("F0")->value() * 1e6, response.F0());
    // Out of range at both ends, while the next call has a fitting start and only its stop too
    // high. Neither may change the sweep, not even in part.
    response.SetSweep(1, 2e12, 11);
    response.SetSweep(100e6, 2e12, 11);
    // One value above the range and one just below its lower end of 1 kHz. f0 stays at 1 GHz
    // instead of moving to the nearest limit.
    response.SetF0(1e13);
    response.SetF0(999);
    EXPECT_EQ(drawn(), (std::vector<double>{10e6, 6e9, 201}));
    EXPECT_EQ(response.F0(), 1e9);
    // The limits themselves are accepted, 1 kHz as well as 1 THz, so the refusals above begin just
    // beyond them.
    response.SetSweep(1e3, 1e12, 11);
    EXPECT_EQ(drawn(), (std::vector<double>{1e3, 1e12, 11}));
    EXPECT_EQ(shown(), drawn());
}

// The Response window's settings file cannot stop the program: one that cannot be read is said once
// in the status and left as it is, and a place or size that no screen can show is fitted to the
// screens without overflow.
TEST_F(ResponseTest, TheResponseWindowsSettingsCannotKeepTheWindowsFromOpening) {
    const QString name = QString::fromLatin1(ResponseSettingsFileName);
    struct Unreadable {
        const char* Name;
        std::function<void()> Make;
        QString Status;
    };
    // A megabyte of semicolons after the section's heading puts the file just over 1 MiB, so it is
    // its size and not its content that keeps it from being used.
    std::vector<Unreadable> unreadable{
        {"over 1 MiB", [&] { WriteFile(name, "[Response]\r\n" + QByteArray(1024 * 1024, ';')); },
         QStringLiteral(": file is larger than the limit of ")},
    };
#ifndef _WIN32
    // Root can read a file whatever its permissions say, so this case would not fail to read there
    // and is left out.
    if (::geteuid() != 0)
        unreadable.push_back({"no right to read it",
                              [&] {
                                  WriteFile(name, "[Response]\r\nF0=2e9\r\n");
                                  QFile::setPermissions(PathOf(name), QFileDevice::WriteOwner);
                              },
                              QStringLiteral(": cannot open file (")});
#endif
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.Name);
        c.Make();
        const QFileInfo before(PathOf(name));
        Show();
        // Taken before the Response window is opened, to compare with the status afterwards:
        // opening the window must not report the file a second time.
        const QString status = StatusText();
        EXPECT_TRUE(status.startsWith(QStringLiteral("The Response window's settings \"%1\" are not used")
                                          .arg(QDir::toNativeSeparators(PathOf(name)))))
            << status.toStdString();
        EXPECT_TRUE(status.contains(c.Status)) << status.toStdString();
        TResponseFrm& response = Open();
        EXPECT_EQ(response.F0(), 1e9);
        EXPECT_EQ(StatusText(), status) << "said once";
        Close();
        // Closing would normally write the settings. A file that could not be read keeps its size,
        // so the user's content is not replaced by defaults.
        EXPECT_EQ(QFileInfo(PathOf(name)).size(), before.size());
        EXPECT_TRUE(messages_.empty());
        // The next case, and the places below, start without the file of this one.
        QFile::remove(PathOf(name));
    }

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's own size fits the screen: a stored one is held to the screen.
    const QSize largest = screen.size();
    // An empty rectangle stands for the window's own size. In the first entry Left and Width are
    // each the largest 32-bit integer, so their sum does not fit in one. The others cover a place
    // beyond the screen on either side, a size beyond it, and a place and size that fit and are
    // kept.
    const struct {
        const char* Lines;
        QRect Expected;
    } places[] = {
        {"Left=2147483647\r\nTop=0\r\nWidth=2147483647\r\nHeight=2147483647\r\n", QRect()},
        {"Left=90000\r\nTop=90000\r\nWidth=700\r\nHeight=500\r\n", QRect(screen.topLeft(), QSize(700, 500))},
        {"Left=-90000\r\nTop=40\r\nWidth=700\r\nHeight=500\r\n", QRect(screen.topLeft(), QSize(700, 500))},
        {"Left=30\r\nTop=40\r\nWidth=90000\r\nHeight=90000\r\n", QRect(QPoint(30, 40), largest)},
        {"Left=30\r\nTop=40\r\nWidth=700\r\nHeight=500\r\n", QRect(30, 40, 700, 500)},
    };
    for (const auto& c : places) {
        SCOPED_TRACE(c.Lines);
        WriteFile(name, QByteArray("[Response]\r\n") + c.Lines);
        Show();
        const QRect opened = Open().geometry();
        // The platform may move a window at the screen's corner by its frame.
        if (c.Expected.isNull()) {
            // Lays the opened size at the screen's corner, so this checks whether the window fits
            // and says nothing about where it stands.
            EXPECT_TRUE(screen.contains(QRect(screen.topLeft(), opened.size()))) << "the window's own size";
            EXPECT_GE(opened.width(), screen.width() * 3 / 4) << "most of the screen";
        } else {
            EXPECT_EQ(opened.size(), c.Expected.size());
            // The horizontal and vertical shifts added together may come to 8 pixels, while the
            // size has to be exact.
            EXPECT_LE((opened.topLeft() - c.Expected.topLeft()).manhattanLength(), 8)
                << opened.x() << "," << opened.y();
        }
        // Ends the session before the next round writes its settings file, so that closing cannot
        // write over the new one.
        Close();
    }
}

} // namespace
} // namespace zemra::test
