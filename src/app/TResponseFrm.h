#pragma once

#include "ResponseCurves.h"
#include "TCommonFrm.h"

#include <QWidget>
#include <array>
#include <optional>

class QChart;
class QChartView;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QValueAxis;

namespace zemra {

inline constexpr const char* ResponseSettingsFileName = "Zemra_PXI_Response.ini";

// The Smith chart of a reflection trace with its marker: an impedance grid, the trace and a dot.
class TSmithChart : public QWidget {
    Q_OBJECT
public:
    explicit TSmithChart(QWidget* parent = nullptr);
    void SetTrace(const std::vector<TComplex>* trace, std::optional<TComplex> marker);
    QSize sizeHint() const override { return {360, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::vector<TComplex>* trace_ = nullptr;
    std::optional<TComplex> marker_;
};

// The window's own choices, kept in a file of their own beside the settings file.
struct ResponseSettings {
    std::array<QString, PortCount> DutFiles;
    double SweepStart = 10e6;
    double SweepStop = 6e9;
    int SweepPoints = 201;
    double F0 = 1e9;
    QRect Geometry;
};
ResponseSettings ReadResponseSettings(const QString& fileName);
void WriteResponseSettings(const QString& fileName, const ResponseSettings& settings);

// The response of the main window's selected port: what the analyzer shows at its test port and
// the circuit's |S21|, with a marker at f0 and the match values found there.
class TResponseFrm : public QWidget {
    Q_OBJECT
public:
    TResponseFrm(TCommonFrm& main, FileDialogFunction fileDialog, MessageBoxFunction messageBox,
                 QWidget* parent = nullptr);
    ~TResponseFrm() override;

    // Recomputes and redraws from the selected port's model.
    void Refresh();

    int Port() const { return port_; }
    const ResponseTrace& Trace() const { return trace_; }
    // The DUT file of a port, empty when it has none.
    QString DutFile(int port) const { return settings_.DutFiles[std::size_t(port)]; }
    // Reads a DUT file for the selected port; an empty name removes it. Errors go to the message box.
    bool SetDutFile(const QString& name);
    void SetSweep(double start, double stop, int points);
    void SetF0(double frequency);
    double F0() const { return settings_.F0; }
    QString MarkerText() const;
    // Lists the match solutions at f0: the port's topology first, then the others that can match.
    void FindValues();
    QTreeWidget* Solutions() const { return solutions_; }
    // The plots as one picture, PNG or SVG by the name's extension; false when it cannot be written.
    bool SavePlots(const QString& fileName);
    // The settings as stored when the window goes.
    void StoreSettings();

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void LoadDutClick();
    void SavePlotsClick();
    void SolutionClicked(QTreeWidgetItem* item);
    const DutData* Dut() const;
    const std::vector<double>* ChannelFrequencies() const;
    std::vector<double> Frequencies() const;
    void DrawFrequencyPlot();

    TCommonFrm& main_;
    FileDialogFunction fileDialog_;
    MessageBoxFunction messageBox_;
    QString settingsFile_;
    ResponseSettings settings_;
    std::array<std::optional<DutData>, PortCount> duts_;
    int port_ = -1;
    ResponseTrace trace_;
    PortModel model_;

    QWidget* plots_ = nullptr;
    TSmithChart* smith_ = nullptr;
    QChartView* chartView_ = nullptr;
    QChart* chart_ = nullptr;
    QLineSeries* returnLoss_ = nullptr;
    QLineSeries* s21_ = nullptr;
    QScatterSeries* marker_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisLoss_ = nullptr;
    QValueAxis* axisS21_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* dutLabel_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QDoubleSpinBox* start_ = nullptr;
    QDoubleSpinBox* stop_ = nullptr;
    QSpinBox* points_ = nullptr;
    QDoubleSpinBox* f0_ = nullptr;
    QTreeWidget* solutions_ = nullptr;
};

} // namespace zemra
