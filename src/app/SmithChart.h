#pragma once

#include "model/SParameters.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

namespace zemra {

// An element's arc as the chart draws it: its path from before the element to after it, its label,
// and whether its end may be dragged to tune the element.
struct ChartArc {
    std::vector<TComplex> Path;
    QString Label;
    bool Tunable = false;
};

// The Smith chart of a reflection trace: an impedance grid labelled in ohms (an admittance grid
// labelled in millisiemens on request), constant-Q arcs of a chosen Q, the trace with its start and
// stop dots and frequency labels placed clear of the grid's labels, an overlay trace (the raw DUT),
// markers in their own colours, the first with its constant-VSWR circle, and a legend of what is
// drawn. It paints with its palette's colours. Reflections beyond 1 zoom the chart out past the
// unit circle, with a note.
class TSmithChart : public QWidget {
    Q_OBJECT
public:
    explicit TSmithChart(QWidget* parent = nullptr);

    // The trace and its frequencies (hertz) stay owned by the caller until the next call. `radius` is
    // ChartRadius of the trace, the overlay and the markers, which the caller works out off this
    // thread.
    void SetTrace(const std::vector<TComplex>* trace, const std::vector<double>* frequencies,
                  const std::vector<TComplex>* overlay, std::vector<TComplex> markers, double radius);
    // The analyzer's own trace over the prediction (what Verify measured), drawn as a thin line of a
    // colour of its own; it stays owned by the caller until the next call. nullptr: none.
    void SetMeasured(const std::vector<TComplex>* measured);
    bool HasMeasured() const { return measured_ != nullptr; }
    // Reflections drawn as a cloud of dots under the trace: the tolerance trials of the port's pair.
    // However many there are, the cloud is one dot per pixel it covers, drawn into a layer of its own
    // once for each cloud, size and zoom, and painted as one picture.
    void SetCloud(std::vector<TComplex> cloud);
    const std::vector<TComplex>& Cloud() const { return cloud_; }
    // What the legend calls the trace, the overlay and the cloud.
    void SetLegendNames(QString trace, QString overlay, QString cloud);
    // The circuit's path at f0, element by element from the load, each arc in its own colour.
    void SetArcs(std::vector<ChartArc> arcs);
    const std::vector<ChartArc>& Arcs() const { return arcs_; }
    void SetAdmittanceGrid(bool shown);
    // 0 shows no constant-Q arcs.
    void SetQ(double q);
    // The largest |reflection| drawn: 1, or more when the traces or markers go beyond it.
    double Radius() const { return radius_; }
    QSize sizeHint() const override { return {360, 360}; }
    // Zoom (1: the whole chart fits) and pan (in |reflection|): the wheel zooms about the pointer,
    // a drag with the right button pans, Autoscale returns to the whole chart.
    double Zoom() const { return zoom_; }
    void Autoscale();
    // Where a reflection is drawn.
    QPointF PixelOf(TComplex reflection) const;
    // The frequency of the trace point drawn nearest to a pixel; nullopt without a trace.
    std::optional<double> FrequencyNear(QPointF pixel) const;

signals:
    // A drag of a tunable arc's end point: each move, with the reflection under the pointer, and
    // its end.
    void ArcDragged(int arc, zemra::TComplex reflection);
    void ArcDragEnded(int arc);
    // A click with Shift held adds a marker at the frequency it picks.
    void FrequencyAdded(double frequency);
    // A click on the chart, or a drag with the button held, picks the trace point nearest to it.
    void FrequencyPicked(double frequency);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The pixels of |reflection| = 1, and where the chart's centre is drawn; the margin about the
    // circle holds the reactance labels.
    double Margin() const;
    double Unit() const;
    QPointF Centre() const;
    TComplex ReflectionAt(QPointF pixel) const;
    // The cloud's layer for a device of this pixel ratio, drawn anew when the cloud or the geometry
    // has changed.
    const QImage& CloudLayer(qreal pixelRatio);

    const std::vector<TComplex>* trace_ = nullptr;
    const std::vector<double>* frequencies_ = nullptr;
    const std::vector<TComplex>* overlay_ = nullptr;
    const std::vector<TComplex>* measured_ = nullptr;
    std::vector<TComplex> markers_;
    std::vector<TComplex> cloud_;
    std::vector<ChartArc> arcs_;
    // The arc whose end is being dragged; -1: none.
    int dragArc_ = -1;
    QImage cloudLayer_;
    // What the layer was drawn for: size, pixel ratio, unit and centre (device pixels).
    std::array<double, 6> layerKey_{};
    QString traceName_ = QStringLiteral("Result");
    QString overlayName_ = QStringLiteral("DUT raw");
    QString cloudName_ = QStringLiteral("Tolerance cloud");
    bool admittance_ = false;
    double q_ = 0;
    double radius_ = 1;
    double zoom_ = 1;
    QPointF pan_;      // pixels the centre is moved by
    QPointF dragFrom_; // where a right-button drag last was
};

} // namespace zemra
