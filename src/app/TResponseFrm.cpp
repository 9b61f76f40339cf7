/*
 * Shows one test port's reflection curves and runs the tools around them: markers, match finding,
 * band yield, footprint search and live measurement. Refresh is the centre: it copies the selected
 * port's model, submits a numbered curve request and then calls RequestBand. Workers compute in
 * the background and post their results back to the window's thread, where a result whose serial
 * is no longer current is dropped. The ports' DUTs, their captured states and settings_ are shared
 * by these paths, so code that changes them must raise the matching serial or version and ask for
 * a redraw.
 */
#include "app/TResponseFrm.h"

#include "analyzer/AnalyzerLink.h"
#include "analyzer/QtDeferralTimer.h"
#include "app/FootprintSearchPanel.h"
#include "app/FrequencyPlot.h"
#include "app/MarkerTable.h"
#include "app/ReportPage.h"
#include "app/SmithChart.h"
#include "app/Version.h"
#include "fileio/FileNames.h"
#include "model/ElementScales.h"
#include "touchstone/OnePortFile.h"
#include "tuning/CurveExport.h"
#include "tuning/CurveWorker.h"
#include "tuning/ElementArcs.h"
#include "tuning/FootprintWorker.h"
#include "tuning/MatchWorker.h"
#include "ui/MeasureUnits.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace zemra {
namespace {

// Frequencies are held in hertz and shown in MHz, so a box value is multiplied by this and a text
// is divided by it: 2440 in a box is 2.44e9 in the settings.
constexpr double Mega = 1e6;

// Characters that the local encoding lacks do not survive this. StateRenamed therefore passes a
// typed name through NativeName, which can refuse it, instead of through here.
std::string Local8Bit(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// The digits are significant ones, not decimals: 12.3456 gives 12.35 with the default four.
// Frequencies in MHz are asked for with seven, so that 2437.125 keeps its kilohertz; with four it
// would read 2437.
QString Number(double value, int digits = 4) {
    return QString::number(value, 'g', digits);
}

// The formatted text is read as UTF-8 here, unlike the names and error texts of the other helpers,
// which go through the local 8-bit encoding.
QString ValueText(ElementSlot slot, double value) {
    return QString::fromStdString(FormatWithUnit(UnitsOf(slot), value));
}

// The switch has no default, so a compiler can point out an action that is added later. None
// leaves the switch and shares the last return with any value that matches no case.
QString ActionText(std::int32_t action) {
    switch (ActionOf(action)) {
    case ModelAction::Embed:
        return QStringLiteral("Embed");
    case ModelAction::Deembed:
        return QStringLiteral("Deembed");
    case ModelAction::None:
        break;
    }
    return QStringLiteral("None");
}

// The stored place and size as the screens can show them: no larger than the largest screen, or the
// window's own size where that is larger, and moved onto the primary screen when no screen shows its
// top edge, by which it is moved, along 100 pixels or its whole width.
QRect FittedGeometry(const QRect& stored, const QSize& own) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With no screen there is nothing to fit the window to, and the primary screen used further
    // down would be null: the stored place is returned as it is.
    if (screens.isEmpty() || QGuiApplication::primaryScreen() == nullptr)
        return stored;
    // Width and height grow independently of each other: screens of 1920 by 1080 and 1080 by 1920
    // give a limit of 1920 by 1920. Starting from the window's own size keeps that size allowed on
    // a smaller screen.
    QSize largest = own;
    for (const QScreen* screen : screens)
        largest = largest.expandedTo(screen->availableGeometry().size());
    QRect fitted(stored.topLeft(), stored.size().boundedTo(largest));
    // A window narrower than 100 pixels can never show 100 of them, so its whole width is asked
    // for instead.
    const int along = std::min(fitted.width(), 100);
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        // QRect's right edge is its last pixel, hence the added 1. A window from 1850 to 2649 on a
        // screen from 0 to 1919 overlaps by 1919 - 1850 + 1 = 70 pixels, too few to grab; one that
        // starts at 1800 overlaps by 120 and stays. Ranges that do not meet give zero or less.
        const int overlap = std::min(fitted.right(), area.right()) - std::max(fitted.left(), area.left()) + 1;
        if (fitted.top() >= area.top() && fitted.top() <= area.bottom() && overlap >= along)
            return fitted;
    }
    // Only the place changes here; the size that was limited above is kept.
    fitted.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    return fitted;
}

// "State n" of the smallest n from 1 that no state of the list is named.
template <class State> std::string NextStateName(const std::vector<State>& states) {
    // A finite list cannot use up every number, so the loop ends. Gaps are filled: beside "State
    // 1" and "State 3" the next name is "State 2", so the name of a removed state can come back.
    for (int n = 1;; ++n) {
        std::string name = "State " + std::to_string(n);
        if (std::none_of(states.begin(), states.end(), [&](const State& s) { return s.Name == name; }))
            return name;
    }
}

// A file's bytes as a text the write queue takes.
std::string Bytes(const QByteArray& bytes) {
    // The length is passed along because PNG and PDF data hold zero bytes, at which a plain C
    // string would end.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A report's sections are made once, on the writer's thread, for both of its files.
struct ReportJob {
    // Filled in completely by SaveReport before the job is handed to the writer; from then on it
    // is only read.
    ReportQuery Query;
    ReportPage Page;
    const Report& Sections() {
        // Whichever of the two files is made first builds the sections, and the other reuses them.
        // Should BuildReport throw, the flag stays unset and the second file makes its own
        // attempt.
        std::call_once(once_, [this] { sections_ = BuildReport(Query); });
        return sections_;
    }

private:
    std::once_flag once_;
    Report sections_;
};

} // namespace

// The order of the body matters. The workers come first, then the settings, from which the stored
// files are submitted and the controls get their values. Results that arrive early are posted and
// wait for the event loop, so none of them meets a half-built window.
TResponseFrm::TResponseFrm(PortSession& session, FileDialogFunction fileDialog, MessageBoxFunction messageBox,
                           QString programDirectory, QString settingsFile, QWidget* parent,
                           std::unique_ptr<DeferralTimer> continuousTimer)
    : QWidget(parent, Qt::Window), session_(session), fileDialog_(std::move(fileDialog)),
      messageBox_(std::move(messageBox)), programDirectory_(std::move(programDirectory)),
      settingsFile_(std::move(settingsFile)),
      continuousTimer_(continuousTimer ? std::move(continuousTimer) : std::make_unique<QtDeferralTimer>()) {
    setObjectName(QStringLiteral("ResponseFrm"));
    // The worker's result is moved into a shared pointer, which keeps the posted lambda cheap to
    // copy and lets ShowCurves move the lists out of it. The queued call runs on the window's own
    // thread, where widgets may be touched, and Qt discards it if the window is gone. The other
    // workers report in the same way.
    worker_ = std::make_unique<CurveWorker>([this](CurveResult result) {
        auto shared = std::make_shared<CurveResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { ShowCurves(*shared); }, Qt::QueuedConnection);
    });
    // Serves both band workers; ShowBand tells their results apart by Optimised. The number of
    // plot columns comes from plotColumns_, which Refresh stores on the window's thread and which
    // is read here with an atomic load, since the plot itself must not be asked from a worker.
    const auto bandDone = [this](BandResult result) {
        // The spreads are drawn as shaded bands: on this thread they go down to the plot's columns.
        const auto columns = plotColumns_.load();
        for (StateSpread& spread : result.Findings.Spreads) {
            const std::vector<double>& f = spread.Frequencies;
            ToleranceSpread& envelope = spread.Spread;
            // The equal sizes are what lets one index serve all three lists below, and front and
            // back need a point to exist. A spread of up to two points per column is drawn as it
            // is: with 800 columns, 1600 points pass unreduced.
            if (f.empty() || envelope.MinDb.size() != f.size() || envelope.MaxDb.size() != f.size() ||
                f.size() <= 2 * std::size_t(columns))
                continue;
            StateSpread reduced;
            // ReduceBand yields positions in the original lists, so a frequency stays together
            // with its lowest and its highest value.
            for (const std::size_t k : ReduceBand(f, envelope.MinDb, envelope.MaxDb, f.front(), f.back(), columns)) {
                reduced.Frequencies.push_back(f[k]);
                reduced.Spread.MinDb.push_back(envelope.MinDb[k]);
                reduced.Spread.MaxDb.push_back(envelope.MaxDb[k]);
            }
            // f and envelope refer into this spread, so it is replaced only after the loop has
            // finished reading them.
            spread = std::move(reduced);
        }
        auto shared = std::make_shared<BandResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { ShowBand(*shared); }, Qt::QueuedConnection);
    };
    // The yield of the port's present values and the search for better ones have a worker each, so
    // a long optimisation does not hold up the yield that follows an edit.
    bandWorker_ = std::make_unique<BandWorker>(bandDone);
    optimiser_ = std::make_unique<BandWorker>(bandDone);
    footprintWorker_ = std::make_unique<FootprintWorker>([this](FootprintSearchResult result) {
        auto shared = std::make_shared<FootprintSearchResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { ShowFootprintSearch(*shared); }, Qt::QueuedConnection);
    });
    matchWorker_ = std::make_unique<MatchWorker>([this](MatchResult result) {
        auto shared = std::make_shared<MatchResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { ShowMatches(*shared); }, Qt::QueuedConnection);
    });
    // One reader per port: a newer file for a port replaces one that waits, another port's stays.
    for (auto& reader : readers_)
        reader = std::make_unique<DutReader>([this](DutReadResult result) {
            auto shared = std::make_shared<DutReadResult>(std::move(result));
            QMetaObject::invokeMethod(
                this, [this, shared] { ShowDut(*shared); }, Qt::QueuedConnection);
        });
    try {
        settings_ = ReadResponseSettings(PathFromName(settingsFile_).value_or(std::filesystem::path()));
    } catch (const std::exception&) {
        // The window's own choices are a convenience: a file that cannot be read gives the defaults
        // and is left as it is. The main window said so when it opened.
        settings_ = DefaultResponseSettings();
    }
    // The files of the last session are read on the readers; one that cannot be read any more is
    // reported then and forgotten.
    for (int p = 0; p < PortCount; ++p) {
        const auto k = std::size_t(p);
        if (settings_.DutFiles[k].empty())
            continue;
        // While this is set, ChooseDutPort does nothing: the file held for the port is about to be
        // replaced.
        readingFile_[k] = true;
        // The serial is raised and sent in one step. ShowDut compares it with the port's current
        // one, so a later load, "No DUT" or a measurement makes this read void.
        readers_[k]->Submit({++readSerial_[k], p, settings_.DutFiles[k], settings_.DutPorts[k]});
    }
    // The states of the last session are read together; their list shows them by name meanwhile.
    verifier_ = std::make_unique<VerifyWorker>([this](VerifyResult result) {
        auto shared = std::make_shared<VerifyResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { ShowVerification(*shared); }, Qt::QueuedConnection);
    });
    // Takes three functions: the first reads a whole list, the second delivers the results, and
    // the third makes a failed result for each request when there are none to deliver. Either way
    // a request has its own result, which ShowStatesRead needs to find the state that it belongs
    // to.
    stateReader_ = std::make_unique<StateReader>(
        [](const std::vector<DutReadRequest>& requests) {
            std::vector<DutReadResult> results;
            for (const DutReadRequest& request : requests)
                results.push_back(ReadDut(request));
            return results;
        },
        [this](std::vector<DutReadResult> results) {
            auto shared = std::make_shared<std::vector<DutReadResult>>(std::move(results));
            QMetaObject::invokeMethod(
                this, [this, shared] { ShowStatesRead(*shared); }, Qt::QueuedConnection);
        },
        [](const std::vector<DutReadRequest>& requests, const std::string& reason) {
            std::vector<DutReadResult> results;
            for (const DutReadRequest& request : requests)
                results.push_back(DutReadFailed(request, reason));
            return results;
        });
    std::vector<DutReadRequest> stored;
    for (int p = 0; p < PortCount; ++p) {
        std::vector<CapturedState>& states = states_[std::size_t(p)];
        // The stored states are a list of fixed length, in which an empty file name marks an
        // unused entry.
        for (const DutStateEntry& entry : settings_.States[std::size_t(p)])
            if (!entry.File.empty()) {
                // The data stays null until the reader has delivered it; until then the state is
                // listed in grey, and JudgedStates passes over it.
                states.push_back({++stateSerial_, entry.Name, entry.File, nullptr});
                // The state's Id travels as the request's serial. It is unique over all ports, so
                // the answer finds its state even if others were removed in the meantime.
                stored.push_back({states.back().Id, p, PathFromNative(entry.File)});
            }
        // A name the file could not keep is given anew.
        for (CapturedState& state : states)
            if (state.Name.empty())
                state.Name = NextStateName(states);
    }
    if (!stored.empty())
        stateReader_->Submit(std::move(stored));
    BuildControls();
    // Needs the controls, because DefaultSize respects the minimum size that BuildControls sets.
    // It comes before the stored geometry because the resulting size is also the one that
    // FittedGeometry accepts on a screen smaller than that.
    resize(DefaultSize());
    if (settings_.Width > 0 && settings_.Height > 0)
        setGeometry(FittedGeometry(QRect(settings_.Left, settings_.Top, settings_.Width, settings_.Height), size()));
    // An edit box that has the focus keeps these keys for its own text.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, &session_,
            &PortSession::Undo);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this), &QShortcut::activated,
            &session_, &PortSession::Redo);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    // The window is not shown yet, so this only marks it as out of date; showEvent then draws it
    // for the first time.
    Refresh();
}

// Takes what a port's reader delivers, whether a new file, another port of the same file or a
// failure. The data is moved out of the result.
void TResponseFrm::ShowDut(DutReadResult& result) {
    const auto p = std::size_t(result.Port);
    // A read that a newer file or "No DUT" for the port replaced is dropped.
    if (result.Serial != readSerial_[p])
        return;
    // Cleared only after the serial has matched: an outdated result says nothing about the newer
    // read, which may still be running.
    readingFile_[p] = false;
    // A failed read leaves the DUT that the port already has in place. The settings are changed
    // only when the port has none and the failed file is the stored one, which is the case of a
    // file restored from the last session.
    if (!result.Data) {
        // A file of the last session that is no longer readable is forgotten.
        if (settings_.DutFiles[p] == result.FileName && !duts_[p]) {
            settings_.DutFiles[p].clear();
            settings_.DutPorts[p] = 1;
        }
        messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"), FromLocal8Bit(result.Error)});
        return;
    }
    // duts_ is the load as the circuit sees it at the chosen port. dutFiles_ beside it keeps the
    // file with all its ports, so that another port can be chosen later without naming the file
    // again.
    duts_[p] = std::move(result.Data);
    dutFiles_[p] = std::move(result.File);
    settings_.DutFiles[p] = result.FileName;
    settings_.DutPorts[p] = result.DutPort;
    // The version is part of MatchInputs: solutions found for the earlier data no longer count as
    // current, even when the same file was read again under the same name.
    ++dutVersion_[p];
    // The label shows a measurement's caption before a file name, so the caption has to go once a
    // file supplies the DUT.
    measuredCaption_[p].clear();
    // An f0 the DUT has no value at reads nothing: it moves to the middle of the DUT's frequencies.
    const std::vector<double>& f = duts_[p]->Frequencies;
    if (result.Port == port_ && !f.empty() && (settings_.F0 < f.front() || settings_.F0 > f.back())) {
        // A file from 1 GHz to 3 GHz moves f0 to 2 GHz. The middle is rounded to whole kilohertz:
        // 1000000.5 kHz becomes 1000001 kHz. SetF0 refreshes the window itself, hence the return
        // behind it; a middle outside the allowed range leaves f0 alone, and the plain refresh
        // follows.
        const double middle = (f.front() + f.back()) / 2;
        if (middle >= LowestResponseFrequency && middle <= HighestResponseFrequency) {
            SetF0(std::round(middle / 1e3) * 1e3);
            return;
        }
    }
    Refresh();
}

TResponseFrm::~TResponseFrm() {
    // The controls go after the window, and what they report as they go (a box that loses the focus
    // takes its text) must not reach it.
    for (QObject* control : findChildren<QObject*>())
        QObject::disconnect(control, nullptr, this, nullptr);
    // No result may arrive while the window goes; one already posted goes with it.
    for (auto& reader : readers_)
        reader.reset();
    // FollowContinuous tests for a missing timer, which is the state of things from here on.
    continuousTimer_->Stop();
    continuousTimer_.reset();
    stateReader_.reset();
    verifier_.reset();
    worker_.reset();
    bandWorker_.reset();
    optimiser_.reset();
    footprintWorker_.reset();
    matchWorker_.reset();
    StoreSettings();
}

// BuildControls must have run, since the minimum size is set there.
QSize TResponseFrm::DefaultSize() const {
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {1100, 720};
    // Most of the screen, with room for the frame and the title bar the desktop adds; beyond the
    // largest size the plots gain little.
    const QSize available = screen->availableGeometry().size();
    // A screen with 1920 by 1040 pixels available gives 1728 by 906: nine tenths of each, less 30
    // pixels of height.
    const QSize most(available.width() * 9 / 10, available.height() * 9 / 10 - 30);
    // The order of the limits decides which one wins. 1728 by 906 becomes 1500 by 906, then the
    // minimum size may raise it, and the screen comes last, so the window never starts larger than
    // what is available, even below its minimum.
    return most.boundedTo({1500, 980}).expandedTo(minimumSize()).boundedTo(available);
}

void TResponseFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Too narrow for the panels side by side, they go one under the other.
    int side = 0;
    // Adds up the least width of each panel and one spacing for each; layout items without a
    // widget are passed over.
    for (int i = 0; i < panelRow_->count(); ++i)
        if (QWidget* panel = panelRow_->itemAt(i)->widget())
            side += panel->minimumSizeHint().width() + panelRow_->spacing();
    // Forty pixels are left for what surrounds the panels. Two panels of 500 and 600 with a
    // spacing of 6 need 1112, so from a window width of 1152 on they stand side by side.
    panelRow_->setDirection(width() - 40 >= side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// geometry() leaves out the window frame, as setGeometry does when the constructor puts the window
// back; a position that included the frame would make the window wander from session to session.
void TResponseFrm::StoreSettings() {
    settings_.Left = geometry().x();
    settings_.Top = geometry().y();
    settings_.Width = geometry().width();
    settings_.Height = geometry().height();
    try {
        // This runs from the destructor, which an exception must not leave, so a failed write ends
        // in the catch below.
        WriteResponseSettings(PathFromName(settingsFile_).value_or(std::filesystem::path()), settings_);
    } catch (const std::exception&) {
        // The window's own choices are a convenience: a file that cannot be written loses them only.
    }
}

// Creates the controls, gives them their stored values, lays them out and connects them last. That
// order keeps the initial values from reaching the handlers, which would take them for edits and
// write them back into settings_ one at a time.
void TResponseFrm::BuildControls() {
    smith_ = new TSmithChart;
    smith_->SetAdmittanceGrid(settings_.AdmittanceGrid);
    smith_->SetQ(settings_.Q);
    plot_ = new TFrequencyPlot;

    auto* plots = new QSplitter(Qt::Horizontal);
    plots->setObjectName(QStringLiteral("Plots"));
    plots->setChildrenCollapsible(false);
    plots->addWidget(smith_);
    plots->addWidget(plot_);
    // Two to three, the same shares that showEvent gives the two plots at first; a later change of
    // the window's width keeps near them.
    plots->setStretchFactor(0, 2);
    plots->setStretchFactor(1, 3);
    plots_ = plots;

    // Stays hidden while all markers read a value. ShowCurves shows it when one does not, because
    // the line then gives the reason.
    readout_ = new QLabel;
    readout_->setObjectName(QStringLiteral("MarkerReadout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The table reads the markers; the line under it says why one reads no value.
    readout_->setWordWrap(true);
    readout_->hide();
    markers_ = new TMarkerTable;
    // The marker search: the best match in the bands or the sweep, with its edges at the target.
    search_ = new QLabel;
    search_->setObjectName(QStringLiteral("MarkerSearch"));
    search_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    search_->setWordWrap(true);
    auto* bestInBand = new QPushButton(QStringLiteral("f0 to best in band"));
    bestInBand->setObjectName(QStringLiteral("btBestInBand"));
    bestInBand->setToolTip(QStringLiteral("Move f0 (marker 1) to the lowest |Gamma| within the bands."));
    auto* bestInSweep = new QPushButton(QStringLiteral("f0 to best in sweep"));
    bestInSweep->setObjectName(QStringLiteral("btBestInSweep"));
    bestInSweep->setToolTip(QStringLiteral("Move f0 (marker 1) to the lowest |Gamma| of the whole curve."));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(bestInBand);
    searchRow->addWidget(bestInSweep);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("ReflectionNote"));
    note_->setStyleSheet(QStringLiteral("color: rgb(200, 90, 0); font-weight: bold;"));
    note_->hide();
    sourceLabel_ = new QLabel;
    sourceLabel_->setObjectName(QStringLiteral("SourceLabel"));
    sourceLabel_->setWordWrap(true);

    // The DUT file, the frequencies and the chart's options.
    auto* source = new QGroupBox(QStringLiteral("DUT and frequencies"));
    auto* sourceForm = new QFormLayout(source);
    dutLabel_ = new QLabel;
    dutLabel_->setObjectName(QStringLiteral("DutLabel"));
    dutLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* loadDut = new QPushButton(QStringLiteral("Load DUT..."));
    loadDut->setObjectName(QStringLiteral("btLoadDut"));
    auto* clearDut = new QPushButton(QStringLiteral("No DUT"));
    clearDut->setObjectName(QStringLiteral("btClearDut"));
    loadDut->setToolTip(QStringLiteral("Read a one- or two-port Touchstone file of the load on this port: the "
                                       "curves show it as the port's action makes the analyzer show it."));
    clearDut->setToolTip(QStringLiteral("Forget this port's DUT file: the curves show the circuit with 50 ohm "
                                        "on the DUT side."));
    // Which port of a file of several ports the circuit sees; a one-port file has no choice.
    dutPort_ = new QComboBox;
    dutPort_->setObjectName(QStringLiteral("cbDutPort"));
    dutPort_->setToolTip(QStringLiteral("The port of the DUT file that the test port sees, the file's other "
                                        "ports ending in 50 ohm."));
    dutPort_->hide();
    auto* dutRow = new QHBoxLayout;
    dutRow->addWidget(loadDut);
    dutRow->addWidget(clearDut);
    dutRow->addWidget(dutPort_);
    dutRow->addStretch();
    sourceForm->addRow(QStringLiteral("DUT file:"), dutLabel_);
    sourceForm->addRow(QString(), dutRow);
    // Makes both sweep boxes. With keyboard tracking off, the value is reported when the entry is
    // finished and not at each key, so the first digit of 2400 is not taken for a frequency of 2
    // MHz.
    const auto frequencyBox = [](const char* name) {
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(3);
        box->setRange(LowestResponseFrequency / Mega, HighestResponseFrequency / Mega);
        box->setSuffix(QStringLiteral(" MHz"));
        box->setKeyboardTracking(false);
        return box;
    };
    start_ = frequencyBox("SweepStart");
    stop_ = frequencyBox("SweepStop");
    start_->setToolTip(QStringLiteral("The first frequency of the sweep drawn without a DUT file or an analyzer."));
    stop_->setToolTip(QStringLiteral("The last frequency of the sweep drawn without a DUT file or an analyzer."));
    points_ = new QSpinBox;
    points_->setObjectName(QStringLiteral("SweepPoints"));
    // SetSweep checks its number of points against these same limits, so a sweep set from code
    // cannot differ from what the box can show.
    points_->setRange(2, 200001);
    points_->setKeyboardTracking(false);
    points_->setToolTip(QStringLiteral("The points of the sweep, evenly spaced from the first to the last "
                                       "frequency."));
    start_->setValue(settings_.SweepStart / Mega);
    stop_->setValue(settings_.SweepStop / Mega);
    points_->setValue(settings_.SweepPoints);
    auto* sweepRow = new QHBoxLayout;
    sweepRow->addWidget(start_);
    sweepRow->addWidget(new QLabel(QStringLiteral("to")));
    sweepRow->addWidget(stop_);
    sweepRow->addWidget(points_);
    sweepRow->addWidget(new QLabel(QStringLiteral("points")));
    sourceForm->addRow(QStringLiteral("Sweep:"), sweepRow);
    sweepNote_ = new QLabel;
    sweepNote_->setObjectName(QStringLiteral("SweepNote"));
    sweepNote_->setWordWrap(true);
    sweepNote_->hide();
    sourceForm->addRow(QString(), sweepNote_);
    sourceForm->addRow(QStringLiteral("Drawn:"), sourceLabel_);
    admittance_ = new QCheckBox(QStringLiteral("Admittance grid"));
    admittance_->setObjectName(QStringLiteral("cbAdmittanceGrid"));
    admittance_->setChecked(settings_.AdmittanceGrid);
    admittance_->setToolTip(QStringLiteral("Draw the admittance grid beside the impedance grid, labelled in mS."));
    q_ = new QDoubleSpinBox;
    q_->setObjectName(QStringLiteral("ChartQ"));
    // Zero is the lowest value and therefore the one that Qt replaces with the special text: a Q
    // of 0 reads as "off".
    q_->setRange(0, 100);
    q_->setDecimals(1);
    q_->setSpecialValueText(QStringLiteral("off"));
    q_->setKeyboardTracking(false);
    q_->setValue(settings_.Q);
    q_->setToolTip(QStringLiteral("Draw the arcs of this constant Q = |X| / R on the chart; off draws none."));
    auto* autoscale = new QPushButton(QStringLiteral("Autoscale"));
    autoscale->setObjectName(QStringLiteral("btAutoscale"));
    autoscale->setToolTip(QStringLiteral("The wheel zooms the chart and the plot, a drag with the right "
                                         "button pans them; this shows them whole again."));
    auto* chartRow = new QHBoxLayout;
    chartRow->addWidget(admittance_);
    chartRow->addWidget(new QLabel(QStringLiteral("Q arcs:")));
    chartRow->addWidget(q_);
    chartRow->addWidget(autoscale);
    auto* clearMarkers = new QPushButton(QStringLiteral("Clear markers"));
    clearMarkers->setObjectName(QStringLiteral("btClearMarkers"));
    clearMarkers->setToolTip(QStringLiteral("Shift+click on the chart or the plot adds a marker; this "
                                            "leaves marker 1 (f0) only."));
    chartRow->addWidget(clearMarkers);
    chartRow->addStretch();
    sourceForm->addRow(QStringLiteral("Chart:"), chartRow);
    auto* savePlots = new QPushButton(QStringLiteral("Save plots..."));
    savePlots->setObjectName(QStringLiteral("btSavePlots"));
    auto* exportCurves = new QPushButton(QStringLiteral("Export curves..."));
    exportCurves->setObjectName(QStringLiteral("btExportCurves"));
    savePlots->setToolTip(QStringLiteral("Save the chart and the plot with the marker readout, the DUT file and "
                                         "the values as a PNG or SVG picture."));
    exportCurves->setToolTip(QStringLiteral("Save the curve drawn as a Touchstone one-port file or as CSV."));
    auto* saveReport = new QPushButton(QStringLiteral("Save report..."));
    saveReport->setObjectName(QStringLiteral("btSaveReport"));
    saveReport->setToolTip(
        QStringLiteral("An HTML page for the board's designer, and the same as PDF beside it."));
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(savePlots);
    saveRow->addWidget(exportCurves);
    saveRow->addWidget(saveReport);
    saveRow->addStretch();
    sourceForm->addRow(QString(), saveRow);

    match_ = new TMatchPanel;
    match_->SetF0(settings_.F0);
    // A stored choice of no losses stays; otherwise the losses follow the port (SetDefaultLosses).
    if (settings_.MatchLossless)
        match_->SetLosses(MatchLosses::Lossless);

    band_ = new TBandPanel;
    band_->Restore(FromLocal8Bit(settings_.BandText), settings_.BandTarget, settings_.BandTolerance);
    footprintSearch_ = new TFootprintSearchPanel;
    footprintSearch_->hide();

    // A plain box layout and not a horizontal one, because resizeEvent changes its direction in
    // narrow windows.
    panelRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    panelRow_->addWidget(source, 2);
    panelRow_->addWidget(match_, 3);
    // The plots take the height; the panels under them scroll where the window is too low for them,
    // and a splitter between both gives either more.
    panels_ = new QWidget;
    panels_->setObjectName(QStringLiteral("Panels"));
    auto* panelColumn = new QVBoxLayout(panels_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(markers_);
    panelColumn->addWidget(readout_);
    panelColumn->addLayout(searchRow);
    panelColumn->addWidget(note_);
    panelColumn->addLayout(panelRow_);
    panelColumn->addWidget(band_);
    panelColumn->addWidget(footprintSearch_);
    // This call also creates the live buttons, the state list and the status label. Refresh uses
    // all of them, so it cannot run before this has been done.
    panelColumn->addWidget(BuildAnalyzerGroup());
    auto* panelScroll = new QScrollArea;
    panelScroll->setObjectName(QStringLiteral("PanelScroll"));
    panelScroll->setWidgetResizable(true);
    panelScroll->setFrameShape(QFrame::NoFrame);
    panelScroll->setWidget(panels_);
    split_ = new QSplitter(Qt::Vertical);
    split_->setObjectName(QStringLiteral("ResponseSplitter"));
    split_->setChildrenCollapsible(false);
    split_->addWidget(plots_);
    split_->addWidget(panelScroll);
    // Height that the window gains goes to the plots; the panels keep theirs and scroll.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    auto* column = new QVBoxLayout(this);
    // A fixed least size: a layout that sized the window itself would reach into a shown window.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(640, 440);
    column->addWidget(split_);

    connect(loadDut, &QPushButton::clicked, this, [this] { LoadDutClick(); });
    connect(clearDut, &QPushButton::clicked, this, [this] { SetDutFile({}); });
    // activated reports choices of the user only. Refresh sets the index from code, and that must
    // not start another read. The index counts from 0 and the file's ports from 1.
    connect(dutPort_, &QComboBox::activated, this, [this](int index) { ChooseDutPort(index + 1); });
    connect(savePlots, &QPushButton::clicked, this, [this] { SavePlotsClick(); });
    connect(exportCurves, &QPushButton::clicked, this, [this] { ExportCurvesClick(); });
    connect(saveReport, &QPushButton::clicked, this, [this] { SaveReportClick(); });
    connect(autoscale, &QPushButton::clicked, this, [this] {
        smith_->Autoscale();
        plot_->Autoscale();
    });
    // All three boxes are passed at each edit because SetSweep judges them together. While the
    // start is not below the stop, nothing is taken; the next edit that makes the three fit brings
    // the whole sweep in.
    const auto sweepEdited = [this] {
        SetSweep(start_->value() * Mega, stop_->value() * Mega, points_->value());
    };
    connect(start_, &QDoubleSpinBox::valueChanged, this, sweepEdited);
    connect(stop_, &QDoubleSpinBox::valueChanged, this, sweepEdited);
    connect(points_, &QSpinBox::valueChanged, this, sweepEdited);
    // The grid is only painted over the same curves, so the chart is told directly and no new
    // curves are requested. The Q arcs below are handled in the same way.
    connect(admittance_, &QCheckBox::toggled, this, [this](bool shown) {
        settings_.AdmittanceGrid = shown;
        smith_->SetAdmittanceGrid(shown);
    });
    connect(q_, &QDoubleSpinBox::valueChanged, this, [this](double q) {
        settings_.Q = q;
        smith_->SetQ(q);
    });
    connect(match_, &TMatchPanel::F0Edited, this, [this](double frequency) { SetF0(frequency); });
    connect(smith_, &TSmithChart::FrequencyPicked, this, [this](double frequency) { SetF0(frequency); });
    connect(plot_, &TFrequencyPlot::FrequencyPicked, this, [this](double frequency) { SetF0(frequency); });
    connect(smith_, &TSmithChart::FrequencyAdded, this, [this](double frequency) { AddMarker(frequency); });
    connect(smith_, &TSmithChart::ArcDragged, this, [this](int arc, TComplex g) { DragArc(arc, g); });
    // Ends the drag's undo step: the next arc that is moved finds 0 here and takes a new id.
    connect(smith_, &TSmithChart::ArcDragEnded, this, [this] { arcDrag_ = 0; });
    connect(plot_, &TFrequencyPlot::FrequencyAdded, this, [this](double frequency) { AddMarker(frequency); });
    connect(clearMarkers, &QPushButton::clicked, this, [this] { ClearMarkers(); });
    connect(bestInBand, &QPushButton::clicked, this, [this] {
        if (bandSearch_.Found)
            SetF0(bandSearch_.BestFrequency);
    });
    connect(bestInSweep, &QPushButton::clicked, this, [this] {
        if (sweepSearch_.Found)
            SetF0(sweepSearch_.BestFrequency);
    });
    connect(match_, &TMatchPanel::FindClicked, this, [this] { FindValues(); });
    // Only the choice of no losses is remembered between sessions; the other two follow the port.
    // The curves do not depend on this choice, so the match list and the band figures are brought
    // up to date without a Refresh.
    connect(match_, &TMatchPanel::LossesChanged, this, [this] {
        settings_.MatchLossless = match_->Losses() == MatchLosses::Lossless;
        match_->Follow(CurrentMatchInputs());
        RequestBand(false);
    });
    connect(match_, &TMatchPanel::SolutionChosen, this,
            [this](int topology, double first, double second) { SolutionChosen(topology, first, second); });
    connect(band_, &TBandPanel::Edited, this, [this] {
        settings_.BandText = Local8Bit(band_->BandText());
        settings_.BandTarget = band_->TargetDb();
        settings_.BandTolerance = band_->TolerancePercent();
        // The marker search looks in the bands for their target: the curves' worker finds it.
        Refresh();
    });
    connect(band_, &TBandPanel::OptimiseClicked, this, [this] { RequestBand(true); });
    connect(footprintSearch_, &TFootprintSearchPanel::OptimiseClicked, this, [this] { RequestFootprintSearch(); });
    connect(footprintSearch_, &TFootprintSearchPanel::FootprintChosen, this, [this](const Footprint& pads) {
        session_.SetFootprint(pads, QStringLiteral("Footprint row"));
    });
    connect(band_, &TBandPanel::ResultChosen, this, [this](int topology, double first, double second) {
        if (session_.StoreMatch(topology, MatchedSlots(topology), {first, second}, QStringLiteral("Band row")))
            RowTaken(QStringLiteral("Band row"), topology, {first, second});
    });
    // Compared with the session's selected port and not with port_, which follows only at the next
    // Refresh. A new selection passes for any port, and so does a change with a negative port
    // number.
    connect(&session_, &PortSession::changed, this, [this](int port, const PortChange& change) {
        // The prefix and the folder are not drawn, nor a port that is not shown.
        if (change.What == PortChange::Prefix || change.What == PortChange::Folder ||
            (change.What != PortChange::Selection && port >= 0 && port != session_.SelectedPort()))
            return;
        Refresh();
    });
    // A connect or an Apply reads the channel's frequencies, which the port model does not see.
    connect(&session_, &PortSession::analyzerChanged, this, [this] {
        // A measurement may have become possible or impossible even when the frequencies stay the
        // same, so the buttons are brought up to date before that is looked at.
        ShowLiveControls();
        // Curves are requested again only if the frequencies would differ from those drawn. With
        // equal ones, as after a connect whose channel has the DUT file's points, just the text
        // about their source changes.
        if (port_ >= 0 && *SharedFrequencies() != trace_.Frequencies)
            Refresh();
        else if (port_ >= 0)
            ShowFrequencySource(trace_.Frequencies.size());
    });
}

QTreeWidget* TResponseFrm::Solutions() const {
    return match_->Solutions();
}

// Null for no port as well as for a port without data, so callers need a single test. The pointer
// is borrowed from duts_ and must not be kept beyond the next change of the port's DUT.
const DutData* TResponseFrm::Dut() const {
    if (port_ < 0 || port_ >= PortCount || !duts_[std::size_t(port_)])
        return nullptr;
    return duts_[std::size_t(port_)].get();
}

const std::vector<double>* TResponseFrm::ChannelFrequencies() const {
    // The list of the last connect or Apply outlives a disconnect: only a live session's counts.
    const AnalyzerLink& link = session_.Link();
    // The pointer returned below is borrowed from the link. SharedFrequencies copies the list
    // before a worker gets it, because the link may change its own at any connect or Apply.
    if (link.DriverSession() == 0 || link.FrequencyList().empty())
        return nullptr;
    return &link.FrequencyList();
}

// The channel's frequencies come before the DUT file's, and those before the sweep.
// ShowFrequencySource names the source by the same order, so the two have to change together.
std::shared_ptr<const std::vector<double>> TResponseFrm::SharedFrequencies() {
    if (const std::vector<double>* channel = ChannelFrequencies()) {
        // A worker may still hold the old list, so a changed one becomes a new object and the old
        // one is not written to. An unchanged list is shared again without a copy.
        if (!channel_ || *channel_ != *channel)
            channel_ = std::make_shared<const std::vector<double>>(*channel);
        return channel_;
    }
    // The shared pointer returned here points at the frequencies but owns the whole DUT, so a
    // worker can go on reading them after the port has been given another DUT, and nothing is
    // copied.
    if (const DutData* dut = Dut())
        return {duts_[std::size_t(port_)], &dut->Frequencies};
    // Made at the first use and kept until SetSweep drops it.
    if (!sweep_)
        sweep_ = std::make_shared<const std::vector<double>>(
            LinearSweep(settings_.SweepStart, settings_.SweepStop, settings_.SweepPoints));
    return sweep_;
}

// A snapshot of what a match search depends on. FindValues keeps one, and ShowMatches compares it
// with a fresh one before it shows the solutions.
MatchInputs TResponseFrm::CurrentMatchInputs() const {
    MatchInputs inputs;
    inputs.Port = port_;
    if (port_ < 0)
        return inputs;
    inputs.DutFile = settings_.DutFiles[std::size_t(port_)];
    inputs.DutPort = settings_.DutPorts[std::size_t(port_)];
    inputs.DutVersion = dutVersion_[std::size_t(port_)];
    inputs.F0 = settings_.F0;
    inputs.Circuit = model_.Circuit;
    inputs.Mode = model_.Mode;
    inputs.Losses = match_->Losses();
    // Only the loss values are taken over. The values of the matched elements are what a chosen
    // solution changes, so including them would make the list outdated by its own use.
    const std::array<double, SlotCount> values = FinderValues(model_, inputs.Losses);
    for (int code = 0; code < SlotCount; ++code)
        if (IsLossSlot(SlotAt(code)))
            inputs.LossValues[std::size_t(code)] = values[std::size_t(code)];
    return inputs;
}

void TResponseFrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The channel's frequencies change with a connect or an Apply, which the port model does not see.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Refresh();
}

void TResponseFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!splitPlaced_) {
        // The panels get what they ask for up to half the height, the plots the rest.
        splitPlaced_ = true;
        // At the first show the layout may not have given the splitter its height yet, so the
        // window's height less 20 serves as the lower bound. With a total of 880 and panels that
        // ask for 600, they get min(604, 440) = 440, and so do the plots.
        const int total = std::max(split_->height(), height() - 20);
        const int panels = std::min(panels_->sizeHint().height() + 4, total / 2);
        split_->setSizes({total - panels, panels});
        // The chart is round: two fifths of the width, the frequency plot the rest.
        auto* plots = static_cast<QSplitter*>(plots_);
        const int wide = std::max(plots->width(), width() - 20);
        // The second share is the remainder and not a separate three fifths, so integer division
        // loses no pixel: 1482 splits into 592 and 890.
        plots->setSizes({wide * 2 / 5, wide - wide * 2 / 5});
    }
    if (outOfDate_)
        Refresh();
    // Continuous measuring runs only while the window is visible, so showing it may start the
    // timer and hiding it stops the timer.
    FollowContinuous();
}

void TResponseFrm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FollowContinuous();
}

// Brings the whole window in line with the session, the settings and the port's DUT. What is cheap
// is shown at once; the curves and the band figures are requested and arrive later through
// ShowCurves and ShowBand.
void TResponseFrm::Refresh() {
    // A hidden window computes nothing. port_ and model_ keep their old values until it is shown
    // again, when showEvent makes up for it.
    if (!isVisible()) {
        outOfDate_ = true;
        return;
    }
    outOfDate_ = false;
    port_ = session_.SelectedPort();
    if (port_ < 0 || port_ >= PortCount) {
        // No port is selected, so no request follows that would raise the serial. It is raised
        // here, or curves still being computed would be drawn into the cleared window.
        ++serial_;
        trace_ = {};
        rawDut_.clear();
        smith_->SetTrace(nullptr, nullptr, nullptr, {}, 1);
        arcs_.clear();
        smith_->SetArcs({});
        plot_->Draw(trace_, {}, {});
        readout_->clear();
        note_->hide();
        match_->Follow(CurrentMatchInputs());
        ClearVerification();
        ShowStates();
        ShowLiveControls();
        RequestBand(false);
        return;
    }
    setWindowTitle(QStringLiteral("Response - Port %1").arg(port_ + 1));
    // The window works on its own copy of the model until the next Refresh, so readout, captions
    // and requests describe the same circuit even while the session moves on.
    model_ = session_.Models().Port(port_);
    footprintSearch_->setVisible(model_.Circuit == FootprintCircuit);
    // Losses the user never set (50 ohm and 20 mS by default) stand for no part: typical parts do.
    match_->SetDefaultLosses(LossesNeverSet(model_, session_.Parts()[std::size_t(port_)]) ? MatchLosses::TypicalParts
                                                                                         : MatchLosses::AsStored);
    // Has to follow the choice of default losses, because CurrentMatchInputs asks the match panel
    // which losses are in force.
    match_->Follow(CurrentMatchInputs());
    const DutData* dut = Dut();
    const std::shared_ptr<const std::vector<double>> frequencies = SharedFrequencies();

    // The label prefers a measurement's caption to the file name, since a measured DUT also has a
    // file, the one it is kept in. The tooltip gives the full name in both cases.
    const QString dutName = NameFromPath(settings_.DutFiles[std::size_t(port_)]);
    const QString& measured = measuredCaption_[std::size_t(port_)];
    dutLabel_->setText(!measured.isEmpty()    ? measured
                       : dutName.isEmpty() ? QStringLiteral("none")
                                           : QFileInfo(dutName).fileName());
    dutLabel_->setToolTip(dutName);
    {
        const DutData* file = dutFiles_[std::size_t(port_)].get();
        const int filePorts = file != nullptr && dut != nullptr ? file->Ports : 0;
        // The entries are rebuilt only when their number changes, so a refresh does not disturb an
        // open list. Without a DUT the number is 0 and the list is emptied.
        if (dutPort_->count() != filePorts) {
            dutPort_->clear();
            for (int k = 1; k <= filePorts; ++k)
                dutPort_->addItem(QStringLiteral("DUT port %1").arg(k));
        }
        // Entry 0 stands for DUT port 1. Setting the index from code does not emit activated, so
        // no read follows.
        dutPort_->setCurrentIndex(settings_.DutPorts[std::size_t(port_)] - 1);
        dutPort_->setVisible(filePorts > 1);
    }
    if (verifiedPort_ != port_)
        ClearVerification();
    ShowStates();
    ShowLiveControls();
    QString drawn;
    const ModelAction action = ActionOf(model_.Action);
    if (dut == nullptr) {
        drawn = QStringLiteral("the circuit's S11, DUT side 50 ohm");
    } else {
        switch (action) {
        case ModelAction::Embed:
            drawn = QStringLiteral("the DUT seen through the circuit (Embed)");
            break;
        case ModelAction::Deembed:
            drawn = QStringLiteral("the DUT with the circuit removed (Deembed)");
            break;
        case ModelAction::None:
            drawn = QStringLiteral("the DUT itself (None)");
            break;
        }
    }
    drawn_ = drawn;
    ShowFrequencySource(frequencies->size());
    smith_->SetLegendNames(dut == nullptr                  ? QStringLiteral("Circuit S11")
                           : action == ModelAction::None ? QStringLiteral("DUT")
                                                         : QStringLiteral("Result (%1)").arg(ActionText(model_.Action)),
                           QStringLiteral("DUT raw"), CloudName());

    // The curves follow on the worker; the raw DUT goes under the result when the circuit changes
    // what is shown.
    CurveRequest request;
    // The newest serial is kept in serial_, and ShowCurves draws no other. Several quick edits may
    // thus each submit a request without an older curve coming in over a newer one.
    request.Serial = ++serial_;
    request.Model = model_;
    request.Parts = session_.Parts()[std::size_t(port_)];
    request.Dut = duts_[std::size_t(port_)];
    request.Frequencies = frequencies;
    request.MarkerFrequencies = MarkerFrequencies();
    // The bands and the target go along because the marker search runs on the curves' worker, next
    // to the points it searches.
    for (const FrequencyBand& band : band_->Bands())
        request.SearchBands.emplace_back(band.Low, band.High);
    request.SearchLevelDb = band_->TargetDb();
    // With the action None the result is the DUT itself, and a raw curve under it would only
    // repeat it.
    request.WithRawDut = dut != nullptr && action != ModelAction::None;
    // Stored for the band worker as well, which reduces its spreads to the same number of columns.
    // It must be set before RequestBand submits its job.
    plotColumns_ = plot_->Columns();
    request.Columns = plotColumns_.load();
    // The loss axis' ticks as the plot has room for them: curves reduced for other ticks would be
    // reduced again here.
    request.LossTicks = plot_->LossTicks();
    worker_->Submit(std::move(request));
    RequestBand(false);
}

// Separate from Refresh so that a connect with unchanged frequencies can correct the text alone.
// drawn_ holds the part that Refresh last wrote about the circuit.
void TResponseFrm::ShowFrequencySource(std::size_t points) {
    const DutData* dut = Dut();
    const QString source = ChannelFrequencies() != nullptr ? QStringLiteral("channel")
                           : dut != nullptr                ? QStringLiteral("DUT file")
                                                           : QStringLiteral("sweep");
    sourceLabel_->setText(drawn_ +
                          QStringLiteral(", %1 points from the %2").arg(points).arg(source));
    // The sweep is drawn only without the channel's or the DUT file's frequencies.
    const bool swept = ChannelFrequencies() == nullptr && dut == nullptr;
    for (QWidget* box : std::initializer_list<QWidget*>{start_, stop_, points_})
        box->setEnabled(swept);
    sweepNote_->setVisible(!swept);
    sweepNote_->setText(ChannelFrequencies() != nullptr
                            ? QStringLiteral("Connected: the analyzer's channel gives the frequencies.")
                            : QStringLiteral("The DUT file gives the frequencies; the sweep is used without one."));
}

// States whose file has not been read yet are left out, and if none has data the port's DUT takes
// their place. The shared pointers keep the data alive for a worker while the port moves on to
// another DUT.
std::vector<DutState> TResponseFrm::JudgedStates() const {
    std::vector<DutState> states;
    if (port_ < 0 || port_ >= PortCount)
        return states;
    // Once the port has captured states, the band tools judge on their worst, as zemra-match
    // --band with several --dut does; otherwise on the port's DUT.
    for (const CapturedState& state : states_[std::size_t(port_)])
        if (state.Data)
            states.push_back({state.Data, state.Name});
    if (states.empty())
        if (const auto& dut = duts_[std::size_t(port_)])
            states = {{dut, NativeFromPath(settings_.DutFiles[std::size_t(port_)])}};
    return states;
}

// The states are noted by the address of their data, which serves for comparison only and is not
// read through.
TResponseFrm::FootprintSearchInputs TResponseFrm::CurrentFootprintSearchInputs() const {
    if (port_ < 0 || port_ >= PortCount)
        return {};
    FootprintSearchInputs inputs{port_, {}, band_->BandText()};
    for (const DutState& state : JudgedStates())
        inputs.States.push_back(state.Data.get());
    return inputs;
}

void TResponseFrm::FollowFootprintSearch() {
    // The inputs of the last search no longer hold. The raised serial makes ShowFootprintSearch
    // drop a search that is still running, and resetting the record keeps the list from being
    // cleared again at each refresh.
    if (footprintSearched_ && *footprintSearched_ != CurrentFootprintSearchInputs()) {
        footprintSearched_.reset();
        ++footprintSerial_;
        footprintSearch_->ClearResults();
    }
}

void TResponseFrm::RequestFootprintSearch() {
    if (port_ < 0 || port_ >= PortCount || model_.Circuit != FootprintCircuit)
        return;
    // The serial rises before the checks below. A click that ends in a message thus also voids a
    // search still running, whose result would otherwise replace that message.
    FootprintSearchRequest request{++footprintSerial_, {}};
    FootprintQuery& query = request.Query;
    query.States = JudgedStates();
    query.Bands = band_->Bands();
    if (query.States.empty()) {
        footprintSearch_->ShowMessage(QStringLiteral("Load a DUT file to optimise the footprint."));
        return;
    }
    if (query.Bands.empty()) {
        footprintSearch_->ShowMessage(QStringLiteral("Type the bands in MHz as from:to, separated by commas."));
        return;
    }
    if (FreePadProblem(model_.Pads).empty()) {
        footprintSearch_->ShowMessage(QStringLiteral("Mark the pads to search as free (?, ?L or ?C) first."));
        return;
    }
    // As the band optima are ranked and judged, over the same bands, target and tolerance.
    query.Pads = model_.Pads;
    query.Losses = match_->Losses();
    query.Mode = model_.Mode;
    query.Rank = BandRank::DeliveredPower;
    query.TargetDb = band_->TargetDb();
    query.Tolerance = band_->ChosenTolerance();
    // The record that FollowFootprintSearch compares with: a later change of the port, its states
    // or the band text clears the results.
    footprintSearched_ = CurrentFootprintSearchInputs();
    footprintSearch_->ShowMessage(QStringLiteral("Optimising..."));
    footprintWorker_->Submit(std::move(request));
}

void TResponseFrm::ShowFootprintSearch(const FootprintSearchResult& result) {
    if (result.Serial != footprintSerial_)
        return;
    if (!result.Failure.empty())
        footprintSearch_->ShowMessage(
            QStringLiteral("The footprint could not be searched: %1.").arg(FromLocal8Bit(result.Failure)));
    else
        footprintSearch_->ShowFindings(result.Findings);
}

// The worker has then posted its result but the window has not handled it. Sending the posted
// calls runs ShowFootprintSearch at once, without a turn of the event loop. The other waiting
// methods work in the same way.
void TResponseFrm::WaitForFootprintSearch() {
    footprintWorker_->WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Does up to two jobs. With optimise set it starts the search over all topologies, and in each
// case it asks for the yield and the spread of the values the port has now. It is also where
// outdated footprint and band results are noticed, so whatever changes their inputs has to lead
// here.
void TResponseFrm::RequestBand(bool optimise) {
    FollowFootprintSearch();
    BandRequest request;
    BandQuery& query = request.Query;
    // Without a port the query stays empty, which takes the path below that clears the overlay,
    // the cloud and the yield.
    if (port_ >= 0 && port_ < PortCount) {
        query.States = JudgedStates();
        query.Bands = band_->Bands();
        query.Model = model_;
        query.Parts = session_.Parts()[std::size_t(port_)];
        query.Losses = match_->Losses();
        query.Rank = BandRank::DeliveredPower;
        query.Mode = model_.Mode;
        query.TargetDb = band_->TargetDb();
        query.Tolerance = band_->ChosenTolerance();
    }
    // The list belongs to the DUT, bands, target, tolerance, mode, losses and parts it was found for.
    const auto sameInputs = [](const BandQuery& a, const BandQuery& b) {
        // The bands are compared as plain pairs of their two edges.
        const auto edges = [](const std::vector<FrequencyBand>& bands) {
            std::vector<std::pair<double, double>> list;
            for (const FrequencyBand& band : bands)
                list.emplace_back(band.Low, band.High);
            return list;
        };
        // States count as equal when they are the same data objects in the same order. Their names
        // are left out, so renaming a state keeps the optimised list.
        const auto states = [](const BandQuery& q) {
            std::vector<const DutData*> data;
            for (const DutState& state : q.States)
                data.push_back(state.Data.get());
            return data;
        };
        // Keeps the loss values and sets the others to zero. Taking a row changes the matched
        // values, and that alone must not discard the list the row came from.
        const auto losses = [](const BandQuery& r) {
            const std::array<double, SlotCount> values = FinderValues(r.Model, r.Losses);
            std::array<double, SlotCount> kept{};
            for (int code = 0; code < SlotCount; ++code)
                if (IsLossSlot(SlotAt(code)))
                    kept[std::size_t(code)] = values[std::size_t(code)];
            return kept;
        };
        // The circuit itself is not compared: a row of another topology can be taken and the list
        // still stands for the next choice.
        return states(a) == states(b) && edges(a.Bands) == edges(b.Bands) && a.TargetDb == b.TargetDb &&
               a.Tolerance == b.Tolerance && ModeOf(a.Mode) == ModeOf(b.Mode) && losses(a) == losses(b) &&
               a.Losses == b.Losses && a.Parts == b.Parts;
    };
    if (optimise) {
        if (query.States.empty()) {
            band_->ShowMessage(QStringLiteral("Load a DUT file to optimise for a band."));
            return;
        }
        if (query.Bands.empty()) {
            band_->ShowMessage(QStringLiteral("Type the bands in MHz as from:to, separated by commas."));
            return;
        }
        // Kept before the topologies are added to the copy that is submitted, so it compares like
        // with like at later calls.
        optimised_ = query;
        band_->ShowMessage(QStringLiteral("Optimising..."));
        BandRequest search{++optimiseSerial_, query};
        for (std::int32_t t = 0; t < TopologyCount; ++t)
            search.Query.Topologies.push_back(t);
        optimiser_->Submit(std::move(search));
    } else if (optimised_ && !sameInputs(*optimised_, query)) {
        // The inputs have changed since the search. The higher serial stops a result still on its
        // way, and without the record the list is not cleared a second time.
        optimised_.reset();
        ++optimiseSerial_;
        band_->ClearResults();
    }
    request.Serial = ++bandSerial_;
    // Set after the search has taken its copy of the query, so only the request for the port's
    // present values carries it.
    query.PortPair = true;
    // Nothing can be judged, so no job is submitted. The serial has been raised already, which
    // drops a result of the earlier inputs, and bands that were typed are still marked on the
    // plot.
    if (query.States.empty() || query.Bands.empty()) {
        BandOverlay overlay;
        for (const FrequencyBand& band : query.Bands)
            overlay.Bands.emplace_back(band.Low, band.High);
        plot_->SetBandOverlay(std::move(overlay));
        smith_->SetCloud({});
        band_->YieldLabel()->setText(!query.States.empty()
                                         ? QStringLiteral("Yield: type the bands in MHz as from:to.")
                                         : QStringLiteral("Yield: load a DUT file."));
        bandShown_.reset();
        return;
    }
    // Until the new figures arrive there are none to report: SaveReport must not attach the old
    // ones to changed values.
    bandShown_.reset();
    bandWorker_->Submit(std::move(request));
}

// Handles both band workers. An optimisation goes to the list of rows; any other result goes to
// the overlay, the cloud, the yield text and bandShown_.
void TResponseFrm::ShowBand(BandResult& result) {
    BandFindings& findings = result.Findings;
    const QString failure = result.Failure.empty() ? QString()
                                                   : QStringLiteral("The band could not be studied: %1.")
                                                         .arg(FromLocal8Bit(result.Failure));
    // The two kinds of result count their serials separately, so the kind has to be settled before
    // a serial is compared.
    if (result.Optimised) {
        if (result.Serial == optimiseSerial_ && !failure.isEmpty())
            band_->ShowMessage(failure);
        else if (result.Serial == optimiseSerial_)
            band_->ShowResults(findings);
        return;
    }
    if (result.Serial != bandSerial_)
        return;
    BandOverlay overlay;
    for (const FrequencyBand& band : band_->Bands())
        overlay.Bands.emplace_back(band.Low, band.High);
    overlay.TargetDb = band_->TargetDb();
    overlay.WithTarget = true;
    // A failure means that nothing was computed: the bands and the target stay on the plot, and
    // bandShown_ remains empty, so a report carries no figures.
    if (!failure.isEmpty()) {
        plot_->SetBandOverlay(std::move(overlay));
        smith_->SetCloud({});
        band_->YieldLabel()->setText(QStringLiteral("Yield: ") + failure);
        return;
    }
    // Here the study itself gives a reason instead of figures. Unlike a failure it is kept in
    // bandShown_, so a report receives it too.
    if (!findings.Error.empty()) {
        plot_->SetBandOverlay(std::move(overlay));
        smith_->SetCloud({});
        band_->ShowYield(findings, DefaultTrials);
        bandShown_ = std::make_shared<const BandFindings>(std::move(findings));
        return;
    }
    // One spread, of the worst state at each frequency.
    if (!findings.Spreads.empty()) {
        // The lists are moved into the overlay and not copied. What bandShown_ keeps afterwards
        // has the figures, but no longer the curve of this spread.
        StateSpread& spread = findings.Spreads.front();
        overlay.Frequencies = std::move(spread.Frequencies);
        overlay.MinDb = std::move(spread.Spread.MinDb);
        overlay.MaxDb = std::move(spread.Spread.MaxDb);
    }
    plot_->SetBandOverlay(std::move(overlay));
    smith_->SetCloud(std::move(findings.Cloud));
    band_->ShowYield(findings, DefaultTrials);
    // Adds to the text that ShowYield has just set, so it has to follow it.
    EmbeddedNote();
    // Comes last because it empties findings, which the calls above still read.
    bandShown_ = std::make_shared<const BandFindings>(std::move(findings));
}

QString TResponseFrm::CloudName() const {
    return ActionOf(model_.Action) == ModelAction::None ? QStringLiteral("Tolerance cloud, circuit embedded")
                                                        : QStringLiteral("Tolerance cloud");
}

void TResponseFrm::EmbeddedNote() {
    // The spread, the cloud and the yield are what Apply gives with the circuit embedded; with the
    // action None the analyzer shows the DUT itself, which they do not describe.
    if (port_ >= 0 && ActionOf(model_.Action) == ModelAction::None && Dut() != nullptr)
        band_->YieldLabel()->setText(band_->YieldLabel()->text() +
                                     QStringLiteral("  (with the circuit embedded; the action is None, so "
                                                    "the curves show the DUT itself)"));
}

void TResponseFrm::WaitForBand() {
    // Comes first, because a DUT file or a state that arrives during this wait asks for new band
    // figures, and those are the ones to wait for.
    WaitForCurves();
    bandWorker_->WaitUntilIdle();
    optimiser_->WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TResponseFrm::WaitForMatches() {
    matchWorker_->WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Runs on the window's thread with the finished curves. The lists are moved into members first,
// because the chart is given pointers to them and result ends with this call.
void TResponseFrm::ShowCurves(CurveResult& result) {
    // A result of an older request, or of one before the window was cleared, is not drawn.
    if (result.Serial != serial_)
        return;
    trace_ = std::move(result.Trace);
    rawDut_ = std::move(result.RawDut);
    // Kept beyond the drawing: MarkerText reads extra values with the same elements, and
    // FindValues passes them on to the search.
    elements_ = std::move(result.Elements);
    // Everything that reads the points came from the worker: here only what is drawn is set. The
    // readout is the worker's, read with the elements of the change; curves that could not be
    // computed bring no marker readings.
    std::vector<TComplex> reflections;
    QStringList readout;
    for (std::size_t i = 0; i < result.Markers.size(); ++i) {
        reflections.push_back(result.Markers[i].Reflection);
        readout << ReadoutLine(i, result.Markers[i]);
    }
    // After a failure there are no readings in the result, so the markers are read here instead
    // and the text still gives each of them a line.
    readout_->setText(result.Failure.empty() ? readout.join(QLatin1Char('\n')) : MarkersText());
    markers_->Show(result.Failure.empty() ? result.Markers : std::vector<MarkerReading>{});
    const bool unread = !result.Failure.empty() || std::any_of(result.Markers.begin(), result.Markers.end(),
                                                               [](const MarkerReading& m) { return !m.Finite; });
    readout_->setVisible(unread);
    sweepSearch_ = result.SweepSearch;
    bandSearch_ = result.BandSearch;
    search_->setText(QStringLiteral("Best match in the bands: %1\nBest match in the sweep: %2")
                         .arg(SearchText(bandSearch_, !band_->Bands().empty()), SearchText(sweepSearch_, true)));
    smith_->SetTrace(&trace_.Reflection, &trace_.Frequencies, rawDut_.empty() ? nullptr : &rawDut_,
                     std::move(reflections), result.ChartRadius);
    const double largest = result.LargestMagnitude;
    // One line serves three notes, and the gravest is shown: failed curves first, then part files
    // that could not be used, then a |Gamma| above 1.
    note_->setVisible(largest > 1 || !result.Error.empty() || !result.Failure.empty());
    if (!result.Failure.empty())
        note_->setText(QStringLiteral("The curves could not be computed: %1.").arg(FromLocal8Bit(result.Failure)));
    else if (!result.Error.empty())
        note_->setText(QStringLiteral("Note: drawn without the port's Q and part files: %1")
                           .arg(QString::fromLocal8Bit(result.Error.c_str())));
    else if (largest > 1)
        note_->setText(
            QStringLiteral("Note: |Gamma| reaches %1, beyond 1: the result gives back more power than "
                           "it receives, and its return loss is negative.")
                .arg(Number(largest)));
    plot_->Draw(trace_, result.Markers, std::move(result.Plot));
    // The chart's arcs are made in the order of arcs_, one for one. DragArc relies on that when
    // the chart reports an arc by its index.
    arcs_ = std::move(result.Arcs);
    std::vector<ChartArc> drawn;
    for (const ElementArc& arc : arcs_) {
        const std::string_view name = SlotNames[std::size_t(CodeOf(arc.Element.Value))];
        drawn.push_back({arc.Path,
                         QString::fromLatin1(name.data(), qsizetype(name.size())) + QStringLiteral(" ") +
                             ValueText(arc.Element.Value, arc.Value),
                         arc.Tunable});
    }
    smith_->SetArcs(std::move(drawn));
}

void TResponseFrm::DragArc(int index, TComplex reflection) {
    // The index comes from the chart and may belong to arcs that a newer result has replaced, so
    // it is checked against the present list.
    if (index < 0 || std::size_t(index) >= arcs_.size() || port_ < 0)
        return;
    const ElementArc& arc = arcs_[std::size_t(index)];
    // A point of the chart to which no value of the element corresponds gives nothing, and that
    // move of the mouse is ignored.
    const std::optional<double> value = ArcValueAt(arc, reflection, settings_.F0);
    if (!value)
        return;
    // As the element's slider would move: snapped to the port's mode, the moves of one drag one step.
    if (arcDrag_ == 0)
        arcDrag_ = ArcDragIds | ++arcDrags_;
    // The id stays the same from the first move until ArcDragEnded, which lets the session join
    // the moves. The curves follow through the session's changed signal, not from here.
    session_.MoveSlider(arc.Element.Value, SliderPositionFor(model_, arc.Element.Value, *value), arcDrag_);
}

// For a best match of 18.2 dB at 2440 MHz, a level of 10 and edges at 2400 and 2480 MHz the text
// is "2440 MHz, RL 18.2 dB; 10 dB edges 2400 MHz to 2480 MHz", and the bandwidth follows when the
// search has one. looked is false when there was no band to search.
QString TResponseFrm::SearchText(const MarkerSearch& search, bool looked) const {
    if (!looked)
        return QStringLiteral("no bands typed");
    if (!search.Found)
        return QStringLiteral("no point with a value");
    const QString level = Number(search.LevelDb) + QStringLiteral(" dB");
    QString text = QStringLiteral("%1 MHz, RL %2 dB")
                       .arg(Number(search.BestFrequency / Mega, 7),
                            std::isinf(search.BestReturnLossDb) ? QStringLiteral("inf")
                                                                : Number(search.BestReturnLossDb));
    // Written as a negation so that a return loss that is not a number also counts as not reaching
    // the level.
    if (!(search.BestReturnLossDb >= search.LevelDb))
        return text + QStringLiteral("; it does not reach %1").arg(level);
    if (!search.Lower && !search.Upper)
        return text + QStringLiteral("; above %1 to both ends").arg(level);
    const auto edge = [](const std::optional<double>& f) {
        // With one edge found and the other not, the missing one lies outside the points drawn.
        // Both missing has been dealt with above.
        return f ? Number(*f / Mega, 7) + QStringLiteral(" MHz") : QStringLiteral("beyond the curve");
    };
    text += QStringLiteral("; %1 edges %2 to %3").arg(level, edge(search.Lower), edge(search.Upper));
    if (const std::optional<double> width = search.Bandwidth())
        text += QStringLiteral(", bandwidth %1 MHz").arg(Number(*width / Mega, 5));
    return text;
}

// f0 is always the first entry, so index 0 is marker 1 in the readings, in the texts and in the
// table.
std::vector<double> TResponseFrm::MarkerFrequencies() const {
    std::vector<double> frequencies{settings_.F0};
    frequencies.insert(frequencies.end(), extraMarkers_.begin(), extraMarkers_.end());
    return frequencies;
}

void TResponseFrm::AddMarker(double frequency) {
    // The first test is negated so that a value that is not a number is refused along with zero
    // and negative ones; the second refuses infinity.
    if (!(frequency > 0) || !std::isfinite(frequency))
        return;
    // f0 takes one of the places, hence the added 1. When they are full, the oldest of the added
    // markers makes room and f0 stays.
    if (extraMarkers_.size() + 1 >= MaxMarkers)
        extraMarkers_.erase(extraMarkers_.begin());
    extraMarkers_.push_back(frequency);
    Refresh();
}

void TResponseFrm::ClearMarkers() {
    extraMarkers_.clear();
    Refresh();
}

// The order follows the data: files first, then the calls that take them in and ask for curves,
// then the curves and the comparison, then the calls that show these. Waiting for the curves first
// would miss those of a file just read.
void TResponseFrm::WaitForCurves() {
    for (auto& reader : readers_)
        reader->WaitUntilIdle();
    stateReader_->WaitUntilIdle();
    // A file that arrives asks for new curves.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    worker_->WaitUntilIdle();
    verifier_->WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QString TResponseFrm::MarkerText() const {
    return MarkerText(0);
}

QString TResponseFrm::MarkersText() const {
    QStringList lines;
    // Runs up to and including the size of the list, because index 0 is f0 and the added markers
    // start at 1.
    for (std::size_t i = 0; i <= extraMarkers_.size(); ++i)
        lines << MarkerText(i);
    return lines.join(QLatin1Char('\n'));
}

QString TResponseFrm::MarkerText(std::size_t index) const {
    if (port_ < 0 || index > extraMarkers_.size())
        return {};
    const double frequency = index == 0 ? settings_.F0 : extraMarkers_[index - 1];
    // Reads the marker on the calling thread with the elements of the last curves. This makes the
    // captions and the report independent of what the table shows at the moment.
    return ReadoutLine(index, ReadMarker(model_, Dut(), frequency, elements_.get()));
}

// A reading of 25 ohm against a reference of 50 gives "Z = 25 + j0 ohm   Gamma = 0.3333 at 180 deg
// VSWR = 2   RL = 9.542 dB". The sign of the reactance is written before the j, and its size
// without a sign.
QString TResponseFrm::ReadoutLine(std::size_t index, const MarkerReading& m) const {
    const QString at =
        QStringLiteral("Marker %1 at %2 MHz:  ").arg(index + 1).arg(Number(m.Frequency / Mega, 7));
    if (!m.Finite)
        return at + QStringLiteral("no value (%1)")
                        .arg(FromLocal8Bit(MarkerProblem(model_, Dut(), m.Frequency, elements_.get())));
    const TComplex z = m.Impedance;
    // At a reflection of exactly 1 the impedance has no finite value, and the text says open
    // instead of printing infinity.
    const QString zText =
        std::isfinite(z.real()) && std::isfinite(z.imag())
            ? QStringLiteral("%1 %2 j%3 ohm")
                  .arg(Number(z.real()), z.imag() < 0 ? QStringLiteral("-") : QStringLiteral("+"),
                       Number(std::abs(z.imag())))
            : QStringLiteral("open");
    const QString vswr = std::isfinite(m.Vswr) ? Number(m.Vswr) : QStringLiteral("inf");
    // A perfect match has no reflected power and its return loss is infinite, so the magnitude is
    // tested before the decibel value is used.
    const QString rl = m.Magnitude <= 0 ? QStringLiteral("inf") : Number(m.ReturnLossDb);
    return at + QStringLiteral("Z = %1   Gamma = %2 at %3 deg   VSWR = %4   RL = %5 dB")
                    .arg(zText, Number(m.Magnitude), Number(std::arg(m.Reflection) * 180 / std::numbers::pi),
                         vswr, rl);
}

// Returns as soon as the read has been submitted: true means that the name was accepted, not that
// the file could be read. Until ShowDut takes the result, the port keeps its earlier DUT and the
// curves stay. An empty name removes the DUT at once.
bool TResponseFrm::SetDutFile(const QString& name) {
    if (port_ < 0)
        return false;
    const auto p = std::size_t(port_);
    ++readSerial_[p];
    if (name.isEmpty()) {
        readingFile_[p] = false;
        duts_[p].reset();
        dutFiles_[p].reset();
        settings_.DutFiles[p].clear();
        settings_.DutPorts[p] = 1;
        // Removing the DUT is a change of the data as well, so match solutions found with it stop
        // being current.
        ++dutVersion_[p];
        measuredCaption_[p].clear();
        Refresh();
        return true;
    }
    const std::optional<std::filesystem::path> named = PathFromName(name);
    if (!named) {
        messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"), name + QStringLiteral("\n\nThe name is refused: %1.").arg(UnnamedText)});
        return false;
    }
    readingFile_[p] = true;
    // A new file is seen at its port 1.
    readers_[p]->Submit({readSerial_[p], port_, *named, 1});
    return true;
}

void TResponseFrm::ChooseDutPort(int dutPort) {
    if (port_ < 0)
        return;
    const auto p = std::size_t(port_);
    // While another file is being read, the one held here is about to go, and a choice among its
    // ports would mean nothing. Choosing the port already in use starts no read.
    if (!dutFiles_[p] || readingFile_[p] || dutPort == settings_.DutPorts[p])
        return;
    // The file that is held goes along with the request. The settings still name the old port
    // until ShowDut accepts the result, so a failed choice leaves them as they were.
    readers_[p]->Submit({++readSerial_[p], port_, settings_.DutFiles[p], dutPort, dutFiles_[p]});
}

void TResponseFrm::SetSweep(double start, double stop, int points) {
    // Only what the boxes can show: a clamped box would show another sweep than the one drawn.
    if (!(start >= LowestResponseFrequency) || !(stop > start) || !(stop <= HighestResponseFrequency) ||
        points < points_->minimum() || points > points_->maximum())
        return;
    settings_.SweepStart = start;
    settings_.SweepStop = stop;
    settings_.SweepPoints = points;
    // SharedFrequencies makes the new list at its next use; workers still holding the old one keep
    // it.
    sweep_.reset();
    // Without the blockers the first setValue would report a change, and sweepEdited would call
    // this method again with one new value and two old ones.
    const QSignalBlocker a(start_), b(stop_), c(points_);
    start_->setValue(start / Mega);
    stop_->setValue(stop / Mega);
    points_->setValue(points);
    Refresh();
}

void TResponseFrm::SetF0(double frequency) {
    // A value that is not a number fails both comparisons and is refused like one that is out of
    // range.
    if (!(frequency >= LowestResponseFrequency && frequency <= HighestResponseFrequency))
        return;
    // A click on the chart or the plot, the match panel's edit, the two search buttons and the
    // move into a new DUT's range all come through here, so the panel, the curves and the session
    // hear of the same f0.
    settings_.F0 = frequency;
    match_->SetF0(frequency);
    Refresh();
    session_.SetF0(frequency);
}

// folder refers to the setting for one kind of file and is both read and written. It stays as it
// was when the dialog is cancelled or when NativeName cannot express the new folder.
QString TResponseFrm::ChooseFile(FileDialogRequest request, std::string& folder) {
    // Each kind of file opens where the last one of its kind was; a folder gone since, or none yet,
    // is the program's.
    const QString last = FromLocal8Bit(folder);
    request.Directory = !last.isEmpty() && QFileInfo(last).isDir() ? last : programDirectory_;
    const QString name = fileDialog_(this, request);
    if (!name.isEmpty())
        if (const std::optional<std::string> named = NativeName(QFileInfo(name).absolutePath()))
            folder = *named;
    return name;
}

void TResponseFrm::LoadDutClick() {
    const QString name = ChooseFile(
        {FileDialogRequest::Open,
         {QStringLiteral("DUT files (*.s1p *.s2p *.s3p *.s4p *.ts *.S1P *.S2P *.S3P *.S4P *.TS)"),
          QStringLiteral("All files (*)")},
         QString(),
         {}},
        settings_.DutFolder);
    if (!name.isEmpty())
        SetDutFile(name);
}

void TResponseFrm::SavePlotsClick() {
    const QString name =
        ChooseFile({FileDialogRequest::Save,
                    {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")},
                    QStringLiteral("png"),
                    {}},
                   settings_.PictureFolder);
    if (!name.isEmpty())
        SavePlots(name);
}

void TResponseFrm::ExportCurvesClick() {
    const QString name =
        ChooseFile({FileDialogRequest::Save,
                    {QStringLiteral("Touchstone 1-port (*.s1p)"), QStringLiteral("CSV (*.csv)")},
                    QStringLiteral("s1p"),
                    {}},
                   settings_.CurveFolder);
    QString reason;
    if (!name.isEmpty() && !ExportCurves(name, reason))
        messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"),
                           name + QStringLiteral("\n\nThe curves could not be written: %1.").arg(reason)});
}

// false means only that the name was refused, with the text in reason. A write that fails later is
// reported by Save, after this has returned.
bool TResponseFrm::ExportCurves(const QString& fileName, QString& reason) {
    if (!PathFromName(fileName)) {
        reason = UnnamedText;
        return false;
    }
    // Curves that are still being computed for the latest edit are waited for, so the file holds
    // what the controls say.
    WaitForCurves();
    // The text is made on the writer's thread, from the curve as drawn now.
    const auto trace = std::make_shared<const ResponseTrace>(trace_);
    std::function<std::string()> content;
    // The file name's ending decides the format: .csv gives CSV, and any other ending gives
    // Touchstone.
    if (fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        content = [trace] { return CurvesAsCsv(*trace); };
    else
        content = [trace, title = Local8Bit(windowTitle() + QStringLiteral(", ") + sourceLabel_->text())] {
            return CurvesAsTouchstone(*trace, title);
        };
    Save(fileName, std::move(content), QStringLiteral("The curves could not be written"));
    return true;
}

void TResponseFrm::SaveReportClick() {
    const QString name = ChooseFile({FileDialogRequest::Save,
                                     {QStringLiteral("HTML page, the PDF beside it (*.html *.htm)")},
                                     QStringLiteral("html"),
                                     {}},
                                    settings_.ReportFolder);
    if (!name.isEmpty())
        SaveReport(name);
}

// Collects here whatever comes from widgets and settings, since the writer's thread must not touch
// them, and leaves the layout of both files to the queued job.
void TResponseFrm::SaveReport(const QString& fileName) {
    WaitForCurves();
    // The band figures of the port's pair as they stand; an optimisation still running is not waited for.
    bandWorker_->WaitUntilIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (port_ < 0) {
        messageBox_(this,
                    {QMessageBox::Critical, QStringLiteral("Response"),
                     fileName + QStringLiteral("\n\nNo test port is shown: there is nothing to report.")});
        return;
    }
    const auto p = std::size_t(port_);
    auto job = std::make_shared<ReportJob>();
    ReportQuery& query = job->Query;
    query.Model = model_;
    query.Parts = session_.Parts()[p];
    query.Band = bandShown_;
    query.Bands = band_->Bands();
    query.TargetDb = band_->TargetDb();
    query.Losses = match_->Losses();
    // The label's text becomes a phrase without its prefix and its full stop: "Yield: load a DUT
    // file." turns into "load a DUT file". The prefix is seven characters long, counting the
    // space.
    QString note = band_->YieldLabel()->text();
    if (note.startsWith(QStringLiteral("Yield: ")))
        note = note.mid(7);
    while (note.endsWith(QLatin1Char('.')))
        note.chop(1);
    query.BandNote = Local8Bit(note);

    ReportPage& page = job->Page;
    page.Title = windowTitle();
    page.Port = port_;
    page.Action = ActionText(model_.Action);
    const QString dut = NameFromPath(settings_.DutFiles[p]);
    page.DutFile = dut.isEmpty() ? QStringLiteral("none") : QFileInfo(dut).fileName();
    // The port is named only when the file leaves a choice; for a one-port file the field stays
    // empty.
    if (const DutData* file = dutFiles_[p].get(); file != nullptr && file->Ports > 1 && Dut() != nullptr)
        page.DutPort = QStringLiteral("%1 of %2").arg(settings_.DutPorts[p]).arg(file->Ports);
    page.Measured = measuredCaption_[p];
    page.Drawn = sourceLabel_->text();
    for (std::size_t i = 0; i <= extraMarkers_.size(); ++i)
        page.Markers << MarkerText(i);
    page.Program = QStringLiteral("Zemra PXI ") + FileVersionText();
    page.Made = clock_();
    // Grabbing paints the widgets and so has to happen on this thread. The pixmap is turned into
    // an image because a pixmap must not be used on the writer's thread.
    page.Smith = smith_->grab().toImage();
    page.Plot = plot_->grab().toImage();

    const auto [htmlName, pdfName] = ReportFileNames(fileName);
    const QString failed = QStringLiteral("The report could not be written");
    // Both functions hold the same job, which lives until the second file is done. The files are
    // queued one by one, so each reports a failure of its own.
    Save(
        htmlName, [job] { return Bytes(ReportHtmlFile(job->Page, job->Sections())); }, failed);
    Save(
        pdfName, [job] { return Bytes(ReportPdfFile(job->Page, job->Sections())); }, failed);
}

void TResponseFrm::Save(const QString& fileName, std::function<std::string()> content, const QString& failed) {
    // content runs on the writer's side and may capture nothing that this thread still changes.
    // The last function comes back with the outcome: an empty reason is success and stays silent.
    session_.Saver().Save(fileName, std::move(content), this, [this, fileName, failed](const QString& reason) {
        if (!reason.isEmpty())
            messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"),
                               fileName + QStringLiteral("\n\n%1: %2.").arg(failed, reason)});
    });
}

QStringList TResponseFrm::PictureCaption() const {
    QStringList lines;
    if (port_ < 0)
        return lines;
    lines << windowTitle() + QStringLiteral(":");
    for (std::size_t i = 0; i <= extraMarkers_.size(); ++i)
        lines << MarkerText(i);
    const QString dut = NameFromPath(settings_.DutFiles[std::size_t(port_)]);
    const DutData* file = dutFiles_[std::size_t(port_)].get();
    const QString seenAt = file != nullptr && file->Ports > 1 && Dut() != nullptr
                               ? QStringLiteral(", port %1").arg(settings_.DutPorts[std::size_t(port_)])
                               : QString();
    lines << QStringLiteral("DUT: %1%2   Action: %3")
                 .arg(dut.isEmpty() ? QStringLiteral("none") : QFileInfo(dut).fileName(), seenAt,
                      ActionText(model_.Action));
    const TopologyLayout* layout = TopologyOf(model_.Circuit);
    // A circuit that is not one of the two-element topologies has no layout here. The footprint is
    // described by its own text below, and only when its pads are valid.
    if (layout != nullptr) {
        const std::array<double, SlotCount> values = EffectiveValues(model_);
        QStringList parts;
        // Each element gives its value and then its loss, so the line lists four values in the
        // order of the circuit.
        for (const CircuitElement& element : {layout->First, layout->Second})
            for (const ElementSlot slot : {element.Value, element.Loss}) {
                const std::string_view name = SlotNames[std::size_t(CodeOf(slot))];
                parts << QString::fromLatin1(name.data(), qsizetype(name.size())) + QStringLiteral(" = ") +
                             ValueText(slot, values[std::size_t(CodeOf(slot))]);
            }
        lines << QStringLiteral("Circuit: %1   %2")
                     .arg(QString::fromLatin1(layout->Name.data(), qsizetype(layout->Name.size())),
                          parts.join(QStringLiteral(", ")));
    } else if (model_.Circuit == FootprintCircuit && FootprintProblem(model_.Pads).empty()) {
        lines << QStringLiteral("Circuit: Footprint   %1").arg(FromLocal8Bit(FootprintText(model_.Pads)));
    }
    return lines;
}

void TResponseFrm::SavePlots(const QString& fileName) {
    // Makes the plots and the caption agree: the picture would otherwise show curves from before
    // the latest edit beside its new values.
    WaitForCurves();
    const QStringList caption = PictureCaption();
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    const QSize plots = plots_->size();
    // The caption goes below the plots with 4 pixels above it and 4 below. Plots of 1480 by 500
    // with four lines of 17 pixels give a picture of 1480 by 576.
    const QSize size(plots.width(), plots.height() + lineHeight * int(caption.size()) + 8);
    // One function paints for both formats. It fills the whole area first, because the memory of a
    // new image holds no defined colours.
    const auto paint = [&](QPainter& painter) {
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        plots_->render(&painter);
        painter.setPen(Qt::black);
        painter.setFont(font());
        // Text is placed by its baseline, so the first line starts lower by the font's ascent.
        int y = plots.height() + 4 + metrics.ascent();
        for (const QString& line : caption) {
            painter.drawText(QPoint(6, y), line);
            y += lineHeight;
        }
    };
    const QString failed = QStringLiteral("The plots could not be written");
    // The widgets are drawn here, into memory; the file is written on the writer's thread.
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(windowTitle());
        QPainter painter;
        const bool drawn = painter.begin(&svg);
        if (drawn) {
            paint(painter);
            // The SVG generator completes its output when painting ends, so the bytes may be
            // looked at only after this.
            painter.end();
        }
        if (drawn && !bytes.isEmpty())
            Save(fileName, [picture = std::move(bytes)] { return Bytes(picture); }, failed);
        else
            messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"),
                               fileName + QStringLiteral("\n\n%1: the SVG picture could not be drawn.").arg(failed)});
        return;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Qt returns a null image when the memory cannot be had, and a painter could not draw on it.
    if (image.isNull()) {
        messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"),
                           fileName + QStringLiteral("\n\n%1: there is not enough memory for a picture of "
                                                     "%2 by %3 pixels.")
                                          .arg(failed)
                                          .arg(size.width())
                                          .arg(size.height())});
        return;
    }
    QPainter painter(&image);
    paint(painter);
    painter.end();
    // Encoded on the writer's thread: a picture is shared, not copied, until one side changes it.
    Save(fileName,
         [image] {
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             // The writer takes a text and knows nothing of image errors, so a failed encoding has
             // to leave as an exception; an empty result would be written as an empty file.
             if (!image.save(&buffer, "PNG"))
                 throw std::runtime_error("the picture could not be encoded as PNG");
             return Bytes(bytes);
         },
         failed);
}

void TResponseFrm::FindValues() {
    // Kept so that ShowMatches can tell whether the solutions still fit what the port shows when
    // they arrive.
    findInputs_ = CurrentMatchInputs();
    match_->Begin(findInputs_);
    // Raised even without a port, so solutions of an earlier search do not come into a list that
    // has been started anew.
    ++matchSerial_;
    if (port_ < 0)
        return;
    MatchRequest request;
    request.Serial = matchSerial_;
    MatchQuery& query = request.Query;
    query.Frequency = settings_.F0;
    query.Dut = duts_[std::size_t(port_)];
    // The port's own circuit comes first and the others follow in their order, without a repeat:
    // with circuit 2 out of four the search goes through 2, 0, 1, 3.
    query.Topologies = {model_.Circuit};
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        if (t != model_.Circuit)
            query.Topologies.push_back(t);
    query.Model = model_;
    query.Losses = findInputs_.Losses;
    query.Mode = model_.Mode;
    query.Elements = elements_;
    matchWorker_->Submit(std::move(request));
}

void TResponseFrm::ShowMatches(MatchResult& result) {
    // Solutions of an older search, or of inputs that have changed since, would go to the wrong port
    // or circuit.
    if (result.Serial != matchSerial_ || CurrentMatchInputs() != findInputs_)
        return;
    match_->Begin(findInputs_);
    if (!result.Failure.empty()) {
        match_->AddMessage(QStringLiteral("The values could not be found: %1.").arg(FromLocal8Bit(result.Failure)));
        return;
    }
    const MatchFindings& findings = result.Findings;
    if (findings.OutsideDut) {
        match_->AddMessage(QStringLiteral("f0 lies outside the DUT file's frequencies."));
        return;
    }
    // The second argument marks the circuit that the port has at present, which the panel can then
    // tell from the alternatives.
    for (const TopologyMatches& found : findings.Topologies)
        match_->AddSolutions(found.Topology, found.Topology == model_.Circuit, found.Solutions,
                             findings.Values);
}

// Tells in the status line what was taken, in the form "Match row taken for port 1: circuit,
// element = value, element = value." The port is counted from 1 for the user. Callers use it only
// when the session has stored the values.
void TResponseFrm::RowTaken(const QString& what, std::int32_t topology, const std::array<double, 2>& values) {
    const TopologyLayout* layout = TopologyOf(topology);
    const std::array<ElementSlot, 2> matched = MatchedSlots(topology);
    QStringList parts;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        const std::string_view name = SlotNames[std::size_t(CodeOf(matched[i]))];
        parts << QString::fromLatin1(name.data(), qsizetype(name.size())) + QStringLiteral(" = ") +
                     ValueText(matched[i], values[i]);
    }
    const QString circuit =
        layout != nullptr ? QString::fromLatin1(layout->Name.data(), qsizetype(layout->Name.size())) : QString();
    emit session_.status(QStringLiteral("%1 taken for port %2: %3, %4.")
                             .arg(what)
                             .arg(port_ + 1)
                             .arg(circuit, parts.join(QStringLiteral(", "))));
}

// The values go into the session first. model_ follows through the changed signal and Refresh, and
// FindValues then reads the new circuit from it.
void TResponseFrm::SolutionChosen(std::int32_t topology, double first, double second) {
    if (session_.StoreMatch(topology, MatchedSlots(topology), {first, second}, QStringLiteral("Match row")))
        RowTaken(QStringLiteral("Match row"), topology, {first, second});
    // The port now has this circuit: the list is found again for it, and so stays current.
    FindValues();
}

QGroupBox* TResponseFrm::BuildAnalyzerGroup() {
    auto* group = new QGroupBox(QStringLiteral("Analyzer"));
    group->setObjectName(QStringLiteral("gbLive"));
    measure_ = new QPushButton(QStringLiteral("Measure"));
    measure_->setObjectName(QStringLiteral("btMeasure"));
    verify_ = new QPushButton(QStringLiteral("Verify"));
    verify_->setObjectName(QStringLiteral("btVerify"));
    continuous_ = new QCheckBox(QStringLiteral("Continuous"));
    continuous_->setObjectName(QStringLiteral("cbContinuous"));
    capture_ = new QPushButton(QStringLiteral("Capture state"));
    capture_->setObjectName(QStringLiteral("btCaptureState"));
    capture_->setToolTip(QStringLiteral("Keeps the port's DUT as a named state: the band tools then judge "
                                        "on the worst state at each frequency."));
    removeState_ = new QPushButton(QStringLiteral("Remove state"));
    removeState_->setObjectName(QStringLiteral("btRemoveState"));
    removeState_->setToolTip(QStringLiteral("Forgets the state chosen in the list, or the last one."));
    stateList_ = new QListWidget;
    stateList_->setObjectName(QStringLiteral("lbStates"));
    stateList_->setToolTip(QStringLiteral("The port's captured states; a double click renames one."));
    stateList_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    stateList_->setFlow(QListView::LeftToRight);
    stateList_->setWrapping(true);
    stateList_->setMaximumHeight(3 * fontMetrics().lineSpacing() + 8);
    liveStatus_ = new QLabel;
    liveStatus_->setObjectName(QStringLiteral("LiveStatus"));
    liveStatus_->setWordWrap(true);
    liveStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout(group);
    auto* buttons = new QHBoxLayout;
    for (QWidget* control : std::initializer_list<QWidget*>{measure_, continuous_, verify_, capture_, removeState_})
        buttons->addWidget(control);
    grid->addLayout(buttons, 0, 0);
    grid->addWidget(liveStatus_, 1, 0);
    grid->addWidget(stateList_, 0, 1, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);

    connect(measure_, &QPushButton::clicked, this, [this] { MeasureClick(); });
    connect(verify_, &QPushButton::clicked, this, [this] { VerifyClick(); });
    connect(capture_, &QPushButton::clicked, this, [this] { CaptureClick(); });
    connect(removeState_, &QPushButton::clicked, this, [this] { RemoveStateClick(); });
    // Qt reports every change of an item here, also those made by code. ShowStates and
    // StateRenamed therefore block the list's signals while they write to it.
    connect(stateList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { StateRenamed(item); });
    connect(continuous_, &QCheckBox::toggled, this, [this] { FollowContinuous(); });
    // Outcomes for any port arrive here, not just for the one that is shown.
    connect(&session_, &PortSession::measured, this,
            [this](const MeasurementOutcome& outcome) { ShowMeasurement(outcome); });
    continuousTimer_->SetHandler([this] { ContinuousTick(); });
    return group;
}

QString TResponseFrm::LiveStatus() const {
    return liveStatus_->text();
}

QStringList TResponseFrm::StateNames() const {
    QStringList names;
    if (port_ >= 0 && port_ < PortCount)
        for (const CapturedState& state : states_[std::size_t(port_)])
            names << FromLocal8Bit(state.Name);
    return names;
}

// One text serves three uses: empty means that the analyzer can measure the port, and otherwise it
// is the tooltip of the disabled buttons and the answer to a click. The checks run from the most
// basic need onwards, so the user is told the first thing to do.
QString TResponseFrm::LiveProblem() const {
    const AnalyzerLink& link = session_.Link();
    if (port_ < 0 || port_ >= PortCount)
        return QStringLiteral("Select a port first.");
    if (link.DriverSession() == 0)
        return QStringLiteral("Connect the analyzer first.");
    if (link.TraceRead() == TraceReadPath::None)
        return FromLocal8Bit(NoTraceReadText()) + QLatin1Char('.');
    return {};
}

void TResponseFrm::ShowLiveControls() {
    const QString problem = LiveProblem();
    for (QWidget* control : std::initializer_list<QWidget*>{measure_, verify_, continuous_}) {
        control->setEnabled(problem.isEmpty());
        control->setToolTip(problem);
    }
    // The loop above has cleared the tooltips in this case; now that the buttons work they say
    // what they do.
    if (problem.isEmpty()) {
        measure_->setToolTip(QStringLiteral("Reads the port before the fixture: the trace becomes the port's DUT."));
        verify_->setToolTip(QStringLiteral("Reads the port after the fixture once the last Apply has ended, "
                                           "and compares it with the prediction."));
        continuous_->setToolTip(QStringLiteral("Measures the port about once a second."));
    }
    capture_->setEnabled(Dut() != nullptr);
    removeState_->setEnabled(port_ >= 0 && !states_[std::size_t(port_)].empty());
    FollowContinuous();
}

// May be called at any time: it compares what should be with what is and acts only on a
// difference. Starting a running timer again would restart its interval, and frequent refreshes
// could then keep it from ever firing.
void TResponseFrm::FollowContinuous() {
    if (continuousTimer_ == nullptr)
        return;
    const bool run = continuous_->isChecked() && isVisible() && LiveProblem().isEmpty();
    if (run && !continuousTimer_->IsRunning())
        continuousTimer_->Start(ContinuousInterval);
    else if (!run && continuousTimer_->IsRunning())
        continuousTimer_->Stop();
}

void TResponseFrm::ContinuousTick() {
    // The connection may have gone since the last tick, so the conditions are looked at again
    // before anything is asked of the analyzer.
    FollowContinuous();
    // Newest only: while one measurement has not come, the next tick asks for none.
    if (!continuousTimer_->IsRunning() || continuousWaiting_)
        return;
    // Taken back by ShowMeasurement. A slow analyzer thus sets the pace itself, and requests do
    // not pile up behind it.
    continuousWaiting_ = true;
    session_.RequestMeasurement(port_, false);
}

void TResponseFrm::MeasureClick() {
    if (const QString problem = LiveProblem(); !problem.isEmpty()) {
        ShowLiveStatus(QStringLiteral("Measure: ") + problem);
        return;
    }
    ShowLiveStatus(QStringLiteral("Measuring port %1 before the fixture...").arg(port_ + 1));
    session_.RequestMeasurement(port_, false);
}

void TResponseFrm::VerifyClick() {
    if (const QString problem = LiveProblem(); !problem.isEmpty()) {
        ShowLiveStatus(QStringLiteral("Verify: ") + problem);
        return;
    }
    const AnalyzerLink& link = session_.Link();
    ShowLiveStatus(link.ApplyRunning() || link.ApplyWaiting()
                       ? QStringLiteral("Verify: port %1 is read after the fixture once the Apply has ended...")
                             .arg(port_ + 1)
                       : QStringLiteral("Verifying port %1 after the fixture...").arg(port_ + 1));
    session_.RequestMeasurement(port_, true);
}

void TResponseFrm::ShowMeasurement(const MeasurementOutcome& outcome) {
    // The outcome counts ports from 1 and the lists here from 0.
    const int port = outcome.Port - 1;
    if (port < 0 || port >= PortCount)
        return;
    const QString what = outcome.AfterFixture ? QStringLiteral("Verify") : QStringLiteral("Measure");
    // Done before the failure is looked at: one failed measurement must not hold back all later
    // ticks.
    if (!outcome.AfterFixture)
        continuousWaiting_ = false;
    if (outcome.Result != MeasureResult::Success || !outcome.Trace) {
        const QString call = outcome.FailedCall.empty()
                                 ? QString()
                                 : QStringLiteral(" (%1 failed)").arg(FromLocal8Bit(outcome.FailedCall));
        ShowLiveStatus(QStringLiteral("%1 of port %2 failed%3: %4")
                           .arg(what)
                           .arg(port + 1)
                           .arg(call, FromLocal8Bit(outcome.Message)));
        return;
    }
    if (!outcome.AfterFixture) {
        TakeMeasuredDut(port, outcome.Trace);
        return;
    }
    // The prediction uses the session's model for the measured port and not model_, because
    // another port may be on the screen by now.
    VerifyRequest request;
    request.Serial = ++verifySerial_;
    request.Model = session_.Models().Port(port);
    request.Parts = session_.Parts()[std::size_t(port)];
    request.Dut = duts_[std::size_t(port)];
    // Both pointers refer to lists inside the trace and share its ownership, so the trace lives as
    // long as the comparison needs it and is not copied.
    request.Frequencies = {outcome.Trace, &outcome.Trace->Frequencies};
    request.Measured = {outcome.Trace, &outcome.Trace->Reflection};
    request.Bands = band_->Bands();
    request.Columns = plot_->Columns();
    // The drawn curve stays the last verified one's until this one's comparison comes.
    verifying_ = {port, request.Columns, outcome.Trace};
    verifier_->Submit(std::move(request));
}

// Turns a measurement into the port's DUT, as a one-port file would be, and keeps it in a file
// beside the settings so that the next session finds it. The data takes effect at once; the file
// follows on the writer's thread.
void TResponseFrm::TakeMeasuredDut(int port, const std::shared_ptr<const PortTrace>& trace) {
    const auto p = std::size_t(port);
    auto dut = std::make_shared<DutData>();
    dut->Ports = 1;
    dut->Frequencies = trace->Frequencies;
    dut->S.S11 = trace->Reflection;
    // A file of the port that is still being read would replace the newer measurement.
    ++readSerial_[p];
    readingFile_[p] = false;
    // The measurement is both the file and the view of its only port, so both members share one
    // object. This line copies the pointer and has to come before the move two lines further on.
    dutFiles_[p] = dut;
    settings_.DutPorts[p] = 1;
    duts_[p] = std::move(dut);
    ++dutVersion_[p];
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    measuredCaption_[p] = QStringLiteral("measured, port %1, %2").arg(port + 1).arg(time);
    const QString fileName = BesideSettings(MeasuredDutFileName(port + 1));
    QString text = QStringLiteral("Measured port %1 before the fixture: %2 points at %3")
                       .arg(port + 1)
                       .arg(trace->Frequencies.size())
                       .arg(time);
    if (fileName.isEmpty()) {
        settings_.DutFiles[p].clear();
        text += QStringLiteral("; the settings are not kept, so the measurement is not written and "
                               "goes with the window.");
    } else {
        // The name enters the settings before the file has been written. At the next start it is
        // read like any other DUT file.
        settings_.DutFiles[p] = PathFromName(fileName).value_or(std::filesystem::path());
        text += QStringLiteral(", kept as %1.").arg(QFileInfo(fileName).fileName());
        WriteMeasuredDut(port, trace);
    }
    ShowLiveStatus(text);
    // A port that is not shown has its new DUT too; Refresh will draw it once the port is
    // selected.
    if (port == port_)
        Refresh();
}

void TResponseFrm::WriteMeasuredDut(int port, std::shared_ptr<const PortTrace> trace) {
    const auto p = std::size_t(port);
    // A port writes one measurement at a time, and only the newest one waits. If A is being
    // written when B and then C arrive, C replaces B, and after A just C is written.
    if (measuredWriting_[p]) {
        measuredWaiting_[p] = std::move(trace);
        return;
    }
    measuredWriting_[p] = true;
    const QString fileName = BesideSettings(MeasuredDutFileName(port + 1));
    // The trace is shared and constant, and the analyzer's name and the date are fetched on this
    // thread, so the writer touches neither the session nor the window.
    auto content = [trace, resource = Local8Bit(session_.Link().VisaResource()), date = WindowDateText()] {
        return OnePortTouchstoneText(MeasurementComments(resource, *trace, date), trace->Frequencies,
                                     trace->Reflection);
    };
    session_.Saver().Save(fileName, std::move(content), this, [this, port, fileName](const QString& reason) {
        const auto q = std::size_t(port);
        // Cleared after a failure as well, or the port's later measurements would wait for good.
        measuredWriting_[q] = false;
        if (!reason.isEmpty())
            ShowLiveStatus(QStringLiteral("The measurement of port %1 could not be written to %2: %3.")
                               .arg(port + 1)
                               .arg(fileName, reason));
        // The slot is emptied before the call that starts the next write, so a measurement
        // arriving during that write finds it free.
        if (measuredWaiting_[q])
            WriteMeasuredDut(port, std::exchange(measuredWaiting_[q], nullptr));
    });
}

// An empty result means that there is no settings file, and callers take it as the sign that
// nothing can be kept beyond the window.
QString TResponseFrm::BesideSettings(const std::string& name) const {
    if (settingsFile_.isEmpty())
        return {};
    return QFileInfo(settingsFile_).absoluteDir().filePath(QString::fromStdString(name));
}

void TResponseFrm::ShowVerification(VerifyResult& result) {
    if (result.Serial != verifySerial_)
        return;
    if (!result.Failure.empty()) {
        ShowLiveStatus(QStringLiteral("Verify of port %1: nothing could be compared: %2.")
                           .arg(verifying_.Port + 1)
                           .arg(FromLocal8Bit(result.Failure)));
        return;
    }
    const TraceComparison& c = result.Comparison;
    verifiedPort_ = verifying_.Port;
    verifiedColumns_ = verifying_.Columns;
    // Takes the trace over from the comparison that was pending. The chart is given a pointer to
    // its reflections below, so it has to stay alive as long as they are shown.
    verifiedTrace_ = std::exchange(verifying_.Trace, nullptr);
    verifiedMhz_ = std::move(result.Mhz);
    verifiedLossDb_ = std::move(result.LossDb);
    verification_ = c;
    // The measured port may not be the one on the screen. The text below is given in any case, but
    // the curve is drawn only over its own port's prediction.
    if (verifiedPort_ == port_) {
        plot_->SetMeasured(&verifiedMhz_, &verifiedLossDb_, std::move(result.Plot), verifiedColumns_);
        smith_->SetMeasured(&verifiedTrace_->Reflection);
    }
    QString text = QStringLiteral("Verify of port %1 (%2 points %3): largest |dGamma| %4 at %5 MHz, largest "
                                  "return-loss difference %6 dB at %7 MHz.")
                       .arg(verifiedPort_ + 1)
                       .arg(c.Points)
                       .arg(c.WholeTrace ? QStringLiteral("of the whole trace") : QStringLiteral("within the bands"))
                       .arg(Number(c.LargestDelta, 3), Number(c.DeltaFrequency / Mega, 7),
                            Number(c.LargestLossDifferenceDb, 3), Number(c.LossFrequency / Mega, 7));
    if (!result.Error.empty())
        text += QStringLiteral(" The prediction is without the port's part files: %1.").arg(FromLocal8Bit(result.Error));
    // The largest difference is also named when it is small; only above the limit does the text go
    // on to the likely causes.
    if (c.LargestDelta > VerifyLimit)
        text += QStringLiteral(" The analyzer differs from the prediction by more than %1 in |Gamma|. Likely "
                               "causes: the action is None, another port is selected, the fixture "
                               "simulator is off, or the DUT changed since it was measured.")
                    .arg(Number(VerifyLimit));
    ShowLiveStatus(text);
}

void TResponseFrm::ClearVerification() {
    // Makes the comparison that is still running void, in the same way as a newer one would.
    ++verifySerial_;
    verification_.reset();
    verifying_ = {};
    verifiedPort_ = -1;
    // The chart and the plot let go of the measured curve before the lists they were pointed at
    // are emptied below.
    smith_->SetMeasured(nullptr);
    plot_->SetMeasured(nullptr, nullptr, {}, 0);
    verifiedTrace_.reset();
    verifiedMhz_.clear();
    verifiedLossDb_.clear();
}

void TResponseFrm::ShowLiveStatus(const QString& text) {
    liveStatus_->setText(text);
    session_.ReportStatus(text);
}

void TResponseFrm::CaptureClick() {
    if (port_ < 0 || !duts_[std::size_t(port_)]) {
        ShowLiveStatus(QStringLiteral("Capture state: the port has no DUT: measure it or load a DUT file."));
        return;
    }
    const auto p = std::size_t(port_);
    std::vector<CapturedState>& states = states_[p];
    if (states.size() >= MaxDutStates) {
        ShowLiveStatus(QStringLiteral("Capture state: a port keeps at most %1 states; remove one first.")
                           .arg(MaxDutStates));
        return;
    }
    // The state shares the port's DUT object and does not copy it. A later measurement or file
    // gives the port a new object and leaves this one alone, so the state keeps what was captured.
    CapturedState state{++stateSerial_, NextStateName(states), {}, duts_[p]};
    QString text = QStringLiteral("Captured the DUT of port %1 as %2").arg(port_ + 1).arg(FromLocal8Bit(state.Name));
    // A DUT file is kept by its name. A measurement (also one read back from its file, which the next
    // measurement replaces) and another port than the first of a file of several, which the file's
    // name alone does not give, are kept as a file of their own.
    // The settings keep a state's file by its name as text, which must hold it.
    const std::optional<std::string> dutName = NativeNameOf(settings_.DutFiles[p]);
    if (measuredCaption_[p].isEmpty() && settings_.DutPorts[p] == 1 && dutName &&
        settings_.DutFiles[p] !=
            PathFromName(BesideSettings(MeasuredDutFileName(port_ + 1))).value_or(std::filesystem::path())) {
        state.File = *dutName;
        text += QLatin1Char('.');
    } else {
        // Under the first number no state's file has.
        int number = 1;
        QString fileName;
        // Tries the numbers upwards until none of the port's states uses the name: with files 1
        // and 3 taken, number 2 is chosen. A port has at most MaxDutStates states, so the search
        // ends; without a settings file it is not entered.
        while (fileName.isEmpty() && !settingsFile_.isEmpty()) {
            fileName = BesideSettings(StateDutFileName(port_ + 1, number++));
            const std::string named = Local8Bit(fileName);
            if (std::any_of(states.begin(), states.end(), [&](const CapturedState& s) { return s.File == named; }))
                fileName.clear();
        }
        if (fileName.isEmpty()) {
            text += QStringLiteral("; the settings are not kept, so the state goes with the window.");
        } else {
            state.File = Local8Bit(fileName);
            text += QStringLiteral(", kept as %1.").arg(QFileInfo(fileName).fileName());
            // The state's name and data are captured now. Renaming the state before the writer
            // gets to it does not reach into this function.
            auto content = [dut = state.Data, name = state.Name, date = WindowDateText()] {
                return OnePortTouchstoneText({"Zemra PXI captured state: " + name, "Date: " + date},
                                             dut->Frequencies, dut->S.S11);
            };
            Save(fileName, std::move(content), QStringLiteral("The state could not be written"));
        }
    }
    // The list is complete before the four calls that follow, which store, show and judge what it
    // then contains.
    states.push_back(std::move(state));
    StoreStates();
    ShowStates();
    ShowLiveControls();
    ShowLiveStatus(text);
    RequestBand(false);
}

void TResponseFrm::RemoveStateClick() {
    if (port_ < 0)
        return;
    std::vector<CapturedState>& states = states_[std::size_t(port_)];
    // With nothing chosen the last state is meant. An empty list gives -1, which the next test
    // refuses.
    const int row = stateList_->currentRow() >= 0 ? stateList_->currentRow() : int(states.size()) - 1;
    if (row < 0 || row >= int(states.size()))
        return;
    const QString name = FromLocal8Bit(states[std::size_t(row)].Name);
    // Only the entry goes: nothing here deletes the state's file.
    states.erase(states.begin() + row);
    StoreStates();
    ShowStates();
    ShowLiveControls();
    ShowLiveStatus(QStringLiteral("Removed %1 of port %2.").arg(name).arg(port_ + 1));
    RequestBand(false);
}

void TResponseFrm::StateRenamed(QListWidgetItem* item) {
    if (port_ < 0)
        return;
    std::vector<CapturedState>& states = states_[std::size_t(port_)];
    // ShowStates lists every state of the port in order, so the row in the list is also the
    // position in states.
    const int row = stateList_->row(item);
    if (row < 0 || row >= int(states.size()))
        return;
    CapturedState& state = states[std::size_t(row)];
    const QString typed = item->text().trimmed();
    const std::optional<std::string> named = NativeName(typed);
    std::string problem = named ? DutStateNameProblem(*named) : Local8Bit(UnnamedText);
    // The state itself is left out of the comparison, or confirming its present name would be
    // refused as a duplicate.
    if (problem.empty() && std::any_of(states.begin(), states.end(), [&](const CapturedState& s) {
            return &s != &state && s.Name == *named;
        }))
        problem = "another state has that name";
    // The item is the list's own while it reports its change: only its text is set back.
    const QSignalBlocker blocker(stateList_);
    if (!problem.empty()) {
        ShowLiveStatus(QStringLiteral("The state keeps its name %1: %2.")
                           .arg(FromLocal8Bit(state.Name), FromLocal8Bit(problem)));
        item->setText(FromLocal8Bit(state.Name));
        return;
    }
    // The trimmed name is written back, so the list shows exactly what is stored, without blanks
    // typed around it.
    item->setText(typed);
    if (*named == state.Name)
        return;
    ShowLiveStatus(QStringLiteral("Renamed %1 of port %2 to %3.").arg(FromLocal8Bit(state.Name)).arg(port_ + 1).arg(typed));
    state.Name = *named;
    StoreStates();
    // The states' names travel with the band request, so the figures are asked for again under the
    // new one.
    RequestBand(false);
}

// Copies the states' names and files into the settings of all ports. This reaches the disk only
// with StoreSettings, when the window goes.
void TResponseFrm::StoreStates() {
    for (std::size_t p = 0; p < std::size_t(PortCount); ++p) {
        // Only a state with a file outlives the window.
        std::size_t kept = 0;
        // Emptied first, because the entries are then filled without gaps from the front and those
        // of removed states would otherwise remain behind them.
        settings_.States[p] = {};
        for (const CapturedState& state : states_[p])
            if (!state.File.empty() && kept < MaxDutStates)
                settings_.States[p][kept++] = {state.Name, state.File};
    }
}

void TResponseFrm::ShowStates() {
    const QSignalBlocker blocker(stateList_);
    // Read before the list is cleared, which loses the current row. It is set again at the end if
    // the list still has that many rows.
    const int row = stateList_->currentRow();
    stateList_->clear();
    if (port_ < 0 || port_ >= PortCount)
        return;
    for (const CapturedState& state : states_[std::size_t(port_)]) {
        auto* item = new QListWidgetItem(FromLocal8Bit(state.Name), stateList_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setToolTip(state.File.empty() ? QStringLiteral("kept until the window goes") : FromLocal8Bit(state.File));
        // Grey marks a state whose file is still being read and which the band tools therefore
        // leave out.
        if (!state.Data)
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (row >= 0 && row < stateList_->count())
        stateList_->setCurrentRow(row);
}

void TResponseFrm::ShowStatesRead(std::vector<DutReadResult>& results) {
    QStringList lost;
    for (DutReadResult& result : results)
        for (std::vector<CapturedState>& states : states_)
            for (auto it = states.begin(); it != states.end(); ++it)
                if (it->Id == result.Serial) {
                    // Each result looks for its state by Id through the lists of all ports. A
                    // state that was removed while its file was being read matches nothing, and
                    // its result is passed over.
                    if (result.Data) {
                        it->Data = std::move(result.Data);
                    } else {
                        lost << QStringLiteral("%1 (%2)").arg(FromLocal8Bit(it->Name), FromLocal8Bit(result.Error));
                        // Erasing makes the iterator invalid. The break below leaves this list at
                        // once, which is enough because an Id occurs only once.
                        states.erase(it);
                    }
                    break;
                }
    // Done whether the window is visible or not, so states whose files are gone do not come back
    // with the next session.
    StoreStates();
    if (!lost.isEmpty())
        ShowLiveStatus(QStringLiteral("States that could not be read are forgotten: %1").arg(lost.join(QStringLiteral("; "))));
    if (isVisible()) {
        ShowStates();
        ShowLiveControls();
        RequestBand(false);
    }
}

} // namespace zemra
