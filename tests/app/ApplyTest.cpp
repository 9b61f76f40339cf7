/*
 * Drives the main window through connecting, changing controls and applying, and counts the
 * applies that result. The tests share a clock, now_, and a timer that runs only when a test fires
 * it, so the 200 ms debounce is checked without waiting. An apply needs an open session, so most
 * tests start from Connected(). Moving the clock does not run a pending apply; that takes a
 * separate call to Fire().
 */
#include "AppTestSupport.h"
#include "LbButtons/TLbButton.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>

namespace zemra::test {
namespace {

class ApplyTest : public WindowTest {
protected:
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void; a
    // failed connection is reported and the test goes on.
    TCommonFrm& Connected() {
        TCommonFrm& window = Show();
        Click("btConnect");
        EXPECT_NE(window.Link().DriverSession(), 0u);
        return window;
    }
    void Later(std::uint32_t ms) { now_ += ms; }
};

TEST_F(ApplyTest, ConnectLightsTheLampAndDisconnectPutsItOut) {
    TCommonFrm& window = Connected();
    EXPECT_EQ(Find<QWidget>("pnConnect")->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(Find<TLbButton>("btConnect")->Caption(), "Disconnect");
    // The driver's message, and what the click did.
    EXPECT_EQ(StatusText(), "Status: Success. Connected to \"PXI1Slot3\".");
    Click("btConnect");
    EXPECT_EQ(window.Link().DriverSession(), 0u);
    Settle();
    EXPECT_EQ(StatusText(), "Disconnected from \"PXI1Slot3\".");
    EXPECT_EQ(Find<QWidget>("pnConnect")->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(Find<TLbButton>("btConnect")->Caption(), "Connect");

    // With no resource name the same button must leave the session at 0 and its caption at
    // Connect, and the status must say more than success.
    TypeInto("VISAResourceEdit", "");
    QTest::keyClick(Find<QWidget>("VISAResourceEdit"), Qt::Key_Backspace);
    Click("btConnect");
    EXPECT_EQ(window.Link().DriverSession(), 0u);
    EXPECT_EQ(Find<TLbButton>("btConnect")->Caption(), "Connect");
    EXPECT_TRUE(StatusText().startsWith("Status: ")) << StatusText().toStdString();
    EXPECT_NE(StatusText(), "Status: Success.");
}

TEST_F(ApplyTest, ChangesApplyOnlyWithImmediateApplyButApplyAlwaysDoes) {
    Connected();
    MoveSlider("TB1", 3);
    Click("rbEmbed");
    EXPECT_EQ(AppliesSeen(), 0);
    Click("btApply");
    EXPECT_EQ(AppliesSeen(), 1);
    EXPECT_TRUE(QFile::exists(PathOf("Prefix_Port1.s2p")));
    EXPECT_TRUE(QFile::exists(PathOf("Prefix_Port2.s2p")));

    Click("cbImmediate");
    Later(1000);
    Choose("cbCircuit", 3);
    EXPECT_EQ(AppliesSeen(), 2);
}

TEST_F(ApplyTest, ImmediateChangesGoThroughTheDebounceWithTheLastState) {
    TCommonFrm& window = Connected();
    Click("cbImmediate");
    Later(1000);
    MoveSlider("TB2", 1);
    EXPECT_EQ(AppliesSeen(), 1) << "more than 200 ms after the last apply: at once";
    EXPECT_FALSE(timer_->IsRunning());

    // Traced from the apply at 0 ms: the slider at 50 ms starts the timer, the radio button and
    // btApply at 100 ms join it, and firing at 200 ms makes the second apply.
    Later(50);
    MoveSlider("TB2", 4);
    EXPECT_EQ(AppliesSeen(), 1);
    EXPECT_TRUE(timer_->IsRunning());
    EXPECT_EQ(timer_->Interval(), 200);
    Later(50);
    Click("rbDeembed");
    Click("btApply");
    EXPECT_EQ(timer_->Starts(), 1) << "a running timer is not restarted";
    EXPECT_EQ(AppliesSeen(), 1);

    Later(100);
    timer_->Fire();
    EXPECT_EQ(AppliesSeen(), 2);
    EXPECT_FALSE(timer_->IsRunning());
    // rbDeembed was clicked after the timer started, so seeing it here proves that the apply takes
    // the state at firing, not at the request.
    const VexoNASim_PortState port1 = standIn_.Port(window.Link().DriverSession(), "Channel1:Port1");
    EXPECT_EQ(port1.DeembedFileState, 1);
    EXPECT_EQ(QString::fromLocal8Bit(port1.DeembedFileName),
              QDir::toNativeSeparators(PathOf("Prefix_Port1.s2p")));
}

TEST_F(ApplyTest, APortChangeThatShowsAnotherActionOrModeRequestsAnApply) {
    const struct {
        const char* Port2Action;
        const char* Port2Mode;
        int Applies;
    } cases[] = {
        {"rbNone", "rbSmooth", 0},
        {"rbEmbed", "rbSmooth", 1},
        {"rbNone", "rbE12", 1},
        {"rbDeembed", "rbE6", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Port2Action) + " " + c.Port2Mode);
        Connected();
        Choose("cbPort", 1);
        Click(c.Port2Action);
        Click(c.Port2Mode);
        // Port 2 is set up and left before cbImmediate goes on, so only the later return to it can
        // apply.
        Choose("cbPort", 0);
        Click("cbImmediate");
        const int before = AppliesSeen();
        Later(1000);
        Choose("cbPort", 1);
        // When both action and mode differ, the first request applies at once and the second waits
        // in the timer, which gives the 2 of the last case.
        if (timer_->IsRunning()) {
            Later(200);
            timer_->Fire();
        }
        EXPECT_EQ(AppliesSeen() - before, c.Applies);
        EXPECT_TRUE(Find<QAbstractButton>(c.Port2Action)->isChecked());
        EXPECT_TRUE(Find<QAbstractButton>(c.Port2Mode)->isChecked());
        Close();
    }
}

TEST_F(ApplyTest, ApplyWithoutASessionDoesNothingVisible) {
    Show();
    const QString status = StatusText();
    Click("btApply");
    EXPECT_EQ(StatusText(), status);
    EXPECT_FALSE(QFile::exists(PathOf("Prefix_Port1.s2p")));
    EXPECT_EQ(AppliesSeen(), 0);
}

} // namespace
} // namespace zemra::test
