/*
 * Drives the main window in which a user picks a port, chooses the circuit and values for it, and
 * has them applied through an analyzer link. A control's handler hands the edit to the
 * PortSession, whose changed signal comes back to ShowChange, which redraws what that change
 * touches. Redraws set sliders and radio buttons too, so a shared count, showing_, tells the
 * handlers when a call comes from a redraw. What part files give is worked out by a worker and
 * returns later through ShowPartRows, matched by a serial. Start-up runs constructor, FormCreate,
 * then FormShow on the first show, which loads the settings; the destructor commits typed text,
 * saves, and then closes the driver.
 */
#include "app/TCommonFrm.h"

#include "FastIni/TCustomIniFile.h"
#include "Inplaced/TInplacedEdit.h"
#include "app/FocusFrameStyle.h"
#include "app/FootprintPanel.h"
#include "app/SvgPicture.h"
#include "app/TStatusText.h"
#include "app/Version.h"
#include "fileio/EditLock.h"
#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "model/Topology.h"
#include "model/ValueRanges.h"
#include "settings/FileNameRules.h"
#include "settings/ModelFile.h"
#include "settings/ResponseSettings.h"
#include "settings/SettingsLocation.h"
#include "text/Quoting.h"
#include "touchstone/PartFiles.h"
#include "tuning/PartRows.h"
#include "ui/FootprintPicture.h"
#include "ui/MeasureUnits.h"
#include "ui/PanelLayout.h"
#include "ui_TCommonFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSessionManager>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

// The window's resources live in a static library: they are registered when a window is built.
static void InitAppResources() {
    // The macro declares a function and so must be expanded outside a namespace, which is why this
    // helper stands before zemra opens. Without the call the linker may drop the library's
    // resource data, and the ":/" paths used below would find nothing.
    Q_INIT_RESOURCE(zemra_app);
}

namespace zemra {
namespace {

const QString PrivateFontResource = QStringLiteral(":/LirraTahoma");
const QString PrivateFontFace = QStringLiteral("Lirra Tahoma");
const QString FileNamesLabel = QStringLiteral("File names:    ");
// Shown to the user as it stands, "[#]" included; ShowNamePrefix puts it after the prefix, and no
// file is named from it here.
const QString FileNamesPattern = QStringLiteral("Port[#].s2p");
const QString ApplicationTitle = QStringLiteral("Zemra PXI");

// Callers append a file name directly to the result, so "/tmp/out" becomes "/tmp/out/". An empty
// directory stays empty: a separator alone would turn "no directory" into the root.
QString WithTrailingSeparator(const QString& directory) {
    const QChar separator = QDir::separator();
    if (directory.isEmpty() || directory.endsWith(separator))
        return directory;
    return directory + separator;
}

// The separators are made native because WithTrailingSeparator looks for the native one at the
// end.
QString ProgramFileDirectory() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

// Both this text and NotLoadedText's reason are fitted into a longer sentence, so they come
// without a full stop.
const QString NoSettingsFolderText =
    QStringLiteral("neither the program's folder nor the user's folder can be named in the system's code page");

QString NotLoadedText(const QString& reason) {
    return QStringLiteral("The model file cannot be loaded: %1. Nothing was changed.").arg(reason);
}

// The model file a name stands for (a name without a directory lies in the program directory), or
// nullopt where that file cannot be named.
std::optional<std::filesystem::path> ModelFilePath(const QString& name, const QString& programDirectory) {
    const std::optional<std::filesystem::path> named = PathFromName(name);
    const std::optional<std::filesystem::path> directory = PathFromName(programDirectory);
    // A name with a directory of its own does not need the program directory, so a program
    // directory that cannot be named fails just the bare names.
    if (!named || (!directory && !named->has_parent_path()))
        return std::nullopt;
    // The empty path stands in where the name brought its own directory and the program directory
    // could not be named.
    return ResolveModelFileName(*named, directory.value_or(std::filesystem::path()));
}

// Counts the window as showing the session while it lives.
class ShowingScope {
public:
    // A count and not a flag, because redraws nest: ShowChange holds one scope and
    // RefreshPortControls opens a second. When the inner one ends the count goes from 2 to 1, and
    // the handlers still see a redraw.
    explicit ShowingScope(int& count) : count_(count) { ++count_; }
    ~ShowingScope() { --count_; }
    // A copy would take one off the count in its destructor without having added one.
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;

private:
    // Refers to the window's own counter, which must outlive the scope.
    int& count_;
};

// Control characters written out as escapes, so a message shows them instead of breaking its lines.
QString Printable(const QString& text) {
    // Goes through UTF-8 and not the code page, since the names shown here may be the very ones
    // the code page cannot hold.
    const QByteArray bytes = text.toUtf8();
    return QString::fromStdString(
        EscapeControlCharacters(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

} // namespace

// Returns an empty string for a usable prefix, else a whole sentence for the user. There are two
// stages: the text must first convert to the native encoding, and the converted name is then put
// to the file-name rules.
QString PrefixProblem(const QString& prefix) {
    const std::optional<std::string> named = NativeName(prefix);
    if (!named)
        return QStringLiteral("The file-name prefix \"%1\" is refused: %2.").arg(Printable(prefix), UnnamedText);
    // The argument's type picks the std::string overload, which holds the rules; this function
    // wraps it for the window's own text.
    const std::string problem = zemra::PrefixProblem(*named);
    if (problem.empty())
        return {};
    return QStringLiteral("The file-name prefix \"%1\" is refused: %2.").arg(prefix, FromLocal8Bit(problem));
}

// Works as PrefixProblem does, with an empty result for a usable directory. The directory list has
// it as its rule, and LoadModelFile asks it before it touches the list.
QString DirectoryProblem(const QString& directory) {
    const std::optional<std::string> named = NativeName(directory);
    if (!named)
        return QStringLiteral("The output directory \"%1\" is refused: %2.").arg(Printable(directory), UnnamedText);
    // Only whether the rule finds a problem counts here; its own wording is replaced by the
    // sentence below.
    if (zemra::DirectoryProblem(*named).empty())
        return {};
    return QStringLiteral("The output directory \"%1\" is refused: it must not contain a control character.")
        .arg(Printable(directory));
}

// The order of the steps matters: the link before the session built on it, the status text and
// pictures before anything reports or draws, and the handlers before FormCreate fills the
// controls.
TCommonFrm::TCommonFrm(AnalyzerEdition edition, TCommonFrmSetup setup, QWidget* parent)
    : QWidget(parent), edition_(edition), setup_(std::move(setup)), ui_(std::make_unique<Ui::TCommonFrm>()) {
    // Must come before the form, the pictures and the private font, which are read from the
    // resources.
    InitAppResources();
    ui_->setupUi(this);
    // Clock and Timer are moved out of setup_ here and must not be used from it afterwards. The
    // dialogs and directories in setup_ stay, and are used as long as the window lives.
    link_ = std::make_unique<AnalyzerLink>(edition_, static_cast<AnalyzerLinkSource&>(*this),
                                           static_cast<AnalyzerLinkView&>(*this), std::move(setup_.Clock),
                                           std::move(setup_.Timer));
    // The session keeps to the link, so the link is made first. The starting port is index 0, or
    // -1 for an edition without ports; the methods below test for p < 0 as "no port".
    session_ = std::make_unique<PortSession>(*link_, AppliedPortCount(edition_) > 0 ? 0 : -1);
    // The index in these three arrays is the row: labels_[r], panels_[r], sliders_[r] and a
    // layout's Rows[r] belong together, so the orders must stay matched.
    labels_ = {ui_->LB1, ui_->LB2, ui_->LB3, ui_->LB4};
    panels_ = {ui_->Edit1, ui_->Edit2, ui_->Edit3, ui_->Edit4};
    sliders_ = {ui_->TB1, ui_->TB2, ui_->TB3, ui_->TB4};
    // The result is posted to the window's event queue, because ShowPartRows changes widgets and
    // must run on their thread. With this as the context object, Qt drops a call still queued when
    // the window goes. The shared pointer lets the functor be copied without copying the rows.
    partRows_ = std::make_unique<PartRowWorker>([this](PartRowResult result) {
        auto shared = std::make_shared<PartRowResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { ShowPartRows(*shared); }, Qt::QueuedConnection);
    });

    // With CustomizeWindowHint the title bar has just the parts named here, so there is no
    // maximize button on a window whose size is fixed.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(530, 755);
    // Sizes are given in pixels, as the window's is: a point size would grow with the screen's
    // resolution while the layout would not.
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    QFont keyFont = windowFont;
    keyFont.setPixelSize(15);
    keyFont.setBold(true);
    ui_->lbKey->setFont(keyFont);

    // The filter installed on these buttons lets eventFilter see Enter before the button does.
    for (TLbButton* button :
         {ui_->btConnect, ui_->btApply, ui_->btReset, ui_->btSaveModel, ui_->btLoadModel, ui_->btOk}) {
        button->SetColor(clSilver);
        button->SetHotTrackColor(clSkyBlue);
        button->SetModalResult(0);
        button->SetStyle(bsModern);
        button->installEventFilter(this);
    }
    // eventFilter turns focus leaving the prefix box into EditPrefixExit, and a left click on the
    // path into s2pPathClick.
    ui_->EditPrefix->installEventFilter(this);
    ui_->s2pPath->installEventFilter(this);
    // Made before the handlers are connected and FormCreate runs, since ShowStatus writes to it
    // and both can lead there.
    statusText_ = new TStatusText(QStringLiteral("Status: Success."), ui_->StatusBar1);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    statusText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusText_->setContentsMargins(0, 0, 4, 0);
    statusText_->setToolTip(statusText_->text());
    ui_->StatusBar1->addWidget(statusText_, 1);
    // Needs the session already built, because ShowConnection also reports the change to it.
    ShowConnection(LampColor::Red, QStringLiteral("Connect"));

    // These pictures do not depend on the port's values, so they are drawn once and kept. A
    // footprint's picture depends on its pads and is drawn anew by ShowCircuitPicture.
    for (int i = 0; i < TopologyCount; ++i)
        circuitPictures_[i] =
            RenderPicture(QStringLiteral(":/pictures/circuit%1.svg").arg(i), ui_->ImageA->size());
    ui_->Image3->setPixmap(RenderPicture(QStringLiteral(":/pictures/setup.svg"), ui_->Image3->size()));
    ShowCircuitPicture(0);

    // Set before FormCreate gives the list its first directory, so that one is put to the rule as
    // well.
    ui_->DirectoryListBox1->SetRule([](const QString& directory) { return DirectoryProblem(directory); });
    FocusFrameStyle::Install(this);

    // Connected first, so that a DirectoryChanged raised while FormCreate sets the directory
    // reaches DirectoryListBox1Change, which fills the path label and the session's folder.
    ConnectHandlers();
    FormCreate();

    auto* btResponse = new QToolButton(this);
    btResponse->setObjectName(QStringLiteral("btResponse"));
    btResponse->setText(QStringLiteral("Rsp"));
    btResponse->setToolTip(QStringLiteral("Response window (Ctrl+R)"));
    btResponse->setGeometry(274, 645, 34, 34);
    // Outside the window's focus order, which Enter walks; Ctrl+R reaches it from the keyboard.
    btResponse->setFocusPolicy(Qt::NoFocus);
    connect(btResponse, &QToolButton::clicked, this, [this] { ShowResponseWindow(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this), &QShortcut::activated, this,
            [this] { ShowResponseWindow(); });
    // An edit box that has the focus keeps these keys for its own text.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, session_.get(),
            &PortSession::Undo);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this), &QShortcut::activated,
            session_.get(), &PortSession::Redo);
}

TCommonFrm::~TCommonFrm() {
    // Runs first, while the editors, the prefix box and the session all exist; FormDestroy then
    // saves what was committed here.
    CommitPendingInput();
    // Nothing may commit into the window once it is going away.
    qDeleteAll(findChildren<TInplacedEdit*>());
    // Both windows were given a reference to the session. Left to QWidget's destructor, which
    // deletes children after this class's members are gone, they would outlive it. Deleting a null
    // pointer is harmless where a window was not opened.
    delete response_;
    delete footprint_;
    // Comes last, and still before the members go, because it saves from the session and closes
    // through the link.
    FormDestroy();
}

// findChildren returns a list of its own, so an editor that goes away as it closes does not
// disturb the loop.
void TCommonFrm::CommitPendingInput() {
    // What the user typed but did not yet commit is taken as leaving its control would take it, so
    // the settings file saved next holds it.
    for (TInplacedEdit* editor : findChildren<TInplacedEdit*>())
        editor->Close(true);
    // An unchanged prefix is left alone. A changed one takes the same check as on leaving the box,
    // so a refused text is replaced by the session's prefix and does not get into the settings
    // file.
    if (ui_->EditPrefix->text() != session_->NamePrefix())
        EditPrefixExit(ui_->EditPrefix);
}

void TCommonFrm::FormCreate() {
    // Conversions that use the default locale then write and read a decimal point, whatever the
    // system's region is.
    QLocale::setDefault(QLocale::c());

    QFile font(PrivateFontResource);
    // A font that cannot be loaded does not stop the window. Qt answers -1, which FormDestroy
    // passes over, and draws the panels in a substitute for the missing face.
    if (font.open(QIODevice::ReadOnly))
        privateFontHandle_ = QFontDatabase::addApplicationFontFromData(font.readAll());
    for (TValuePanel* panel : panels_) {
        QFont f = panel->font();
        f.setFamily(PrivateFontFace);
        panel->setFont(f);
    }

    // The position in the box is the circuit's code: cbCircuitSelect passes the index straight to
    // the session. The topologies must therefore be added in order from 0, with the footprint
    // after them.
    for (std::int32_t topology = 0; topology < TopologyCount; ++topology)
        ui_->cbCircuit->addItem(QString::fromUtf8(TopologyName(topology)));
    ui_->cbCircuit->addItem(QStringLiteral("Footprint"));
    ui_->cbPort->clear();
    // The user sees ports counted from 1 while the session counts from 0, so index 0 reads "1".
    for (int k = 1; k <= AppliedPortCount(edition_); ++k)
        ui_->cbPort->addItem(QString::number(k));
    // An edition without ports has an empty list, and its index is then -1, as the session's port
    // is.
    ui_->cbPort->setCurrentIndex(ui_->cbPort->count() > 0 ? 0 : -1);

    ShowNamePrefix();

    // A directory given in the setup takes the place of the executable's own, and either one gets
    // a trailing separator because names are appended to it.
    programDirectory_ = WithTrailingSeparator(setup_.ProgramDirectory.isEmpty()
                                                  ? ProgramFileDirectory()
                                                  : QDir::toNativeSeparators(setup_.ProgramDirectory));
    // A program folder that cannot be written sends the settings and a fresh start's files to the
    // user's own folders; so does one the code page cannot name, which comes as no folder.
    const SettingsLocation location = setup_.Location(NativeName(programDirectory_).value_or(std::string()));
    // May be empty, which FormShow and SaveSettings take to mean that the settings cannot be kept.
    settingsDirectory_ = FromLocal8Bit(location.SettingsDirectory);
    defaultOutputDirectory_ = FromLocal8Bit(location.OutputDirectory);
    // The session gets the folder directly too, so it has one even where the directory list cannot
    // go there and its SetDirectory returns false.
    session_->SetFixturePath(defaultOutputDirectory_);
    ui_->DirectoryListBox1->SetDirectory(defaultOutputDirectory_);

    ui_->OptionStringEdit->setText(QString::fromLatin1(AnalyzerLink::DefaultOptionString));
    ui_->VISAResourceEdit->setText(QString::fromLatin1(AnalyzerLink::DefaultVisaResource));

    // The driver is looked for beside the executable and not in programDirectory_, so a setup that
    // moves the program directory does not move the driver unless it names DriverDirectory as
    // well.
    link_->LoadDriverLibrary(setup_.DriverDirectory.isEmpty() ? ProgramFileDirectory()
                                                              : setup_.DriverDirectory);
}

// Runs once, from the first show event. It adds to the present title, so a second run would show
// the version twice.
void TCommonFrm::FormShow() {
    setWindowTitle(windowTitle() + QStringLiteral(" v") + CaptionVersion(FileVersionText()));
    switch (edition_) {
    case AnalyzerEdition::FourPort:
        ui_->lbKey->setText(QStringLiteral("S4"));
        break;
    case AnalyzerEdition::TwoPort:
        ui_->lbKey->setText(QStringLiteral("S2"));
        break;
    case AnalyzerEdition::Unconfigured:
        setup_.MessageBox(this, {QMessageBox::NoIcon, QStringLiteral("Error!"),
                                 QStringLiteral("The plugin must be run from the main application.")});
        // Queued because the window is still inside its show event. The rest of this method runs
        // before the close does.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    }
    // The Response window's own choices are a convenience: a file of them that cannot be read is said
    // once, here, and otherwise passed over; that window then opens with its defaults.
    try {
        // Set before the model is loaded, so that part rows requested by the load are already
        // worked out at this frequency. Where the path is empty or cannot be named, an empty path
        // is passed.
        session_->SetF0(
            ReadResponseSettings(PathFromName(ResponseSettingsPath()).value_or(std::filesystem::path())).F0);
    } catch (const EIniFileError& e) {
        // The session gets the default frequency, so that a broken file does not leave it without
        // one.
        session_->SetF0(DefaultResponseSettings().F0);
        ShowStatus(QStringLiteral("The Response window's settings \"%1\" are not used: %2.")
                       .arg(Printable(NameFromPath(e.FileName())), FromLocal8Bit(e.Reason())));
    }
    // The defaults stay, and the user learns before working that the settings will not be kept.
    if (settingsDirectory_.isEmpty())
        ShowStatus(QStringLiteral("The settings are not kept: %1.").arg(NoSettingsFolderText));
    else
        LoadModelFile(SettingsFilePath());
}

// Called when the window goes away and when the desktop session ends. Failures are shown in a
// message box and do not leave this method as exceptions, so the caller's remaining steps still
// run.
void TCommonFrm::SaveSettings() {
    if (settingsDirectory_.isEmpty()) {
        // With no settings directory the path is the bare file name, which is good enough to head
        // the message.
        ShowFileError(SettingsFilePath(), QStringLiteral("The settings were not saved: %1.").arg(NoSettingsFolderText));
        return;
    }
    try {
        // Closing keeps the rest of the session where a part's name cannot be kept.
        if (const std::vector<std::string> leftOut =
                SaveModelFile(SettingsFilePath(), UnstorableName::LeaveOut);
            !leftOut.empty()) {
            // The keys name the entries left out, so the user can tell which part has to be chosen
            // again; the rest of the file was written.
            QStringList keys;
            for (const std::string& key : leftOut)
                keys << FromLocal8Bit(key);
            ShowFileError(
                SettingsFilePath(),
                QStringLiteral("The settings were saved without %1: the name has characters that the "
                               "system's code page cannot hold.")
                    .arg(keys.join(QStringLiteral(", "))));
        }
    } catch (const SettingsFileError& e) {
        // The clauses are tried in order, so the particular errors, which carry the file's name,
        // stand before std::exception. Put first, the general one could take them and lose that
        // name.
        ShowFileError(NameFromPath(e.FileName()), FromLocal8Bit(e.Reason()));
    } catch (const UnnamedFileError& e) {
        ShowFileError(e.FileName, QStringLiteral("The settings were not saved: %1.").arg(UnnamedText));
    } catch (const std::exception& e) {
        ShowFileError(SettingsFilePath(), FromLocal8Bit(e.what()));
    }
}

// The order is save, remove the font, wait for the link, close the analyzer's session, unload the
// driver. Unloading any earlier would take the library away from under calls that still need it.
void TCommonFrm::FormDestroy() {
    // A settings file that cannot be written must not keep the session open or the driver loaded.
    SaveSettings();
    if (privateFontHandle_ >= 0) {
        QFontDatabase::removeApplicationFont(privateFontHandle_);
        // Marks the font as removed, so that it would not be removed again.
        privateFontHandle_ = -1;
    }
    // A running apply ends before its session is closed and its driver unloaded.
    link_->WaitUntilIdle();
    // A session number of 0 means that no analyzer is connected.
    if (link_->DriverSession() != 0)
        link_->DisconnectAnalyzer();
    link_->UnloadDriverLibrary();
}

// Two directions meet here: signals of the controls lead to handlers that change the session, and
// signals of the session lead to methods that redraw the controls.
void TCommonFrm::ConnectHandlers() {
#ifndef QT_NO_SESSIONMANAGER
    // A logoff or shutdown may end the program without closing the window.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this, [this] { SaveSettings(); });
#endif
    // The way back for session changes, whether they began in this window, in another window on
    // the same session, or with undo and redo.
    connect(session_.get(), &PortSession::changed, this,
            [this](int port, const PortChange& change) { ShowChange(port, change); });
    // The frequency does not alter the stored values, just what part files and libraries give, so
    // asking for those rows again is enough.
    connect(session_.get(), &PortSession::f0Changed, this, [this] { RequestPartRows(); });
    connect(session_.get(), &PortSession::status, this, [this](const QString& text) { ShowStatus(text); });
    connect(ui_->cbImmediate, &QCheckBox::toggled, session_.get(), &PortSession::SetApplyImmediately);
    // The activated signal comes from a choice by the user and not from setCurrentIndex.
    // FormCreate, LoadModelFile and RefreshPortControls can therefore set the boxes without
    // running these handlers.
    connect(ui_->cbPort, &QComboBox::activated, this, [this] { cbPortSelect(); });
    connect(ui_->cbCircuit, &QComboBox::activated, this, [this] { cbCircuitSelect(); });
    for (QSlider* slider : sliders_) {
        // valueChanged also comes when the program moves the slider; tbChange tells the two apart
        // by showing_.
        connect(slider, &QSlider::valueChanged, this, [this, slider] { tbChange(slider); });
        // Pressing the handle draws a new serial, which tbChange passes with the moves until
        // release, so the session can tell that they belong to one drag.
        connect(slider, &QSlider::sliderPressed, this, [this] { dragSerial_ = session_->NewDragSerial(); });
    }
    for (TValuePanel* panel : panels_) {
        connect(panel, &TValuePanel::clicked, this, [this, panel] { EditClick(panel); });
        // The element's menu opens on the panel: no control of the form moves for it.
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this,
                [this, panel](const QPoint& at) { ShowElementMenu(RowOf(panel), panel->mapToGlobal(at)); });
    }
    // A check set by the program runs the handler as a user's click does.
    for (QRadioButton* rb : {ui_->rbEmbed, ui_->rbDeembed, ui_->rbNone})
        connect(rb, &QRadioButton::toggled, this, [this](bool checked) {
            // Exclusive radio buttons change in pairs, one going off and one going on. The test
            // runs the handler once, for the button that went on.
            if (checked)
                rbClick();
        });
    for (QRadioButton* rb : {ui_->rbE6, ui_->rbE12, ui_->rbE24, ui_->rbSmooth})
        connect(rb, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                rbSmoothClick();
        });
    connect(ui_->btConnect, &TLbButton::clicked, this, [this] { link_->btConnectClick(); });
    connect(ui_->btApply, &TLbButton::clicked, this, [this] { btApplyClick(); });
    connect(ui_->btReset, &TLbButton::clicked, this, [this] { btResetClick(); });
    connect(ui_->btSaveModel, &TLbButton::clicked, this, [this] { btSaveModelClick(); });
    connect(ui_->btLoadModel, &TLbButton::clicked, this, [this] { btLoadModelClick(); });
    connect(ui_->btOk, &TLbButton::clicked, this, [this] { btOkClick(); });
    connect(ui_->DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this,
            [this] { DirectoryListBox1Change(); });
    connect(ui_->DirectoryListBox1, &TDirectoryListBox::DirectoryRefused, this,
            [this](const QString& reason) { ShowStatus(reason); });
    connect(ui_->EnterButton, &QPushButton::clicked, this, [this] { EnterButtonClick(); });
    connect(ui_->EscapeButton, &QPushButton::clicked, this, [this] { EscapeButtonClick(); });
}

void TCommonFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again when the window is hidden and shown; running FormShow then would load
    // the settings file over the user's work.
    if (shown_)
        return;
    // Set before the call, because FormShow may open a message box, whose event loop could deliver
    // another show event.
    shown_ = true;
    FormShow();
}

void TCommonFrm::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the window are those no control took: Enter is the default button's,
    // Escape the cancel button's.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While the directory panel is open the button is not the default one (see s2pPathClick),
        // and the key goes on to QWidget.
        if (ui_->EnterButton->isDefault()) {
            ui_->EnterButton->click();
            return;
        }
        break;
    case Qt::Key_Escape:
        ui_->EscapeButton->click();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// Events other than a handled Enter are just watched: they go on to the control after the handler
// has run.
bool TCommonFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->EditPrefix && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another program or to a popup menu is expected to come back, so a
        // half-typed prefix is not judged yet. Other reasons mean the user has left the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EditPrefixExit(watched);
    } else if (watched == ui_->s2pPath && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            s2pPathClick();
    } else if (event->type() == QEvent::KeyPress && qobject_cast<TLbButton*>(watched)) {
        // The default button takes Enter before a focused styled button can.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ui_->EnterButton->isDefault()) {
            ui_->EnterButton->click();
            // Taking the event keeps the focused button from also treating Enter as a click on
            // itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int TCommonFrm::SelectedPort() const {
    return session_->SelectedPort();
}

// Read from the box at the moment of asking, as OptionText is, so typed text counts without being
// committed.
QString TCommonFrm::ResourceText() const {
    return ui_->VISAResourceEdit->text();
}

QString TCommonFrm::OptionText() const {
    return ui_->OptionStringEdit->text();
}

void TCommonFrm::ShowStatus(const QString& text) {
    statusText_->setText(text);
    // A long text is drawn without its middle; the tooltip shows it whole.
    statusText_->setToolTip(text);
    // The session passes the news on to windows built on it, such as the Response window.
    session_->ReportAnalyzerChange();
}

void TCommonFrm::ShowMeasurement(const MeasurementOutcome& outcome) {
    // The Response window asked for it and shows it.
    session_->ReportMeasurement(outcome);
}

void TCommonFrm::ShowConnection(LampColor lamp, const QString& caption) {
    QPalette palette = ui_->pnConnect->palette();
    // The enumerator's value is itself the colour as an RGB number. QColor::fromRgb ignores the
    // alpha bits, so the lamp is opaque whatever they hold.
    palette.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(lamp)));
    ui_->pnConnect->setPalette(palette);
    ui_->btConnect->SetCaption(caption);
    session_->ReportAnalyzerChange();
}

// Override cursors are stacked by Qt, so a call with true needs a matching call with false; one
// left over would keep the wait cursor up.
void TCommonFrm::ShowBusyCursor(bool busy) {
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TCommonFrm::ShowFileError(const QString& fileName, const QString& reason) {
    setup_.MessageBox(this,
                      {QMessageBox::Critical, ApplicationTitle, fileName + QStringLiteral("\n\n") + reason});
}

// Shows the prefix that the session holds, which also discards a text just refused. A prefix "A_"
// gives "File names:    A_Port[#].s2p".
void TCommonFrm::ShowNamePrefix() {
    const QString prefix = session_->NamePrefix();
    ui_->EditPrefix->setText(prefix);
    ui_->lbNames->setText(FileNamesLabel + prefix + FileNamesPattern);
}

// Without a settings directory this is a bare file name, fit for a message but not for writing;
// callers test settingsDirectory_ before they open it.
QString TCommonFrm::SettingsFilePath() const {
    return settingsDirectory_ +
           QString::fromLatin1(SettingsFileName.data(), qsizetype(SettingsFileName.size()));
}

QString TCommonFrm::ResponseSettingsPath() const {
    // An empty result says that there is no file. A bare name would be looked up in the current
    // directory instead.
    if (settingsDirectory_.isEmpty())
        return {};
    return settingsDirectory_ + QString::fromLatin1(ResponseSettingsFileName);
}

// Returns the keys of entries that were left out because their names could not be stored. Throws
// UnnamedFileError where the path cannot be formed and SettingsFileError where the lock is not
// obtained; the callers turn both into messages.
std::vector<std::string> TCommonFrm::SaveModelFile(const QString& name, UnstorableName unstorable) {
    const std::optional<std::filesystem::path> named = ModelFilePath(name, programDirectory_);
    if (!named)
        throw UnnamedFileError{name};
    const std::filesystem::path& path = *named;
    // Gathers the state from the session and not from the controls, so typed text has to be
    // committed first, as the destructor does.
    PersistentState state;
    state.SelectedPort = SelectedPort();
    // Both passed the checks of their boxes, which refuse what the code page cannot hold.
    state.NamePrefix = NativeName(session_->NamePrefix()).value_or(std::string());
    state.FixturePath = NativeName(session_->FixturePath()).value_or(std::string());
    state.Models = session_->Models();
    state.Parts = session_->Parts();
    // Held from before the file's old trace commands are read until it is replaced, as zemra-match
    // --write holds it while it stores a match.
    const EditLock lock(path, "zemra-pxi", setup_.ModelFileLockWait);
    // A reason is present when the lock was not obtained. Nothing has been written at that point,
    // and the old file stays as it is.
    if (!lock.Reason().empty())
        throw SettingsFileError(path, "The file was not written: " + lock.Reason() + ".");
    // The qualified name calls the free function; a plain SaveModelFile would find this member.
    // The lock is a local and is released after the write has returned.
    return zemra::SaveModelFile(path, state, unstorable);
}

void TCommonFrm::WaitForFileWrites() {
    session_->Saver().WaitUntilDone();
}

// Returns false, with controls and session untouched, where the file cannot be named or read. Once
// it has been read the load goes through: a prefix or directory that is refused keeps its present
// value and is reported, and the result is still true.
bool TCommonFrm::LoadModelFile(const QString& name, bool step) {
    const std::optional<std::filesystem::path> named = ModelFilePath(name, programDirectory_);
    if (!named) {
        ShowFileError(name, NotLoadedText(UnnamedText));
        return false;
    }
    const std::filesystem::path& path = *named;
    LoadedState state;
    ModelFileReport report;
    try {
        // The file is read completely into a local state before anything is changed, so an error
        // here cannot leave half a model behind.
        state = zemra::LoadModelFile(path, report);
    } catch (const SettingsFileError& e) {
        ShowFileError(NameFromPath(e.FileName()), FromLocal8Bit(e.Reason()));
        return false;
    }

    // Gathered through the steps below and shown in one message at the end. In the report,
    // Unusable[i] and Warnings[i] speak of the same entry.
    QStringList problems;
    // A Q the user gave that cannot be used would leave the element lossless or lossy without a
    // word; the other values take their defaults silently, as they always have.
    for (std::size_t i = 0; i < report.Unusable.size() && i < report.Warnings.size(); ++i)
        if (IsQKey(report.Unusable[i].Key))
            problems << Printable(FromLocal8Bit(report.Warnings[i])) + QStringLiteral(".");
    const int ports = ui_->cbPort->count();
    // A stored port that this edition lacks falls back to the first one. With 4 ports, 2 stays 2,
    // while 7 and -1 become 0; with no ports the result is -1.
    const int selected = state.SelectedPort >= 0 && state.SelectedPort < ports ? state.SelectedPort
                         : ports > 0                                           ? 0
                                                                               : -1;
    // Does not run cbPortSelect; the session learns the port from the Load call below.
    ui_->cbPort->setCurrentIndex(selected);

    const QString prefix = FromLocal8Bit(state.NamePrefix);
    if (const QString problem = PrefixProblem(prefix); problem.isEmpty())
        session_->SetNamePrefix(prefix);
    else
        problems << problem + QStringLiteral(" The prefix stays \"%1\".").arg(session_->NamePrefix());

    // Three cases: no entry leaves the directory alone, an empty entry means the default output
    // directory, and other text is taken as the directory itself.
    if (state.FixturePath) {
        const QString stored = FromLocal8Bit(*state.FixturePath);
        const QString directory = stored.isEmpty() ? defaultOutputDirectory_ : stored;
        // The rule is asked first, so the list is not sent to a directory that would be refused.
        // After a successful SetDirectory the session's folder follows through
        // DirectoryListBox1Change.
        if (const QString problem = DirectoryProblem(directory); !problem.isEmpty())
            problems << problem + QStringLiteral(" The output directory stays \"%1\".")
                                      .arg(session_->FixturePath());
        else if (!ui_->DirectoryListBox1->SetDirectory(directory))
            problems << QStringLiteral(
                            "The output directory \"%1\" does not exist. The output directory stays \"%2\".")
                            .arg(directory, session_->FixturePath());
    }

    // Takes the checked port and the whole model at once. The rows and buttons are not set here,
    // since they follow from the session's changed signal.
    session_->Load(selected, state.Models, state.Parts, step);
    if (!problems.isEmpty())
        ShowFileError(NameFromPath(path), problems.join(QLatin1Char('\n')));
    return true;
}

// Draws one row: its slider, its text and its tool tip. A slot that the present circuit does not
// show has no row and is passed over.
void TCommonFrm::ShowSlotValue(ElementSlot slot) {
    const int p = SelectedPort();
    const int row = PanelRowOf(slot);
    if (p < 0 || row < 0)
        return;
    const PortModelTable& models = session_->Models();
    // Moving the slider emits valueChanged and so runs tbChange. The callers hold a ShowingScope,
    // which marks the move as the program's own.
    sliders_[row]->setValue(models.TrackPosition(slot, p));
    // A part file is the element and its loss; a Q gives the loss. Neither has a slider. A library's
    // part is the element and its loss too, and the value's slider steps through the parts.
    const CircuitElement* element = ElementOfRow(row);
    const SlotParts* stored =
        element == nullptr ? nullptr : &session_->Parts()[std::size_t(p)][element->Value];
    // The sources exclude one another by rank: a part file goes before a library, and a library
    // before a Q. At most one of the three flags is true.
    const bool part = stored != nullptr && !stored->Part.empty();
    const bool library = stored != nullptr && !part && !stored->Library.empty();
    const bool q = stored != nullptr && !part && !library && stored->Q > 0;
    // True on the element's value row and false on its loss row. A part file hides the sliders of
    // both rows, a library or a Q hides that of the loss row, and otherwise both are shown.
    const bool value = element != nullptr && element->Value == slot;
    // Shown only when it was hidden: showing a child of a window not yet shown would create it.
    if (const bool slider = !part && !((q || library) && !value); sliders_[row]->isHidden() == slider)
        sliders_[row]->setVisible(slider);
    if ((part || library) && value) {
        // What the files give follows from the worker; until then the file or the folder is named.
        const QString path = NameFromPath(part ? stored->Part : stored->Library);
        panels_[row]->setText(QFileInfo(path).fileName());
        panels_[row]->setToolTip(path);
        // A layout with two such elements asks twice while it is drawn; the second request covers
        // both elements, and the serial makes the first answer void.
        RequestPartRows();
        return;
    }
    // Removes the path that a part file or library may have left here earlier.
    panels_[row]->setToolTip(QString());
    if (part || library) {
        panels_[row]->setText(QStringLiteral("in the part file"));
    } else if (q && !value) {
        // A Q of 50 given at 1e9 Hz with law 2 reads "Q 50 at 1000 MHz, skin"; a law other than 2
        // reads "const.".
        panels_[row]->setText(QStringLiteral("Q %1 at %2 MHz, %3")
                                  .arg(QString::number(stored->Q, 'g', 6),
                                       QString::number(stored->QFrequency / 1e6, 'g', 9),
                                       stored->QLaw == 2 ? QStringLiteral("skin") : QStringLiteral("const.")));
    } else {
        panels_[row]->setText(
            QString::fromStdString(FormatWithUnit(UnitsOf(slot), EffectiveValue(models, p, slot))));
    }
}

// Finds the element whose value or loss stands in the row, so both rows of an element lead to the
// same one. The result is null without a port, for a circuit lacking a topology or layout, and for
// a row outside 0 to 3.
const CircuitElement* TCommonFrm::ElementOfRow(int row) const {
    const int p = SelectedPort();
    const TopologyLayout* topology = p < 0 ? nullptr : TopologyOf(session_->Models().Circuit(p));
    const PanelLayout* layout = p < 0 ? nullptr : LayoutOf(session_->Models().Circuit(p));
    if (topology == nullptr || layout == nullptr || row < 0 || row >= 4)
        return nullptr;
    const ElementSlot slot = layout->Rows[std::size_t(row)].Slot;
    for (const CircuitElement* element : {&topology->First, &topology->Second})
        if (element->Value == slot || element->Loss == slot)
            return element;
    return nullptr;
}

void TCommonFrm::RequestPartRows() {
    const int p = SelectedPort();
    const PortModelTable& models = session_->Models();
    const TopologyLayout* topology = p < 0 ? nullptr : TopologyOf(models.Circuit(p));
    PartRowRequest request;
    // Raised even where nothing is submitted below. An answer on its way for the former port or
    // circuit then no longer matches and is dropped.
    request.Serial = ++partRowSerial_;
    request.Port = p;
    request.Frequency = session_->F0();
    // Asks for elements with a part file or a library; one with R/G or a Q needs no file and is
    // already drawn in full by ShowSlotValue.
    if (topology != nullptr)
        for (const CircuitElement* element : {&topology->First, &topology->Second})
            if (const SlotParts& stored = session_->Parts()[std::size_t(p)][element->Value];
                !stored.Part.empty() || !stored.Library.empty())
                request.Rows.push_back({element->Value, stored, models.BaseValue(element->Value, p),
                                        models.TrackPosition(element->Value, p)});
    // The old values belong to rows that are being replaced. They stay cleared until ShowPartRows
    // fills them from the new answer.
    libraryValues_ = {};
    // An older answer still on its way is not shown once this one is asked for.
    if (!request.Rows.empty())
        partRows_->Submit(std::move(request));
}

void TCommonFrm::ShowPartRows(const PartRowResult& result) {
    // Answers come late, so one that is not for the latest request, or not for the port now shown,
    // is dropped.
    if (result.Serial != partRowSerial_ || result.Port != SelectedPort())
        return;
    QStringList status;
    for (const PartRowResult::Row& shown : result.Rows) {
        const int row = PanelRowOf(shown.Slot);
        if (row < 0)
            continue;
        TValuePanel* panel = panels_[std::size_t(row)];
        const SlotParts& stored = session_->Parts()[std::size_t(result.Port)][shown.Slot];
        // A library's members that were left out, and its settings file's faults, are named in the
        // row's tool tip in full and in the status in short.
        QStringList notes;
        // The same faults in two forms: notes has one line for the tool tip with the full file
        // name, leftOut the short form that is joined into the status.
        QStringList leftOut;
        for (const SkippedPart& skipped : shown.Skipped) {
            const QString file = Printable(FromLocal8Bit(skipped.File));
            notes << QStringLiteral("Left out: %1: %2").arg(file, Printable(FromLocal8Bit(skipped.Reason)));
            leftOut << QStringLiteral("\"%1\" (%2)")
                           .arg(QFileInfo(file).fileName(), Printable(FromLocal8Bit(skipped.Reason)));
        }
        if (!leftOut.isEmpty())
            status << QStringLiteral("The part library \"%1\" leaves out %2")
                          .arg(QFileInfo(Printable(NameFromPath(stored.Library))).fileName(),
                               leftOut.join(QStringLiteral(", ")));
        for (const std::string& note : shown.LibraryNotes) {
            notes << Printable(FromLocal8Bit(note));
            status << Printable(FromLocal8Bit(note));
        }
        // Starts with its own line break so that it can follow the path or the error directly;
        // with no notes it adds nothing.
        const QString tail = notes.isEmpty() ? QString() : QStringLiteral("\n") + notes.join(QLatin1Char('\n'));
        // The row names the file, or the folder of a library, and the reason goes to the tool tip.
        // The slot's library value stays cleared, as there is none to offer.
        if (!shown.Error.empty()) {
            panel->setText(
                QFileInfo(NameFromPath(stored.Part.empty() ? stored.Library : stored.Part)).fileName() +
                QStringLiteral(" (unreadable)"));
            panel->setToolTip(FromLocal8Bit(shown.Error) + tail);
            continue;
        }
        // Kept for ChooseElementMenu, which passes it to the session when the element's source is
        // changed.
        libraryValues_[std::size_t(CodeOf(shown.Slot))] = shown.LibraryValue;
        const QString path = FromLocal8Bit(shown.FileName);
        const QString name = QFileInfo(path).fileName();
        // The value first: the panel is narrow, and its tool tip holds the whole text.
        panel->SetTextWithName(shown.Covers
                                   ? QString::fromStdString(FormatWithUnit(UnitsOf(shown.Slot), shown.Value)) +
                                         QStringLiteral("  ")
                                   : QStringLiteral("not at f0: "),
                               name);
        panel->setToolTip(path + tail);
    }
    // Said once for what the rows show: a slider step through the library says it again only when
    // what is wrong changes.
    const QString text = status.join(QStringLiteral("; "));
    if (text != libraryStatus_ && !text.isEmpty())
        ShowStatus(text + QStringLiteral("."));
    // Stored even when empty, so that a fault which goes away and comes back is reported again.
    libraryStatus_ = text;
}

// An idle worker has merely posted its result to the event queue. Delivering the window's queued
// calls here makes the rows up to date on return; it has to be called on the window's own thread.
void TCommonFrm::WaitForPartRows() {
    partRows_->WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TCommonFrm::ShowElementMenu(int row, const QPoint& at) {
    if (ElementOfRow(row) == nullptr)
        return;
    QMenu menu(this);
    const std::array<std::pair<QString, ElementMenuChoice>, 5> entries{{
        {QStringLiteral("Loss as R/G"), ElementMenuChoice::LossAsRG},
        {QStringLiteral("Loss as Q\u2026"), ElementMenuChoice::LossAsQ},
        {QStringLiteral("Part file\u2026"), ElementMenuChoice::PartFile},
        {QStringLiteral("Part library\u2026"), ElementMenuChoice::PartLibrary},
        {QStringLiteral("Ideal"), ElementMenuChoice::Ideal},
    }};
    // Runs parallel to entries, so the index of the chosen action gives the choice.
    std::array<QAction*, 5> actions{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        actions[i] = menu.addAction(entries[i].first);
    // Runs an event loop until the menu closes and returns null when it is dismissed.
    // ChooseElementMenu gets the row and looks the element up again, as the circuit may have
    // changed meanwhile.
    const QAction* chosen = menu.exec(at);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (chosen != nullptr && chosen == actions[i])
            ChooseElementMenu(row, entries[i].second);
}

// Asks for the file or folder and then for its fixture. Cancelling either dialog gives nullopt
// without a message; a path that cannot be named gives nullopt and a status text built with what.
std::optional<std::pair<std::filesystem::path, std::int32_t>>
TCommonFrm::AskForPart(const FileDialogRequest& request, const QString& what) {
    const QString name = setup_.FileDialog(this, request);
    if (name.isEmpty())
        return std::nullopt;
    const std::optional<std::int32_t> fixture = setup_.FixtureDialog(this, name);
    if (!fixture)
        return std::nullopt;
    // Made absolute, so that the stored name does not depend on the program's current directory.
    const std::optional<std::filesystem::path> path =
        PathFromName(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
    if (!path) {
        ShowStatus(QStringLiteral("The %1 \"%2\" is refused: %3.").arg(what, Printable(name), UnnamedText));
        return std::nullopt;
    }
    return std::pair{*path, *fixture};
}

void TCommonFrm::ChooseElementMenu(int row, ElementMenuChoice choice) {
    const int p = SelectedPort();
    const CircuitElement* element = ElementOfRow(row);
    if (element == nullptr)
        return;
    // A copy, not a reference: the dialogs below run event loops in which the session's parts may
    // change.
    const SlotParts stored = session_->Parts()[std::size_t(p)][element->Value];
    // The value in its library of the part the slot picks, as the rows last showed it: a dialog's
    // event loop may show newer rows.
    const double libraryValue = libraryValues_[std::size_t(CodeOf(element->Value))];
    // Starts empty and receives just what belongs to the new source, so a former library or Q is
    // not carried along with a new part file.
    SlotParts chosen;
    switch (choice) {
    case ElementMenuChoice::LossAsQ: {
        const std::optional<SlotParts> asked = setup_.LossQDialog(this, stored);
        if (!asked)
            return;
        chosen = *asked;
        break;
    }
    case ElementMenuChoice::PartFile: {
        FileDialogRequest request;
        request.DialogKind = FileDialogRequest::Open;
        request.NameFilters = {QStringLiteral("Touchstone two-port files (*.s2p)"), QStringLiteral("All files (*)")};
        // The dialog opens where the present part lies, or in the program directory when there is
        // none.
        request.Directory =
            stored.Part.empty() ? programDirectory_ : QFileInfo(NameFromPath(stored.Part)).path();
        const std::optional<std::pair<std::filesystem::path, std::int32_t>> part =
            AskForPart(request, QStringLiteral("part file"));
        if (!part)
            return;
        chosen.Part = part->first;
        chosen.Fixture = part->second;
        break;
    }
    case ElementMenuChoice::PartLibrary: {
        FileDialogRequest request;
        request.DialogKind = FileDialogRequest::Folder;
        request.Directory = stored.Library.empty() ? programDirectory_ : NameFromPath(stored.Library);
        const std::optional<std::pair<std::filesystem::path, std::int32_t>> library =
            AskForPart(request, QStringLiteral("part library"));
        if (!library)
            return;
        chosen.Library = library->first;
        chosen.Fixture = library->second;
        break;
    }
    case ElementMenuChoice::LossAsRG:
    case ElementMenuChoice::Ideal:
        // Neither needs a dialog: chosen stays empty, and the choice itself tells the session what
        // to do.
        break;
    }
    // An empty answer means that the source was taken, and the rows then follow through
    // ShowChange; other text is the reason it was refused.
    if (const std::string problem = session_->ChooseSource(*element, choice, chosen, libraryValue);
        !problem.empty())
        ShowStatus(FromLocal8Bit(problem) + QStringLiteral("; the loss was not changed."));
}

void TCommonFrm::ShowLayout(std::int32_t circuit) {
    // A circuit without a layout leaves the rows as they are; for a footprint ShowFootprintRows
    // then blanks and disables them.
    const PanelLayout* layout = LayoutOf(circuit);
    if (layout == nullptr)
        return;
    // The rows are shown anew: what their libraries lack is said again.
    libraryStatus_.clear();
    for (int r = 0; r < 4; ++r) {
        const std::string_view text = layout->Rows[r].Label;
        labels_[r]->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
        // The labels take the width of their text: "C1 = " needs more room than "L = ".
        labels_[r]->resize(labels_[r]->sizeHint().width(), labels_[r]->height());
    }
    for (const PanelRow& row : layout->Rows)
        ShowSlotValue(row.Slot);
}

void TCommonFrm::ShowCircuitPicture(int index) {
    // The pads can change at any time, so this picture is drawn from the session's present ones at
    // each call.
    if (const int p = SelectedPort(); index == FootprintCircuit && p >= 0) {
        ui_->ImageA->setPixmap(RenderPictureText(
            QByteArray::fromStdString(FootprintPictureSvg(session_->Models().Pads(p))), ui_->ImageA->size()));
    } else if (index >= 0 && index < TopologyCount) {
        ui_->ImageA->setPixmap(circuitPictures_[index]);
    } else {
        // Reached with an index that has no picture, such as the -1 of an empty box.
        QPixmap blank(ui_->ImageA->size());
        blank.fill(Qt::white);
        ui_->ImageA->setPixmap(blank);
    }
}

// Checking a button that was off runs rbClick, which would hand the action back to the session as
// an edit; the caller's ShowingScope marks it as a redraw. CheckMode works the same way with
// rbSmoothClick.
void TCommonFrm::CheckAction(std::int32_t action) {
    switch (ActionOf(action)) {
    case ModelAction::Embed:
        ui_->rbEmbed->setChecked(true);
        break;
    case ModelAction::Deembed:
        ui_->rbDeembed->setChecked(true);
        break;
    case ModelAction::None:
        ui_->rbNone->setChecked(true);
        break;
    }
}

void TCommonFrm::CheckMode(std::int32_t mode) {
    switch (ModeOf(mode)) {
    case ValueMode::E6:
        ui_->rbE6->setChecked(true);
        break;
    case ValueMode::E12:
        ui_->rbE12->setChecked(true);
        break;
    case ValueMode::E24:
        ui_->rbE24->setChecked(true);
        break;
    case ValueMode::Smooth:
        ui_->rbSmooth->setChecked(true);
        break;
    }
}

void TCommonFrm::RefreshPortControls() {
    const int p = SelectedPort();
    if (p < 0)
        return;
    // Checking a button runs its click handler, which may refresh again and request an apply.
    const ShowingScope shown(showing_);
    const PortModelTable& models = session_->Models();
    ShowLayout(models.Circuit(p));
    CheckAction(models.Action(p));
    CheckMode(models.Mode(p));
    // Read again, since the buttons checked above ran handlers that call into the session.
    const std::int32_t circuit = models.Circuit(p);
    // A code outside the list empties the box instead of showing a wrong circuit.
    ui_->cbCircuit->setCurrentIndex(circuit >= 0 && circuit <= FootprintCircuit ? circuit : -1);
    ShowCircuitPicture(ui_->cbCircuit->currentIndex());
    // Follows ShowLayout, because for a footprint it blanks texts that the layout may have
    // written, and for other circuits it enables the rows again.
    ShowFootprintRows(circuit == FootprintCircuit);
}

void TCommonFrm::ShowFootprintRows(bool footprint) {
    // A footprint's values are its pads', which the footprint panel shows: the rows have none.
    for (int r = 0; r < 4; ++r) {
        labels_[r]->setEnabled(!footprint);
        panels_[r]->setEnabled(!footprint);
        sliders_[r]->setEnabled(!footprint);
        // For the other circuits the texts stay as ShowLayout wrote them.
        if (footprint)
            panels_[r]->setText(QString());
    }
}

void TCommonFrm::ShowChange(int port, const PortChange& change) {
    // Held for the whole method, since most branches end in setting sliders or buttons.
    const ShowingScope shown(showing_);
    // These kinds do not depend on which port the change names; the second switch deals with
    // changes to a port's own model.
    switch (change.What) {
    case PortChange::Prefix:
        ShowNamePrefix();
        return;
    case PortChange::Folder:
        // The directory list shows it already: nothing else can set it.
        return;
    case PortChange::Selection:
        RefreshPortControls();
        return;
    default:
        break;
    }
    const int p = SelectedPort();
    // A negative port stands for a change not tied to one port and is drawn. With port 0 shown, a
    // change to port 2 is skipped; its values are read from the session when it is selected.
    if (p < 0 || (port >= 0 && port != p))
        return;
    const std::int32_t circuit = session_->Models().Circuit(p);
    switch (change.What) {
    case PortChange::Value:
        ShowSlotValue(change.Slot);
        break;
    // Writes the text alone for an ordinary value, leaving the slider that the user may be
    // dragging where it is.
    case PortChange::Slider: {
        const PanelLayout* layout = LayoutOf(circuit);
        const int row = PanelRowOf(change.Slot);
        if (layout == nullptr || row < 0)
            break;
        // A library's slider steps through its parts, which the row names.
        const SlotParts& stored = session_->Parts()[std::size_t(p)][change.Slot];
        if (!stored.Library.empty() && stored.Part.empty())
            ShowSlotValue(change.Slot);
        else
            panels_[std::size_t(row)]->setText(QString::fromStdString(FormatWithUnit(
                *layout->Rows[std::size_t(row)].Units, EffectiveValue(session_->Models(), p, change.Slot))));
        break;
    }
    case PortChange::Circuit:
        ShowCircuitPicture(ui_->cbCircuit->currentIndex());
        ShowLayout(circuit);
        ShowFootprintRows(circuit == FootprintCircuit);
        break;
    case PortChange::Footprint:
        ShowCircuitPicture(ui_->cbCircuit->currentIndex());
        break;
    case PortChange::Action:
        // The checked button shows it.
        break;
    case PortChange::Source:
        // A source decides both the value row and the loss row of its element, their texts as well
        // as their sliders, so the whole layout is drawn again.
        ShowLayout(circuit);
        break;
    default:
        RefreshPortControls();
        break;
    }
}

// Returns -1 for a control that is no row's, and also for null, which EditClick and
// StepEditedValue rely on.
int TCommonFrm::RowOf(QObject* control) const {
    for (int r = 0; r < 4; ++r) {
        if (control == panels_[r] || control == sliders_[r])
            return r;
    }
    return -1;
}

void TCommonFrm::cbPortSelect() {
    session_->SelectPort(ui_->cbPort->currentIndex());
}

void TCommonFrm::cbCircuitSelect() {
    session_->SetCircuit(ui_->cbCircuit->currentIndex());
    // The box reports a choice even when it is the one already set, so choosing the footprint
    // again brings its panel back.
    if (ui_->cbCircuit->currentIndex() == FootprintCircuit)
        ShowFootprintPanel();
}

void TCommonFrm::tbChange(QObject* sender) {
    auto* slider = qobject_cast<QSlider*>(sender);
    const int p = SelectedPort();
    if (slider == nullptr || p < 0)
        return;
    const PanelLayout* layout = LayoutOf(session_->Models().Circuit(p));
    const int row = RowOf(slider);
    if (layout == nullptr || row < 0)
        return;
    // The serial goes along just while the handle is held; steps by key or wheel pass 0. The last
    // argument is false during a redraw, so the session can tell it from a user's move.
    session_->MoveSlider(layout->Rows[std::size_t(row)].Slot, slider->value(),
                         slider->isSliderDown() ? dragSerial_ : 0, showing_ == 0);
}

void TCommonFrm::rbClick() {
    // The state is read from the buttons, with None where neither of the others is checked. As in
    // tbChange, the last argument is false during a redraw.
    session_->SetAction(ui_->rbEmbed->isChecked()     ? static_cast<std::int32_t>(ModelAction::Embed)
                        : ui_->rbDeembed->isChecked() ? static_cast<std::int32_t>(ModelAction::Deembed)
                                                      : static_cast<std::int32_t>(ModelAction::None),
                        showing_ == 0);
}

void TCommonFrm::rbSmoothClick() {
    // Smooth is what remains when none of the three series is checked.
    session_->SetMode(ui_->rbE6->isChecked()    ? static_cast<std::int32_t>(ValueMode::E6)
                      : ui_->rbE12->isChecked() ? static_cast<std::int32_t>(ValueMode::E12)
                      : ui_->rbE24->isChecked() ? static_cast<std::int32_t>(ValueMode::E24)
                                                : static_cast<std::int32_t>(ValueMode::Smooth),
                      showing_ == 0);
}

void TCommonFrm::btApplyClick() {
    link_->RequestApply();
}

void TCommonFrm::btResetClick() {
    session_->Reset();
}

void TCommonFrm::btSaveModelClick() {
    const QString name =
        setup_.FileDialog(this, {FileDialogRequest::Save,
                                 {QStringLiteral("Ini files (*.ini)"), QStringLiteral("All files (*)")},
                                 QStringLiteral("ini"),
                                 programDirectory_});
    // An empty name means that the dialog was cancelled.
    if (name.isEmpty())
        return;
    const QString shown = QDir::toNativeSeparators(name);
    try {
        SaveModelFile(name);
        ShowStatus(QStringLiteral("The model was saved to \"%1\".").arg(shown));
    } catch (const SettingsFileError& e) {
        // The status keeps the outcome in view after the message box with the reason has been
        // closed.
        ShowStatus(QStringLiteral("The model was not saved to \"%1\".").arg(shown));
        ShowFileError(NameFromPath(e.FileName()), FromLocal8Bit(e.Reason()));
    } catch (const UnnamedFileError& e) {
        ShowStatus(QStringLiteral("The model was not saved to \"%1\".").arg(shown));
        ShowFileError(e.FileName, QStringLiteral("The model file was not written: %1.").arg(UnnamedText));
    }
}

void TCommonFrm::btLoadModelClick() {
    const QString name =
        setup_.FileDialog(this, {FileDialogRequest::Open,
                                 {QStringLiteral("Ini files (*.ini)"), QStringLiteral("All files (*)")},
                                 QString(),
                                 programDirectory_});
    if (name.isEmpty())
        return;
    // A mistyped name would otherwise load as all defaults over the user's four port models.
    const std::optional<std::filesystem::path> named = ModelFilePath(name, programDirectory_);
    if (!named) {
        ShowFileError(name, NotLoadedText(UnnamedText));
        return;
    }
    const std::filesystem::path& path = *named;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A missing file may come back as a status without an error set. It is turned into one here,
    // so that both cases share the report below.
    if (!error && !std::filesystem::exists(status))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    const QString shown = QDir::toNativeSeparators(NameFromPath(path));
    if (error) {
        ShowStatus(QStringLiteral("The model was not loaded from \"%1\".").arg(shown));
        ShowFileError(NameFromPath(path), NotLoadedText(FromLocal8Bit(error.message())));
        return;
    }
    // Unlike the load at start-up, this one passes true for step, which LoadModelFile hands on to
    // the session. A failed load has already shown its reason in a box.
    ShowStatus(LoadModelFile(name, true) ? QStringLiteral("The model was loaded from \"%1\".").arg(shown)
                                         : QStringLiteral("The model was not loaded from \"%1\".").arg(shown));
}

double TCommonFrm::GetSlotValue(ElementSlot slot) const {
    const int p = SelectedPort();
    return p < 0 ? 0.0 : EffectiveValue(session_->Models(), p, slot);
}

// The editor's way to store a value. One outside the slot's range is not taken, and the status
// tells why.
void TCommonFrm::SetSlotValue(ElementSlot slot, double value) {
    if (session_->SetBaseValue(slot, value) == ValueEdit::OutOfRange)
        ShowStatus(QString::fromStdString(EnteredValueProblem("The value", slot, value)) +
                   QStringLiteral("; it was not taken."));
}

// Changes the number being edited in place; the session hears of it when the editor commits
// through SetSlotValue. The step depends on the slot and on the port's present mode, both looked
// up anew at each call.
void TCommonFrm::StepEditedValue(double& value, int rate) {
    const int p = SelectedPort();
    const int row = RowOf(editedPanel_);
    const PanelLayout* layout = p < 0 ? nullptr : LayoutOf(session_->Models().Circuit(p));
    if (layout == nullptr || row < 0)
        return;
    StepValue(value, rate, layout->Rows[row].Slot, session_->Models().Mode(p));
}

void TCommonFrm::EditClick(QObject* sender) {
    auto* panel = qobject_cast<TValuePanel*>(sender);
    // A sender that is not a panel gives null here, and RowOf then answers -1.
    editedPanel_ = RowOf(panel) >= 0 ? panel : nullptr;
    if (editedPanel_ == nullptr)
        return;
    const int p = SelectedPort();
    const PanelLayout* layout = p < 0 ? nullptr : LayoutOf(session_->Models().Circuit(p));
    TOnGetValue getValue;
    TOnSetValue setValue;
    // Without a layout the two functions stay empty, as the row has no slot to read or write.
    if (layout != nullptr) {
        const ElementSlot slot = layout->Rows[RowOf(panel)].Slot;
        // The slot is fixed at the click, so the editor stays with the quantity it was opened for.
        getValue = [this, slot] { return GetSlotValue(slot); };
        setValue = [this, slot](double value) { SetSlotValue(slot, value); };
    }
    // Left and top 2, right and bottom 3 pixels short of the panel's size.
    const QRect rect(2, 2, panel->width() - 5, panel->height() - 5);
    // No pointer is kept here. The editor belongs to the panel, and CommitPendingInput and the
    // destructor find it by searching the window's children.
    new TInplacedEdit(
        panel, rect, true, true, getValue, setValue,
        [this](double& value, int rate) { StepEditedValue(value, rate); }, false);
}

void TCommonFrm::EditPrefixExit(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit == nullptr)
        return;
    const QString typed = edit->text();
    // A refused text is replaced in the box by the session's prefix, so the box does not go on
    // showing a name that is not in use.
    if (const QString problem = PrefixProblem(typed); !problem.isEmpty()) {
        ShowNamePrefix();
        ShowStatus(problem);
        return;
    }
    session_->SetNamePrefix(typed);
}

void TCommonFrm::s2pPathClick() {
    // While the directory panel is open Enter must not move the focus on as EnterButton does. With
    // the focus on btOk, eventFilter lets the key through to that button; btOkClick makes
    // EnterButton the default again.
    ui_->EnterButton->setDefault(false);
    ui_->gbS2P->show();
    ui_->btOk->setFocus(Qt::OtherFocusReason);
}

void TCommonFrm::DirectoryListBox1Change() {
    const QString directory = ui_->DirectoryListBox1->Directory();
    // Only the label is shortened; the tool tip and the session get the full directory, the latter
    // with a separator so that a file name can follow.
    ui_->s2pPath->setText(
        ui_->s2pPath->fontMetrics().elidedText(directory, Qt::ElideMiddle, ui_->s2pPath->width()));
    ui_->s2pPath->setToolTip(directory);
    session_->SetFixturePath(WithTrailingSeparator(directory));
}

void TCommonFrm::btOkClick() {
    ui_->gbS2P->hide();
    ui_->EnterButton->setDefault(true);
}

void TCommonFrm::EnterButtonClick() {
    // Enter therefore moves through the controls as Tab does, wherever no control takes the key
    // itself.
    focusNextChild();
}

void TCommonFrm::EscapeButtonClick() {
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // With the focus on something other than a line edit the cast gives null, which matches none
    // of the three boxes, and Escape does nothing.
    if (edit != ui_->VISAResourceEdit && edit != ui_->OptionStringEdit && edit != ui_->EditPrefix)
        return;
    edit->undo();
    // Setting the text clears the undo history.
    edit->setText(edit->text());
}

void TCommonFrm::ShowFootprintPanel() {
    // Made on first use and then kept, so its position and state last until the destructor deletes
    // it.
    if (footprint_ == nullptr) {
        footprint_ = new TFootprintPanel(*session_, setup_.FileDialog, setup_.MessageBox, programDirectory_, this);
        // A window of its own beside the main window, whose geometry stays as it is.
        footprint_->setWindowFlags(Qt::Window);
        footprint_->move(frameGeometry().topRight() + QPoint(8, 0));
    }
    if (footprint_->isVisible())
        footprint_->raise();
    footprint_->show();
    footprint_->activateWindow();
}

void TCommonFrm::ShowResponseWindow() {
    if (response_ == nullptr && setup_.ResponseWindow)
        response_ = setup_.ResponseWindow(*session_, programDirectory_, ResponseSettingsPath(), this);
    // A setup may come without a function that makes the window; the button and Ctrl+R then do
    // nothing.
    if (response_ == nullptr)
        return;
    // A window that is open already comes to the front; a new one opens in front.
    if (response_->isVisible())
        response_->raise();
    response_->show();
    response_->activateWindow();
}

} // namespace zemra
