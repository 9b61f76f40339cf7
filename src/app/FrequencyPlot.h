#pragma once

#include "tuning/ResponseCurves.h"

#include <QChartView>
#include <array>
#include <cstdint>
#include <vector>

class QAreaSeries;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace zemra {

// What the band tools add to the plot: the bands (hertz), the target return loss, and the
// tolerance spread of the port's pair as a shaded band from its smallest to its largest return loss
// (reduced to the plot's columns by ReduceBand before it comes).
struct BandOverlay {
    std::vector<std::pair<double, double>> Bands;
    double TargetDb = 0;
    bool WithTarget = false;
    std::vector<double> Frequencies; // hertz
    std::vector<double> MinDb, MaxDb;
};

// The return loss and the circuit's |S21| over frequency, with the markers on the return loss, each
// in its colour with its number. The return-loss axis takes in every marker and goes below 0 where
// |reflection| > 1; both axes carry no more ticks than their labels have room for, so that no label
// is cut. It paints with its palette's colours.
class TFrequencyPlot : public QChartView {
    Q_OBJECT
public:
    explicit TFrequencyPlot(QWidget* parent = nullptr);

    // The trace stays owned by the caller until the next call; `curves` are ComputePlotCurves of it,
    // which the caller works out off this thread. A zoomed axis draws its range anew from the trace.
    void Draw(const ResponseTrace& trace, const std::vector<MarkerReading>& markers, PlotCurves curves);
    // The pixel columns of the plot area, which the curves are reduced to; before the plot is laid out,
    // the width of the view.
    int Columns() const;
    // The most ticks the return-loss axis has room to label at the plot's height.
    int LossTicks() const;
    const AxisRange& LossAxis() const { return lossAxis_; }
    // The wheel zooms the frequency axis about the pointer and a drag with the right button pans
    // it; the zoomed range stays until Autoscale, which draws the whole curve again.
    bool IsZoomed() const { return zoomed_; }
    void Autoscale();
    // The frequency axis shown, in MHz.
    std::pair<double, double> FrequencyRange() const;
    void SetBandOverlay(BandOverlay overlay);
    const BandOverlay& Overlay() const { return overlay_; }
    // The analyzer's own return loss over the prediction (what Verify measured), a thin line of a
    // colour of its own. The frequencies (MHz) and losses (dB) stay owned by the caller until the next
    // call; `reduced` is ReduceMinMax of them over their whole range to `columns` columns, which a
    // zoom or another width of the plot reduces again. nullptr: none.
    void SetMeasured(const std::vector<double>* mhz, const std::vector<double>* lossDb,
                     std::vector<PlotPoint> reduced, int columns);

signals:
    // A click with Shift held adds a marker at the frequency it picks.
    void FrequencyAdded(double frequency);
    // A click in the plot, or a drag with the button held, picks the frequency of the curve's point
    // nearest the pointer.
    void FrequencyPicked(double frequency);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Pick(QPointF pixel, bool add);
    void FitLegend();
    // The palette's colours on the chart, its axes and its series.
    void ApplyPalette();
    // The frequency axis' tick step for its span, as many as its labels have room for.
    double FrequencyStep(double spanMhz) const;
    // The axes from curves_, and their ticks.
    void SetAxes();
    void DrawOverlay();
    // The curves' series from curves_.
    void DrawCurves();
    // The axis' range has been zoomed or panned: the curves there come again from the whole trace.
    void Zoomed();
    // The curves of the range shown again from the whole trace when they were reduced to other
    // columns than the plot area has.
    void FitColumns();
    // The measured curve reduced again to the range shown and the plot's columns.
    void ReduceMeasured();

    // The drawn frequencies' ends, in hertz.
    double first_ = 0;
    double last_ = 0;
    bool zoomed_ = false;
    double dragFrom_ = 0; // the pointer's x where a right-button drag last was
    const ResponseTrace* trace_ = nullptr;
    std::vector<MarkerReading> markers_;
    PlotCurves curves_;
    QLineSeries* returnLoss_ = nullptr;
    QLineSeries* s21_ = nullptr;
    // One series per marker, each in its colour with its number.
    std::vector<QScatterSeries*> markerSeries_;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisLoss_ = nullptr;
    QValueAxis* axisS21_ = nullptr;
    AxisRange lossAxis_;
    BandOverlay overlay_;
    // What the overlay was last drawn for: a new overlay, or the frequencies' ends and the loss axis;
    // a new trace within them leaves it as it is (its series are slow to lay out).
    std::uint64_t overlayGeneration_ = 0;
    std::array<double, 5> overlayDrawn_{};
    QAreaSeries* bands_ = nullptr;
    QAreaSeries* envelope_ = nullptr;
    QLineSeries* target_ = nullptr;
    QLineSeries* measured_ = nullptr;
    const std::vector<double>* measuredMhz_ = nullptr;
    const std::vector<double>* measuredDb_ = nullptr;
    // What the measured curve was last reduced to.
    int measuredColumns_ = 0;
};

} // namespace zemra
