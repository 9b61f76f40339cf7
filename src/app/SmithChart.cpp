#include "app/SmithChart.h"

#include "model/Rf.h"
#include "tuning/ResponseCurves.h"
#include "tuning/SmithGrid.h"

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

const std::vector<double> GridValues{0.2, 0.5, 1.0, 2.0, 5.0};
const QColor TraceColour(0, 70, 200);
const QColor OverlayColour(150, 150, 150);
// The analyzer's trace: apart from the prediction's blue, the cloud's orange and the markers' red.
const QColor MeasuredColour(190, 0, 190);

bool IsFinite(TComplex g) {
    return std::isfinite(g.real()) && std::isfinite(g.imag());
}

} // namespace

TSmithChart::TSmithChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SmithChart"));
    setMinimumSize(260, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TSmithChart::SetCloud(std::vector<TComplex> cloud) {
    cloud_ = std::move(cloud);
    cloudLayer_ = QImage();
    update();
}

void TSmithChart::SetMeasured(const std::vector<TComplex>* measured) {
    measured_ = measured;
    update();
}

void TSmithChart::SetTrace(const std::vector<TComplex>* trace, const std::vector<double>* frequencies,
                           const std::vector<TComplex>* overlay, std::vector<TComplex> markers, double radius) {
    trace_ = trace;
    frequencies_ = frequencies;
    overlay_ = overlay;
    markers_ = std::move(markers);
    radius_ = radius;
    update();
}

const QImage& TSmithChart::CloudLayer(qreal pixelRatio) {
    const QSize pixels = (QSizeF(size()) * pixelRatio).toSize();
    const double unit = Unit() * pixelRatio;
    const QPointF centre = Centre() * pixelRatio;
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
    const int reach = int(std::ceil(radius));
    QImage dot(2 * reach + 1, 2 * reach + 1, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(230, 120, 0, 110));
        painter.drawEllipse(QPointF(reach + 0.5, reach + 0.5), radius, radius);
    }
    const int width = pixels.width(), height = pixels.height();
    for (const std::uint32_t pixel : DistinctPixels(cloud_, centre.x(), centre.y(), unit, radius_, width, height)) {
        const int x0 = int(pixel % std::uint32_t(width)) - reach, y0 = int(pixel / std::uint32_t(width)) - reach;
        for (int dy = std::max(0, -y0); dy < dot.height() && y0 + dy < height; ++dy) {
            const auto* from = reinterpret_cast<const QRgb*>(dot.constScanLine(dy));
            auto* to = reinterpret_cast<QRgb*>(cloudLayer_.scanLine(y0 + dy)) + x0;
            for (int dx = std::max(0, -x0); dx < dot.width() && x0 + dx < width; ++dx) {
                // Source over, premultiplied: the dots darken where they overlap, as painted ones do.
                const QRgb s = from[dx], d = to[dx];
                const int keep = 255 - qAlpha(s);
                to[dx] = qRgba(qRed(s) + (qRed(d) * keep + 127) / 255, qGreen(s) + (qGreen(d) * keep + 127) / 255,
                               qBlue(s) + (qBlue(d) * keep + 127) / 255, qAlpha(s) + (qAlpha(d) * keep + 127) / 255);
            }
        }
    }
    return cloudLayer_;
}

void TSmithChart::SetAdmittanceGrid(bool shown) {
    admittance_ = shown;
    update();
}

void TSmithChart::SetQ(double q) {
    q_ = q;
    update();
}

double TSmithChart::Unit() const {
    return (std::min(width(), height()) / 2.0 - 14) / radius_ * zoom_;
}

QPointF TSmithChart::Centre() const {
    return QPointF(width() / 2.0, height() / 2.0) + pan_;
}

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
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    // The reflection under the pointer stays under it.
    const QPointF pointer = event->position();
    const TComplex held = ReflectionAt(pointer);
    zoom_ = std::clamp(zoom_ * std::pow(1.25, steps), 1.0, 50.0);
    const QPointF moved = Centre() + QPointF(held.real(), -held.imag()) * Unit();
    pan_ += pointer - moved;
    if (zoom_ == 1)
        pan_ = {};
    update();
}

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
        if (const double d = std::norm(g - target); d < best) {
            best = d;
            nearest = (*frequencies_)[k];
        }
    }
    return nearest;
}

void TSmithChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        dragFrom_ = event->position();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (const std::optional<double> f = FrequencyNear(event->position())) {
        if (event->modifiers() & Qt::ShiftModifier)
            emit FrequencyAdded(*f);
        else
            emit FrequencyPicked(*f);
    }
}

void TSmithChart::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        pan_ += event->position() - dragFrom_;
        dragFrom_ = event->position();
        update();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || (event->modifiers() & Qt::ShiftModifier))
        return QWidget::mouseMoveEvent(event);
    if (const std::optional<double> f = FrequencyNear(event->position()))
        emit FrequencyPicked(*f);
}

void TSmithChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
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
        painter.setPen(QPen(QColor(235, 190, 190), 0));
        for (const ChartLine& line : AdmittanceGrid(GridValues, GridValues))
            drawLine(line);
    }
    painter.setPen(QPen(QColor(200, 200, 200), 0));
    for (const ChartLine& line : ImpedanceGrid(GridValues, GridValues))
        drawLine(line);
    painter.drawLine(toPixel({-1, 0}), toPixel({1, 0}));
    if (q_ > 0) {
        painter.setPen(QPen(QColor(120, 170, 120), 0, Qt::DashLine));
        for (const ChartLine& line : ConstantQArcs(q_))
            drawLine(line);
    }
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawEllipse(centre, unit, unit);
    if (radius_ > 1) {
        painter.setPen(QPen(QColor(230, 120, 0), 1, Qt::DotLine));
        painter.drawEllipse(centre, radius_ * unit, radius_ * unit);
    }

    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(Qt::gray);
    for (const double r : GridValues) {
        const QPointF at = toPixel(ReflectionOf(r, 1.0));
        painter.drawText(at + QPointF(2, -2), QString::number(r * 50));
    }
    for (const double x : GridValues) {
        for (const double sign : {1.0, -1.0}) {
            const QPointF at = toPixel(ReflectionOf({0, sign * x}, 1.0) * 1.06);
            painter.drawText(QRectF(at - QPointF(16, 6), QSizeF(32, 12)), Qt::AlignCenter,
                             (sign > 0 ? QStringLiteral("+j") : QStringLiteral("-j")) +
                                 QString::number(x * 50));
        }
    }

    // One vertex per pixel: a long trace keeps its shape at a fraction of the vertices.
    const auto drawTrace = [&](const std::vector<TComplex>& trace, const QColor& colour, double width) {
        painter.setPen(QPen(colour, width));
        painter.setBrush(Qt::NoBrush);
        QPolygonF line;
        QPoint last(INT_MIN, INT_MIN);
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
        drawTrace(*overlay_, OverlayColour, 1.5);
    if (trace_ != nullptr && !trace_->empty()) {
        drawTrace(*trace_, TraceColour, 1.5);
        // Start and stop dots, and a few frequency labels along the trace.
        const auto dot = [&](std::size_t k, const QColor& colour) {
            if (!IsFinite((*trace_)[k]))
                return;
            painter.setPen(QPen(colour, 1));
            painter.setBrush(colour);
            painter.drawEllipse(toPixel((*trace_)[k]), 3.5, 3.5);
        };
        dot(0, QColor(0, 150, 60));
        dot(trace_->size() - 1, QColor(200, 0, 120));
        if (frequencies_ != nullptr && frequencies_->size() == trace_->size() && trace_->size() > 1) {
            painter.setPen(TraceColour);
            // Five labels at most, none on top of another.
            constexpr int Labels = 5;
            std::vector<QRectF> placed;
            for (int i = 0; i < Labels; ++i) {
                const std::size_t k = (trace_->size() - 1) * std::size_t(i) / (Labels - 1);
                const TComplex g = (*trace_)[k];
                if (!IsFinite(g))
                    continue;
                const QString text =
                    QString::number((*frequencies_)[k] / 1e6, 'g', 5) + QStringLiteral(" MHz");
                const QRectF box = QRectF(toPixel(g) + QPointF(5, -14), QSizeF(70, 12));
                if (std::any_of(placed.begin(), placed.end(),
                                [&](const QRectF& r) { return r.intersects(box); }))
                    continue;
                placed.push_back(box);
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
            }
        }
    }
    // Over the prediction, thin enough to show it beneath where both agree.
    if (measured_ != nullptr)
        drawTrace(*measured_, MeasuredColour, 1);
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        const TComplex g = markers_[i];
        if (!IsFinite(g))
            continue;
        if (i == 0) {
            // Constant VSWR through the first marker.
            painter.setPen(QPen(QColor(230, 90, 90), 0, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            drawLine(ReflectionCircle(std::abs(g)));
        }
        painter.setPen(QPen(Qt::red, 1.5));
        painter.setBrush(Qt::NoBrush);
        const QPointF p = toPixel(g);
        painter.drawEllipse(p, 5, 5);
        painter.drawLine(p - QPointF(8, 0), p + QPointF(8, 0));
        painter.drawLine(p - QPointF(0, 8), p + QPointF(0, 8));
        painter.drawText(p + QPointF(6, 12), QString::number(i + 1));
    }
    if (radius_ > 1) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(QColor(200, 90, 0));
        painter.drawText(QRectF(4, 2, width() - 8, 18), Qt::AlignLeft,
                         QStringLiteral("|Gamma| > 1: zoomed out to %1").arg(radius_));
    }
}

} // namespace zemra
