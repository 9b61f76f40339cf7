/*
 * Draws reflections on a Smith chart and turns mouse input into picked frequencies and arc drags.
 * The setters store what to draw and call update(); paintEvent then maps each reflection to pixels
 * with one scale (Unit) and one origin (Centre), and the mouse handlers use the inverse, so hits
 * match the picture. Traces, frequencies and measured values are held as pointers to the caller's
 * vectors, which must outlive the painting; cloud, markers and arcs are held by value. The cloud
 * is cached as an image, dropped when cloud or palette changes and redrawn when the geometry
 * differs. A drag changes no arc here: it is reported by signals, and new arcs come back through
 * SetArcs.
 */
#include "app/SmithChart.h"

#include "app/PlotColours.h"
#include "model/Rf.h"
#include "tuning/ResponseCurves.h"
#include "tuning/SmithGrid.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace zemra {

namespace {

// Normalised to the reference: with 50 ohm, 0.2 is labelled 10 ohm on the impedance grid and 4 mS
// on the admittance grid.
const std::vector<double> GridValues{0.2, 0.5, 1.0, 2.0, 5.0};
// The grid's and the trace's labels, in pixels.
constexpr int LabelPixels = 9;
// How near an arc's end point a press takes it for a drag, in pixels.
constexpr double ArcGrip = 8;

// Reflections that are not numbers mark gaps. Drawing and hit testing ask this first, because a
// NaN coordinate would spoil a polyline or a distance.
bool IsFinite(TComplex g) {
    return std::isfinite(g.real()) && std::isfinite(g.imag());
}

} // namespace

// The minimum size keeps Unit positive: half of 260 is 130 pixels, well above the margin for the
// small label font.
TSmithChart::TSmithChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SmithChart"));
    setMinimumSize(260, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The layer's key holds geometry but not the dots, so a new cloud has to drop the image itself; a
// null image makes CloudLayer draw again.
void TSmithChart::SetCloud(std::vector<TComplex> cloud) {
    cloud_ = std::move(cloud);
    cloudLayer_ = QImage();
    update();
}

// Keeps the pointer without copying. The radius is not adapted to these values, so a measured
// point beyond it is drawn outside the fitted circle.
void TSmithChart::SetMeasured(const std::vector<TComplex>* measured) {
    measured_ = measured;
    update();
}

// Frequencies belong to the trace index by index; where the sizes differ, picking and frequency
// labels are switched off. The radius divides in Unit and so must be above zero. A changed radius
// changes Unit, and with it the cloud layer's key, so the layer needs no reset here.
void TSmithChart::SetTrace(const std::vector<TComplex>* trace, const std::vector<double>* frequencies,
                           const std::vector<TComplex>* overlay, std::vector<TComplex> markers, double radius) {
    trace_ = trace;
    frequencies_ = frequencies;
    overlay_ = overlay;
    markers_ = std::move(markers);
    radius_ = radius;
    update();
}

// Works in device pixels throughout, so that the dots stay sharp on a scaled screen. The reference
// returned is to the member image, which the next call may replace.
const QImage& TSmithChart::CloudLayer(qreal pixelRatio) {
    const QSize pixels = (QSizeF(size()) * pixelRatio).toSize();
    const double unit = Unit() * pixelRatio;
    const QPointF centre = Centre() * pixelRatio;
    // Compared exactly: resizing, panning, zooming or another pixel ratio gives a different key.
    // Cloud and palette are absent from it, hence the resets in SetCloud and changeEvent.
    const std::array<double, 6> key{double(pixels.width()), double(pixels.height()), pixelRatio, unit, centre.x(),
                                    centre.y()};
    if (!cloudLayer_.isNull() && key == layerKey_)
        return cloudLayer_;
    layerKey_ = key;
    cloudLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cloudLayer_.setDevicePixelRatio(pixelRatio);
    cloudLayer_.fill(Qt::transparent);
    // One dot, antialiased, about a pixel's centre; it is stamped onto every pixel the cloud covers.
    const double radius = 1.6 * pixelRatio;
    // At ratio 1 the radius is 1.6, so reach is 2 and the dot image 5 by 5; its centre (2.5, 2.5)
    // is the middle of the middle pixel.
    const int reach = int(std::ceil(radius));
    QImage dot(2 * reach + 1, 2 * reach + 1, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    {
        // The block ends this painter before the dot's pixels are read directly below.
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PlotColoursOf(palette()).Cloud);
        painter.drawEllipse(QPointF(reach + 0.5, reach + 0.5), radius, radius);
    }
    const int width = pixels.width(), height = pixels.height();
    // Each entry is a pixel's index, row times width plus column. With width 400, 1203 is column 3
    // of row 3, and with reach 2 the dot's upper left corner falls on (1, 1).
    for (const std::uint32_t pixel : DistinctPixels(cloud_, centre.x(), centre.y(), unit, radius_, width, height)) {
        const int x0 = int(pixel % std::uint32_t(width)) - reach, y0 = int(pixel / std::uint32_t(width)) - reach;
        // Clips the dot at the image's top and bottom: for a pixel in row 0 with reach 2, y0 is -2
        // and dy starts at 2. Without this the scan line index would leave the image.
        for (int dy = std::max(0, -y0); dy < dot.height() && y0 + dy < height; ++dy) {
            const auto* from = reinterpret_cast<const QRgb*>(dot.constScanLine(dy));
            // x0 is negative for a dot at the left edge; dx then starts at -x0, so the first pixel
            // written is column 0.
            auto* to = reinterpret_cast<QRgb*>(cloudLayer_.scanLine(y0 + dy)) + x0;
            for (int dx = std::max(0, -x0); dx < dot.width() && x0 + dx < width; ++dx) {
                // Source over, premultiplied: the dots darken where they overlap, as painted ones do.
                const QRgb s = from[dx], d = to[dx];
                // Adding 127 before dividing by 255 rounds to nearest. Alpha 128 over 128: keep is
                // 127, (128 * 127 + 127) / 255 is 64, and the sum is 192. Premultiplied channels
                // do not exceed their alpha, so no sum passes 255.
                const int keep = 255 - qAlpha(s);
                to[dx] = qRgba(qRed(s) + (qRed(d) * keep + 127) / 255, qGreen(s) + (qGreen(d) * keep + 127) / 255,
                               qBlue(s) + (qBlue(d) * keep + 127) / 255, qAlpha(s) + (qAlpha(d) * keep + 127) / 255);
            }
        }
    }
    return cloudLayer_;
}

// The dragged arc is remembered by index, so a drag goes on when the receiver of ArcDragged
// replaces the arcs. When the index no longer exists the drag is dropped, and no ArcDragEnded
// follows.
void TSmithChart::SetArcs(std::vector<ChartArc> arcs) {
    arcs_ = std::move(arcs);
    if (dragArc_ >= int(arcs_.size()))
        dragArc_ = -1;
    update();
}

void TSmithChart::SetAdmittanceGrid(bool shown) {
    admittance_ = shown;
    update();
}

void TSmithChart::SetQ(double q) {
    q_ = q;
    update();
}

// The height of a label line plus 6 pixels, at least 14: room for the reactance labels standing
// outside the unit circle.
double TSmithChart::Margin() const {
    QFont small = font();
    small.setPixelSize(LabelPixels);
    return std::max(14.0, QFontMetricsF(small).height() + 6);
}

// At zoom 1 the circle of radius_ just fits inside the margin. A 360 by 360 widget with a margin
// of 17 gives 163 pixels; radius 2 halves that to 81.5, and zoom 2 doubles it to 326.
double TSmithChart::Unit() const {
    return (std::min(width(), height()) / 2.0 - Margin()) / radius_ * zoom_;
}

// The pan is in pixels and is not scaled with the zoom, which is why wheelEvent has to correct it.
QPointF TSmithChart::Centre() const {
    return QPointF(width() / 2.0, height() / 2.0) + pan_;
}

// The inverse of PixelOf. The imaginary part is negated because pixel rows grow downwards while
// inductive reflections lie above the axis.
TComplex TSmithChart::ReflectionAt(QPointF pixel) const {
    const QPointF at = (pixel - Centre()) / Unit();
    return {at.x(), -at.y()};
}

void TSmithChart::Autoscale() {
    zoom_ = 1;
    pan_ = {};
    update();
}

void TSmithChart::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of an ordinary wheel; finer devices give fractions, which the
    // power below handles smoothly.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely sideways scroll ends here; otherwise it would clear the pan at zoom 1.
    if (steps == 0)
        return;
    // The reflection under the pointer stays under it.
    const QPointF pointer = event->position();
    // Has to be read before zoom_ changes, since ReflectionAt depends on it. After the change the
    // same reflection would land at moved, and the pan takes up the difference.
    const TComplex held = ReflectionAt(pointer);
    zoom_ = std::clamp(zoom_ * std::pow(1.25, steps), 1.0, 50.0);
    const QPointF moved = Centre() + QPointF(held.real(), -held.imag()) * Unit();
    pan_ += pointer - moved;
    // The clamp returns exactly 1 at its lower limit, so the comparison is reliable. Fully zoomed
    // out, the chart is centred again, even after a pan with the right button.
    if (zoom_ == 1)
        pan_ = {};
    update();
}

// Searches the whole trace with no limit on distance, so a click anywhere on the chart finds a
// point as long as one is finite.
std::optional<double> TSmithChart::FrequencyNear(QPointF pixel) const {
    if (trace_ == nullptr || frequencies_ == nullptr || frequencies_->size() != trace_->size())
        return std::nullopt;
    const TComplex target = ReflectionAt(pixel);
    std::optional<double> nearest;
    double best = INFINITY;
    for (std::size_t k = 0; k < trace_->size(); ++k) {
        const TComplex g = (*trace_)[k];
        if (!IsFinite(g))
            continue;
        // Squared distance orders points as distance does, without a root. Unit scales both axes
        // alike, so the nearest reflection is also the nearest in pixels. On a tie the earlier
        // point stays.
        if (const double d = std::norm(g - target); d < best) {
            best = d;
            nearest = (*frequencies_)[k];
        }
    }
    return nearest;
}

// The right button starts a pan. The left one first looks for an arc's grip and then for a trace
// point, so a grip lying on the trace can still be taken. Shift skips the grips and adds a marker.
void TSmithChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        dragFrom_ = event->position();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A tunable arc's end point under the pointer is taken for a drag.
    if (!(event->modifiers() & Qt::ShiftModifier))
        for (std::size_t i = 0; i < arcs_.size(); ++i) {
            // When several grips are within reach the first arc in the list is taken, not the
            // nearest.
            const ChartArc& arc = arcs_[i];
            if (!arc.Tunable || arc.Path.empty() || !IsFinite(arc.Path.back()))
                continue;
            const QPointF end = PixelOf(arc.Path.back()) - event->position();
            if (std::hypot(end.x(), end.y()) <= ArcGrip) {
                dragArc_ = int(i);
                return;
            }
        }
    if (const std::optional<double> f = FrequencyNear(event->position())) {
        if (event->modifiers() & Qt::ShiftModifier)
            emit FrequencyAdded(*f);
        else
            emit FrequencyPicked(*f);
    }
}

// A move event names no single button, so the state of all buttons is asked. Panning comes first,
// then an arc's drag, then picking along the trace.
void TSmithChart::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        pan_ += event->position() - dragFrom_;
        // The pan is added up from move to move, so each step has to begin where the last one
        // ended.
        dragFrom_ = event->position();
        update();
        return;
    }
    if (dragArc_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Sends the reflection under the pointer, which need not lie on the element's arc; the
        // receiver decides what value it means.
        emit ArcDragged(dragArc_, ReflectionAt(event->position()));
        return;
    }
    // With Shift the press has already added a marker; moving on must not pick frequencies as
    // well.
    if (!(event->buttons() & Qt::LeftButton) || (event->modifiers() & Qt::ShiftModifier))
        return QWidget::mouseMoveEvent(event);
    if (const std::optional<double> f = FrequencyNear(event->position()))
        emit FrequencyPicked(*f);
}

void TSmithChart::mouseReleaseEvent(QMouseEvent* event) {
    if (dragArc_ >= 0 && event->button() == Qt::LeftButton) {
        // The drag is closed before the signal goes out, so a slot that calls back into the chart
        // finds no drag in progress.
        const int arc = dragArc_;
        dragArc_ = -1;
        emit ArcDragEnded(arc);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TSmithChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The cloud's layer holds the palette's colour.
    if (event->type() == QEvent::PaletteChange)
        cloudLayer_ = QImage();
}

void TSmithChart::SetLegendNames(QString trace, QString overlay, QString cloud) {
    traceName_ = std::move(trace);
    overlayName_ = std::move(overlay);
    cloudName_ = std::move(cloud);
    update();
}

QPointF TSmithChart::PixelOf(TComplex reflection) const {
    return Centre() + QPointF(reflection.real(), -reflection.imag()) * Unit();
}

// Later steps paint over earlier ones: grids and their labels, legend, cloud, overlay, trace,
// arcs, measured trace, markers and the note. The list of placed boxes grows along the way, so the
// order also decides which labels get room first.
void TSmithChart::paintEvent(QPaintEvent*) {
    const PlotColours colours = PlotColoursOf(palette());
    QPainter painter(this);
    painter.fillRect(rect(), colours.Background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double unit = Unit();
    const QPointF centre = Centre();
    const auto toPixel = [&](TComplex g) { return centre + QPointF(g.real() * unit, -g.imag() * unit); };
    const auto drawLine = [&](const ChartLine& line) {
        QPolygonF polygon;
        polygon.reserve(qsizetype(line.size()));
        for (const TComplex& g : line)
            polygon << toPixel(g);
        painter.drawPolyline(polygon);
    };

    // The grids are built inside the unit circle, so no clipping is needed (an SVG has none).
    if (admittance_) {
        // A pen of width 0 is cosmetic in Qt: one pixel wide at whatever scale is painted.
        painter.setPen(QPen(colours.AdmittanceGrid, 0));
        for (const ChartLine& line : AdmittanceGrid(GridValues, GridValues))
            drawLine(line);
    }
    painter.setPen(QPen(colours.Grid, 0));
    for (const ChartLine& line : ImpedanceGrid(GridValues, GridValues))
        drawLine(line);
    painter.drawLine(toPixel({-1, 0}), toPixel({1, 0}));
    if (q_ > 0) {
        painter.setPen(QPen(colours.S21, 0, Qt::DashLine));
        for (const ChartLine& line : ConstantQArcs(q_))
            drawLine(line);
    }
    painter.setPen(QPen(colours.GridLabel, 1));
    painter.drawEllipse(centre, unit, unit);
    if (radius_ > 1) {
        painter.setPen(QPen(colours.Warning, 1, Qt::DotLine));
        painter.drawEllipse(centre, radius_ * unit, radius_ * unit);
    }

    // Every label is placed in a box; what comes later keeps clear of the boxes placed.
    std::vector<QRectF> placed;
    const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Shifts a box into the widget without changing its size. The inner max keeps the clamp's
    // upper limit from falling below its lower one, so a box wider than the widget is set at the
    // left edge.
    const auto within = [&](QRectF box) {
        box.moveLeft(std::clamp(box.left(), inside.left(), std::max(inside.left(), inside.right() - box.width())));
        box.moveTop(std::clamp(box.top(), inside.top(), std::max(inside.top(), inside.bottom() - box.height())));
        return box;
    };
    // Draws without testing for overlap; callers that must avoid other labels look through placed
    // first.
    const auto label = [&](const QRectF& box, const QString& text) {
        painter.drawText(box, Qt::AlignCenter, text);
        placed.push_back(box);
    };
    QFont small = font();
    small.setPixelSize(LabelPixels);
    painter.setFont(small);
    const QFontMetricsF metrics(small);
    const auto boxOf = [&](const QString& text) { return QSizeF(metrics.horizontalAdvance(text) + 2, metrics.height()); };
    // A box beside a point of the unit circle, out from it (or in, towards the centre).
    const auto beside = [&](TComplex g, const QString& text, double direction) {
        const QSizeF size = boxOf(text);
        // Needs a reflection other than zero. Those passed here are of pure reactances or
        // susceptances, which lie on the unit circle.
        const TComplex out = g / std::abs(g) * direction;
        // The shift follows the direction, so the box clears its point at any angle: at reflection
        // 1, going outwards, its left edge is 2 pixels right of the circle; at the top it stands 1
        // pixel above.
        const QPointF middle = toPixel(g) + QPointF(out.real() * (size.width() / 2 + 2), -out.imag() * (size.height() / 2 + 1));
        return within(QRectF(middle - QPointF(size.width() / 2, size.height() / 2), size));
    };
    painter.setPen(colours.GridLabel);
    for (const double r : GridValues) {
        // The circle of resistance r meets the real axis at (r - 1) / (r + 1), so 0.2 is labelled
        // at -0.667 and 5 at 0.667, just above the axis.
        const QString text = QString::number(r * ReferenceOhms);
        label(within(QRectF(toPixel(ReflectionOf(r, 1.0)) + QPointF(1, -1 - metrics.height()), boxOf(text))), text);
    }
    for (const double x : GridValues)
        for (const double sign : {1.0, -1.0}) {
            const QString text = (sign > 0 ? QStringLiteral("+j") : QStringLiteral("-j")) + QString::number(x * ReferenceOhms);
            label(beside(ReflectionOf({0, sign * x}, 1.0), text, 1), text);
        }
    // On a dark background the labels use darker(70), which lightens the colour because Qt's
    // factor is below 100; on a light one 130 darkens it.
    if (admittance_) {
        // Conductance along the real axis below it, susceptance just inside the circle, in mS.
        painter.setPen(colours.AdmittanceGrid.darker(colours.Dark ? 70 : 130));
        for (const double g : GridValues) {
            const QString text = QString::number(g * 1000 / ReferenceOhms) + QStringLiteral(" mS");
            // An admittance's reflection is the negative of that of the impedance with the same
            // number, hence the minus: conductance 0.2 sits at 0.667.
            label(within(QRectF(toPixel(-ReflectionOf(g, 1.0)) + QPointF(-boxOf(text).width() - 1, 1), boxOf(text))),
                  text);
        }
        for (const double b : GridValues)
            for (const double sign : {1.0, -1.0}) {
                const QString text = (sign > 0 ? QStringLiteral("+j") : QStringLiteral("-j")) +
                                     QString::number(b * 1000 / ReferenceOhms);
                // A capacitive susceptance lies below the real axis.
                label(beside(-ReflectionOf({0, sign * b}, 1.0), text, -1), text);
            }
    }

    // The legend names what is drawn, at the chart's lower left.
    struct LegendEntry {
        QString Name;
        QColor Colour;
        bool Dots = false;
    };
    std::vector<LegendEntry> legend;
    if (trace_ != nullptr && !trace_->empty())
        legend.push_back({traceName_, colours.Result});
    if (overlay_ != nullptr && !overlay_->empty())
        legend.push_back({overlayName_, colours.RawDut});
    if (measured_ != nullptr && !measured_->empty())
        legend.push_back({QStringLiteral("Analyzer measured"), colours.Measured});
    if (!cloud_.empty())
        legend.push_back({cloudName_, colours.Cloud, true});
    if (!legend.empty()) {
        double wide = 0;
        for (const LegendEntry& entry : legend)
            wide = std::max(wide, metrics.horizontalAdvance(entry.Name));
        const double line = metrics.height() + 2;
        // Anchored to the bottom, so it grows upwards: two entries with 13 pixel lines make it 30
        // high. Of the width, 25 pixels hold the sample and its gaps before the name.
        const QRectF box(3, height() - 3 - line * double(legend.size()) - 4, wide + 30, line * double(legend.size()) + 4);
        QColor fill = colours.Background;
        fill.setAlpha(215);
        painter.setPen(QPen(colours.Grid, 0));
        painter.setBrush(fill);
        painter.drawRect(box);
        // Keeps the frequency and arc labels off the legend; the curves themselves may still cross
        // it.
        placed.push_back(box);
        for (std::size_t i = 0; i < legend.size(); ++i) {
            const double y = box.top() + 2 + line * double(i) + line / 2;
            if (legend[i].Dots) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(legend[i].Colour);
                for (const double dx : {6.0, 11.0, 16.0})
                    painter.drawEllipse(QPointF(box.left() + dx, y), 1.8, 1.8);
            } else {
                painter.setPen(QPen(legend[i].Colour, 2));
                painter.drawLine(QPointF(box.left() + 4, y), QPointF(box.left() + 20, y));
            }
            painter.setPen(colours.Text);
            painter.drawText(QRectF(box.left() + 25, y - line / 2, wide + 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                             legend[i].Name);
        }
        painter.setBrush(Qt::NoBrush);
    }

    // One vertex per pixel: a long trace keeps its shape at a fraction of the vertices.
    const auto drawTrace = [&](const std::vector<TComplex>& trace, const QColor& colour, double width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPolygonF line;
        // No real pixel has these coordinates, so the first point of a run is kept.
        QPoint last(INT_MIN, INT_MIN);
        // Ends a run at a gap: points 1, 2, NaN, 4, 5 become two separate lines instead of one
        // bridging the hole. A run of one point draws nothing.
        const auto flush = [&] {
            if (line.size() > 1)
                painter.drawPolyline(line);
            line.clear();
            last = {INT_MIN, INT_MIN};
        };
        for (const TComplex& g : trace) {
            if (!IsFinite(g)) {
                flush();
                continue;
            }
            const QPointF p = toPixel(g);
            if (p.toPoint() == last)
                continue;
            // The pixel is for comparison alone; the vertex keeps its fraction, so the antialiased
            // line does not snap to whole pixels.
            last = p.toPoint();
            line << p;
        }
        flush();
    };
    if (!cloud_.empty())
        // The device painted on: a picture rendered at another scale than the screen's gets its own.
        painter.drawImage(QPointF(0, 0), CloudLayer(painter.paintEngine()->paintDevice()->devicePixelRatioF()));
    painter.setBrush(Qt::NoBrush);
    if (overlay_ != nullptr)
        drawTrace(*overlay_, colours.RawDut, 1.5);
    // The markers' crosses and numbers, drawn last, keep the frequency labels off them.
    for (const TComplex& g : markers_)
        if (IsFinite(g))
            placed.push_back(QRectF(toPixel(g) - QPointF(9, 9), QSizeF(24, 26)));
    if (trace_ != nullptr && !trace_->empty()) {
        drawTrace(*trace_, colours.Result, 1.5);
        // Start and stop dots, and a few frequency labels along the trace.
        const auto dot = [&](std::size_t k, const QColor& colour) {
            if (!IsFinite((*trace_)[k]))
                return;
            painter.setPen(QPen(colour, 1));
            painter.setBrush(colour);
            painter.drawEllipse(toPixel((*trace_)[k]), 3.5, 3.5);
        };
        // The channel may run beyond the DUT: the ends are those of the points drawn.
        std::size_t first = 0, last = trace_->size() - 1;
        // With points 3 to 7 of ten finite, first becomes 3 and last 7. If none is finite both
        // meet at the last index: dot() then draws nothing and the labels are skipped.
        while (first < last && !IsFinite((*trace_)[first]))
            ++first;
        while (last > first && !IsFinite((*trace_)[last]))
            --last;
        dot(first, colours.Start);
        dot(last, colours.Stop);
        if (frequencies_ != nullptr && frequencies_->size() == trace_->size() && last > first) {
            painter.setPen(colours.Result);
            // Five labels at most, each beside its point where it covers no other label.
            constexpr int Labels = 5;
            for (int i = 0; i < Labels; ++i) {
                // Spreads the labels evenly by index, both ends included: 0 to 200 gives 0, 50,
                // 100, 150 and 200.
                const std::size_t k = first + (last - first) * std::size_t(i) / (Labels - 1);
                const TComplex g = (*trace_)[k];
                if (!IsFinite(g))
                    continue;
                const QString text = QString::number((*frequencies_)[k] / 1e6, 'g', 5) + QStringLiteral(" MHz");
                const QSizeF size = boxOf(text);
                const QPointF p = toPixel(g);
                // Tried in turn: above right, below right, above left, below left. When each is
                // taken or reaches out of the widget, which includes points zoomed out of view,
                // the label is left out.
                for (const QPointF offset : {QPointF(5, -size.height() - 2), QPointF(5, 2),
                                             QPointF(-5 - size.width(), -size.height() - 2),
                                             QPointF(-5 - size.width(), 2)}) {
                    const QRectF box(p + offset, size);
                    if (!inside.contains(box) ||
                        std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(box); }))
                        continue;
                    label(box, text);
                    break;
                }
            }
        }
    }
    // The circuit's path at f0, each element's arc in its colour with its label at its middle and,
    // where it can be tuned, a grip at its end.
    for (std::size_t i = 0; i < arcs_.size(); ++i) {
        const ChartArc& arc = arcs_[i];
        // Colours go by position in the list and repeat when there are more arcs than colours.
        const QColor colour = colours.Elements[i % colours.Elements.size()];
        QPolygonF line;
        for (const TComplex& g : arc.Path)
            if (IsFinite(g))
                line << toPixel(g);
        if (line.size() < 2)
            continue;
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        if (arc.Tunable) {
            painter.setPen(QPen(colours.Background, 1));
            painter.setBrush(colour);
            // The square's corners are about 5.7 pixels from its centre, so the whole of it lies
            // within ArcGrip.
            painter.drawRect(QRectF(line.back() - QPointF(4, 4), QSizeF(8, 8)));
        }
        // The middle by count of points, not by length: of 5 points the third.
        const QPointF middle = line[line.size() / 2];
        const QSizeF size = boxOf(arc.Label);
        painter.setPen(colour);
        for (const QPointF offset : {QPointF(6, -size.height() - 2), QPointF(6, 2), QPointF(-6 - size.width(), 2),
                                     QPointF(-6 - size.width(), -size.height() - 2)}) {
            const QRectF box(middle + offset, size);
            if (!inside.contains(box) ||
                std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(box); }))
                continue;
            label(box, arc.Label);
            break;
        }
    }
    // Over the prediction, thin enough to show it beneath where both agree.
    if (measured_ != nullptr)
        drawTrace(*measured_, colours.Measured, 1);
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        const TComplex g = markers_[i];
        if (!IsFinite(g))
            continue;
        // Colour and number come from the marker's place in the list, so a marker that is not
        // drawn leaves the others' numbers as they are.
        const QColor colour = MarkerColour(colours, i);
        if (i == 0) {
            // Constant VSWR through the first marker.
            painter.setPen(QPen(colour, 0, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            // Points of equal |reflection| share one VSWR, (1 + |g|) / (1 - |g|): a marker at 0.5
            // gets the circle of VSWR 3.
            drawLine(ReflectionCircle(std::abs(g)));
        }
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::NoBrush);
        const QPointF p = toPixel(g);
        painter.drawEllipse(p, 5, 5);
        painter.drawLine(p - QPointF(8, 0), p + QPointF(8, 0));
        painter.drawLine(p - QPointF(0, 8), p + QPointF(0, 8));
        QFont bold = small;
        bold.setBold(true);
        bold.setPixelSize(LabelPixels + 2);
        painter.setFont(bold);
        // Cross and number have to stay within the box reserved for them earlier, from 9 pixels
        // left and above to 15 right and 17 below; if they grow, that box must grow too.
        painter.drawText(p + QPointF(6, 14), QString::number(i + 1));
        painter.setFont(small);
    }
    // The figure shown is the fitted radius and does not follow the wheel's zoom.
    if (radius_ > 1) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(colours.Warning);
        painter.drawText(QRectF(4, 2, width() - 8, 18), Qt::AlignLeft,
                         QStringLiteral("|Gamma| > 1: zoomed out to %1").arg(radius_));
    }
}

} // namespace zemra
