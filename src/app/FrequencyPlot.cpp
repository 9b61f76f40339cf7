/*
 * Draws the return loss and |S21| of a trace over MHz, with markers, bands, spread, target and an
 * analyzer curve on one chart, and turns mouse gestures into frequency picks, panning and zooming.
 * Draw keeps a pointer to the trace and takes curves already reduced to pixel columns; a resize,
 * pan or zoom reduces them again from that trace, so the trace must stay alive and in place until
 * the next Draw. The flag zoomed_ decides whether a reduction covers the axis's present range or
 * the full one. Whatever is clamped to the loss axis has to be placed after SetAxes.
 */
#include "app/FrequencyPlot.h"

#include "app/PlotColours.h"

#include <QAreaSeries>
#include <QChart>
#include <QEvent>
#include <QFontMetricsF>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace zemra {

namespace {

// The trace, the bands and the markers hold frequencies in Hz, while the axis, the curves' range
// and the analyzer's data are in MHz; each crossing between them goes through this factor.
constexpr double Mega = 1e6;
// Markers drawn at most, with their own colours (the window keeps five).
constexpr std::size_t MarkerSeries = 5;

QList<QPointF> Points(const std::vector<PlotPoint>& points) {
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const PlotPoint& p : points)
        list.append({p.X, p.Y});
    return list;
}

} // namespace

TFrequencyPlot::TFrequencyPlot(QWidget* parent) : QChartView(new QChart, parent) {
    setObjectName(QStringLiteral("FrequencyPlot"));
    setMinimumSize(320, 220);
    setRenderHint(QPainter::Antialiasing);
    QChart* chart = this->chart();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    returnLoss_ = new QLineSeries;
    returnLoss_->setName(QStringLiteral("Return loss (dB)"));
    s21_ = new QLineSeries;
    s21_->setName(QStringLiteral("|S21| (dB)"));
    for (std::size_t i = 0; i < MarkerSeries; ++i) {
        auto* marker = new QScatterSeries;
        marker->setName(QStringLiteral("Marker %1").arg(i + 1));
        marker->setMarkerSize(9);
        marker->setPointLabelsFormat(QString::number(i + 1));
        marker->setPointLabelsVisible(true);
        // Without this, the number of a marker at the edge of the plot would be cut off.
        marker->setPointLabelsClipping(false);
        markerSeries_.push_back(marker);
    }
    // The bands and the spread lie under the curves. An area series does not own its edges: the
    // chart does.
    bands_ = new QAreaSeries(new QLineSeries(chart), new QLineSeries(chart));
    bands_->setName(QStringLiteral("Band"));
    bands_->setPen(Qt::NoPen);
    envelope_ = new QAreaSeries(new QLineSeries(chart), new QLineSeries(chart));
    envelope_->setName(QStringLiteral("Spread"));
    target_ = new QLineSeries;
    target_->setName(QStringLiteral("Target"));
    measured_ = new QLineSeries;
    measured_->setName(QStringLiteral("Analyzer (dB)"));
    for (QAbstractSeries* series :
         std::initializer_list<QAbstractSeries*>{bands_, envelope_, target_, returnLoss_, s21_, measured_})
        chart->addSeries(series);
    for (QScatterSeries* marker : markerSeries_)
        chart->addSeries(marker);
    axisX_ = new QValueAxis;
    axisX_->setTitleText(QStringLiteral("MHz"));
    axisX_->setLabelFormat(QStringLiteral("%g"));
    // Ticks on round frequencies, whatever the sweep's ends.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    // Ticks fall on multiples of the interval: a sweep from 88 to 108 with an interval of 5 is
    // labelled 90, 95, 100 and 105.
    axisX_->setTickAnchor(0);
    axisLoss_ = new QValueAxis;
    axisLoss_->setTitleText(QStringLiteral("Return loss (dB)"));
    axisLoss_->setLabelFormat(QStringLiteral("%g"));
    axisS21_ = new QValueAxis;
    axisS21_->setTitleText(QStringLiteral("|S21| (dB)"));
    axisS21_->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisLoss_, Qt::AlignLeft);
    chart->addAxis(axisS21_, Qt::AlignRight);
    for (QAbstractSeries* series :
         std::initializer_list<QAbstractSeries*>{bands_, envelope_, target_, returnLoss_, measured_}) {
        series->attachAxis(axisX_);
        series->attachAxis(axisLoss_);
    }
    for (QScatterSeries* marker : markerSeries_) {
        marker->attachAxis(axisX_);
        marker->attachAxis(axisLoss_);
        // The markers are named by their numbers on the plot; the legend keeps to the curves.
        for (QLegendMarker* entry : chart->legend()->markers(marker))
            entry->setVisible(false);
    }
    // The analyzer's curve has a name in the legend only while it is drawn.
    for (QLegendMarker* legend : chart->legend()->markers(measured_))
        legend->setVisible(false);
    // |S21| shares the frequency axis but has its own scale on the right, so its values are not
    // read against the loss axis.
    s21_->attachAxis(axisX_);
    s21_->attachAxis(axisS21_);
    // Colours every series and axis, so all of them must exist by now. The connection below comes
    // last for the same reason: its handler reads the axes.
    ApplyPalette();
    // A wider or narrower plot takes its curves again, a higher or lower one its ticks. A plot too
    // low for the axes' titles shows none (the chart would cut them): the legend names the curves
    // with their units.
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        const QFontMetricsF title(axisLoss_->titleFont());
        // The title runs along the height of the axis: one that is 100 pixels long needs a plot at
        // least 150 high.
        const bool titled = area.height() >= 1.5 * title.horizontalAdvance(axisLoss_->titleText());
        axisLoss_->setTitleVisible(titled);
        axisS21_->setTitleVisible(titled);
        FitLegend();
        if (trace_ != nullptr && !trace_->Frequencies.empty() && curves_.LossTicks != LossTicks()) {
            FitLossTicks(curves_, LossTicks());
            SetAxes();
            // Columns() never returns less than 100, so 0 is sure to differ and makes FitColumns
            // below reduce the curves again for the new axis.
            curves_.Columns = 0;
            DrawOverlay();
        }
        FitColumns();
        // The analyzer's curve has a column count of its own because it is reduced apart from the
        // trace and can be shown without one.
        if (measuredColumns_ != Columns())
            ReduceMeasured();
        if (!zoomed_ && trace_ != nullptr && !trace_->Frequencies.empty())
            axisX_->setTickInterval(FrequencyStep(curves_.HighMhz - curves_.LowMhz));
    });
}

void TFrequencyPlot::FitLegend() {
    // The legend cuts a name it has no room for: a narrow plot names its curves shortly, and one
    // too narrow for that shows no legend.
    struct Name {
        QAbstractSeries* Series;
        QString Long, Short;
    };
    const Name names[] = {{bands_, QStringLiteral("Band"), QStringLiteral("Band")},
                          {envelope_, QStringLiteral("Spread"), QStringLiteral("Spread")},
                          {target_, QStringLiteral("Target"), QStringLiteral("Target")},
                          {returnLoss_, QStringLiteral("Return loss (dB)"), QStringLiteral("RL (dB)")},
                          {s21_, QStringLiteral("|S21| (dB)"), QStringLiteral("|S21| (dB)")},
                          {measured_, QStringLiteral("Analyzer (dB)"), QStringLiteral("Analyzer (dB)")}};
    const QFontMetricsF metrics(chart()->legend()->font());
    const auto needed = [&](bool shortly) {
        double wide = 0;
        // Each name is charged its text plus three line heights for the symbol and the gaps: with
        // a font 14 pixels high, 42 more per name. All six names count, drawn or not, so the
        // choice does not flip when a curve comes or goes.
        for (const Name& name : names)
            wide += metrics.horizontalAdvance(shortly ? name.Short : name.Long) + 3 * metrics.height();
        return wide;
    };
    const double room = width() - 24;
    const bool shortly = needed(false) > room;
    for (const Name& name : names)
        name.Series->setName(shortly ? name.Short : name.Long);
    // Tested with the short names in either case: where the long ones fit, the short ones do too,
    // so only a view too narrow for both loses its legend.
    chart()->legend()->setVisible(needed(true) <= room);
}

void TFrequencyPlot::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ApplyPalette();
}

void TFrequencyPlot::ApplyPalette() {
    const PlotColours colours = PlotColoursOf(palette());
    QChart* chart = this->chart();
    chart->setBackgroundBrush(colours.Background);
    chart->setBackgroundPen(Qt::NoPen);
    setBackgroundBrush(palette().color(QPalette::Window));
    chart->legend()->setLabelColor(colours.Text);
    for (QValueAxis* axis : {axisX_, axisLoss_, axisS21_}) {
        axis->setLabelsColor(colours.Text);
        axis->setTitleBrush(colours.Text);
        axis->setGridLineColor(colours.Grid);
        axis->setLinePenColor(colours.GridLabel);
    }
    returnLoss_->setPen(QPen(colours.Result, 1.5));
    s21_->setPen(QPen(colours.S21, 1.5));
    bands_->setBrush(colours.Band);
    // The spread takes the return loss colour at two strengths, a stronger outline and a fainter
    // fill, so that it reads as belonging to that curve while the grid shows through.
    QColor spread = colours.Result;
    spread.setAlpha(90);
    envelope_->setPen(QPen(spread, 0.5));
    spread.setAlpha(55);
    envelope_->setBrush(spread);
    target_->setPen(QPen(colours.Target, 1, Qt::DashLine));
    measured_->setPen(QPen(colours.Measured, 1));
    for (std::size_t i = 0; i < markerSeries_.size(); ++i) {
        const QColor colour = MarkerColour(colours, i);
        markerSeries_[i]->setColor(colour);
        markerSeries_[i]->setBorderColor(colour);
        markerSeries_[i]->setPointLabelsColor(colour);
    }
}

// Draw and the resize handler compare this count with curves_.LossTicks to see whether the loss
// axis has to be fitted again.
int TFrequencyPlot::LossTicks() const {
    const QRectF area = chart()->plotArea();
    // Before its layout the plot area is the view less the axes' titles and labels.
    const double length = area.height() > 0 ? area.height() : height() - 90;
    const double label = QFontMetricsF(axisLoss_->labelsFont()).height();
    return TicksThatFit(length, label, label * 0.6);
}

// The label width is measured from the axis's present maximum, so a caller changing the range must
// set it before asking for the step.
double TFrequencyPlot::FrequencyStep(double spanMhz) const {
    const QRectF area = chart()->plotArea();
    const double length = area.width() > 0 ? area.width() : width() - 110;
    const QFontMetricsF metrics(axisX_->labelsFont());
    // The widest label the axis can have: its highest frequency with a fraction.
    const double label = metrics.horizontalAdvance(QString::number(std::max(std::fabs(axisX_->max()), 1.0), 'g', 6) +
                                                   QStringLiteral(".5"));
    const int fit = TicksThatFit(length, label, metrics.height());
    // Ticks enclose one step fewer than their number. The clamp avoids a division by zero when one
    // label fits and stops at six steps: 120 MHz with room for 5 labels asks for a step near 30,
    // with room for 20 labels near 20.
    return NiceStep(spanMhz / std::clamp(fit - 1, 1, 6));
}

void TFrequencyPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The pan starts here; mouseMoveEvent measures its shift from this position.
        dragFrom_ = event->position().x();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QChartView::mousePressEvent(event);
    Pick(event->position(), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void TFrequencyPlot::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        const double width = chart()->plotArea().width();
        if (width > 0) {
            const double span = axisX_->max() - axisX_->min();
            // The range moves against the pointer so that the curve follows it: over 500 pixels
            // showing 100 MHz, a drag of 50 pixels to the right lowers both ends by 10 MHz.
            const double shift = -(event->position().x() - dragFrom_) / width * span;
            axisX_->setRange(axisX_->min() + shift, axisX_->max() + shift);
            Zoomed();
        }
        // The axis has already taken this shift, so the next move counts from here; measured from
        // the press, the same distance would be applied again and again.
        dragFrom_ = event->position().x();
        return;
    }
    // A drag with the left button keeps picking, but not with Shift held: the press has then
    // emitted FrequencyAdded, and picking here would follow it with FrequencyPicked.
    if (!(event->buttons() & Qt::LeftButton) || (event->modifiers() & Qt::ShiftModifier))
        return QChartView::mouseMoveEvent(event);
    Pick(event->position(), false);
}

void TFrequencyPlot::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for one notch of a common wheel; finer devices give fractions of a
    // step, which the power below accepts.
    const double steps = event->angleDelta().y() / 120.0;
    const QRectF area = chart()->plotArea();
    if (steps == 0 || !(area.width() > 0))
        return;
    // The frequency under the pointer stays under it.
    const QPointF scene = mapToScene(event->position().toPoint());
    // Where the pointer stands across the plot, 0 at the left edge and 1 at the right; beside the
    // plot area the nearer edge is held.
    const double share =
        std::clamp((chart()->mapFromScene(scene).x() - area.left()) / area.width(), 0.0, 1.0);
    const double low = axisX_->min(), high = axisX_->max();
    const double held = low + share * (high - low);
    // One notch forward divides the span by 1.25, one back multiplies it. From 100 to 200 MHz with
    // the pointer a quarter across, 125 is held and the span becomes 80, giving 105 to 185, where
    // 125 is again a quarter across.
    const double span = (high - low) / std::pow(1.25, steps);
    axisX_->setRange(held - share * span, held + (1 - share) * span);
    axisX_->setTickInterval(FrequencyStep(span));
    Zoomed();
}

// Called after the axis has its new range, because both reductions read their ends from it.
void TFrequencyPlot::Zoomed() {
    zoomed_ = true;
    if (trace_ != nullptr) {
        ReducePlotCurves(*trace_, axisX_->min(), axisX_->max(), Columns(), curves_);
        DrawCurves();
    }
    ReduceMeasured();
}

void TFrequencyPlot::SetMeasured(const std::vector<double>* mhz, const std::vector<double>* lossDb,
                                 std::vector<PlotPoint> reduced, int columns) {
    measuredMhz_ = mhz;
    measuredDb_ = lossDb;
    const bool shown = mhz != nullptr && lossDb != nullptr;
    for (QLegendMarker* legend : chart()->legend()->markers(measured_))
        legend->setVisible(shown);
    measuredColumns_ = columns;
    // The caller's reduction serves only for the full range and this plot's width; otherwise the
    // curve is reduced here from the full data, which is held by pointer and must outlive its
    // display.
    if (shown && (zoomed_ || columns != Columns())) {
        ReduceMeasured();
        return;
    }
    measured_->replace(Points(shown ? reduced : std::vector<PlotPoint>{}));
}

void TFrequencyPlot::ReduceMeasured() {
    if (measuredMhz_ == nullptr || measuredDb_ == nullptr || measuredMhz_->empty())
        return;
    const double low = zoomed_ ? axisX_->min() : measuredMhz_->front();
    // First and last value serve as the ends, so the frequencies must ascend. A sweep of one point
    // would give an empty range, so the upper end is raised a hair; the added 1e-9 covers a low of
    // 0, where the factor alone changes nothing.
    const double high = zoomed_ ? axisX_->max() : std::max(measuredMhz_->back(), low * (1 + 1e-9) + 1e-9);
    measuredColumns_ = Columns();
    measured_->replace(Points(ReduceMinMax(*measuredMhz_, *measuredDb_, low, high, measuredColumns_)));
}

// One column per pixel of the plot area, or of the whole view before the layout is known, and at
// least 100.
int TFrequencyPlot::Columns() const {
    const double area = chart()->plotArea().width();
    return std::max(100, area > 0 ? int(area) : width());
}

void TFrequencyPlot::FitColumns() {
    // Nothing to do when the curves already have this width, which makes the call cheap on each
    // change of the plot area.
    if (trace_ == nullptr || trace_->Frequencies.empty() || curves_.Columns == Columns())
        return;
    if (zoomed_)
        ReducePlotCurves(*trace_, axisX_->min(), axisX_->max(), Columns(), curves_);
    else
        ReducePlotCurves(*trace_, curves_.LowMhz, curves_.HighMhz, Columns(), curves_);
    DrawCurves();
}

void TFrequencyPlot::Autoscale() {
    zoomed_ = false;
    if (trace_ != nullptr) {
        // The way back to the full range relies on LowMhz and HighMhz still holding it, so a
        // reduction for a zoomed range must leave those two alone.
        ReducePlotCurves(*trace_, curves_.LowMhz, curves_.HighMhz, Columns(), curves_);
        // Draw takes the curves by value, so curves_ moves out into the argument and back into the
        // member. With zoomed_ already false, it also resets the axis to the full range.
        Draw(*trace_, markers_, std::move(curves_));
    }
    ReduceMeasured();
}

std::pair<double, double> TFrequencyPlot::FrequencyRange() const {
    return {axisX_->min(), axisX_->max()};
}

void TFrequencyPlot::Pick(QPointF pixel, bool add) {
    // Draw sets last_ to 0 for an empty trace, and then there is no frequency to pick.
    if (!(last_ > 0))
        return;
    const QPointF scene = mapToScene(pixel.toPoint());
    if (!chart()->plotArea().contains(chart()->mapFromScene(scene)))
        return;
    // The position goes from view to scene to chart before it becomes a value; the series tells
    // the chart which pair of axes to use, and only the frequency is read.
    const double mhz = chart()->mapToValue(chart()->mapFromScene(scene), returnLoss_).x();
    // A panned or zoomed axis can show frequencies beyond the sweep; a click there picks the
    // nearer end.
    double frequency = std::clamp(mhz * Mega, first_, last_);
    // A marker sits on a point of the curve: the nearest one, found by halving the frequencies.
    if (trace_ != nullptr && !trace_->Frequencies.empty())
        frequency = trace_->Frequencies[NearestIndex(trace_->Frequencies, frequency)];
    if (add)
        emit FrequencyAdded(frequency);
    else
        emit FrequencyPicked(frequency);
}

// The order matters: the ticks are fitted before the curves are reduced, and the axes are set
// before the markers and the overlay, which are clamped to lossAxis_.
void TFrequencyPlot::Draw(const ResponseTrace& trace, const std::vector<MarkerReading>& markers,
                          PlotCurves curves) {
    trace_ = &trace;
    markers_ = markers;
    curves_ = std::move(curves);
    const std::vector<double>& f = trace.Frequencies;
    for (QScatterSeries* marker : markerSeries_)
        marker->clear();
    first_ = f.empty() ? 0 : f.front();
    last_ = f.empty() ? 0 : f.back();
    if (f.empty()) {
        returnLoss_->clear();
        s21_->clear();
        // With last_ at 0 this empties the bands, the spread and the target as well.
        DrawOverlay();
        return;
    }
    // Curves computed for another height get the ticks this one has room for; they are clamped to
    // the axis, so they are reduced again.
    if (curves_.LossTicks != LossTicks()) {
        FitLossTicks(curves_, LossTicks());
        curves_.Columns = 0;
    }
    if (zoomed_) {
        // The zoomed range keeps its own reduction of the new trace.
        ReducePlotCurves(trace, axisX_->min(), axisX_->max(), Columns(), curves_);
    } else {
        axisX_->setRange(curves_.LowMhz, curves_.HighMhz);
        axisX_->setTickInterval(FrequencyStep(curves_.HighMhz - curves_.LowMhz));
    }
    SetAxes();
    // FitColumns returns at once when the widths match, so matching curves must be drawn here;
    // otherwise it reduces and draws them itself.
    if (curves_.Columns == Columns())
        DrawCurves();
    else
        FitColumns();
    // Marker i keeps series i, so one without a finite reading leaves its series empty and the
    // others keep their numbers and colours. A reading off the axis sits on its edge: -55 on an
    // axis from -40 to 0 is drawn at -40.
    for (std::size_t i = 0; i < markers.size() && i < markerSeries_.size(); ++i)
        if (markers[i].Finite)
            markerSeries_[i]->append(markers[i].Frequency / Mega,
                                     std::clamp(markers[i].ReturnLossDb, lossAxis_.Low, lossAxis_.High));
    DrawOverlay();
}

void TFrequencyPlot::SetAxes() {
    lossAxis_ = curves_.LossAxis;
    axisLoss_->setRange(lossAxis_.Low, lossAxis_.High);
    axisLoss_->setTickCount(lossAxis_.TickCount());
    axisS21_->setRange(-curves_.S21Bottom, 0);
    // Both vertical axes get the same number of ticks over the same height, so their grid lines
    // coincide.
    axisS21_->setTickCount(lossAxis_.TickCount());
}

// Replacing a whole list notifies the chart once, where adding point by point would do so for each
// point.
void TFrequencyPlot::DrawCurves() {
    returnLoss_->replace(Points(curves_.ReturnLoss));
    s21_->replace(Points(curves_.S21));
}

void TFrequencyPlot::SetBandOverlay(BandOverlay overlay) {
    overlay_ = std::move(overlay);
    // The count stands for the overlay's content in the key of DrawOverlay, which would otherwise
    // take new bands within an unchanged range for the ones already drawn.
    ++overlayGeneration_;
    DrawOverlay();
}

void TFrequencyPlot::DrawOverlay() {
    const bool drawn = last_ > 0;
    const double low = lossAxis_.Low, high = lossAxis_.High;
    // The shapes depend on these five values alone, so an equal key means they are already on the
    // chart and the rebuilding is skipped.
    const std::array<double, 5> key{double(overlayGeneration_), first_, last_, low, high};
    if (key == overlayDrawn_)
        return;
    overlayDrawn_ = key;
    QList<QPointF> top, bottom;
    if (drawn) {
        // One shape for all bands: high inside a band, at the axis floor between them.
        for (const auto& [from, to] : overlay_.Bands) {
            // Bands are cut to the sweep: with a sweep from 100 to 200 MHz, a band from 88 to 108
            // is drawn from 100 to 108, while one from 50 to 60 gives a = 100 and b = 60 and is
            // skipped.
            const double a = std::max(from, first_) / Mega, b = std::min(to, last_) / Mega;
            if (!(a <= b))
                continue;
            top << QPointF(a, low) << QPointF(a, high) << QPointF(b, high) << QPointF(b, low);
            bottom << QPointF(a, low) << QPointF(b, low);
        }
    }
    bands_->upperSeries()->replace(top);
    bands_->lowerSeries()->replace(bottom);
    QList<QPointF> upper, lower;
    // One index runs through all three lists, so the spread is left out unless their lengths
    // agree.
    if (drawn && overlay_.MinDb.size() == overlay_.Frequencies.size() &&
        overlay_.MaxDb.size() == overlay_.Frequencies.size())
        for (std::size_t k = 0; k < overlay_.Frequencies.size(); ++k) {
            const double x = overlay_.Frequencies[k] / Mega;
            // A point with either limit missing is dropped from both edges, which keeps them
            // paired; the area then runs straight between its neighbours.
            if (std::isnan(overlay_.MinDb[k]) || std::isnan(overlay_.MaxDb[k]))
                continue;
            upper << QPointF(x, std::clamp(overlay_.MaxDb[k], low, high));
            lower << QPointF(x, std::clamp(overlay_.MinDb[k], low, high));
        }
    envelope_->upperSeries()->replace(upper);
    envelope_->lowerSeries()->replace(lower);
    QList<QPointF> target;
    // Two points carry the line across the whole sweep; a target beyond the axis lies along its
    // edge. Without a target the empty list removes the previous line.
    if (drawn && overlay_.WithTarget)
        target << QPointF(first_ / Mega, std::clamp(overlay_.TargetDb, low, high))
               << QPointF(last_ / Mega, std::clamp(overlay_.TargetDb, low, high));
    target_->replace(target);
}

} // namespace zemra
