#include "AppTestSupport.h"

#include "Inplaced/TInplacedEdit.h"
#include "LbButtons/TLbButton.h"
#include "analyzer/DriverLibrary.h"
#include "app/TResponseFrm.h"
#include "app/TValuePanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>

namespace zemra::test {

StandIn::StandIn()
    : library_(QDir(DriverDirectory()).filePath(QString::fromStdString(DriverLibrary::FileName()))) {
    // The windows unload the driver they loaded; its state must outlive them for inspection.
    library_.setLoadHints(QLibrary::PreventUnloadHint);
    // A constructor cannot use the ASSERT_ macros, which return from the function, so failures
    // here are recorded with EXPECT_.
    EXPECT_TRUE(library_.load()) << library_.errorString().toStdString();
    getLog_ = reinterpret_cast<VexoNASim_GetLog_Fn>(library_.resolve("VexoNASim_GetLog"));
    getPortState_ = reinterpret_cast<VexoNASim_GetPortState_Fn>(library_.resolve("VexoNASim_GetPortState"));
    reset_ = reinterpret_cast<VexoNASim_Reset_Fn>(library_.resolve("VexoNASim_Reset"));
    EXPECT_TRUE(getLog_ && getPortState_ && reset_);
}

void StandIn::Reset() {
    reset_();
}

// The first call, without a buffer, asks for the size, and the second fills the text. Lines are
// cut at each newline and whatever follows the last newline is dropped, so "a\nb\n" gives two
// entries and no empty third.
std::vector<std::string> StandIn::Log() const {
    std::string text(static_cast<std::size_t>(getLog_(0, nullptr)), '\0');
    getLog_(static_cast<ViInt32>(text.size()), text.data());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The state starts zeroed, so a failed query records a failure and still returns defined values.
VexoNASim_PortState StandIn::Port(ViSession session, const char* portName) const {
    VexoNASim_PortState state{};
    EXPECT_EQ(getPortState_(session, portName, &state), VI_SUCCESS) << portName;
    return state;
}

// The driver stays loaded from one test to the next, so its state is reset before each test.
WindowTest::WindowTest() {
    EXPECT_TRUE(dir_.isValid());
    standIn_.Reset();
}

// The window goes first, while the directory, the clock value and the lists that its callbacks use
// still exist.
WindowTest::~WindowTest() {
    window_.reset();
}

TCommonFrm& WindowTest::Build(AnalyzerEdition edition) {
    TCommonFrmSetup setup;
    setup.ProgramDirectory = programDirectory_.isEmpty() ? dir_.path() : programDirectory_;
    setup.DriverDirectory = driverDirectory_;
    setup.Location = location_;
    setup.FileDialog = [this](QWidget*, const FileDialogRequest& request) {
        dialogs_.push_back(request);
        return dialogAnswer_;
    };
    setup.MessageBox = [this](QWidget*, const MessageBoxRequest& request) { messages_.push_back(request); };
    // The two callbacks are captured as copies, because setup is moved into the main window before
    // a Response window is opened.
    setup.ResponseWindow = [this, fileDialog = setup.FileDialog, messageBox = setup.MessageBox](
                               PortSession& session, const QString& programDirectory,
                               const QString& settingsFile, QWidget* parent) -> QWidget* {
        auto continuous = std::make_unique<ManualTimer>();
        // The window takes ownership of the timer, so the raw pointer is kept for the test to fire
        // it and is valid only as long as its owner.
        continuousTimer_ = continuous.get();
        // With this, Fire returns only after the work that the notification started is done.
        continuous->afterFire = [this] { Settle(); };
        return new TResponseFrm(session, fileDialog, messageBox, programDirectory, settingsFile, parent,
                                std::move(continuous));
    };
    setup.LossQDialog = [this](QWidget*, const SlotParts&) { return qAnswer_; };
    setup.FixtureDialog = [this](QWidget*, const QString&) { return fixtureAnswer_; };
    setup.ModelFileLockWait = modelFileLockWait_;
    // The clock keeps a reference to now_, so a test lets time pass by assigning to now_ after the
    // window is built.
    setup.Clock = std::make_unique<ManualClock>(now_);
    auto timer = std::make_unique<ManualTimer>();
    timer_ = timer.get();
    timer->afterFire = [this] { Settle(); };
    setup.Timer = std::move(timer);
    // A second Build constructs the new window before the old one is destroyed. Call Close first
    // when the new window has to read the settings that the old one saves.
    window_ = std::make_unique<TCommonFrm>(edition, std::move(setup));
    return *window_;
}

TCommonFrm& WindowTest::Show(AnalyzerEdition edition) {
    Build(edition).show();
    window_->activateWindow();
    QCoreApplication::processEvents();
    // Key events and focus checks depend on the window being active, so a failure here explains
    // later ones.
    EXPECT_TRUE(window_->isActiveWindow());
    return *window_;
}

// The cast turns a null pointer into nullptr, so this can be asked before the window is opened,
// but not after Close.
TResponseFrm* WindowTest::Response() const {
    return qobject_cast<TResponseFrm*>(window_->ResponseWindow());
}

void WindowTest::Close() {
    window_.reset();
    // Both timers went with their windows, so the pointers are cleared.
    timer_ = nullptr;
    continuousTimer_ = nullptr;
}

// The name is relative to dir_ even when programDirectory_ points elsewhere. The file is closed on
// return, so its content is there for the window to read.
void WindowTest::WriteFile(const QString& name, const QByteArray& content) const {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray WindowTest::ReadFile(const QString& name) const {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

void WindowTest::Click(const char* name) {
    QWidget* control = Find<QWidget>(name);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    Settle();
}

void WindowTest::Choose(const char* comboName, int index) {
    auto* combo = Find<QComboBox>(comboName);
    combo->setFocus();
    // Keys move the selection of a closed list, as a user's choice does.
    QTest::keyClick(combo, Qt::Key_Home);
    // Home selects entry 0 and each Down moves one further, so index 2 takes two presses. The
    // entries passed on the way become current too, and the window reacts to them as well.
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    Settle();
    ASSERT_EQ(combo->currentIndex(), index);
}

// The position must lie within the slider's range, since the loops press keys until the value
// reaches it.
void WindowTest::MoveSlider(const char* name, int position) {
    auto* slider = Find<QSlider>(name);
    slider->setFocus();
    while (slider->value() < position)
        QTest::keyClick(slider, Qt::Key_Right);
    while (slider->value() > position)
        QTest::keyClick(slider, Qt::Key_Left);
    Settle();
}

void WindowTest::TypeInto(const char* editName, const QString& text) {
    auto* edit = Find<QLineEdit>(editName);
    edit->setFocus();
    // The first key typed replaces the selected text. An empty text sends no key and leaves the
    // old content in place.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    Settle();
}

void WindowTest::EditPanel(const char* panelName, const QString& keys) {
    Click(panelName);
    // The click makes the panel open its editor, so the editor can be looked up only afterwards.
    auto* editor = Find<TValuePanel>(panelName)->findChild<TInplacedEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    QTest::keyClicks(editor, keys);
    Settle();
}

void WindowTest::TypeAtFocus(const QString& keys) {
    for (const QChar c : keys) {
        // For ASCII the key code is the upper-case character, so 'a' and 'A' both give Key_A and
        // only the text and Shift differ. Other characters travel as text with an unknown key.
        const Qt::Key code = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        // The focus is asked for anew with each key, because a key may open an editor or move on
        // to another control.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), code, QString(c), shift);
    }
    Settle();
}

// Does nothing once the window is closed. The link comes first, so that saves started by its
// results are waited for too.
void WindowTest::Settle() const {
    if (!window_)
        return;
    window_->Link().WaitUntilIdle();
    window_->WaitForFileWrites();
}

// Rows run from 0 to 3.
QString WindowTest::PanelText(int row) const {
    static const char* const names[] = {"Edit1", "Edit2", "Edit3", "Edit4"};
    // A part's row shows what its file gives once the file is read.
    window_->WaitForPartRows();
    return Find<QLabel>(names[row])->text();
}

QString WindowTest::StatusText() const {
    Settle();
    return Find<QLabel>("StatusText")->text();
}

int WindowTest::AppliesSeen() const {
    // A connect reads the active channel too, right after it opens the session and fetches its
    // status text.
    Settle();
    const std::vector<std::string> log = standIn_.Log();
    const auto startsWith = [&](std::size_t i, const char* text) { return log[i].rfind(text, 0) == 0; };
    int applies = 0;
    // A read of the active channel counts unless the two entries before it are InitWithOptions and
    // error_message, in that order, which marks a connect. A connect followed by one apply
    // therefore gives 1. The check i >= 2 keeps the look back inside the log.
    for (std::size_t i = 0; i < log.size(); ++i)
        applies +=
            startsWith(i, "GetAttributeViInt32(\"\", 1150202") &&
                    !(i >= 2 && startsWith(i - 1, "error_message(") && startsWith(i - 2, "InitWithOptions("))
                ? 1
                : 0;
    return applies;
}

} // namespace zemra::test
