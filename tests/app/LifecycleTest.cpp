/*
 * Starts, uses and closes the main window under different surroundings, then checks what it shows,
 * what it writes to Zemra_PXI.ini and how it lets go of its font and driver session. A test that
 * needs another settings location or driver folder sets it before Show, because the window picks
 * both up as it starts. Input goes through controls found by name, and messages_ collects what the
 * window reports. Results of closing are read after Close, from files on disk and from the log of
 * driver calls in standIn_. References to the window must not be used beyond that point.
 */
#include "AppTestSupport.h"
#include "LbButtons/TLbButton.h"
#include "analyzer/DriverLibrary.h"
#include "settings/ModelFile.h"
#include "settings/SettingsLocation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <algorithm>
#include <cstddef>

namespace zemra::test {
namespace {

// Adds nothing to WindowTest; the empty subclass gives these tests a suite name of their own.
class LifecycleTest : public WindowTest {};

TEST_F(LifecycleTest, FirstStartWithoutASettingsFileShowsPortOneAtTheDefaults) {
    TCommonFrm& window = Show();
    EXPECT_EQ(window.windowTitle(), "Zemra PXI  v2.1");
    EXPECT_EQ(Find<QLabel>("lbKey")->text(), "S2");
    EXPECT_EQ(window.SelectedPort(), 0);
    // The panels below show only the selected port, so the models of all the ports are compared
    // here.
    for (int p = 0; p < PortCount; ++p)
        EXPECT_EQ(window.PortModels().Port(p), DefaultPortModel()) << "port index " << p;

    const QStringList panels = {PanelText(0), PanelText(1), PanelText(2), PanelText(3)};
    EXPECT_EQ(panels, (QStringList{"1 nH", "50 Ohm", "1 pF", "20 mS"}));
    EXPECT_EQ(Find<QLabel>("LB1")->text(), "L = ");
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), 0);
    EXPECT_TRUE(Find<QAbstractButton>("rbNone")->isChecked());
    EXPECT_TRUE(Find<QAbstractButton>("rbSmooth")->isChecked());

    // With no stored path, the fixture path starts out as the program directory. The expected text
    // uses native separators because that is the form in which the window hands both paths out.
    const QString programDirectory = QDir::toNativeSeparators(ProgramDir());
    EXPECT_EQ(window.ProgramDirectory(), programDirectory);
    EXPECT_EQ(window.FixturePath(), programDirectory);
    EXPECT_EQ(window.NamePrefix(), "Prefix_");
    EXPECT_EQ(Find<QLineEdit>("EditPrefix")->text(), "Prefix_");
    EXPECT_EQ(Find<QLabel>("lbNames")->text(), "File names:    Prefix_Port[#].s2p");
    EXPECT_EQ(Find<QLabel>("s2pPath")->toolTip(), QDir::toNativeSeparators(dir_.path()));

    EXPECT_EQ(Find<QLineEdit>("OptionStringEdit")->text(), "Simulate=false, Visible=true");
    EXPECT_EQ(Find<QLineEdit>("VISAResourceEdit")->text(), "PXI1Slot3");
    EXPECT_EQ(Find<TLbButton>("btConnect")->Caption(), "Connect");
    EXPECT_EQ(Find<QWidget>("pnConnect")->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_TRUE(IsStandInStatus(StatusText())) << StatusText().toStdString();
    // Loading the driver and opening a session are separate steps: the library is already loaded
    // while the button still reads Connect.
    EXPECT_TRUE(window.Link().DriverLoaded());
    EXPECT_TRUE(messages_.empty());
}

// A program folder that cannot be written: the settings come from and go to the user's folder,
// and a fresh start writes into the user's output folder.
TEST_F(LifecycleTest, UnwritableProgramFolderUsesTheUsersFolders) {
    // Both paths end in a separator: the file name is appended directly below, and FixturePath is
    // compared with the output path character by character.
    const QString configuration = QDir::toNativeSeparators(PathOf(QStringLiteral("config"))) + QDir::separator();
    const QString output = QDir::toNativeSeparators(PathOf(QStringLiteral("output"))) + QDir::separator();
    ASSERT_TRUE(QDir().mkpath(configuration) && QDir().mkpath(output));
    // The lambda holds references to the two local strings, so it can be called only while this
    // test body runs. It gives the same answer whatever directory it is passed.
    location_ = [&](const std::string&) {
        return SettingsLocation{configuration.toStdString(), output.toStdString(), true};
    };
    // Written before Show, which reads it. It has a NamePrefix but no FixturePath, so the prefix
    // must come from the file and the path from the location's output folder.
    QFile settings(configuration + QStringLiteral("Zemra_PXI.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Zemra]\r\nNamePrefix=User_\r\n");
    settings.close();

    TCommonFrm& window = Show();
    EXPECT_EQ(window.NamePrefix(), "User_");
    EXPECT_EQ(window.FixturePath(), output);
    Close();

    EXPECT_TRUE(ReadFile(QStringLiteral("config/Zemra_PXI.ini")).contains("FixturePath=" + output.toUtf8()));
    // Checked as well as the file above: a save into both folders would otherwise pass unnoticed.
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Zemra_PXI.ini"))));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LifecycleTest, TextTypedButNotCommittedIsSavedAtClose) {
    const struct {
        const char* Control;
        const char* Typed;
        // A whole line with the breaks on both sides, so that R0=75 is not met by R0=750 or by a
        // longer key that ends in R0.
        const char* Saved;
    } cases[] = {
        {"EditPrefix", "New_", "\r\nNamePrefix=New_\r\n"},
        {"EditPrefix", "../up_", "\r\nNamePrefix=Prefix_\r\n"}, // refused as on leaving the box
        {"Edit2", "75", "\r\nR0=75\r\n"},
    };
    // Each case needs a new window and no settings file. If the first case's file stayed, the
    // second window would start with New_, and refusing ../up_ could no longer be told by the
    // return to Prefix_.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Show();
        // The two kinds of control take their text through different helpers. The loop sends no
        // Return of its own before Close.
        if (qobject_cast<QLineEdit*>(Find<QWidget>(c.Control)))
            TypeInto(c.Control, QString::fromLatin1(c.Typed));
        else
            EditPanel(c.Control, QString::fromLatin1(c.Typed));
        Close();
        const QByteArray saved = ReadFile(QStringLiteral("Zemra_PXI.ini"));
        EXPECT_TRUE(saved.contains(c.Saved)) << saved.toStdString();
        QFile::remove(PathOf(QStringLiteral("Zemra_PXI.ini")));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LifecycleTest, EachEditionHasItsPortListAndLabel) {
    const struct {
        AnalyzerEdition Edition;
        QStringList Ports;
        const char* Label;
    } cases[] = {
        {AnalyzerEdition::TwoPort, {"1", "2"}, "S2"},
        {AnalyzerEdition::FourPort, {"1", "2", "3", "4"}, "S4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Show(c.Edition);
        // Looked up again in each pass, since Close ends the window that owned the previous box.
        auto* cbPort = Find<QComboBox>("cbPort");
        QStringList ports;
        for (int i = 0; i < cbPort->count(); ++i)
            ports << cbPort->itemText(i);
        EXPECT_EQ(ports, c.Ports);
        EXPECT_EQ(cbPort->currentIndex(), 0);
        EXPECT_EQ(Find<QLabel>("lbKey")->text(), c.Label);
        EXPECT_TRUE(messages_.empty());
        Close();
    }
}

TEST_F(LifecycleTest, UnconfiguredEditionSaysSoClosesAndStillWritesTheSettingsFile) {
    TCommonFrm& window = Show(AnalyzerEdition::Unconfigured);
    EXPECT_EQ(Find<QComboBox>("cbPort")->count(), 0);
    // An empty QComboBox has the current index -1, and the window reports having no port by the
    // same value.
    EXPECT_EQ(window.SelectedPort(), -1);
    EXPECT_EQ(Find<QLabel>("lbKey")->text(), "R");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].Caption, "Error!");
    EXPECT_EQ(messages_[0].Text, "The plugin must be run from the main application.");
    EXPECT_EQ(messages_[0].Icon, QMessageBox::NoIcon);

    // The message comes during Show, but the window goes only once the event loop has run. It is
    // then hidden and not yet destroyed, so the reference still serves until Close.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    // The models were loaded all the same, though no port can be shown.
    EXPECT_EQ(window.PortModels().Port(3), DefaultPortModel());
    Close();
    EXPECT_TRUE(QFile::exists(PathOf("Zemra_PXI.ini")));
    // Still the one message from the start: closing and saving added none.
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(LifecycleTest, DestructionSavesThenReleasesFontSessionAndDriver) {
    TCommonFrm& window = Show();
    // Copied now because the handle is needed after the window is gone. Qt returns -1 for a font
    // it could not register, so zero is a valid handle.
    const int font = window.PrivateFontHandle();
    ASSERT_GE(font, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(font), QStringList{"Lirra Tahoma"});
    Click("btConnect");
    ASSERT_NE(window.Link().DriverSession(), 0u);
    Close();
    EXPECT_TRUE(QFile::exists(PathOf("Zemra_PXI.ini")));
    // Qt lists no families for a handle once its font has been removed, which shows the release.
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(font).isEmpty());
    EXPECT_TRUE(messages_.empty());
    const std::vector<std::string> log = standIn_.Log();
    // One close, and nothing logged after it: the session is neither closed twice nor used once
    // closed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "close()"), 1);
    EXPECT_EQ(log.back(), "close()");
}

// A logoff or shutdown asks the application to save its data and may end it without closing the
// window: the settings are written then, as at a close.
TEST_F(LifecycleTest, SessionEndSavesTheSettingsAsAtClose) {
    Show();
    TypeInto("EditPrefix", "Session_");
    // Return commits the prefix. The check below shows that committing alone writes no file, so
    // the file found later must come from the signal.
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    ASSERT_FALSE(QFile::exists(PathOf("Zemra_PXI.ini")));
    // The session manager the signal carries is not used by the window, and cannot be made in a test.
    alignas(std::max_align_t) char manager[64] = {};
    // In Qt's argument array, entry 0 is for the return value, null for a signal, and entry 1
    // points to the first parameter. A slot that read its session manager would therefore read the
    // zeroed buffer.
    void* arguments[] = {nullptr, manager};
    // Sends the signal by its index, which needs no real QSessionManager object as an ordinary
    // emit would.
    QMetaObject::activate(qApp, QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest).methodIndex(),
                          arguments);
    ASSERT_TRUE(QFile::exists(PathOf("Zemra_PXI.ini")));
    // Read back while the window is still open, so the save at close cannot have supplied the
    // value.
    EXPECT_EQ(LoadModelFile(PathOf("Zemra_PXI.ini").toStdString()).NamePrefix, "Session_");
}

// Closing while an apply is asked for or running: the apply ends with its last driver call before
// the session is closed, and the settings file is still written.
TEST_F(LifecycleTest, ClosingLetsARunningApplyEndBeforeTheSessionCloses) {
    TCommonFrm& window = Show();
    Click("btConnect");
    ASSERT_NE(window.Link().DriverSession(), 0u);
    // Called directly, with Close right after it, so that the test itself does not wait for the
    // apply.
    window.btApplyClick();
    Close();
    EXPECT_TRUE(QFile::exists(PathOf("Zemra_PXI.ini")));
    // The default edition has ports 1 and 2, so the file for port 2 shows that the apply reached
    // its last port.
    EXPECT_TRUE(QFile::exists(PathOf("Prefix_Port2.s2p")));
    const std::vector<std::string> log = standIn_.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close()");
    EXPECT_EQ(std::count(log.begin(), log.end(), "close()"), 1);
    // The quotes are part of the searched text, so a longer port name beginning with Port2 would
    // not match.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& call) {
        return call.find("\"Channel1:Port2\"") != std::string::npos;
    })) << "the apply set the last port before the close";
}

TEST_F(LifecycleTest, ASettingsFileThatCannotBeWrittenIsShownAndTheSessionIsStillClosed) {
    TCommonFrm& window = Show();
    Click("btConnect");
    const ViSession session = window.Link().DriverSession();
    ASSERT_NE(session, 0u);
    // A directory in the file's place cannot be replaced by the file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Zemra_PXI.ini")));
    // The directory is made after Show, so the start is not disturbed and only the save at Close
    // fails.
    const int font = window.PrivateFontHandle();
    Close();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(messages_[0].Caption, "Zemra PXI");
    EXPECT_TRUE(messages_[0].Text.contains("Zemra_PXI.ini")) << messages_[0].Text.toStdString();
    // The failed save must not cut the rest of the shutdown short: the font is still released and
    // the session still closed.
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(font).isEmpty());
    const std::vector<std::string> log = standIn_.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close()");
}

TEST_F(LifecycleTest, WithoutTheDriverTheStatusBarSaysSoAndConnectDoesNothing) {
    // The test's own folder holds no driver. This has to be set before Show, when the window tries
    // to load one.
    driverDirectory_ = dir_.path();
    TCommonFrm& window = Show();
    const QString expected = QStringLiteral("Can not load the IVI-C driver (%1)")
                                 .arg(QString::fromStdString(DriverLibrary::FileName()));
    if (window.Link().DriverLoaded())
        GTEST_SKIP() << "the driver is installed in the system's library paths";
    EXPECT_EQ(StatusText(), expected);
    Click("btConnect");
    // The same text as before the click: Connect must not replace the reason with a message of its
    // own.
    EXPECT_EQ(StatusText(), expected);
    EXPECT_EQ(Find<TLbButton>("btConnect")->Caption(), "Connect");
}

} // namespace
} // namespace zemra::test
