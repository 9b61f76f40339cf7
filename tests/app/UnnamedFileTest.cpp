#include "AppTestSupport.h"
#include "PartFiles.h"
#include "app/TDirectoryListBox.h"
#include "app/TResponseFrm.h"
#include "settings/ModelFile.h"
#include "touchstone/PartFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <complex>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zemra::test {
namespace {

// Names the system's code page cannot hold, which a name stored as text (the prefix, the output
// directory) cannot be. On Windows, in code page 1252, "Łukasz", which a plain conversion turns into
// "Lukasz", another file; elsewhere names are UTF-8, which cannot hold a surrogate without its
// partner, which a plain conversion turns into a replacement character. A file is named by its path,
// which holds "Łukasz" too: only a name that is not text at all is refused there.
class UnnamedFileTest : public WindowTest {
protected:
    void SetUp() override {
#ifdef _WIN32
        if (GetACP() != 1252)
            GTEST_SKIP() << "the names hold for code page 1252, this system has " << GetACP();
#endif
    }

    static QString Unnamed() {
#ifdef _WIN32
        return QStringLiteral("\u0141ukasz");
#else
        return QStringLiteral("x") + QChar(0xD800) + QStringLiteral("z");
#endif
    }
    // A name that is not text on any system: a surrogate without its partner.
    static QString NotText() {
        return QStringLiteral("x") + QChar(0xD800) + QStringLiteral("z");
    }
    // What a plain conversion makes of that: U+FFFD in the surrogate's place, another file.
    static QString NotTextLookAlike() {
        return NotText().replace(QChar(0xD800), QChar(0xFFFD));
    }

    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

TEST_F(UnnamedFileTest, SaveModelRefusesTheNameAndWritesNoOtherFile) {
    Show();
    const QStringList before = Entries();
    dialogAnswer_ = QDir::toNativeSeparators(PathOf(NotText() + QStringLiteral(".ini")));
    Click("btSaveModel");
    EXPECT_EQ(Entries(), before);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(messages_[0].Text.startsWith(dialogAnswer_ + QStringLiteral("\n\n"))) << messages_[0].Text.toStdString();
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("code page"))) << messages_[0].Text.toStdString();
}

TEST_F(UnnamedFileTest, LoadModelRefusesTheNameAndReadsNoOtherFile) {
    WriteFile(NotTextLookAlike() + QStringLiteral(".ini"), "[Zemra]\r\nNamePrefix=Other_\r\n");
    TCommonFrm& window = Show();
    dialogAnswer_ = QDir::toNativeSeparators(PathOf(NotText() + QStringLiteral(".ini")));
    Click("btLoadModel");
    EXPECT_EQ(window.NamePrefix(), "Prefix_");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("code page"))) << messages_[0].Text.toStdString();
}

// A model file is named by its path, so a name the code page cannot hold ("Łódź" and Cyrillic in
// one) is saved and loaded as it is.
TEST_F(UnnamedFileTest, AModelFileWhoseNameTheCodePageCannotHoldIsSavedAndLoaded) {
    TCommonFrm& window = Show();
    const QString name = PathOf(QStringLiteral("\u0141\u00F3d\u017A \u041F\u0430\u043F\u043A\u0430.ini"));
    dialogAnswer_ = QDir::toNativeSeparators(name);
    Click("btSaveModel");
    EXPECT_TRUE(messages_.empty()) << messages_[0].Text.toStdString();
    EXPECT_TRUE(QFile::exists(name));
    WriteFile(QFileInfo(name).fileName(), "[Zemra]\r\nNamePrefix=Other_\r\n");
    Click("btLoadModel");
    EXPECT_EQ(window.NamePrefix(), "Other_");
}

TEST_F(UnnamedFileTest, APrefixOrAnOutputDirectoryWithTheNameIsRefused) {
    TCommonFrm& window = Show();
    // Set whole: a lone surrogate is no key a keyboard sends.
    auto* prefix = Find<QLineEdit>("EditPrefix");
    prefix->setFocus();
    prefix->setText(Unnamed());
    QTest::keyClick(prefix, Qt::Key_Return);
    Settle();
    EXPECT_EQ(window.NamePrefix(), "Prefix_");
    EXPECT_EQ(Find<QLineEdit>("EditPrefix")->text(), "Prefix_");
    EXPECT_TRUE(StatusText().contains(QStringLiteral("code page"))) << StatusText().toStdString();

    // The directory exists (under its own name on Windows, under the look-alike elsewhere).
    ASSERT_TRUE(QDir(dir_.path()).mkdir(Unnamed()));
    const QString fixture = window.FixturePath();
    EXPECT_FALSE(Find<TDirectoryListBox>("DirectoryListBox1")->SetDirectory(PathOf(Unnamed())));
    EXPECT_EQ(window.FixturePath(), fixture);
    EXPECT_TRUE(StatusText().contains(QStringLiteral("output directory"))) << StatusText().toStdString();
    Close();
    EXPECT_TRUE(messages_.empty());
}

// A part file or a part library under a name that is not text is refused; the slot stays as it was.
TEST_F(UnnamedFileTest, APartFileOrAPartLibraryWithTheNameIsRefused) {
    TCommonFrm& window = Show();
    fixtureAnswer_ = 0;
    for (const auto& [choice, name] :
         {std::pair{ElementMenuChoice::PartFile, NotText() + QStringLiteral(".s2p")},
          std::pair{ElementMenuChoice::PartLibrary, NotText()}}) {
        dialogAnswer_ = QDir::toNativeSeparators(PathOf(name));
        window.ChooseElementMenu(0, choice);
        EXPECT_EQ(window.PortParts()[0][ElementSlot::L], SlotParts{}) << name.toStdString();
        EXPECT_TRUE(StatusText().contains(QStringLiteral("code page"))) << StatusText().toStdString();
    }
}

// The Response window reads no DUT file and writes no curves under another name.
TEST_F(UnnamedFileTest, TheResponseWindowRefusesADutFileOrAnExportWithTheName) {
    WriteFile(NotTextLookAlike() + QStringLiteral(".s1p"), "# Hz S RI R 50\n1e9 0.5 0\n2e9 0.5 0\n");
    Show();
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(window_->ResponseWindow(), nullptr);
    TResponseFrm& response = *Response();
    EXPECT_FALSE(response.SetDutFile(PathOf(NotText() + QStringLiteral(".s1p"))));
    response.WaitForCurves();
    EXPECT_TRUE(response.DutFile(response.Port()).isEmpty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("code page"))) << messages_[0].Text.toStdString();

    const QStringList before = Entries();
    QString reason;
    EXPECT_FALSE(response.ExportCurves(PathOf(NotText() + QStringLiteral(".csv")), reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("code page"))) << reason.toStdString();
    EXPECT_EQ(Entries(), before);
}

// Part and DUT files are named by their paths: names the code page cannot hold ("Łódź" and
// Cyrillic in one) are read as they are, and a part in such a folder beside the model file is stored
// relative to it.
TEST_F(UnnamedFileTest, PartAndDutFilesWhoseNamesTheCodePageCannotHoldAreRead) {
    const QString name = QStringLiteral("\u0141\u00F3d\u017A \u041F\u0430\u043F\u043A\u0430");
    ASSERT_TRUE(QDir(dir_.path()).mkdir(name));
    const QString part = QDir::toNativeSeparators(PathOf(name + QStringLiteral("/C.s2p")));
    WriteFile(name + QStringLiteral("/C.s2p"),
              QByteArray::fromStdString(zemra::testing::PartFileText(
                  {100e6, 1e9, 3e9},
                  [](double f) {
                      return std::complex<double>{0.2, -1 / (6.283185307179586 * f * 2.2e-12)};
                  },
                  true)));
    TCommonFrm& window = Show();
    dialogAnswer_ = part;
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(3, ElementMenuChoice::PartFile); // the G row: the capacitor
    EXPECT_EQ(NameFromPath(window.PortParts()[0][ElementSlot::C].Part), part);
    EXPECT_FALSE(StatusText().contains(QStringLiteral("code page"))) << StatusText().toStdString();

    dialogAnswer_ = QDir::toNativeSeparators(PathOf(name + QStringLiteral("/m.ini")));
    Click("btSaveModel");
    ASSERT_TRUE(messages_.empty()) << messages_[0].Text.toStdString();
    EXPECT_TRUE(ReadFile(name + QStringLiteral("/m.ini")).contains("\r\nPartC0=C.s2p\r\n"));
    EXPECT_EQ(NameFromPath(LoadModelFile(*PathFromName(dialogAnswer_)).Parts[0][ElementSlot::C].Part), part);

    const QString dut = PathOf(name + QStringLiteral(".s1p"));
    WriteFile(name + QStringLiteral(".s1p"), "# MHz S MA R 50\n100 0.5 30\n2000 0.5 30\n3000 0.2 -60\n");
    window.ShowResponseWindow();
    TResponseFrm& response = *Response();
    EXPECT_TRUE(response.SetDutFile(dut));
    response.WaitForCurves();
    EXPECT_EQ(response.DutFile(response.Port()), dut);
    EXPECT_EQ(response.Trace().Frequencies.size(), 3u);
}

#ifdef _WIN32
// The settings file cannot name a part "Łukasz.s2p" beside it: closing keeps the rest of the session
// and says which part was left out.
TEST_F(UnnamedFileTest, ClosingKeepsTheSettingsWithoutAPartTheyCannotName) {
    const QString part = QDir::toNativeSeparators(PathOf(Unnamed() + QStringLiteral(".s2p")));
    WriteFile(Unnamed() + QStringLiteral(".s2p"),
              QByteArray::fromStdString(zemra::testing::PartFileText(
                  {100e6, 1e9, 3e9},
                  [](double f) {
                      return std::complex<double>{0.2, -1 / (6.283185307179586 * f * 2.2e-12)};
                  },
                  true)));
    TCommonFrm& window = Show();
    dialogAnswer_ = part;
    fixtureAnswer_ = 1;
    window.ChooseElementMenu(3, ElementMenuChoice::PartFile); // the G row: the capacitor
    ASSERT_EQ(NameFromPath(window.PortParts()[0][ElementSlot::C].Part), part);
    Close();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("without PartC0")))
        << messages_[0].Text.toStdString();
    const QByteArray settings = ReadFile(QStringLiteral("Zemra_PXI.ini"));
    EXPECT_TRUE(settings.contains("[Zemra]\r\n"));
    EXPECT_FALSE(settings.contains("PartC0"));
}
#endif

// A program folder the code page cannot name is asked about as no folder: it is never probed or
// written under another name, and the user's folders are taken.
TEST_F(UnnamedFileTest, AProgramFolderTheCodePageCannotNameComesAsNoFolder) {
    programDirectory_ = PathOf(Unnamed());
    const QString configuration = QDir::toNativeSeparators(PathOf(QStringLiteral("config"))) + QDir::separator();
    ASSERT_TRUE(QDir().mkpath(configuration));
    std::vector<std::string> asked;
    location_ = [&](const std::string& programDirectory) {
        asked.push_back(programDirectory);
        return SettingsLocation{configuration.toStdString(), configuration.toStdString(), true};
    };
    Show();
    EXPECT_EQ(asked, std::vector<std::string>{std::string()});
    Close();
    EXPECT_TRUE(QFile::exists(configuration + QStringLiteral("Zemra_PXI.ini")));
    EXPECT_TRUE(messages_.empty());
}

// Neither the program's folder nor the user's folder can be named: the status says at the start that
// the settings are not kept, nothing is read or written in another folder (the Response window's
// settings included), and the close says so.
TEST_F(UnnamedFileTest, WithoutAFolderThatCanBeNamedTheSettingsAreNotKeptAndTheCloseSaysSo) {
    WriteFile(QStringLiteral("Zemra_PXI.ini"), "[Zemra]\r\nNamePrefix=Other_\r\n");
    location_ = [](const std::string&) { return SettingsLocation{}; };
    TCommonFrm& window = Show();
    EXPECT_EQ(window.NamePrefix(), "Prefix_");
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("The settings are not kept: "))) << StatusText().toStdString();
    EXPECT_TRUE(messages_.empty());
    const QStringList before = Entries();
    // Nor are the Response window's: not in the working folder either.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    window.ShowResponseWindow();
    Response()->SetF0(433e6);
    Close();
    QDir::setCurrent(working);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadFile(QStringLiteral("Zemra_PXI.ini")), "[Zemra]\r\nNamePrefix=Other_\r\n");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("The settings were not saved"))) << messages_[0].Text.toStdString();
}

} // namespace
} // namespace zemra::test
