#pragma once

#include "analyzer/AnalyzerLink.h"
#include "app/Dialogs.h"
#include "app/NativeNames.h"
#include "app/PortSession.h"
#include "model/PortModel.h"
#include "settings/SettingsLocation.h"
#include "touchstone/PartFiles.h"

#include <QPixmap>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Ui {
class TCommonFrm;
}
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class TValuePanel;

namespace zemra {

class TFootprintPanel;
class PartRowWorker;
struct PartRowResult;

// What a value row's menu offers for the element of the row.
using ElementMenuChoice = ElementSource;

// A file name the system's code page cannot hold exactly, as the user gave it.
struct UnnamedFileError {
    QString FileName;
};

// Builds the Response window over the session, as a window of its own owned by `parent`; the main
// window gives the program's directory (where its dialogs open) and the window's settings file
// (empty: none is kept).
using ResponseWindowFactory = std::function<QWidget*(PortSession& session, const QString& programDirectory,
                                                     const QString& settingsFile, QWidget* parent)>;

// What the window takes from its surroundings. Tests replace the directories, the dialogs, the
// message boxes and the clock and timer of the apply debounce.
struct TCommonFrmSetup {
    // Where model dialogs open, and the settings file while files can be created there; empty: the
    // program file's directory.
    QString ProgramDirectory;
    // Where the analyzer driver is looked for first; empty: the program file's directory.
    QString DriverDirectory;
    // Where the settings file and a fresh start's output directory are, for a program directory.
    std::function<SettingsLocation(const std::string& programDirectory)> Location = SystemSettingsLocation;
    FileDialogFunction FileDialog = RunFileDialog;
    MessageBoxFunction MessageBox = RunMessageBox;
    LossQDialogFunction LossQDialog = RunLossQDialog;
    FixtureDialogFunction FixtureDialog = RunFixtureDialog;
    std::unique_ptr<ApplyClock> Clock = std::make_unique<SteadyApplyClock>();
    std::unique_ptr<DeferralTimer> Timer = std::make_unique<QtDeferralTimer>();
    // Ctrl+R and the Rsp button open what it builds; none: no Response window.
    ResponseWindowFactory ResponseWindow;
    // How long a save waits for another run's edit of the same model file (zemra-match --write)
    // before it says who holds it: briefly, since the window waits meanwhile.
    std::chrono::milliseconds ModelFileLockWait{1000};
};

// Why a file-name prefix cannot be used, or an empty text when it can: the prefix becomes part of
// a file name, so it may not lead into another directory.
QString PrefixProblem(const QString& prefix);
// Why an output directory cannot be used, or an empty text when it can: it is stored as one line of
// the settings file and shown in messages, so it may not hold a control character.
QString DirectoryProblem(const QString& directory);

// The main window. It owns the port session, which holds the four port models, the file-name prefix
// and the output directory, and the analyzer link; every control edits the model of the port
// selected in cbPort, and the window shows the session as it changes. Construction, the first show
// and destruction run the window's lifecycle steps in their fixed order.
class TCommonFrm : public QWidget, private AnalyzerLinkSource, private AnalyzerLinkView {
    Q_OBJECT
public:
    explicit TCommonFrm(AnalyzerEdition edition, TCommonFrmSetup setup = {}, QWidget* parent = nullptr);
    ~TCommonFrm() override;

    AnalyzerEdition Edition() const { return edition_; }
    const PortModelTable& PortModels() const override { return session_->Models(); }
    const PortPartsTable& PortParts() const override { return session_->Parts(); }
    QString NamePrefix() const override { return session_->NamePrefix(); }
    QString FixturePath() const override { return session_->FixturePath(); }
    // The program's directory with its trailing separator.
    QString ProgramDirectory() const { return programDirectory_; }
    // The settings file: in the program's directory, or in the user's configuration folder when the
    // program's directory cannot be written. Where neither can be named, only the file's name: the
    // settings are then neither read nor written.
    QString SettingsFilePath() const;
    // The directory of the settings file, with its trailing separator.
    QString SettingsDirectory() const { return settingsDirectory_; }
    // The Response window's settings file; empty when the settings are not kept.
    QString ResponseSettingsPath() const;
    // The selected port index, -1 when the port list has no selection.
    int SelectedPort() const;
    AnalyzerLink& Link() { return *link_; }
    // The font handle of the private value-panel font; -1 when it could not be installed.
    int PrivateFontHandle() const { return privateFontHandle_; }

    // Writes the settings file as closing the window does; a file that cannot be written is shown in
    // the error box. Also run when the session ends (logoff or shutdown), which may never close it.
    void SaveSettings();
    // Writes the settings or model file; a name without a directory lies in the program directory.
    // The file's edit lock is held meanwhile, as zemra-match --write holds it, so that neither loses
    // the other's edit. Throws SettingsFileError (also when another run holds the lock longer than
    // ModelFileLockWait), or UnnamedFileError where the system's code page cannot name the file.
    void SaveModelFile(const QString& name);
    // Reads the settings or model file into the window and refreshes it; `step`: Load Model, a step
    // of the undo stack. Problems are shown in the error box, a Q the file holds that cannot be used
    // among them (its slot keeps its R or G); other values that cannot be used take their defaults
    // silently. Returns false when the file could not be read at all.
    bool LoadModelFile(const QString& name, bool step = false);
    // Waits until the files the windows asked to write are written, and their outcomes shown.
    void WaitForFileWrites();

    void RefreshPortControls();

    // Opens (or raises) the response window of the selected port; nullptr until first opened.
    void ShowResponseWindow();
    QWidget* ResponseWindow() const { return response_; }
    // Opens (or raises) the footprint panel of the selected port, as choosing Footprint in the Model
    // list does; nullptr until first opened.
    void ShowFootprintPanel();
    TFootprintPanel* FootprintPanel() const { return footprint_; }

    // The value row's menu (a right click on its panel), and what each of its entries does to the
    // element of the row of the selected port.
    void ShowElementMenu(int row, const QPoint& at);
    void ChooseElementMenu(int row, ElementMenuChoice choice);
    // Waits for the part files and libraries of the rows being read, and shows what they give.
    void WaitForPartRows();

    // The in-place editor's value callbacks of a slot.
    double GetSlotValue(ElementSlot slot) const;
    void SetSlotValue(ElementSlot slot, double value);

    // The event handlers.
    void cbPortSelect();
    void cbCircuitSelect();
    void tbChange(QObject* sender);
    void rbClick();
    void rbSmoothClick();
    void btApplyClick();
    void btResetClick();
    void btSaveModelClick();
    void btLoadModelClick();
    void EditClick(QObject* sender);
    void EditPrefixExit(QObject* sender);
    void s2pPathClick();
    void DirectoryListBox1Change();
    void btOkClick();
    void EnterButtonClick();
    void EscapeButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();

    QString ResourceText() const override;
    QString OptionText() const override;
    void ShowStatus(const QString& text) override;
    void ShowConnection(LampColor lamp, const QString& caption) override;
    void ShowBusyCursor(bool busy) override;
    void ShowMeasurement(const MeasurementOutcome& outcome) override;

    void ConnectHandlers();
    // Shows what changed of the session.
    void ShowChange(int port, const PortChange& change);
    // The prefix box and the file names below it.
    void ShowNamePrefix();
    // Asks for a part file or a library folder, then its fixture: the path and the fixture, or nullopt
    // when either question is cancelled or the name is refused (`what` names it in the status).
    std::optional<std::pair<std::string, std::int32_t>> AskForPart(const FileDialogRequest& request, const QString& what);
    void ShowSlotValue(ElementSlot slot);
    void ShowLayout(std::int32_t circuit);
    // The picture of a topology, or of the selected port's footprint (index FootprintCircuit).
    void ShowCircuitPicture(int index);
    // A footprint port's values are its pads': the four rows are off.
    void ShowFootprintRows(bool footprint);
    void CheckAction(std::int32_t action);
    void CheckMode(std::int32_t mode);
    int RowOf(QObject* control) const;
    // The element of the selected port's circuit whose value or loss a panel row shows.
    const CircuitElement* ElementOfRow(int row) const;
    // Reads the selected port's part files and libraries for their rows' text on the worker; the
    // newest request wins.
    void RequestPartRows();
    // A part's row: its equivalent value at f0 and its file's name.
    void ShowPartRows(const PartRowResult& result);
    void StepEditedValue(double& value, int rate);
    void ShowFileError(const QString& fileName, const QString& reason);
    void CommitPendingInput();

    AnalyzerEdition edition_;
    TCommonFrmSetup setup_;
    std::unique_ptr<Ui::TCommonFrm> ui_;
    std::unique_ptr<AnalyzerLink> link_;
    std::unique_ptr<PortSession> session_;
    std::array<QLabel*, 4> labels_{};
    std::array<TValuePanel*, 4> panels_{};
    std::array<QSlider*, 4> sliders_{};
    QLabel* statusText_ = nullptr;
    std::array<QPixmap, TopologyCount> circuitPictures_;
    QString programDirectory_;
    QString settingsDirectory_;
    QString defaultOutputDirectory_;
    TValuePanel* editedPanel_ = nullptr;
    int privateFontHandle_ = -1;
    bool shown_ = false;
    QWidget* response_ = nullptr;
    TFootprintPanel* footprint_ = nullptr;
    // Showing the session brings sliders and buttons in line, which runs their handlers: what they
    // store then is no step of its own.
    int showing_ = 0;
    // The slider drag in progress: the moves of one drag are one step.
    std::uint64_t dragSerial_ = 0;
    std::unique_ptr<PartRowWorker> partRows_;
    std::uint64_t partRowSerial_ = 0;
    // The value in its library of the part each library slot of the selected port picks, as the
    // answer to the last request for the rows gives it; 0 until then.
    std::array<double, SlotCount> libraryValues_{};
    // What the status last said of the selected port's libraries: said again when it changes or the
    // rows are shown anew, not at each step of a library's slider.
    QString libraryStatus_;
};

} // namespace zemra
