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

signals:
    // A click in the plot, or a drag with the button held, picks the frequency under the pointer.
    void FrequencyPicked(double frequency);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Pick(QPointF pixel);

    // The drawn frequencies' ends, in hertz.
    double first_ = 0;
    double last_ = 0;
    QLineSeries* returnLoss_ = nullptr;
    QLineSeries* s21_ = nullptr;
    QScatterSeries* marker_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisLoss_ = nullptr;
    QValueAxis* axisS21_ = nullptr;
    AxisRange lossAxis_;
};

} // namespace zemra
