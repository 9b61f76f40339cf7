#pragma once

#include "ResponseCurves.h"

#include <QChartView>
#include <vector>

class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace zemra {

// The return loss and the circuit's |S21| over frequency, with the markers on the return loss.
// The return-loss axis takes in every marker and goes below 0 where |reflection| > 1.
class TFrequencyPlot : public QChartView {
    Q_OBJECT
public:
    explicit TFrequencyPlot(QWidget* parent = nullptr);

    void Draw(const ResponseTrace& trace, const std::vector<MarkerReading>& markers);
    const AxisRange& LossAxis() const { return lossAxis_; }
    // The wheel zooms the frequency axis about the pointer and a drag with the right button pans
    // it; the zoomed range stays until Autoscale, which draws the whole curve again.
    bool IsZoomed() const { return zoomed_; }
    void Autoscale();
    // The frequency axis shown, in MHz.
    std::pair<double, double> FrequencyRange() const;

signals:
    // A click with Shift held adds a marker at the frequency it picks.
    void FrequencyAdded(double frequency);
    // A click in the plot, or a drag with the button held, picks the frequency under the pointer.
    void FrequencyPicked(double frequency);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Pick(QPointF pixel, bool add);

    // The drawn frequencies' ends, in hertz.
    double first_ = 0;
    double last_ = 0;
    bool zoomed_ = false;
    double dragFrom_ = 0; // the pointer's x where a right-button drag last was
    const ResponseTrace* trace_ = nullptr;
    std::vector<MarkerReading> markers_;
    QLineSeries* returnLoss_ = nullptr;
    QLineSeries* s21_ = nullptr;
    QScatterSeries* marker_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisLoss_ = nullptr;
    QValueAxis* axisS21_ = nullptr;
    AxisRange lossAxis_;
};

} // namespace zemra
