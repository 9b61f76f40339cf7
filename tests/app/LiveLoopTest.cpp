// The Response window's analyzer group against the stand-in: Measure, Continuous, Verify and the
// captured states, driven through their controls.

#include "AppTestSupport.h"
#include "analyzer/DriverLibrary.h"
#include "app/FrequencyPlot.h"
#include "app/SmithChart.h"
#include "app/TResponseFrm.h"
#include "model/ElementScales.h"
#include "settings/ResponseSettings.h"
#include "touchstone/OnePortFile.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QChart>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zemra::test {
namespace {

// Drives the Response window with a DUT whose reflection is known at every swept frequency, so a
// measured trace can be checked against a formula. The usual order is Show, Open and Connect, then
// ClickIn. The helpers look the window up on every call, because Close and a second Show replace
// it.
class LiveLoopTest : public WindowTest {
protected:
    // A DUT that the stand-in interpolates linearly in real and imaginary part over 1 to 2 GHz.
    static constexpr TComplex LowEnd{0.2, 0.1}, HighEnd{0.4, -0.3};
    static TComplex DutAt(double f) {
        const double t = (f - 1e9) / 1e9;
        return LowEnd + t * (HighEnd - LowEnd);
    }
    // The two data rows repeat LowEnd and HighEnd; change them together or DutAt no longer
    // describes the file. The path returned serves both the driver setup and the file dialog.
    QString WriteDut() {
        WriteFile(QStringLiteral("dut.s1p"), "# Hz S RI R 50\n1e9 0.2 0.1\n2e9 0.4 -0.3\n");
        return PathOf(QStringLiteral("dut.s1p"));
    }
    // The four-port stand-in sweeping 1 to 2 GHz with the DUT on port 1, and `more` DriverSetup keys.
    void Connect(const QString& more = {}) {
        // 21 points from 1 to 2 GHz lie 50 MHz apart, and the counts and band limits in the tests
        // rest on that. The text in more follows the DUT path directly, so it must begin with its
        // own semicolon.
        TypeInto("OptionStringEdit", QStringLiteral("Simulate=true, DriverSetup=Points:21; Start:1e9; Stop:2e9; Dut1:") +
                                         WriteDut() + more);
        Click("btConnect");
        ASSERT_NE(window_->Link().DriverSession(), 0u) << StatusText().toStdString();
    }
    TResponseFrm& Open() {
        QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
        TResponseFrm* response = Response();
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that
        // returns void.
        EXPECT_NE(response, nullptr);
        response->WaitForCurves();
        return *response;
    }
    void ClickIn(const char* name) {
        auto* control = Response()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        // Checked before the click, because a disabled widget ignores it and the test would fail
        // later for no visible reason. The tooltip goes into the message since it says why the
        // control is off.
        ASSERT_TRUE(control->isEnabled()) << name << ": " << control->toolTip().toStdString();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        Settle();
        Response()->WaitForBand();
    }
    template <class T> T* InResponse(const char* name) const {
        T* control = Response()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // The answer must be in place before the click, because the file is asked for while the click
    // is being handled.
    void LoadDut(const QString& path) {
        dialogAnswer_ = path;
        ClickIn("btLoadDut");
    }
    // Applies what the window holds, as the Apply button does, and lets the debounce run out.
    void Apply() {
        now_ += 1000;
        Click("btApply");
        if (timer_->IsRunning())
            timer_->Fire();
    }
    // The points of the analyzer's curve on the frequency plot.
    static qsizetype AnalyzerCurvePoints(TResponseFrm& response) {
        // Gives -1 when there is no such curve, which keeps that case apart from a curve with 0
        // points. The cast relies on this name being used for a line series.
        for (QAbstractSeries* series : response.FrequencyPlot()->chart()->series())
            if (series->name() == QStringLiteral("Analyzer (dB)"))
                return static_cast<QLineSeries*>(series)->count();
        return -1;
    }
};

TEST_F(LiveLoopTest, MeasureMakesTheTraceThePortsDutAndTheNextStartReadsItBack) {
    Show(AnalyzerEdition::FourPort);
    Click("rbNone");
    TResponseFrm& response = Open();
    // The Response window is opened before connecting so that the disabled button and its reason
    // can be seen first.
    EXPECT_FALSE(InResponse<QPushButton>("btMeasure")->isEnabled());
    EXPECT_EQ(InResponse<QPushButton>("btMeasure")->toolTip(), QStringLiteral("Connect the analyzer first."));
    Connect();
    ClickIn("btMeasure");

    EXPECT_TRUE(InResponse<QLabel>("DutLabel")->text().startsWith(QStringLiteral("measured, port 1, ")))
        << InResponse<QLabel>("DutLabel")->text().toStdString();
    const QString kept = PathOf(QStringLiteral("Zemra_PXI_Measured_Port1.s1p"));
    EXPECT_EQ(response.DutFile(0), kept);
    EXPECT_TRUE(response.LiveStatus().contains(QStringLiteral("kept as Zemra_PXI_Measured_Port1.s1p")))
        << response.LiveStatus().toStdString();
    EXPECT_EQ(StatusText(), response.LiveStatus());
    // Action None shows the bare DUT: the measurement, at the channel's frequencies.
    const std::vector<double> channel = window_->Link().FrequencyList();
    ASSERT_EQ(channel.size(), 21u);
    // Frequencies must agree exactly; the reflection may differ by rounding only. The same check
    // runs later on the trace read from the kept file, so the text written there has to carry
    // nearly all the digits of a double.
    const auto expectDut = [&](const ResponseTrace& trace) {
        ASSERT_EQ(trace.Frequencies, channel);
        for (std::size_t k = 0; k < channel.size(); ++k) {
            EXPECT_NEAR(trace.Reflection[k].real(), DutAt(channel[k]).real(), 1e-12) << k;
            EXPECT_NEAR(trace.Reflection[k].imag(), DutAt(channel[k]).imag(), 1e-12) << k;
        }
    };
    expectDut(response.Trace());
    ASSERT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(ReadFile(QStringLiteral("Zemra_PXI_Measured_Port1.s1p")).startsWith("! Zemra PXI measurement\n"));
    // A report handed on names the measurement, not only the file it is kept in.
    response.SaveReport(PathOf(QStringLiteral("measured.html")));
    Settle();
    EXPECT_TRUE(QString::fromUtf8(ReadFile(QStringLiteral("measured.html")))
                    .contains(QStringLiteral("<td>measured, port 1, ")));

    Close();
    Show(AnalyzerEdition::FourPort);
    // A new reference is needed: Close ended the window that response referred to.
    TResponseFrm& again = Open();
    EXPECT_EQ(again.DutFile(0), kept);
    // After the restart the DUT is a file like others, so the label gives its name and not the
    // port it was measured on.
    EXPECT_EQ(InResponse<QLabel>("DutLabel")->text(), QStringLiteral("Zemra_PXI_Measured_Port1.s1p"));
    ASSERT_EQ(again.Trace().Frequencies.size(), channel.size()) << "the file's, while not connected";
    expectDut(again.Trace());
    // Captured, it gets a file of its own: the next measurement replaces the one it was read from.
    ClickIn("btCaptureState");
    EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("Zemra_PXI_Port1_State1.s1p")))) << again.LiveStatus().toStdString();
}

TEST_F(LiveLoopTest, WithoutKeptSettingsAMeasurementIsNotWrittenAndTheStatusSaysSo) {
    // A default SettingsLocation stands for settings that are not kept. It is set before Show,
    // which asks for the location.
    location_ = [](const std::string&) { return SettingsLocation{}; };
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    Connect();
    ClickIn("btMeasure");
    EXPECT_TRUE(InResponse<QLabel>("DutLabel")->text().startsWith(QStringLiteral("measured, port 1, ")));
    // The measurement is in use as the DUT but has no file behind it, hence the empty path beside
    // a label that says measured.
    EXPECT_TRUE(response.DutFile(0).isEmpty());
    EXPECT_TRUE(response.LiveStatus().contains(QStringLiteral("the settings are not kept, so the measurement is not written")))
        << response.LiveStatus().toStdString();
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Zemra_PXI_Measured_Port1.s1p"))));
}

TEST_F(LiveLoopTest, AFailedMeasurementNamesTheDriverCallAndKeepsTheDut) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    // Loaded before the failing calls, so that there is an earlier DUT for them to leave alone.
    LoadDut(WriteDut());
    Connect(QStringLiteral("; Fail:Measurement@Channel1:Port1"));
    const std::vector<double> before = response.Trace().Frequencies;
    // Both buttons read the trace through the same driver call, so one simulated fault reaches
    // both, and only the first word of the status differs.
    for (const char* button : {"btMeasure", "btVerify"}) {
        ClickIn(button);
        const std::string what = std::string(button) == "btMeasure" ? "Measure" : "Verify";
        EXPECT_TRUE(response.LiveStatus().startsWith(
            QString::fromStdString(what + " of port 1 failed (VexoNA_PortReflectionData failed): Simulated fault")))
            << response.LiveStatus().toStdString();
        EXPECT_EQ(response.DutFile(0), PathOf(QStringLiteral("dut.s1p"))) << button;
        EXPECT_FALSE(response.Verification().has_value()) << button;
    }
    EXPECT_EQ(InResponse<QLabel>("DutLabel")->text(), QStringLiteral("dut.s1p"));
}

TEST_F(LiveLoopTest, ADriverWithoutATraceReadDisablesMeasureVerifyAndContinuousAndSaysWhy) {
    // The folder comes from the build and holds a driver that offers no trace read. It has to be
    // set before Show, when the driver is loaded.
    driverDirectory_ = QStringLiteral(ZEMRA_NO_TRACE_DRIVER_DIR);
    Show(AnalyzerEdition::FourPort);
    Open();
    TypeInto("OptionStringEdit", QStringLiteral("Simulate=true"));
    Click("btConnect");
    // The session still opens: lacking a trace read turns off three controls, not the connection.
    ASSERT_NE(window_->Link().DriverSession(), 0u) << StatusText().toStdString();
#ifdef _WIN32
    // The fixture holds the stand-in loaded, and Windows gives a library of a loaded one's name that.
    if (window_->Link().TraceRead() != TraceReadPath::None)
        GTEST_SKIP() << "the stand-in already loaded under the driver's name was given";
#endif
    for (const char* name : {"btMeasure", "btVerify", "cbContinuous"}) {
        auto* control = InResponse<QWidget>(name);
        EXPECT_FALSE(control->isEnabled()) << name;
        EXPECT_EQ(control->toolTip(), QString::fromStdString(NoTraceReadText()) + QLatin1Char('.')) << name;
    }
}

// The loop a user runs: measure, take a Match row, Apply with Embed, Verify; then the action changed
// without an Apply, and Verify says the analyzer shows something else, and why that may be.
TEST_F(LiveLoopTest, VerifyAgreesWithTheAppliedMatchAndNamesTheCausesWhenItDoesNot) {
    Show(AnalyzerEdition::FourPort);
    // R goes from the default 50 ohm to 0.5 ohm and G from 20 mS to 0.1 mS, so the circuit that
    // the search works with is nearly lossless.
    for (const auto& [slot, value] : {std::pair{ElementSlot::R, 0.5}, std::pair{ElementSlot::G, 1e-4}})
        window_->SetSlotValue(slot, value);
    Choose("cbCircuit", 0);
    Click("rbE12");
    TResponseFrm& response = Open();
    Connect();
    ClickIn("btMeasure");
    // Set before the search, which looks for a match at this frequency. It is the middle of the
    // sweep, where the measured DUT has a point.
    response.SetF0(1.5e9);
    ClickIn("btFindValues");
    response.WaitForMatches();
    QTreeWidget* list = response.Solutions();
    QTreeWidgetItem* row = nullptr;
    // The list can hold rows that are no solutions. Only a row with data under UserRole is taken,
    // and the loop stops at the first.
    for (int i = 0; i < list->topLevelItemCount() && row == nullptr; ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).isValid())
            row = list->topLevelItem(i);
    ASSERT_NE(row, nullptr) << "a match for the measured DUT at 1.5 GHz";
    // The row's rectangle is right only after a layout, and a row scrolled out of view would put
    // the click outside the viewport.
    list->doItemsLayout();
    list->scrollToItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, list->visualItemRect(row).center().y()));
    Settle();
    const PortModel matched = window_->PortModels().Port(0);
    // Shows that the click took the solution over into port 1: its first matched element no longer
    // has the default value.
    ASSERT_NE(matched.Base(MatchedSlots(matched.Circuit)[0]), DefaultPortModel().Base(MatchedSlots(matched.Circuit)[0]));

    // Immediate apply: Deembed applies at once, the Embed click right after it waits in the debounce,
    // and Verify waits for that apply.
    Click("cbImmediate");
    // Moves the test's clock on so that the Deembed click is clear of any earlier apply and runs
    // at once. The clock then stands still, so the Embed click falls inside the debounce and waits
    // for the timer.
    now_ += 1000;
    Click("rbDeembed");
    Click("rbEmbed");
    ASSERT_TRUE(timer_->IsRunning()) << "the apply waits in the debounce";
    ClickIn("btVerify");
    EXPECT_TRUE(response.LiveStatus().contains(QStringLiteral("once the Apply has ended"))) << response.LiveStatus().toStdString();
    EXPECT_FALSE(response.Verification().has_value());
    // Runs the waiting apply by hand; the Verify asked for above follows when it has ended, and
    // only then is there a result to read.
    timer_->Fire();
    response.WaitForCurves();
    ASSERT_TRUE(response.Verification().has_value()) << response.LiveStatus().toStdString();
    // No band is set yet, so all 21 points of the sweep are compared.
    EXPECT_EQ(response.Verification()->Points, 21u);
    EXPECT_LT(response.Verification()->LargestDelta, 1e-8);
    EXPECT_LT(response.Verification()->LargestLossDifferenceDb, 1e-6);
    EXPECT_FALSE(response.LiveStatus().contains(QStringLiteral("Likely causes"))) << response.LiveStatus().toStdString();
    EXPECT_TRUE(response.SmithChart()->HasMeasured());
    EXPECT_GT(AnalyzerCurvePoints(response), 0);

    // None, not applied: the analyzer still embeds what the window no longer predicts. While the new
    // trace is compared, the window draws the last one's curve.
    Click("cbImmediate");
    Click("rbNone");
    // Clicked without ClickIn, which would wait for the work to finish. The picture below has to
    // be taken while the comparison is under way.
    QTest::mouseClick(InResponse<QPushButton>("btVerify"), Qt::LeftButton);
    Settle();
    // Grabbing paints the window at once, so the drawing code runs against the previous trace in
    // the middle of a comparison.
    const QPixmap meanwhile = response.grab();
    EXPECT_FALSE(meanwhile.isNull());
    response.WaitForCurves();
    ASSERT_TRUE(response.Verification().has_value());
    EXPECT_GT(response.Verification()->LargestDelta, VerifyLimit);
    for (const char* cause : {"the action is None", "another port is selected", "the fixture simulator is off",
                              "the DUT changed since it was measured"})
        EXPECT_TRUE(response.LiveStatus().contains(QString::fromLatin1(cause))) << cause;

    // Within bands, only their points count.
    response.BandPanel()->SetBandText(QStringLiteral("1200:1400"));
    ClickIn("btVerify");
    response.WaitForCurves();
    ASSERT_TRUE(response.Verification().has_value());
    EXPECT_FALSE(response.Verification()->WholeTrace);
    // Both band edges count: 1200, 1250, 1300, 1350 and 1400 MHz are 5 points at the 50 MHz
    // spacing.
    EXPECT_EQ(response.Verification()->Points, 5u) << "1200, 1250, ..., 1400 MHz";
}

TEST_F(LiveLoopTest, ContinuousMeasuresOnEachTickWhileShownAndConnectedNewestOnly) {
    Show(AnalyzerEdition::FourPort);
    TResponseFrm& response = Open();
    ASSERT_NE(continuousTimer_, nullptr);
    EXPECT_FALSE(InResponse<QCheckBox>("cbContinuous")->isEnabled());
    // Without noise each measurement of the same DUT would be equal, and a new one could not be
    // told from a repeat of the old.
    Connect(QStringLiteral("; Noise:0.01"));
    ClickIn("cbContinuous");
    ASSERT_TRUE(continuousTimer_->IsRunning());
    EXPECT_EQ(continuousTimer_->Interval(), TResponseFrm::ContinuousInterval);

    std::vector<TComplex> seen;
    // The timer is fired by hand, so no real time passes, and each measurement is waited for
    // before the next tick.
    for (int tick = 0; tick < 3; ++tick) {
        continuousTimer_->Fire();
        response.WaitForCurves();
        EXPECT_TRUE(InResponse<QLabel>("DutLabel")->text().startsWith(QStringLiteral("measured, port 1, ")));
        // Index 10 of 21 is the middle of the sweep, 1.5 GHz.
        seen.push_back(response.Trace().Reflection[10]);
    }
    // Each tick a new measurement, with new noise.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);

    // The check box stays ticked throughout. Hiding only pauses the timer, and showing the window
    // starts it again without another click.
    response.hide();
    EXPECT_FALSE(continuousTimer_->IsRunning()) << "a hidden window measures nothing";
    response.show();
    EXPECT_TRUE(continuousTimer_->IsRunning());
    // The same button disconnects when a session is open.
    Click("btConnect");
    EXPECT_FALSE(continuousTimer_->IsRunning()) << "nor a disconnected one";
}

TEST_F(LiveLoopTest, CapturedStatesAreNamedRenamedRemovedAndKeptWithTheSettings) {
    Show(AnalyzerEdition::FourPort);
    Choose("cbCircuit", 1);
    Click("rbE24");
    TResponseFrm& response = Open();
    response.BandPanel()->SetBandText(QStringLiteral("2400:2500"));
    // Two loads of an antenna at 31 points: the spread of each alone, then of both as states.
    const auto writeLoad = [&](const char* name, double r, double l) {
        // Each load is r, l and 2.2 pF in series, written as its reflection against 50 ohm. The
        // steps of 10 MHz run from 2300 to 2600 MHz, which makes 31 points and reaches past the
        // band on both sides.
        std::vector<double> f;
        std::vector<TComplex> g;
        for (int i = 0; i <= 30; ++i) {
            f.push_back(2300e6 + 10e6 * i);
            const double w = 2 * std::numbers::pi * f.back();
            const TComplex z{r, w * l - 1 / (w * 2.2e-12)};
            g.push_back((z - 50.0) / (z + 50.0));
        }
        WriteFile(QString::fromLatin1(name), QByteArray::fromStdString(OnePortTouchstoneText({}, f, g)));
        return PathOf(QString::fromLatin1(name));
    };
    const QString a = writeLoad("a.s1p", 15, 2.5e-9), b = writeLoad("b.s1p", 30, 2.7e-9);
    std::vector<std::vector<double>> alone;
    for (const QString& file : {a, b}) {
        LoadDut(file);
        // The curve is copied, since the next DUT loaded changes the one held by the plot.
        alone.push_back(response.FrequencyPlot()->Overlay().MinDb);
        ASSERT_EQ(alone.back().size(), 31u);
    }
    // If both loads gave the same curve, the comparison with the smaller of the two below would
    // prove nothing.
    ASSERT_NE(alone[0], alone[1]);
    EXPECT_FALSE(InResponse<QPushButton>("btRemoveState")->isEnabled());
    for (const QString& file : {a, b}) {
        LoadDut(file);
        ClickIn("btCaptureState");
    }
    EXPECT_EQ(response.StateNames(), (QStringList{QStringLiteral("State 1"), QStringLiteral("State 2")}));
    // Each trial counts on its worst state: the worst trial over both is the worse of each's worst.
    const std::vector<double>& both = response.FrequencyPlot()->Overlay().MinDb;
    ASSERT_EQ(both.size(), 31u);
    // The lowest value over trials and states is the same in whichever order it is taken, so it
    // can be built from the two separate curves. Where one load alone gives 12 dB and the other 9
    // dB, both together give 9 dB.
    for (std::size_t k = 0; k < both.size(); ++k)
        EXPECT_DOUBLE_EQ(both[k], std::min(alone[0][k], alone[1][k])) << k;

    // Renamed in place; a name another state has, or none, is refused.
    auto* states = InResponse<QListWidget>("lbStates");
    // Renames as a user does: F2 opens an editor on the current row, which needs the row selected
    // and the list in focus, and Return ends it.
    const auto rename = [&](int row, const QString& name) {
        QListWidgetItem* item = states->item(row);
        states->scrollToItem(item);
        states->setCurrentItem(item);
        states->setFocus();
        QTest::keyClick(states, Qt::Key_F2);
        // The editor is a child of the viewport while a name is being edited, so one left over
        // from an earlier rename could be found in its place.
        auto* editor = states->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        // The list takes the text once the event loop runs, and the closed editor goes.
        QCoreApplication::processEvents();
        // Handling pending events does not by itself carry out deferred deletes here, so they are
        // sent explicitly to remove the closed editor before the next rename.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settle();
        response.WaitForBand();
    };
    rename(0, QStringLiteral("Hand near"));
    rename(1, QStringLiteral("Hand near"));
    EXPECT_TRUE(response.LiveStatus().contains(QStringLiteral("another state has that name"))) << response.LiveStatus().toStdString();
    // A name of blanks only counts as none. After both refusals the row keeps State 2.
    rename(1, QStringLiteral(" "));
    EXPECT_TRUE(response.LiveStatus().contains(QStringLiteral("a state needs a name"))) << response.LiveStatus().toStdString();
    EXPECT_EQ(response.StateNames(), (QStringList{QStringLiteral("Hand near"), QStringLiteral("State 2")}));
    // Renaming the first state freed the name State 1 while State 2 is still taken, so the third
    // capture becomes State 1 and not State 3.
    LoadDut(a);
    ClickIn("btCaptureState");
    EXPECT_EQ(response.StateNames(),
              (QStringList{QStringLiteral("Hand near"), QStringLiteral("State 2"), QStringLiteral("State 1")}))
        << "a new one takes the first free number";
    // Removal acts on the current row, here State 2; the other two keep their order.
    states->setCurrentRow(1);
    ClickIn("btRemoveState");
    EXPECT_EQ(response.StateNames(), (QStringList{QStringLiteral("Hand near"), QStringLiteral("State 1")}));

    Close();
    Show(AnalyzerEdition::FourPort);
    // The lookup is repeated after the restart, since response and states belonged to the closed
    // window.
    TResponseFrm& again = Open();
    again.WaitForBand();
    EXPECT_EQ(again.StateNames(), (QStringList{QStringLiteral("Hand near"), QStringLiteral("State 1")}));
    // Index 1 is port 2, for which nothing was captured.
    Choose("cbPort", 1);
    EXPECT_TRUE(again.StateNames().isEmpty()) << "the states belong to port 1";
}

} // namespace
} // namespace zemra::test
