/*
 * Drives the main window through ini files written into the test's directory and checks what it
 * loads, shows, reports and writes back. Opening the window reads Zemra_PXI.ini and closing it
 * writes that file again, so a test writes its keys before Show and reads the saved text after
 * Close. Load Model and Save Model take their path from dialogAnswer_, which has to be set before
 * the click. Message boxes collect in messages_, so a loop that expects one message per pass
 * clears the list before the next pass.
 */
#include "AppTestSupport.h"
#include "Inplaced/TInplacedEdit.h"
#include "app/TDirectoryListBox.h"
#include "app/TValuePanel.h"
#include "fileio/EditLock.h"
#include "touchstone/TouchstoneReader.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>

namespace zemra::test {
namespace {

class ModelFileTest : public WindowTest {
protected:
    // The keys bring their own CRLF line ends and land directly under the section header. Call it
    // before Show, and again on each pass of a loop, because Close has by then replaced the text
    // with the window's own save.
    void WriteSettings(const QByteArray& keys) const {
        WriteFile(QStringLiteral("Zemra_PXI.ini"), "[Zemra]\r\n" + keys);
    }
    // The reference points into messages_, so it must not be used after the list is cleared. The
    // count is an EXPECT because ASSERT can't be used in a function that returns a value; the
    // static empty request gives the caller something to read when no message came.
    const MessageBoxRequest& OnlyMessage() const {
        static const MessageBoxRequest none;
        EXPECT_EQ(messages_.size(), 1u);
        return messages_.empty() ? none : messages_.front();
    }
};

TEST_F(ModelFileTest, TheDefaultStateIsSavedAsTheDefaultFile) {
    Show();
    Close();
    QFile fixture(QStringLiteral(ZEMRA_TEST_DATA_DIR "/settings_default.ini"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray expected = fixture.readAll();
    // The stored file carries a fixed path, while the window writes the directory of this run.
    // Only that line is adapted, in native separators and the local 8-bit encoding; everything
    // else is compared byte for byte, so key order, number format and line ends count too.
    expected.replace("FixturePath=D:\\Fixtures\\",
                     "FixturePath=" + QDir::toNativeSeparators(ProgramDir()).toLocal8Bit());
    EXPECT_EQ(ReadFile(QStringLiteral("Zemra_PXI.ini")), expected);
}

// Changes settings away from their defaults on port 1, closes, and compares a second window with
// the first. A value that was not saved would come back as its default and fail.
TEST_F(ModelFileTest, TheWindowReopensAsItWasLeft) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
    TCommonFrm& first = Show();
    Click("rbEmbed");
    Choose("cbPort", 1);
    Choose("cbCircuit", 6);
    Click("rbE24");
    MoveSlider("TB3", -7);
    first.SetSlotValue(ElementSlot::G1, 3.3e-3);
    TypeInto("EditPrefix", "Run7_");
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    auto* list = Find<TDirectoryListBox>("DirectoryListBox1");
    ASSERT_TRUE(list->SetDirectory(dir_.filePath(QStringLiteral("out"))));
    // Taken as copies before Close, so the comparison with the second window does not depend on
    // the first one still being there.
    const PortModelTable models = first.PortModels();
    const QString fixturePath = first.FixturePath();
    Close();

    TCommonFrm& second = Show();
    EXPECT_EQ(second.PortModels(), models);
    EXPECT_EQ(second.SelectedPort(), 1);
    EXPECT_EQ(second.NamePrefix(), "Run7_");
    EXPECT_EQ(second.FixturePath(), fixturePath);
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), 6);
    EXPECT_TRUE(Find<QAbstractButton>("rbE24")->isChecked());
    EXPECT_EQ(Find<QSlider>("TB3")->value(), -7);
    // Label and value show that circuit 6 of port 1 was brought back into the panels, not just
    // into the table. PanelText counts from 0 and the widgets from 1, so LB2 belongs to
    // PanelText(1); 3.3e-3 is shown there as 3.3 mS.
    EXPECT_EQ(Find<QLabel>("LB2")->text(), "G1 = ");
    EXPECT_EQ(PanelText(1), "3.3 mS");
    EXPECT_TRUE(messages_.empty());
}

// A port number outside the edition's list falls back to port 0: 3 is refused with TwoPort but
// taken with FourPort, where 4 is the first one too many. Hexadecimal is read as well, and 0x1
// must give 1, which the fallback could not produce.
TEST_F(ModelFileTest, TheSelectedPortComesFromTheFileWhenTheListHasIt) {
    const struct {
        AnalyzerEdition Edition;
        const char* Line;
        int Selected;
    } cases[] = {
        {AnalyzerEdition::TwoPort, "cbPort=1", 1},  {AnalyzerEdition::TwoPort, "cbPort=3", 0},
        {AnalyzerEdition::TwoPort, "cbPort=-1", 0}, {AnalyzerEdition::TwoPort, "cbPort=0x1", 1},
        {AnalyzerEdition::FourPort, "cbPort=3", 3}, {AnalyzerEdition::FourPort, "cbPort=4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        WriteSettings(QByteArray(c.Line) + "\r\nCircuit1=7\r\nCircuit3=5\r\n");
        TCommonFrm& window = Show(c.Edition);
        EXPECT_EQ(window.SelectedPort(), c.Selected);
        // Compared with the table rather than a fixed number, since the selected port may be 0,
        // for which the file has no Circuit key.
        EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), window.PortModels().Circuit(c.Selected));
        EXPECT_EQ(window.PortModels().Circuit(1), 7);
        EXPECT_EQ(window.PortModels().Circuit(3), 5) << "ports the edition does not offer are loaded too";
        Close();
    }
}

// A Q or its frequency that cannot be used is named with its slot's R or G kept, from the settings
// file at the start and from Load Model; another value that cannot be read takes its default silently.
TEST_F(ModelFileTest, AQThatCannotBeUsedIsShownAndItsSlotKeepsItsLoss) {
    // Each part has just one unusable key: L has a good frequency but a Q of 0, C has a good Q of
    // 40 but a frequency of -1. Either one drops the slot's whole part. R0=3 is there to show that
    // the loss survives, and L0=abc is the value that fails without a message.
    const QByteArray odd = "[Zemra]\r\nR0=3\r\nL0=abc\r\n[ZemraParts]\r\nQL0=0\r\nQFreqL0=1e9\r\nQLawL0=1\r\n"
                           "QC0=40\r\nQFreqC0=-1\r\nQLawC0=1\r\n";
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "Load Model" : "the settings file");
        const QString name = loaded ? QStringLiteral("odd.ini") : QStringLiteral("Zemra_PXI.ini");
        WriteFile(name, odd);
        TCommonFrm& window = Show();
        if (loaded) {
            // This pass opens without a settings file, so the list is still empty here and the one
            // message counted below comes from Load Model.
            EXPECT_TRUE(messages_.empty());
            dialogAnswer_ = name;
            Click("btLoadModel");
        }
        const QString text = OnlyMessage().Text;
        EXPECT_TRUE(text.startsWith(QDir::toNativeSeparators(PathOf(name)))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("QL0=0 is not a Q above 0; the slot's loss R is used.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("QFreqC0=-1 is not a frequency above 0; the slot's loss G is used.")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("L0=abc"))) << text.toStdString();
        // An empty SlotParts means nothing of the part is kept, not even the frequency or law that
        // could be read.
        EXPECT_EQ(window.PortParts()[0][ElementSlot::L], SlotParts{});
        EXPECT_EQ(window.PortParts()[0][ElementSlot::C], SlotParts{});
        EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::R, 0), 3);
        // The default that replaces the unreadable abc, which the message does not name.
        EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::L, 0), 1e-9);
        EXPECT_EQ(PanelText(1), QStringLiteral("3 Ohm"));
        Close();
        messages_.clear();
        // Close has just written this file. Without the removal the Load Model pass would open
        // with the state left by the pass before instead of the defaults.
        QFile::remove(PathOf(QStringLiteral("Zemra_PXI.ini")));
    }
}

// A save while another run edits the same file (zemra-match --write) writes nothing and says who holds
// the file: Save Model and the settings file as the window closes alike.
TEST_F(ModelFileTest, ASaveWhileAnotherRunEditsTheFileSaysWhoHoldsIt) {
    // The test takes the lock itself under the other program's name, so the process number in the
    // message is that of the test.
    const QString holder =
        QStringLiteral("another run edits this file: zemra-match, process %1").arg(QCoreApplication::applicationPid());
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "Save Model");
        const QString name = closing ? QStringLiteral("Zemra_PXI.ini") : QStringLiteral("bench.ini");
        const QByteArray before = "[Zemra]\r\nNamePrefix=Old_\r\n";
        // Needed on both passes: closing the window at the end of the first one writes
        // Zemra_PXI.ini, and the second pass compares that file with this text.
        WriteFile(name, before);
        Show();
        Click("rbDeembed");
        {
            // With a wait of 0 ms the lock is either taken at once or not at all. It is held to
            // the end of this block, so the blocked save and the checks on it belong inside, and
            // the save that must succeed comes after.
            const EditLock edit(QDir::toNativeSeparators(PathOf(name)).toStdString(), "zemra-match",
                                std::chrono::milliseconds(0));
            ASSERT_TRUE(edit.Held()) << edit.Reason();
            if (closing) {
                Close();
            } else {
                dialogAnswer_ = name;
                Click("btSaveModel");
            }
            const QString text = OnlyMessage().Text;
            EXPECT_TRUE(text.startsWith(QDir::toNativeSeparators(PathOf(name)))) << text.toStdString();
            EXPECT_TRUE(text.contains(holder)) << text.toStdString();
            EXPECT_EQ(ReadFile(name), before);
        }
        messages_.clear();
        // The closing pass has no window left at this point, so it opens a new one. Its Save Model
        // then goes to Zemra_PXI.ini itself, which shows that the file can be written once the
        // lock is gone.
        if (closing)
            Show();
        dialogAnswer_ = name;
        Click("btSaveModel");
        EXPECT_TRUE(messages_.empty());
        EXPECT_NE(ReadFile(name), before);
        Close();
    }
}

// Codes that match no button are shown as None and Smooth but kept in the table as 7 and 9. They
// are replaced only when a button changes its state and its click handler runs.
TEST_F(ModelFileTest, OddCodesShowAsNoneAndSmoothAndStayUntilAButtonChanges) {
    WriteSettings("Action0=7\r\nSmooth0=9\r\nAction1=0\r\nSmooth1=1\r\n");
    TCommonFrm& window = Show();
    EXPECT_TRUE(Find<QAbstractButton>("rbNone")->isChecked());
    EXPECT_TRUE(Find<QAbstractButton>("rbSmooth")->isChecked());
    EXPECT_EQ(window.PortModels().Action(0), 7) << "the buttons already showed None and Smooth";
    EXPECT_EQ(window.PortModels().Mode(0), 9);

    // Port 1 has other valid codes, so going there moves both button groups away from None and
    // Smooth. Coming back checks those two again, and this time their handlers run and write 2 and
    // 3 over the odd codes of port 0.
    Choose("cbPort", 1);
    Choose("cbPort", 0);
    EXPECT_EQ(window.PortModels().Action(0), 2) << "checking None ran its click handler";
    EXPECT_EQ(window.PortModels().Mode(0), 3);
}

TEST_F(ModelFileTest, ACircuitOutsideTheListLeavesTheValuesAlone) {
    // The Model list has an entry 9, the footprint, so 10 lies just past it. TrackL0=5 gives the
    // slider check below a stored position that differs from the one it moves to.
    WriteSettings("Circuit0=10\r\nTrackL0=5\r\n");
    TCommonFrm& window = Show();
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), -1);
    EXPECT_EQ(Find<QLabel>("LB1")->text(), "L = ");
    EXPECT_EQ(PanelText(0), "1.000 nH");
    // Without a circuit the picture is plain white. Both images are brought to the same pixel
    // format first, because QImage compares pixels only between images of equal format.
    QImage blank(251, 202, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(Find<QLabel>("ImageA")->pixmap().toImage().convertToFormat(QImage::Format_RGB32), blank);

    // The slider moves to 2 but the stored position stays 5: with no circuit selected, a panel has
    // no slot to write to. Typing 5n into the editor below likewise leaves the inductance at 1e-9.
    MoveSlider("TB1", 2);
    EXPECT_EQ(window.PortModels().TrackPosition(ElementSlot::L, 0), 5);
    Click("Edit1");
    auto* editor = Find<TValuePanel>("Edit1")->findChild<TInplacedEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "");
    QTest::keyClicks(editor, "5n");
    EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::L, 0), 1e-9);
    EXPECT_EQ(PanelText(0), "1.000 nH");
}

// A footprint port shows Footprint in the Model list, is applied as Apply computes it, and is saved
// as it was loaded, its part's path still relative to the file.
TEST_F(ModelFileTest, AFootprintIsAppliedAndSavedAsItWasLoaded) {
    // Port 0 has a footprint that can be computed from its text alone. Port 2 names a part file
    // that the test does not create, with a space in its path, to check that the quoted text is
    // carried through load and save.
    WriteSettings("Circuit0=9\r\nFootprint0=series R 50; shunt open\r\nCircuit2=9\r\n"
                  "Footprint2=shunt part:\"my parts/p.s2p\"@shunt\r\n");
    TCommonFrm& window = Show();
    EXPECT_EQ(Find<QComboBox>("cbCircuit")->currentIndex(), FootprintCircuit);
    Click("btConnect");
    ASSERT_NE(window.Link().DriverSession(), 0u);
    Click("btApply");
    Settle();
    EXPECT_TRUE(StatusText().startsWith("Status: Success. Applied to ")) << StatusText().toStdString();
    // 50 ohm in series between the two 50 ohm ports.
    const DutData written = ReadTouchstoneFile(PathOf(QStringLiteral("Prefix_Port1.s2p")).toStdString());
    // With no frequencies the loop would check nothing and the test would pass.
    ASSERT_FALSE(written.Frequencies.empty());
    for (std::size_t k = 0; k < written.Frequencies.size(); ++k) {
        // A series Z between ports of Z0 gives S11 = Z / (Z + 2 Z0) = 50 / 150 and S21 = 2 Z0 / (Z
        // + 2 Z0) = 100 / 150. The open shunt adds nothing, so the values hold at any frequency.
        EXPECT_NEAR(written.S.S11[k].real(), 1.0 / 3, 1e-8);
        EXPECT_NEAR(written.S.S21[k].real(), 2.0 / 3, 1e-8);
        EXPECT_NEAR(written.S.S21[k].imag(), 0, 1e-8);
    }
    Close();
    const QByteArray saved = ReadFile(QStringLiteral("Zemra_PXI.ini"));
    // The path stays relative, but its separator is written in the platform's form, so the
    // expected line is built with QDir::separator instead of repeating the text that was loaded.
    const QByteArray part = "Footprint2=shunt part:\"my parts" + QByteArray(1, QDir::separator().toLatin1()) +
                            "p.s2p\"@shunt\r\n";
    for (const QByteArray& line :
         {QByteArray("Circuit0=9\r\n"), QByteArray("Footprint0=series R 50; shunt open\r\n"), part})
        EXPECT_TRUE(saved.contains(line)) << line.toStdString() << " in\n" << saved.toStdString();
}

TEST_F(ModelFileTest, AMissingDirectoryIsReportedAndEverythingElseLoaded) {
    // The directory is never created. The path has native separators and a trailing one, the form
    // in which the message is expected to quote it.
    const QString missing =
        QDir::toNativeSeparators(dir_.filePath(QStringLiteral("gone"))) + QDir::separator();
    WriteSettings("cbPort=1\r\nNamePrefix=Fix_\r\nFixturePath=" + missing.toLocal8Bit() +
                  "\r\nL1=2.2E-9\r\nAction1=0\r\n");
    TCommonFrm& window = Show();
    const MessageBoxRequest& box = OnlyMessage();
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    EXPECT_TRUE(box.Text.contains(missing)) << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains("Zemra_PXI.ini")) << box.Text.toStdString();
    // Only the directory falls back, to the program's own. The other keys in the file still count,
    // among them those after the bad one.
    EXPECT_EQ(window.FixturePath(), QDir::toNativeSeparators(ProgramDir()));
    EXPECT_EQ(window.SelectedPort(), 1);
    EXPECT_EQ(window.NamePrefix(), "Fix_");
    EXPECT_EQ(window.PortModels().BaseValue(ElementSlot::L, 1), 2.2e-9);
    // The digit at the end of a key is the port, so keys ending in 1 leave port 0 at its default.
    EXPECT_EQ(window.PortModels().Port(0), DefaultPortModel());
    EXPECT_EQ(PanelText(0), "2.2 nH");
    EXPECT_TRUE(Find<QAbstractButton>("rbEmbed")->isChecked());
    Close();
    // The line break in front makes this a whole line; without it a longer key ending in L1 could
    // match.
    EXPECT_TRUE(ReadFile(QStringLiteral("Zemra_PXI.ini")).contains("\r\nL1=2.2E-9\r\n"));
}

TEST_F(ModelFileTest, APrefixThatLeadsElsewhereIsRefusedFromAFile) {
    // Both separators are refused, the backslash too on platforms where it is an ordinary
    // character in file names. The default prefix takes over and the rest of the file is still
    // loaded, as Circuit0 shows.
    for (const char* prefix : {"../up_", "sub/x_", "a\\b_"}) {
        SCOPED_TRACE(prefix);
        WriteSettings(QByteArray("NamePrefix=") + prefix + "\r\nCircuit0=2\r\n");
        TCommonFrm& window = Show();
        EXPECT_EQ(window.NamePrefix(), "Prefix_");
        EXPECT_EQ(Find<QLabel>("lbNames")->text(), "File names:    Prefix_Port[#].s2p");
        EXPECT_EQ(window.PortModels().Circuit(0), 2);
        EXPECT_TRUE(OnlyMessage().Text.contains(QString::fromLatin1(prefix)))
            << OnlyMessage().Text.toStdString();
        Close();
        messages_.clear();
    }
}

TEST_F(ModelFileTest, AnEmptyDirectoryKeyMeansTheProgramDirectoryAndNoKeyKeepsTheCurrentOne) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
    const QString out = QDir::toNativeSeparators(dir_.filePath(QStringLiteral("out"))) + QDir::separator();
    WriteFile(QStringLiteral("out.ini"), "[Zemra]\r\nFixturePath=" + out.toLocal8Bit() + "\r\n");
    WriteFile(QStringLiteral("none.ini"), "[Zemra]\r\nNamePrefix=\r\n");
    WriteFile(QStringLiteral("empty.ini"), "[Zemra]\r\nFixturePath=\r\n");
    TCommonFrm& window = Show();
    // The three files are loaded one after another into the same window, so their order matters.
    // out.ini sets the directory, none.ini has no such key and must keep it, and the empty key in
    // the last file must replace it. The last name is given without its extension and still has to
    // reach empty.ini.
    const struct {
        const char* File;
        QString FixturePath;
    } cases[] = {
        {"out.ini", out},
        {"none.ini", out},
        {"empty", QDir::toNativeSeparators(ProgramDir())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        dialogAnswer_ = QString::fromLatin1(c.File);
        Click("btLoadModel");
        EXPECT_EQ(window.FixturePath(), c.FixturePath);
    }
    EXPECT_EQ(window.NamePrefix(), "Prefix_") << "empty.ini has no NamePrefix key";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ModelFileTest, SaveAndLoadModelAskTheirDialogsAndLoadAppliesWhenImmediate) {
    TCommonFrm& window = Show();
    // No answer has been set yet, which stands for a cancelled dialog: the request is recorded but
    // no file may appear.
    Click("btSaveModel");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].DialogKind, FileDialogRequest::Save);
    EXPECT_EQ(dialogs_[0].NameFilters, (QStringList{"Ini files (*.ini)", "All files (*)"}));
    EXPECT_EQ(dialogs_[0].DefaultSuffix, "ini");
    EXPECT_EQ(dialogs_[0].Directory, QDir::toNativeSeparators(ProgramDir()));
    EXPECT_TRUE(QDir(dir_.path()).entryList(QStringList{"*.ini"}).isEmpty())
        << "a cancelled dialog does nothing";

    Click("rbDeembed");
    dialogAnswer_ = QStringLiteral("bench");
    Click("btSaveModel");
    // The answer had no extension, so the default suffix makes it bench.ini. Deembed is stored as
    // action 1.
    EXPECT_TRUE(ReadFile(QStringLiteral("bench.ini")).contains("\r\nAction0=1\r\n"));

    Click("btConnect");
    Click("btReset");
    Click("cbImmediate");
    now_ += 1000;
    dialogAnswer_ = PathOf(QStringLiteral("bench.ini"));
    Click("btLoadModel");
    // The cancelled save, the real save and this load make three, so the load's request is at
    // index 2.
    ASSERT_EQ(dialogs_.size(), 3u);
    EXPECT_EQ(dialogs_[2].DialogKind, FileDialogRequest::Open);
    EXPECT_EQ(dialogs_[2].NameFilters, dialogs_[0].NameFilters);
    EXPECT_EQ(dialogs_[2].Directory, QDir::toNativeSeparators(ProgramDir()));
    EXPECT_EQ(window.PortModels().Action(0), 1);
    EXPECT_TRUE(Find<QAbstractButton>("rbDeembed")->isChecked());
    // With Immediate on, the load leads to a single apply, although it sets several controls.
    EXPECT_EQ(AppliesSeen(), 1);

    EXPECT_TRUE(messages_.empty());
}

TEST_F(ModelFileTest, LoadingAModelFileThatDoesNotExistIsRefusedAndChangesNothing) {
    TCommonFrm& window = Show();
    // Action and prefix are moved away from their defaults first, so a load that reset the model
    // before finding the file missing would show up in the checks below.
    Click("rbDeembed");
    TypeInto("EditPrefix", "Kept_");
    QTest::keyClick(Find<QWidget>("EditPrefix"), Qt::Key_Return);
    Click("cbImmediate");
    const int applies = AppliesSeen();
    now_ += 1000;
    dialogAnswer_ = QStringLiteral("mistyped");
    Click("btLoadModel");
    const MessageBoxRequest& box = OnlyMessage();
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    // The message names the full path with the added extension, so the user sees which file was
    // looked for.
    EXPECT_TRUE(box.Text.contains(QDir::toNativeSeparators(PathOf(QStringLiteral("mistyped.ini")))))
        << box.Text.toStdString();
    EXPECT_TRUE(box.Text.contains("No such file or directory")) << box.Text.toStdString();
    EXPECT_EQ(window.PortModels().Action(0), 1);
    EXPECT_TRUE(Find<QAbstractButton>("rbDeembed")->isChecked());
    EXPECT_EQ(window.NamePrefix(), "Kept_");
    EXPECT_EQ(AppliesSeen(), applies) << "nothing is applied";
}

TEST_F(ModelFileTest, AnOutputDirectoryWithAControlCharacterIsRefusedFromAFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows creates no directory with a control character in its name";
#endif
    // The first literal is split because a hexadecimal escape takes in the hex digits that follow:
    // written in one piece, \x01b would be the single character 0x1b instead of 0x01 and a b.
    for (const char* name : {"a\x01"
                             "b",
                             "tab\there"}) {
        SCOPED_TRACE(name);
        // The directory exists: it is refused for its name alone.
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromLatin1(name)));
        const QString stored = QDir::toNativeSeparators(dir_.filePath(QString::fromLatin1(name)));
        WriteSettings("NamePrefix=Fix_\r\nFixturePath=" + stored.toLocal8Bit() + "\r\n");
        TCommonFrm& window = Show();
        // The output path and the directory list both fall back to the program directory, while
        // the prefix from the same file is still taken.
        EXPECT_EQ(window.FixturePath(), QDir::toNativeSeparators(ProgramDir()));
        EXPECT_EQ(Find<TDirectoryListBox>("DirectoryListBox1")->Directory(),
                  QDir::toNativeSeparators(dir_.path()));
        EXPECT_EQ(window.NamePrefix(), "Fix_");
        EXPECT_TRUE(OnlyMessage().Text.contains("control character")) << OnlyMessage().Text.toStdString();
        EXPECT_FALSE(OnlyMessage().Text.contains(QLatin1Char(name[1] == 'a' ? '\x01' : '\t')))
            << "shown escaped";
        Close();
        EXPECT_FALSE(ReadFile(QStringLiteral("Zemra_PXI.ini")).contains(name[1] == 'a' ? "\x01" : "\t"));
        messages_.clear();
    }
}

} // namespace
} // namespace zemra::test
