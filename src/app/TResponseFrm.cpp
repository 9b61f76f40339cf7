#include "TResponseFrm.h"

#include "ElementScales.h"
#include "MatchSynthesis.h"
#include "MeasureUnits.h"
#include "TFastIni.h"

#include <QChart>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace zemra {
namespace {

constexpr std::string_view Section = "Response";
constexpr double Mega = 1e6;
// Return losses beyond this are drawn at it: a perfect match has none that is finite.
constexpr double PlotLimitDb = 400;

std::string Local8Bit(const QString& text) {
    return text.toLocal8Bit().toStdString();
}
QString FromLocal8Bit(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

QString Number(double value, int digits = 4) {
    return QString::number(value, 'g', digits);
}

QString SlotName(ElementSlot slot) {
    const std::string_view name = SlotNames[std::size_t(CodeOf(slot))];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString ValueText(ElementSlot slot, double value) {
    return QString::fromStdString(FormatWithUnit(UnitsOf(slot), value));
}

QString ReturnLossText(double reflection) {
    return reflection <= 0 ? QStringLiteral("inf") : Number(-20 * std::log10(reflection), 4);
}

// Rounds a span up to a whole number of `step`s, at least `least`.
double CeilTo(double value, double step, double least) {
    return std::max(least, std::ceil(value / step) * step);
}

// The 1, 2, 5 times a power of ten nearest above `span`.
double NiceStep(double span) {
    const double power = std::pow(10.0, std::floor(std::log10(span)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= span)
            return m * power;
    return 10 * power;
}

} // namespace

ResponseSettings ReadResponseSettings(const QString& fileName) {
    ResponseSettings s;
    const TFastIni ini(Local8Bit(fileName));
    for (int p = 0; p < PortCount; ++p)
        s.DutFiles[std::size_t(p)] =
            FromLocal8Bit(ini.ReadString(Section, "DutFile" + std::to_string(p + 1), ""));
    const double start = ini.ReadFloat(Section, "SweepStart", s.SweepStart);
    const double stop = ini.ReadFloat(Section, "SweepStop", s.SweepStop);
    const int points = ini.ReadInteger(Section, "SweepPoints", s.SweepPoints);
    // A sweep that makes no sense keeps the default.
    if (start > 0 && stop > start && points >= 2 && points <= 200001) {
        s.SweepStart = start;
        s.SweepStop = stop;
        s.SweepPoints = points;
    }
    if (const double f0 = ini.ReadFloat(Section, "F0", s.F0); f0 > 0 && std::isfinite(f0))
        s.F0 = f0;
    const QRect geometry(ini.ReadInteger(Section, "Left", 0), ini.ReadInteger(Section, "Top", 0),
                         ini.ReadInteger(Section, "Width", 0), ini.ReadInteger(Section, "Height", 0));
    if (geometry.width() > 0 && geometry.height() > 0)
        s.Geometry = geometry;
    return s;
}

void WriteResponseSettings(const QString& fileName, const ResponseSettings& s) {
    TFastIni ini(Local8Bit(fileName));
    ini.EraseSection(Section);
    for (int p = 0; p < PortCount; ++p)
        ini.WriteString(Section, "DutFile" + std::to_string(p + 1), Local8Bit(s.DutFiles[std::size_t(p)]));
    ini.WriteFloat(Section, "SweepStart", s.SweepStart);
    ini.WriteFloat(Section, "SweepStop", s.SweepStop);
    ini.WriteInteger(Section, "SweepPoints", s.SweepPoints);
    ini.WriteFloat(Section, "F0", s.F0);
    ini.WriteInteger(Section, "Left", s.Geometry.x());
    ini.WriteInteger(Section, "Top", s.Geometry.y());
    ini.WriteInteger(Section, "Width", s.Geometry.width());
    ini.WriteInteger(Section, "Height", s.Geometry.height());
    ini.UpdateFile();
}

TSmithChart::TSmithChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SmithChart"));
    setMinimumSize(260, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TSmithChart::SetTrace(const std::vector<TComplex>* trace, std::optional<TComplex> marker) {
    trace_ = trace;
    marker_ = marker;
    update();
}

void TSmithChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(width(), height()) / 2.0 - 14;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const auto toPixel = [&](TComplex g) { return centre + QPointF(g.real() * radius, -g.imag() * radius); };

    QPainterPath unit;
    unit.addEllipse(centre, radius, radius);
    painter.setPen(QPen(QColor(200, 200, 200), 0));
    painter.save();
    painter.setClipPath(unit);
    // Circles of constant resistance and arcs of constant reactance, normalised to 50 ohm.
    for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        const double c = r / (1 + r), rr = 1 / (1 + r);
        painter.drawEllipse(toPixel({c, 0}), rr * radius, rr * radius);
    }
    for (const double x : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        for (const double sign : {1.0, -1.0}) {
            const double rr = 1 / x;
            painter.drawEllipse(toPixel({1, sign / x}), rr * radius, rr * radius);
        }
    }
    painter.restore();
    painter.setPen(QPen(QColor(200, 200, 200), 0));
    painter.drawLine(toPixel({-1, 0}), toPixel({1, 0}));
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawEllipse(centre, radius, radius);

    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(Qt::gray);
    for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        const QPointF at = toPixel({(r - 1) / (r + 1), 0});
        painter.drawText(at + QPointF(2, -2), QString::number(r * 50));
    }
    for (const double x : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        for (const double sign : {1.0, -1.0}) {
            const TComplex z(0, sign * x);
            const TComplex g = (z - 1.0) / (z + 1.0);
            const QPointF at = toPixel(g * 1.06);
            painter.drawText(QRectF(at - QPointF(16, 6), QSizeF(32, 12)), Qt::AlignCenter,
                             (sign > 0 ? QStringLiteral("+j") : QStringLiteral("-j")) +
                                 QString::number(x * 50));
        }
    }

    if (trace_ != nullptr) {
        // One vertex per pixel: a long trace keeps its shape at a fraction of the vertices.
        painter.setPen(QPen(QColor(0, 70, 200), 1.5));
        QPolygonF line;
        QPoint last(INT_MIN, INT_MIN);
        const auto flush = [&] {
            if (line.size() > 1)
                painter.drawPolyline(line);
            line.clear();
            last = {INT_MIN, INT_MIN};
        };
        for (const TComplex& g : *trace_) {
            if (!std::isfinite(g.real()) || !std::isfinite(g.imag())) {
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
        if (!trace_->empty() && std::isfinite(trace_->front().real())) {
            painter.setBrush(QColor(0, 70, 200));
            painter.drawEllipse(toPixel(trace_->front()), 2.5, 2.5);
        }
    }
    if (marker_ && std::isfinite(marker_->real()) && std::isfinite(marker_->imag())) {
        painter.setPen(QPen(Qt::red, 1.5));
        painter.setBrush(Qt::NoBrush);
        const QPointF p = toPixel(*marker_);
        painter.drawEllipse(p, 5, 5);
        painter.drawLine(p - QPointF(8, 0), p + QPointF(8, 0));
        painter.drawLine(p - QPointF(0, 8), p + QPointF(0, 8));
    }
}

TResponseFrm::TResponseFrm(TCommonFrm& main, FileDialogFunction fileDialog, MessageBoxFunction messageBox,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), fileDialog_(std::move(fileDialog)),
      messageBox_(std::move(messageBox)),
      settingsFile_(main.SettingsDirectory() + QString::fromLatin1(ResponseSettingsFileName)) {
    setObjectName(QStringLiteral("ResponseFrm"));
    settings_ = ReadResponseSettings(settingsFile_);
    QStringList unreadable;
    for (int p = 0; p < PortCount; ++p) {
        QString& name = settings_.DutFiles[std::size_t(p)];
        if (name.isEmpty())
            continue;
        try {
            duts_[std::size_t(p)] = ReadTouchstoneFile(Local8Bit(name));
        } catch (const TouchstoneReadError& e) {
            unreadable << FromLocal8Bit(e.what());
            name.clear();
        }
    }
    BuildControls();
    resize(900, 620);
    if (settings_.Geometry.isValid())
        setGeometry(settings_.Geometry);
    Refresh();
    if (!unreadable.isEmpty())
        messageBox_(this,
                    {QMessageBox::Warning, QStringLiteral("Response"), unreadable.join(QLatin1Char('\n'))});
}

TResponseFrm::~TResponseFrm() {
    StoreSettings();
}

void TResponseFrm::StoreSettings() {
    settings_.Geometry = geometry();
    try {
        WriteResponseSettings(settingsFile_, settings_);
    } catch (const std::exception&) {
        // The window's own choices are a convenience: a file that cannot be written loses them only.
    }
}

void TResponseFrm::BuildControls() {
    smith_ = new TSmithChart;

    chart_ = new QChart;
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    returnLoss_ = new QLineSeries;
    returnLoss_->setName(QStringLiteral("Return loss (dB)"));
    returnLoss_->setPen(QPen(QColor(0, 70, 200), 1.5));
    s21_ = new QLineSeries;
    s21_->setName(QStringLiteral("|S21| (dB)"));
    s21_->setPen(QPen(QColor(0, 140, 60), 1.5));
    marker_ = new QScatterSeries;
    marker_->setName(QStringLiteral("Marker"));
    marker_->setMarkerSize(9);
    marker_->setColor(Qt::red);
    marker_->setBorderColor(Qt::red);
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{returnLoss_, s21_, marker_})
        chart_->addSeries(series);
    axisX_ = new QValueAxis;
    axisX_->setTitleText(QStringLiteral("MHz"));
    axisX_->setLabelFormat(QStringLiteral("%g"));
    // Ticks on round frequencies, whatever the sweep's ends.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0);
    axisLoss_ = new QValueAxis;
    axisLoss_->setTitleText(QStringLiteral("Return loss (dB)"));
    axisLoss_->setLabelFormat(QStringLiteral("%g"));
    axisS21_ = new QValueAxis;
    axisS21_->setTitleText(QStringLiteral("|S21| (dB)"));
    axisS21_->setLabelFormat(QStringLiteral("%g"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisLoss_, Qt::AlignLeft);
    chart_->addAxis(axisS21_, Qt::AlignRight);
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{returnLoss_, marker_}) {
        series->attachAxis(axisX_);
        series->attachAxis(axisLoss_);
    }
    s21_->attachAxis(axisX_);
    s21_->attachAxis(axisS21_);
    chartView_ = new QChartView(chart_);
    chartView_->setObjectName(QStringLiteral("FrequencyPlot"));
    chartView_->setMinimumSize(380, 260);

    plots_ = new QWidget;
    plots_->setObjectName(QStringLiteral("Plots"));
    auto* plotRow = new QHBoxLayout(plots_);
    plotRow->setContentsMargins(0, 0, 0, 0);
    plotRow->addWidget(smith_, 2);
    plotRow->addWidget(chartView_, 3);

    readout_ = new QLabel;
    readout_->setObjectName(QStringLiteral("MarkerReadout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sourceLabel_ = new QLabel;
    sourceLabel_->setObjectName(QStringLiteral("SourceLabel"));

    // The DUT file and the frequencies.
    auto* source = new QGroupBox(QStringLiteral("DUT and frequencies"));
    auto* sourceForm = new QFormLayout(source);
    dutLabel_ = new QLabel;
    dutLabel_->setObjectName(QStringLiteral("DutLabel"));
    dutLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* loadDut = new QPushButton(QStringLiteral("Load DUT..."));
    loadDut->setObjectName(QStringLiteral("btLoadDut"));
    auto* clearDut = new QPushButton(QStringLiteral("No DUT"));
    clearDut->setObjectName(QStringLiteral("btClearDut"));
    auto* dutRow = new QHBoxLayout;
    dutRow->addWidget(loadDut);
    dutRow->addWidget(clearDut);
    dutRow->addStretch();
    sourceForm->addRow(QStringLiteral("DUT file:"), dutLabel_);
    sourceForm->addRow(QString(), dutRow);
    const auto frequencyBox = [](const char* name) {
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(3);
        box->setRange(0.001, 1e6);
        box->setSuffix(QStringLiteral(" MHz"));
        box->setKeyboardTracking(false);
        return box;
    };
    start_ = frequencyBox("SweepStart");
    stop_ = frequencyBox("SweepStop");
    points_ = new QSpinBox;
    points_->setObjectName(QStringLiteral("SweepPoints"));
    points_->setRange(2, 200001);
    points_->setKeyboardTracking(false);
    start_->setValue(settings_.SweepStart / Mega);
    stop_->setValue(settings_.SweepStop / Mega);
    points_->setValue(settings_.SweepPoints);
    auto* sweepRow = new QHBoxLayout;
    sweepRow->addWidget(start_);
    sweepRow->addWidget(new QLabel(QStringLiteral("to")));
    sweepRow->addWidget(stop_);
    sweepRow->addWidget(points_);
    sweepRow->addWidget(new QLabel(QStringLiteral("points")));
    sourceForm->addRow(QStringLiteral("Sweep:"), sweepRow);
    sourceForm->addRow(QStringLiteral("Drawn:"), sourceLabel_);
    auto* savePlots = new QPushButton(QStringLiteral("Save plots..."));
    savePlots->setObjectName(QStringLiteral("btSavePlots"));
    sourceForm->addRow(QString(), savePlots);

    // The match panel.
    auto* match = new QGroupBox(QStringLiteral("Match"));
    auto* matchColumn = new QVBoxLayout(match);
    auto* f0Row = new QHBoxLayout;
    f0_ = frequencyBox("F0");
    f0_->setValue(settings_.F0 / Mega);
    auto* find = new QPushButton(QStringLiteral("Find values"));
    find->setObjectName(QStringLiteral("btFindValues"));
    f0Row->addWidget(new QLabel(QStringLiteral("Marker / f0:")));
    f0Row->addWidget(f0_);
    f0Row->addWidget(find);
    f0Row->addStretch();
    matchColumn->addLayout(f0Row);
    solutions_ = new QTreeWidget;
    solutions_->setObjectName(QStringLiteral("Solutions"));
    solutions_->setRootIsDecorated(false);
    solutions_->setColumnCount(4);
    solutions_->setHeaderLabels({QStringLiteral("Circuit"), QStringLiteral("Snapped values"),
                                 QStringLiteral("RL snapped"), QStringLiteral("Exact values")});
    solutions_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    solutions_->setToolTip(
        QStringLiteral("Click a solution to store its snapped values in the port's model."));
    matchColumn->addWidget(solutions_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(source, 2);
    bottom->addWidget(match, 3);
    auto* column = new QVBoxLayout(this);
    // A fixed least size: a layout that sized the window itself would reach into a shown window.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(640, 480);
    column->addWidget(plots_, 1);
    column->addWidget(readout_);
    column->addLayout(bottom);

    connect(loadDut, &QPushButton::clicked, this, [this] { LoadDutClick(); });
    connect(clearDut, &QPushButton::clicked, this, [this] { SetDutFile({}); });
    connect(savePlots, &QPushButton::clicked, this, [this] { SavePlotsClick(); });
    connect(find, &QPushButton::clicked, this, [this] { FindValues(); });
    connect(solutions_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { SolutionClicked(item); });
    const auto sweepEdited = [this] {
        SetSweep(start_->value() * Mega, stop_->value() * Mega, points_->value());
    };
    connect(start_, &QDoubleSpinBox::valueChanged, this, sweepEdited);
    connect(stop_, &QDoubleSpinBox::valueChanged, this, sweepEdited);
    connect(points_, &QSpinBox::valueChanged, this, sweepEdited);
    connect(f0_, &QDoubleSpinBox::valueChanged, this, [this](double mhz) { SetF0(mhz * Mega); });
    connect(&main_, &TCommonFrm::PortModelChanged, this, [this] { Refresh(); });
}

const DutData* TResponseFrm::Dut() const {
    if (port_ < 0 || port_ >= PortCount || !duts_[std::size_t(port_)])
        return nullptr;
    return &*duts_[std::size_t(port_)];
}

const std::vector<double>* TResponseFrm::ChannelFrequencies() const {
    // The list of the last connect or Apply outlives a disconnect: only a live session's counts.
    AnalyzerLink& link = main_.Link();
    if (link.DriverSession() == 0 || link.FrequencyList().empty())
        return nullptr;
    return &link.FrequencyList();
}

std::vector<double> TResponseFrm::Frequencies() const {
    if (const std::vector<double>* channel = ChannelFrequencies())
        return *channel;
    if (const DutData* dut = Dut())
        return dut->Frequencies;
    return LinearSweep(settings_.SweepStart, settings_.SweepStop, settings_.SweepPoints);
}

void TResponseFrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The channel's frequencies change with a connect or an Apply, which the port model does not see.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Refresh();
}

void TResponseFrm::Refresh() {
    port_ = main_.SelectedPort();
    if (port_ < 0 || port_ >= PortCount) {
        trace_ = {};
        smith_->SetTrace(nullptr, std::nullopt);
        DrawFrequencyPlot();
        readout_->clear();
        return;
    }
    setWindowTitle(QStringLiteral("Response - Port %1").arg(port_ + 1));
    model_ = main_.PortModels().Port(port_);
    const DutData* dut = Dut();
    ComputeResponse(model_, dut, Frequencies(), trace_);

    const QString dutName = settings_.DutFiles[std::size_t(port_)];
    dutLabel_->setText(dutName.isEmpty() ? QStringLiteral("none") : QFileInfo(dutName).fileName());
    dutLabel_->setToolTip(dutName);
    QString drawn;
    if (dut == nullptr) {
        drawn = QStringLiteral("the circuit's S11, DUT side 50 ohm");
    } else {
        switch (ActionOf(model_.Action)) {
        case ModelAction::Embed:
            drawn = QStringLiteral("the DUT seen through the circuit (Embed)");
            break;
        case ModelAction::Deembed:
            drawn = QStringLiteral("the DUT with the circuit removed (Deembed)");
            break;
        case ModelAction::None:
            drawn = QStringLiteral("the DUT itself (None)");
            break;
        }
    }
    const QString frequencies = ChannelFrequencies() != nullptr ? QStringLiteral("channel")
                                : dut != nullptr                ? QStringLiteral("DUT file")
                                                                : QStringLiteral("sweep");
    sourceLabel_->setText(
        drawn + QStringLiteral(", %1 points from the %2").arg(trace_.Frequencies.size()).arg(frequencies));

    const TComplex g = ResponseAt(model_, dut, settings_.F0);
    smith_->SetTrace(&trace_.Reflection, g);
    readout_->setText(MarkerText());
    DrawFrequencyPlot();
}

QString TResponseFrm::MarkerText() const {
    if (port_ < 0)
        return {};
    const TComplex g = ResponseAt(model_, Dut(), settings_.F0);
    const QString at = QStringLiteral("Marker %1 MHz:  ").arg(Number(settings_.F0 / Mega, 7));
    if (!std::isfinite(g.real()) || !std::isfinite(g.imag()))
        return at + QStringLiteral("no value (outside the DUT file)");
    const double m = std::abs(g);
    const TComplex z = ImpedanceOfReflection(g);
    const QString zText =
        std::isfinite(z.real()) && std::isfinite(z.imag())
            ? QStringLiteral("%1 %2 j%3 ohm")
                  .arg(Number(z.real()), z.imag() < 0 ? QStringLiteral("-") : QStringLiteral("+"),
                       Number(std::abs(z.imag())))
            : QStringLiteral("open");
    const QString vswr = m < 1 ? Number((1 + m) / (1 - m)) : QStringLiteral("inf");
    return at +
           QStringLiteral("Z = %1   Gamma = %2 at %3 deg   VSWR = %4   RL = %5 dB")
               .arg(zText, Number(m), Number(std::arg(g) * 180 / std::numbers::pi), vswr, ReturnLossText(m));
}

void TResponseFrm::DrawFrequencyPlot() {
    const std::vector<double>& f = trace_.Frequencies;
    if (f.empty()) {
        returnLoss_->clear();
        s21_->clear();
        marker_->clear();
        return;
    }
    const double lo = f.front() / Mega, hi = std::max(f.back() / Mega, lo * (1 + 1e-9) + 1e-9);
    std::vector<double> mhz(f.size());
    std::transform(f.begin(), f.end(), mhz.begin(), [](double v) { return v / Mega; });
    const int columns = std::max(100, int(chart_->plotArea().width()));
    double bestLoss = 0, worstS21 = 0;
    const auto fill = [&](QLineSeries* series, const std::vector<double>& y, double& extreme, bool highest) {
        QList<QPointF> points;
        const auto add = [&](double x, double v) {
            if (std::isnan(v))
                return;
            v = std::clamp(v, -PlotLimitDb, PlotLimitDb);
            extreme = highest ? std::max(extreme, v) : std::min(extreme, v);
            points.append({x, v});
        };
        if (y.size() > 2 * std::size_t(columns)) {
            for (const PlotPoint& p : ReduceMinMax(mhz, y, lo, hi, columns))
                add(p.X, p.Y);
        } else {
            points.reserve(qsizetype(y.size()));
            for (std::size_t k = 0; k < y.size(); ++k)
                add(mhz[k], y[k]);
        }
        series->replace(points);
    };
    fill(returnLoss_, trace_.ReturnLossDb, bestLoss, true);
    fill(s21_, trace_.S21Db, worstS21, false);
    axisX_->setRange(lo, hi);
    axisX_->setTickInterval(NiceStep((hi - lo) / 6));
    const double lossTop = CeilTo(std::min(bestLoss, 60.0), 10, 20);
    axisLoss_->setRange(0, lossTop);
    axisLoss_->setTickCount(int(lossTop / 5) + 1 > 13 ? int(lossTop / 10) + 1 : int(lossTop / 5) + 1);
    // The |S21| axis takes as many ticks as the return-loss axis, so both share the grid.
    const double s21Bottom = CeilTo(std::min(-worstS21, 60.0), axisLoss_->tickCount() - 1.0, 3);
    axisS21_->setRange(-s21Bottom, 0);
    axisS21_->setTickCount(axisLoss_->tickCount());
    marker_->clear();
    const TComplex g = ResponseAt(model_, Dut(), settings_.F0);
    if (const double rl = -20 * std::log10(std::abs(g)); !std::isnan(rl))
        marker_->append(settings_.F0 / Mega, std::clamp(rl, -PlotLimitDb, PlotLimitDb));
}

bool TResponseFrm::SetDutFile(const QString& name) {
    if (port_ < 0)
        return false;
    const auto p = std::size_t(port_);
    if (name.isEmpty()) {
        duts_[p].reset();
        settings_.DutFiles[p].clear();
        Refresh();
        return true;
    }
    try {
        duts_[p] = ReadTouchstoneFile(Local8Bit(name));
    } catch (const TouchstoneReadError& e) {
        messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"), FromLocal8Bit(e.what())});
        return false;
    }
    settings_.DutFiles[p] = name;
    Refresh();
    return true;
}

void TResponseFrm::SetSweep(double start, double stop, int points) {
    if (!(start > 0) || !(stop > start) || points < 2)
        return;
    settings_.SweepStart = start;
    settings_.SweepStop = stop;
    settings_.SweepPoints = points;
    const QSignalBlocker a(start_), b(stop_), c(points_);
    start_->setValue(start / Mega);
    stop_->setValue(stop / Mega);
    points_->setValue(points);
    Refresh();
}

void TResponseFrm::SetF0(double frequency) {
    if (!(frequency > 0) || !std::isfinite(frequency))
        return;
    settings_.F0 = frequency;
    const QSignalBlocker block(f0_);
    f0_->setValue(frequency / Mega);
    Refresh();
}

void TResponseFrm::LoadDutClick() {
    const QString name = fileDialog_(
        this, {FileDialogRequest::Open,
               {QStringLiteral("DUT files (*.s1p *.s2p *.S1P *.S2P)"), QStringLiteral("All files (*)")},
               QString(),
               main_.ProgramDirectory()});
    if (!name.isEmpty())
        SetDutFile(name);
}

void TResponseFrm::SavePlotsClick() {
    const QString name =
        fileDialog_(this, {FileDialogRequest::Save,
                           {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")},
                           QStringLiteral("png"),
                           main_.ProgramDirectory()});
    if (!name.isEmpty() && !SavePlots(name))
        messageBox_(this, {QMessageBox::Critical, QStringLiteral("Response"),
                           name + QStringLiteral("\n\nThe plots could not be written.")});
}

bool TResponseFrm::SavePlots(const QString& fileName) {
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(plots_->size());
        svg.setViewBox(QRect(QPoint(0, 0), plots_->size()));
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        plots_->render(&painter);
        return painter.end();
    }
    return plots_->grab().save(fileName, "PNG");
}

void TResponseFrm::FindValues() {
    solutions_->clear();
    if (port_ < 0)
        return;
    const DutData* dut = Dut();
    const double f0 = settings_.F0;
    TComplex load(0, 0);
    if (dut != nullptr) {
        const std::optional<TComplex> at = DutLoadAt(*dut, f0);
        if (!at) {
            new QTreeWidgetItem(solutions_, {QStringLiteral("f0 lies outside the DUT file's frequencies.")});
            return;
        }
        load = *at;
    }
    const std::array<double, SlotCount> values = EffectiveValues(model_);
    std::vector<std::int32_t> order{model_.Circuit};
    for (std::int32_t t = 0; t < TopologyCount; ++t)
        if (t != model_.Circuit)
            order.push_back(t);
    for (const std::int32_t topology : order) {
        const std::vector<MatchSolution> found = SynthesizeMatch(topology, load, f0, values, model_.Mode);
        const std::string_view name = TopologyName(topology);
        const QString circuit = QString::fromLatin1(name.data(), qsizetype(name.size()));
        const bool own = topology == model_.Circuit;
        if (found.empty()) {
            if (own)
                new QTreeWidgetItem(solutions_, {circuit, QStringLiteral("no solution")});
            continue;
        }
        const std::array<ElementSlot, 2> elements = MatchedSlots(topology);
        for (std::size_t k = 0; k < found.size(); ++k) {
            const MatchSolution& s = found[k];
            const auto pair = [&](const std::array<double, 2>& v) {
                return QStringLiteral("%1 = %2, %3 = %4")
                    .arg(SlotName(elements[0]), ValueText(elements[0], v[0]), SlotName(elements[1]),
                         ValueText(elements[1], v[1]));
            };
            auto* item = new QTreeWidgetItem(
                solutions_, {QStringLiteral("%1 #%2").arg(circuit).arg(k + 1), pair(s.Snapped),
                             ReturnLossText(s.SnappedReflection) + QStringLiteral(" dB"), pair(s.Exact)});
            item->setData(0, Qt::UserRole, topology);
            item->setData(1, Qt::UserRole, s.Snapped[0]);
            item->setData(2, Qt::UserRole, s.Snapped[1]);
            if (own) {
                QFont bold = item->font(0);
                bold.setBold(true);
                item->setFont(0, bold);
            }
        }
    }
}

void TResponseFrm::SolutionClicked(QTreeWidgetItem* item) {
    if (item == nullptr || !item->data(0, Qt::UserRole).isValid())
        return;
    const std::int32_t topology = item->data(0, Qt::UserRole).toInt();
    main_.StoreMatch(topology, MatchedSlots(topology),
                     {item->data(1, Qt::UserRole).toDouble(), item->data(2, Qt::UserRole).toDouble()});
}

} // namespace zemra
