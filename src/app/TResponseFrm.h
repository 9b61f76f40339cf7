#pragma once

#include "app/BandPanel.h"
#include "app/Dialogs.h"
#include "app/MatchPanel.h"
#include "app/NativeNames.h"
#include "app/PortSession.h"
#include "settings/ResponseSettings.h"
#include "tuning/BandWorker.h"
#include "tuning/ElementArcs.h"
#include "tuning/ResponseCurves.h"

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
class QLabel;
class QSpinBox;
class QSplitter;
class QTreeWidget;

namespace zemra {

class CurveWorker;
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
class TResponseFrm : public QWidget {
    Q_OBJECT
public:
    // Dialogs open in the program's directory; the window's choices are kept in the settings file
    // (empty: none).
    TResponseFrm(PortSession& session, FileDialogFunction fileDialog, MessageBoxFunction messageBox,
                 QString programDirectory, QString settingsFile, QWidget* parent = nullptr);
    ~TResponseFrm() override;

    // Recomputes and redraws from the selected port's model; a hidden window only notes that it is
    // out of date and catches up when it is shown.
    void Refresh();
    bool IsOutOfDate() const { return outOfDate_; }

    int Port() const { return port_; }
    // The curves drawn: they follow a change once the worker has computed them.
    const ResponseTrace& Trace() const { return trace_; }
    // Waits for the DUT files being read and the curves of the last change, and draws them.
    void WaitForCurves();
    // The DUT file of a port, empty when it has none.
    QString DutFile(int port) const { return FromLocal8Bit(settings_.DutFiles[std::size_t(port)]); }
    // The port of that file the circuit sees, 1 to the file's ports.
    int DutPort(int port) const { return settings_.DutPorts[std::size_t(port)]; }
    // Reads a DUT file for the selected port on a worker; it is drawn once read, and an error goes
    // to the message box then. An empty name removes the port's file at once. False without a port,
    // or for a name the system's code page cannot hold (said in the message box).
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
    // Waits for the band tools' spread, yield and optimisation of the last change, and shows them.
    void WaitForBand();
    // The plots with the marker readout, the DUT file, the action and the element values as one
    // picture, PNG or SVG by the name's extension. The picture is drawn at once and written by the
    // session's saver; a file that cannot be written is reported in the message box with its reason.
    void SavePlots(const QString& fileName);
    // The drawn curve as a Touchstone .s1p or as CSV, by the name's extension, written as SavePlots
    // writes; false with the reason for a name the code page cannot hold.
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

private:
    void BuildControls();
    // The size the window opens at without a stored one: one that fits the screen.
    QSize DefaultSize() const;
    // A file dialog that opens in `folder`, the last one used for its kind of file, and keeps the
    // chosen file's folder there.
    QString ChooseFile(FileDialogRequest request, std::string& folder);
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
};

} // namespace zemra
