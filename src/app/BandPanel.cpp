/*
 * Takes frequency bands, a target return loss and a tolerance from the user, and shows what a band
 * study found for them. The study is not run here: edits and the button leave as signals, and the
 * findings come back through ShowResults for the list and ShowYield for the line above it. A
 * result row with usable values carries its topology and pair as item data, so that a click can
 * send them on as ResultChosen without reading the displayed text. Restore fills the inputs
 * quietly, while SetBandText announces the change.
 */
#include "app/BandPanel.h"

#include "app/ListRows.h"
#include "settings/ResponseSettings.h"
#include "tuning/MatchSynthesis.h"
#include "ui/MeasureUnits.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace zemra {

namespace {

// Item data of the circuit column, next to the topology under Qt::UserRole: the snapped pair,
// written by ShowResults and read back by ItemClicked.
constexpr int FirstValueRole = Qt::UserRole + 1;
constexpr int SecondValueRole = Qt::UserRole + 2;

// The order has to match both the header labels in the constructor and the texts ShowResults lists
// for a row; nothing else ties them together. CircuitColumn must stay 0, since ItemClicked reads
// its data from column 0 by number.
enum Column {
    CircuitColumn,
    SnappedColumn,
    DeliveredColumn,
    WorstColumn,
    MeanColumn,
    YieldColumn,
    CornerColumn,
    UnsnappedColumn
};

QString SlotName(ElementSlot slot) {
    const std::string_view name = SlotNames[std::size_t(CodeOf(slot))];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// A part's value is its equivalent L or C (ShownBandValue).
QString PairText(std::int32_t topology, const std::array<double, 2>& pair, const BandElements* elements) {
    // The topology decides which slot each number of the pair belongs to: pair[0] goes with
    // matched[0], pair[1] with matched[1], and the unit follows the slot.
    const std::array<ElementSlot, 2> matched = MatchedSlots(topology);
    const auto shown = [&](std::size_t i) {
        return QString::fromStdString(
            FormatWithUnit(UnitsOf(matched[i]), ShownBandValue(elements, matched[i], pair[i])));
    };
    return QStringLiteral("%1 = %2, %3 = %4").arg(SlotName(matched[0]), shown(0), SlotName(matched[1]), shown(1));
}

// The tolerance is a fraction: 0.05 gives "±5 %", and with three significant digits 0.125 gives
// "±12.5 %".
QString Share(double tolerance) {
    return QStringLiteral("\u00b1%1 %").arg(tolerance * 100, 0, 'g', 3);
}

QString Db(double value) {
    return std::isinf(value) ? QStringLiteral("inf dB") : QString::number(value, 'f', 2) + QStringLiteral(" dB");
}

QString Percent(double share) {
    return QString::number(share * 100, 'f', 1) + QStringLiteral(" %");
}

} // namespace

std::optional<std::vector<FrequencyBand>> ParseBandText(const QString& text) {
    // The list is read as the settings file holds it; every kind of space is a space there, and a
    // character that is no Latin-1 one is no part of a number.
    std::string latin1;
    // One byte per UTF-16 unit. Casting alone would keep the low byte, and U+0131 would turn into
    // the digit 1; a '?' in its place cannot pass as a digit.
    latin1.reserve(std::size_t(text.size()));
    for (const QChar c : text)
        latin1 += c.isSpace() ? ' ' : c.unicode() < 0x100 ? char(c.unicode()) : '?';
    const std::optional<std::vector<std::pair<double, double>>> bands = ParseBandList(latin1);
    // nullopt is handed on, so that a caller can tell an unreadable text from a list; Bands()
    // gives up that difference and returns an empty vector for it.
    if (!bands)
        return std::nullopt;
    return FrequencyBands(*bands);
}

TBandPanel::TBandPanel(QWidget* parent) : QGroupBox(QStringLiteral("Band"), parent) {
    setObjectName(QStringLiteral("BandPanel"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    bands_ = new QLineEdit(QStringLiteral("2400:2500"));
    bands_->setObjectName(QStringLiteral("BandEdit"));
    bands_->setToolTip(QStringLiteral("Bands in MHz, from:to, separated by commas: 2400:2500, 5150:5350"));
    target_ = new QDoubleSpinBox;
    target_->setObjectName(QStringLiteral("BandTarget"));
    target_->setRange(0, 60);
    target_->setDecimals(1);
    target_->setValue(10);
    target_->setSuffix(QStringLiteral(" dB"));
    // Without keyboard tracking, valueChanged waits until typing is finished; typing 12.5 would
    // otherwise emit Edited for the values on the way.
    target_->setKeyboardTracking(false);
    tolerance_ = new QDoubleSpinBox;
    tolerance_->setObjectName(QStringLiteral("BandTolerance"));
    tolerance_->setRange(0, 50);
    tolerance_->setDecimals(1);
    tolerance_->setSuffix(QStringLiteral(" %"));
    // A spin box shows this text in place of its minimum, here 0, the value ChosenTolerance turns
    // into nullopt.
    tolerance_->setSpecialValueText(QStringLiteral("by mode"));
    tolerance_->setKeyboardTracking(false);
    tolerance_->setToolTip(QStringLiteral("Each element varies within this share of its value; by mode: E6 20 %, "
                                          "E12 10 %, E24 5 %, Smooth 2 %, or a part library's own figure. A "
                                          "part file's element does not vary."));
    auto* optimise = new QPushButton(QStringLiteral("Optimise for band"));
    optimise->setObjectName(QStringLiteral("btOptimiseBand"));
    optimise->setToolTip(QStringLiteral("Find, for each circuit, the values that serve the bands best, ranked by "
                                        "the power delivered at the worst frequency."));
    target_->setToolTip(QStringLiteral("The return loss the bands are to reach: the yield counts the trials "
                                       "that reach it at every frequency."));
    row->addWidget(new QLabel(QStringLiteral("MHz:")));
    row->addWidget(bands_, 1);
    row->addWidget(new QLabel(QStringLiteral("Target:")));
    row->addWidget(target_);
    row->addWidget(new QLabel(QStringLiteral("Tolerance:")));
    row->addWidget(tolerance_);
    row->addWidget(optimise);
    column->addLayout(row);
    yield_ = new QLabel;
    yield_->setObjectName(QStringLiteral("YieldLabel"));
    yield_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    yield_->setWordWrap(true);
    column->addWidget(yield_);
    results_ = new QTreeWidget;
    results_->setObjectName(QStringLiteral("BandResults"));
    results_->setRootIsDecorated(false);
    results_->setHeaderLabels({QStringLiteral("Circuit"), QStringLiteral("Snapped values"),
                               QStringLiteral("Delivered"), QStringLiteral("Worst RL"), QStringLiteral("Mean RL"),
                               QStringLiteral("Yield"), QStringLiteral("Worst corner"), QStringLiteral("Unsnapped")});
    results_->headerItem()->setToolTip(
        DeliveredColumn,
        QStringLiteral("The power that reaches the DUT at the worst frequency, as a share of what the analyzer's "
                       "50 ohm source offers: the mismatch and the circuit's own losses together. Each circuit's "
                       "values are found for it, and the best of them is bold."));
    results_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    results_->setToolTip(QStringLiteral("Click a circuit to store its snapped values in the port's model."));
    ShowRows(*results_, 4);
    column->addWidget(results_);

    // Connected last, so the start values set above emit nothing. editingFinished comes when the
    // user leaves the field or presses Enter, not from setText.
    connect(bands_, &QLineEdit::editingFinished, this, [this] { emit Edited(); });
    connect(target_, &QDoubleSpinBox::valueChanged, this, [this] { emit Edited(); });
    connect(tolerance_, &QDoubleSpinBox::valueChanged, this, [this] { emit Edited(); });
    connect(optimise, &QPushButton::clicked, this, [this] { emit OptimiseClicked(); });
    connect(results_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ItemClicked(item); });
}

std::vector<FrequencyBand> TBandPanel::Bands() const {
    return ParseBandText(bands_->text()).value_or(std::vector<FrequencyBand>{});
}

QString TBandPanel::BandText() const {
    return bands_->text();
}

void TBandPanel::SetBandText(const QString& text) {
    bands_->setText(text);
    // setText does not raise editingFinished, so the change is announced by hand.
    emit Edited();
}

double TBandPanel::TargetDb() const {
    return target_->value();
}

std::optional<double> TBandPanel::ChosenTolerance() const {
    // Percent to fraction: 5 in the box gives 0.05. The range starts at 0, so whatever is not
    // above it is the "by mode" setting.
    if (tolerance_->value() > 0)
        return tolerance_->value() / 100;
    return std::nullopt;
}

double TBandPanel::TolerancePercent() const {
    return tolerance_->value();
}

void TBandPanel::Restore(const QString& bandText, double targetDb, double tolerancePercent) {
    // The spin boxes emit valueChanged from setValue as well, which would pass on as Edited; the
    // blockers hold it back until they go out of scope. The line edit needs none, as its connected
    // signal comes from user editing alone.
    const QSignalBlocker blockTarget(target_), blockTolerance(tolerance_);
    bands_->setText(bandText);
    target_->setValue(targetDb);
    tolerance_->setValue(tolerancePercent);
}

void TBandPanel::ClearResults() {
    results_->clear();
}

void TBandPanel::ShowMessage(const QString& text) {
    results_->clear();
    // The tree owns the row. With no topology stored in it, a click on it does nothing.
    new QTreeWidgetItem(results_, {text});
}

void TBandPanel::ShowResults(const BandFindings& findings) {
    results_->clear();
    if (!findings.Error.empty()) {
        new QTreeWidgetItem(results_, {QString::fromLocal8Bit(findings.Error.c_str())});
        return;
    }
    if (findings.Matches.empty()) {
        new QTreeWidgetItem(results_, {QStringLiteral("No DUT frequency lies inside the bands.")});
        return;
    }
    for (std::size_t k = 0; k < findings.Matches.size(); ++k) {
        const BandMatch& match = findings.Matches[k];
        const std::string_view name = TopologyName(match.Topology);
        const QString circuit = QString::fromLatin1(name.data(), qsizetype(name.size()));
        // A topology without a usable match keeps its row, yet gets no item data, so it cannot be
        // chosen.
        if (!BandCounts(match)) {
            new QTreeWidgetItem(results_, {circuit, QStringLiteral("none")});
            continue;
        }
        // Yields runs parallel to Matches, so k indexes both and skipped rows do not shift it.
        const YieldResult& yield = findings.Yields[k];
        auto* item = new QTreeWidgetItem(
            results_, {circuit, PairText(match.Topology, match.Snapped, findings.Elements.get()),
                       Db(match.SnappedScore.WorstPowerDb), Db(match.SnappedScore.WorstDb),
                       Db(match.SnappedScore.MeanDb), Percent(yield.Yield), Db(yield.WorstCornerDb),
                       Db(match.ContinuousWorstDb) + QStringLiteral(" at ") +
                           PairText(match.Topology, match.Continuous, findings.Elements.get())});
        if (IsLossy(match)) {
            // A match made by burning power in the losses is offered, but marked, as in the Match list.
            item->setForeground(WorstColumn, QColor(200, 0, 0));
            item->setText(WorstColumn, item->text(WorstColumn) + QStringLiteral(" (lossy)"));
            item->setToolTip(WorstColumn,
                             QStringLiteral("The circuit's own losses take up to %1 of the power: this match "
                                            "works through them.")
                                 .arg(Db(match.SnappedScore.CircuitLossDb)));
        }
        // The numbers are stored as doubles, not taken from the rounded texts, so the pair chosen
        // is exactly the snapped one. The topology is written here alone: its presence marks a row
        // as clickable.
        item->setData(CircuitColumn, Qt::UserRole, match.Topology);
        item->setData(CircuitColumn, FirstValueRole, match.Snapped[0]);
        item->setData(CircuitColumn, SecondValueRole, match.Snapped[1]);
        if (findings.Best == k) {
            QFont bold = item->font(CircuitColumn);
            bold.setBold(true);
            item->setFont(CircuitColumn, bold);
        }
    }
}

void TBandPanel::ShowYield(const BandFindings& findings, int trials) {
    if (!findings.Error.empty()) {
        yield_->setText(QStringLiteral("Yield: ") + QString::fromLocal8Bit(findings.Error.c_str()));
        return;
    }
    if (findings.Loads.Frequencies.empty()) {
        yield_->setText(QStringLiteral("Yield: no DUT frequency lies inside the bands."));
        return;
    }
    // Equal tolerances are named once: 0.05 and 0.05 read "±5 %", while 0.05 and 0 read "±5 % and
    // ±0 %".
    const std::array<double, 2>& t = findings.PairTolerances;
    const QString within = t[0] == t[1] ? Share(t[0]) : Share(t[0]) + QStringLiteral(" and ") + Share(t[1]);
    // The markers are filled one after another; a percent sign from an earlier text is not taken
    // for a marker because a space follows it, not a digit.
    yield_->setText(QStringLiteral("Yield of the port's values: %1 of %2 trials within %3 reach %4 at all "
                                   "%5 frequencies; worst corner %6")
                        .arg(Percent(findings.PairYield.Yield))
                        .arg(trials)
                        .arg(within)
                        .arg(Db(target_->value()))
                        .arg(findings.Loads.FrequencyCount())
                        .arg(Db(findings.PairYield.WorstCornerDb)));
}

void TBandPanel::ItemClicked(QTreeWidgetItem* item) {
    // Message rows and "none" rows hold no topology, so their data is invalid and the click ends
    // here.
    if (item == nullptr || !item->data(0, Qt::UserRole).isValid())
        return;
    emit ResultChosen(item->data(0, Qt::UserRole).toInt(), item->data(0, FirstValueRole).toDouble(),
                      item->data(0, SecondValueRole).toDouble());
}

} // namespace zemra
