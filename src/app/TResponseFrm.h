#pragma once

#include "analyzer/ApplyTiming.h"
#include "app/BandPanel.h"
#include "app/Dialogs.h"
#include "app/MatchPanel.h"
#include "app/NativeNames.h"
#include "app/PortSession.h"
#include "settings/ResponseSettings.h"
#include "tuning/BandWorker.h"
#include "tuning/ElementArcs.h"
#include "tuning/ResponseCurves.h"
#include "tuning/Verification.h"

#include <QDateTime>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTreeWidget;

namespace zemra {

class CurveWorker;
class FootprintWorker;
struct FootprintSearchResult;
class TFootprintSearchPanel;
struct CurveResult;
class DutReader;
struct DutReadResult;
class MatchWorker;
struct MatchResult;
class TFrequencyPlot;
class TMarkerTable;
class TSmithChart;

// The response of the session's selected port: what the analyzer shows at its test port and the
// circuit's |S21|, with a marker at f0 and the match values found there. The window is put together
// from the Smith chart, the frequency plot and the match panel; the curves, markers and axes come
// from the tuning module. It follows every change of the session, and a Match or Band row taken is
// stored through it.
//
// Its analyzer group closes the loop with the analyzer: Measure reads the port before the fixture
// and makes the trace the port's DUT, kept as a file beside the settings; Continuous does so about
// once a second while the window is shown and connected; Capture state keeps the port's DUT as a
// named state, and once a port has states the band tools judge on their worst; Verify reads the port
// after the fixture once the last apply has ended, draws the analyzer's curve over the prediction and
// says how far they differ within the bands.
class TResponseFrm : public QWidget {
    Q_OBJECT
public:
    // Dialogs open in the program's directory; the window's choices are kept in the settings file
    // (empty: none), and so are the measured DUTs, beside it. `continuousTimer` paces Continuous (a
    // timer of the event loop unless given).
    TResponseFrm(PortSession& session, FileDialogFunction fileDialog, MessageBoxFunction messageBox,
                 QString programDirectory, QString settingsFile, QWidget* parent = nullptr,
                 std::unique_ptr<DeferralTimer> continuousTimer = nullptr);
    ~TResponseFrm() override;

    static constexpr std::int32_t ContinuousInterval = 1000;
    // The names of the shown port's captured states, in order.
    QStringList StateNames() const;
    // What the last Verify found while its curve is drawn; nullopt otherwise.
    const std::optional<TraceComparison>& Verification() const { return verification_; }
    // What the analyzer group said last, as the status bar said it.
    QString LiveStatus() const;

    // Recomputes and redraws from the selected port's model; a hidden window only notes that it is
    // out of date and catches up when it is shown.
    void Refresh();
    bool IsOutOfDate() const { return outOfDate_; }

    int Port() const { return port_; }
    // The curves drawn: they follow a change once the worker has computed them.
    const ResponseTrace& Trace() const { return trace_; }
    // Waits for the DUT files and states being read, the curves of the last change and the last
    // verification, and draws them.
    void WaitForCurves();
    // The DUT file of a port, empty when it has none.
    QString DutFile(int port) const { return NameFromPath(settings_.DutFiles[std::size_t(port)]); }
    // The port of that file the circuit sees, 1 to the file's ports.
    int DutPort(int port) const { return settings_.DutPorts[std::size_t(port)]; }
    // Reads a DUT file for the selected port on a worker; it is drawn once read, and an error goes
    // to the message box then. An empty name removes the port's file at once. False without a port,
    // or for a name that is not text at all (said in the message box).
    bool SetDutFile(const QString& name);
    void SetSweep(double start, double stop, int points);
    void SetF0(double frequency);
    double F0() const { return settings_.F0; }
    // The readout of marker 1 (f0), and of all markers, one line each.
    QString MarkerText() const;
    QString MarkersText() const;
    // Markers beside f0, up to MaxMarkers in all: the oldest goes when one more is added.
    static constexpr std::size_t MaxMarkers = 5;
    void AddMarker(double frequency);
    void ClearMarkers();
    std::vector<double> MarkerFrequencies() const;
    // Lists the match solutions at f0 once the finder's worker has found them: the port's topology
    // first, then the others that can match.
    void FindValues();
    // Waits for the solutions of the last "Find values" and lists them.
    void WaitForMatches();
    QTreeWidget* Solutions() const;
    TMatchPanel* MatchPanel() const { return match_; }
    TSmithChart* SmithChart() const { return smith_; }
    TFrequencyPlot* FrequencyPlot() const { return plot_; }
    TBandPanel* BandPanel() const { return band_; }
    // The footprint search of a footprint port, shown only for one.
    TFootprintSearchPanel* FootprintSearch() const { return footprintSearch_; }
    // Waits for "Optimise footprint" and shows what it found.
    void WaitForFootprintSearch();
    // Waits for the band tools' spread, yield and optimisation of the last change, and shows them.
    void WaitForBand();
    // The plots with the marker readout, the DUT file, the action and the element values as one
    // picture, PNG or SVG by the name's extension. The picture is drawn at once and written by the
    // session's saver; a file that cannot be written is reported in the message box with its reason.
    void SavePlots(const QString& fileName);
    // The drawn curve as a Touchstone .s1p or as CSV, by the name's extension, written as SavePlots
    // writes; false with the reason for a name that is not text at all.
    bool ExportCurves(const QString& fileName, QString& reason);
    // The report of the shown port for the board's designer, as an HTML page and beside it the same
    // page as PDF (ReportFileNames): both plots, the DUT, the circuit with its part files, the band
    // figures with the yield and the worst corner, the bill of materials, the date and the program's
    // version. The plots are drawn at once; the pages are made and written by the session's saver,
    // and a file that cannot be written is reported in the message box with its reason.
    void SaveReport(const QString& fileName);
    // The clock the report's date is read from.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // The settings as stored when the window goes.
    void StoreSettings();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A captured state of a port's DUT: its name, the file it is kept in (empty: this session only)
    // and its data (nullptr while the file of the last session is read).
    struct CapturedState {
        std::uint64_t Id = 0;
        std::string Name;
        std::string File;
        std::shared_ptr<const DutData> Data;
    };
    using StateReader = LatestRequestWorker<std::vector<DutReadRequest>, std::vector<DutReadResult>>;

    void BuildControls();
    // The size the window opens at without a stored one: one that fits the screen.
    QSize DefaultSize() const;
    // A file dialog that opens in `folder`, the last one used for its kind of file, and keeps the
    // chosen file's folder there.
    QString ChooseFile(FileDialogRequest request, std::string& folder);
    QGroupBox* BuildAnalyzerGroup();
    void MeasureClick();
    void VerifyClick();
    void CaptureClick();
    void RemoveStateClick();
    void StateRenamed(QListWidgetItem* item);
    // Why Measure, Verify and Continuous cannot be used now, or an empty text.
    QString LiveProblem() const;
    void ShowLiveControls();
    // Starts or stops Continuous's timer as the box, the connection and the window's visibility say.
    void FollowContinuous();
    void ContinuousTick();
    void ShowMeasurement(const MeasurementOutcome& outcome);
    // A trace before the fixture becomes the port's DUT.
    void TakeMeasuredDut(int port, const std::shared_ptr<const PortTrace>& trace);
    // Writes the port's measured DUT beside the settings, one write at a time per port.
    void WriteMeasuredDut(int port, std::shared_ptr<const PortTrace> trace);
    // Puts each port's states that have a file into the settings, in their order.
    void StoreStates();
    void ShowVerification(VerifyResult& result);
    void ClearVerification();
    void ShowLiveStatus(const QString& text);
    // The list of the shown port's states.
    void ShowStates();
    void ShowStatesRead(std::vector<DutReadResult>& results);
    // A file beside the settings for what the window measured; empty when the settings are not kept.
    QString BesideSettings(const std::string& name) const;
    void LoadDutClick();
    // Sees the shown port's DUT file at its port `dutPort`, derived on the port's reader.
    void ChooseDutPort(int dutPort);
    void SavePlotsClick();
    void ExportCurvesClick();
    void SaveReportClick();
    void SolutionChosen(std::int32_t topology, double first, double second);
    // The main window's status says which row was taken, for which port, with its values.
    void RowTaken(const QString& what, std::int32_t topology, const std::array<double, 2>& values);
    // Writes a file through the session's saver; `failed` leads the message when it cannot be written.
    void Save(const QString& fileName, std::function<std::string()> content, const QString& failed);
    const DutData* Dut() const;
    const std::vector<double>* ChannelFrequencies() const;
    // The frequencies to draw at: the channel's, the DUT file's or the sweep; kept between changes.
    std::shared_ptr<const std::vector<double>> SharedFrequencies();
    void ShowCurves(CurveResult& result);
    // A drag of element arc `index`'s end to `reflection`: the element takes the value that puts
    // the end nearest there.
    void DragArc(int index, TComplex reflection);
    // What is drawn from which frequencies, and the sweep boxes on only while the sweep is drawn.
    void ShowFrequencySource(std::size_t points);
    void ShowDut(DutReadResult& result);
    QString MarkerText(std::size_t index) const;
    // A marker search's line: the best match and its edges at the level, with the bandwidth;
    // `looked` is false where there was nothing to look in.
    QString SearchText(const MarkerSearch& search, bool looked) const;
    // The readout line of marker `index` (0: f0) from what it reads.
    QString ReadoutLine(std::size_t index, const MarkerReading& m) const;
    MatchInputs CurrentMatchInputs() const;
    void ShowMatches(MatchResult& result);
    // The tolerance spread and yield of the port's pair over the bands, or with `optimise` the nine
    // band optima, on the band workers.
    void RequestBand(bool optimise);
    void ShowBand(BandResult& result);
    // What the legend calls the tolerance cloud, and the yield's note for the action None.
    QString CloudName() const;
    void EmbeddedNote();
    // The lines printed under a saved picture.
    QStringList PictureCaption() const;

    PortSession& session_;
    FileDialogFunction fileDialog_;
    MessageBoxFunction messageBox_;
    QString programDirectory_;
    QString settingsFile_;
    ResponseSettings settings_;
    // Each port's DUT as the circuit sees it, and its file with all the file's ports.
    std::array<std::shared_ptr<const DutData>, PortCount> duts_;
    std::array<std::shared_ptr<const DutData>, PortCount> dutFiles_;
    std::shared_ptr<const std::vector<double>> channel_;
    std::shared_ptr<const std::vector<double>> sweep_;
    std::unique_ptr<CurveWorker> worker_;
    // The spread of the port's pair follows every change; the optimisation runs on its own worker
    // so that a change does not drop it.
    std::unique_ptr<BandWorker> bandWorker_;
    std::unique_ptr<BandWorker> optimiser_;
    std::uint64_t bandSerial_ = 0;
    std::uint64_t optimiseSerial_ = 0;
    // The states the band tools and the footprint search judge: the port's captured states, else its DUT.
    std::vector<DutState> JudgedStates() const;
    // The footprint search on its worker, newest request first, and what its list was found for.
    void RequestFootprintSearch();
    void ShowFootprintSearch(const FootprintSearchResult& result);
    // The list goes when the port, its DUT or the bands it was found for change.
    void FollowFootprintSearch();
    struct FootprintSearchInputs {
        int Port = -1;
        std::vector<const DutData*> States;
        QString Bands;
        bool operator==(const FootprintSearchInputs&) const = default;
    };
    FootprintSearchInputs CurrentFootprintSearchInputs() const;
    std::unique_ptr<FootprintWorker> footprintWorker_;
    std::uint64_t footprintSerial_ = 0;
    std::optional<FootprintSearchInputs> footprintSearched_;
    // The plot's pixel columns as last drawn, which the workers reduce the curves and the spread to.
    std::atomic<int> plotColumns_{100};
    // What the listed band optima were found for; a change of any of it clears the list.
    std::optional<BandQuery> optimised_;
    // The study of the port's pair as last shown, which a report takes; nullptr while none is.
    std::shared_ptr<const BandFindings> bandShown_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    std::unique_ptr<MatchWorker> matchWorker_;
    // The search whose solutions are listed when they come, and the inputs it was asked for.
    std::uint64_t matchSerial_ = 0;
    MatchInputs findInputs_;
    std::array<std::unique_ptr<DutReader>, PortCount> readers_;
    // The read whose file is taken when it comes, per port.
    std::array<std::uint64_t, PortCount> readSerial_{};
    // A port whose file is being read: its port is chosen once the file is there.
    std::array<bool, PortCount> readingFile_{};
    // The request whose result is drawn when it comes.
    std::uint64_t serial_ = 0;
    int port_ = -1;
    ResponseTrace trace_;
    // The DUT as measured, drawn under the result when the action changes it.
    std::vector<TComplex> rawDut_;
    PortModel model_;
    // The port's elements as the last curves were drawn with them: the markers and the finder use them.
    std::shared_ptr<const ElementModels> elements_;
    std::vector<double> extraMarkers_;
    // The element arcs drawn, and the drag of one: its moves are one step of the undo stack. Its
    // number is apart from the main window's slider drags.
    std::vector<ElementArc> arcs_;
    static constexpr std::uint64_t ArcDragIds = std::uint64_t(1) << 63;
    std::uint64_t arcDrags_ = 0;
    std::uint64_t arcDrag_ = 0;
    bool outOfDate_ = false;
    // Counts each port's DUTs, and says of a measured one when it was measured ("measured, port 1,
    // 14:03:12"; empty for a file).
    std::array<std::uint64_t, PortCount> dutVersion_{};
    std::array<QString, PortCount> measuredCaption_;
    // A measured DUT's file is written once at a time per port; a newer measurement waits, the newest
    // only.
    std::array<bool, PortCount> measuredWriting_{};
    std::array<std::shared_ptr<const PortTrace>, PortCount> measuredWaiting_;
    std::array<std::vector<CapturedState>, PortCount> states_;
    std::uint64_t stateSerial_ = 0;
    std::unique_ptr<StateReader> stateReader_;
    std::unique_ptr<DeferralTimer> continuousTimer_;
    // A measurement of Continuous is asked and has not come.
    bool continuousWaiting_ = false;
    std::unique_ptr<VerifyWorker> verifier_;
    std::uint64_t verifySerial_ = 0;
    // A Verify's trace whose comparison is being computed, the port it is of and the plot's columns.
    struct Verifying {
        int Port = -1;
        int Columns = 0;
        std::shared_ptr<const PortTrace> Trace;
    } verifying_;
    // The trace of the last Verify and the port it is of, its curve as drawn, and what it found.
    int verifiedPort_ = -1;
    std::shared_ptr<const PortTrace> verifiedTrace_;
    std::vector<double> verifiedMhz_;
    std::vector<double> verifiedLossDb_;
    // The plot's columns the verified curve was reduced to.
    int verifiedColumns_ = 0;
    std::optional<TraceComparison> verification_;

    QWidget* plots_ = nullptr;
    QWidget* panels_ = nullptr;
    QSplitter* split_ = nullptr;
    // The panels under the plots: side by side, or one under the other in a narrow window.
    QBoxLayout* panelRow_ = nullptr;
    bool splitPlaced_ = false;
    TSmithChart* smith_ = nullptr;
    TFrequencyPlot* plot_ = nullptr;
    TMatchPanel* match_ = nullptr;
    TBandPanel* band_ = nullptr;
    TFootprintSearchPanel* footprintSearch_ = nullptr;
    QLabel* readout_ = nullptr;
    TMarkerTable* markers_ = nullptr;
    QLabel* search_ = nullptr;
    // The marker search of the curves drawn.
    MarkerSearch sweepSearch_, bandSearch_;
    QLabel* note_ = nullptr;
    QLabel* dutLabel_ = nullptr;
    QComboBox* dutPort_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QLabel* sweepNote_ = nullptr;
    QString drawn_;
    QDoubleSpinBox* start_ = nullptr;
    QDoubleSpinBox* stop_ = nullptr;
    QSpinBox* points_ = nullptr;
    QCheckBox* admittance_ = nullptr;
    QDoubleSpinBox* q_ = nullptr;
    QPushButton* measure_ = nullptr;
    QPushButton* verify_ = nullptr;
    QCheckBox* continuous_ = nullptr;
    QPushButton* capture_ = nullptr;
    QPushButton* removeState_ = nullptr;
    QListWidget* stateList_ = nullptr;
    QLabel* liveStatus_ = nullptr;
};

} // namespace zemra
