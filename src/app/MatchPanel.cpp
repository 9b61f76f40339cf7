/*
 * Shows the controls for finding match values at a frequency and the list of solutions found, and
 * reports the user's edits and choices as signals; the finding itself is left to the receiver. A
 * list starts with Begin, which records the inputs it is for, and is filled by AddMessage and
 * AddSolutions. Follow drops the list once the inputs differ. A click on a solution's row sends
 * the topology and the two snapped values stored in that row, and is ignored while no inputs are
 * recorded.
 */
#include "app/MatchPanel.h"

#include "app/ListRows.h"
#include "model/Rf.h"
#include "settings/ResponseSettings.h"
#include "ui/MeasureUnits.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace zemra {

namespace {

// The box shows MHz, while SetF0 and F0Edited carry hertz: 14.2 in the box is 14200000 in the
// signal.
constexpr double Mega = 1e6;

// A row's topology (Qt::UserRole) and snapped values.
constexpr int FirstValueRole = Qt::UserRole + 1;
constexpr int SecondValueRole = Qt::UserRole + 2;

// The columns stand in the order of the header labels and of the texts in AddSolutions; a change
// to one needs the same change in the others.
enum Column { CircuitColumn, SnappedColumn, SnappedLossColumn, CircuitLossColumn, LossesColumn, ExactColumn };

QString SlotName(ElementSlot slot) {
    const std::string_view name = SlotNames[std::size_t(CodeOf(slot))];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString ValueText(ElementSlot slot, double value) {
    return QString::fromStdString(FormatWithUnit(UnitsOf(slot), value));
}

// A reflection of 0 has no finite return loss in decibels, so it is caught before ReturnLossDb.
QString ReturnLossText(double reflection) {
    return reflection <= 0 ? QStringLiteral("inf") : QString::number(ReturnLossDb(reflection), 'g', 4);
}

// An efficiency of 0 means that no power gets through, so the loss is infinite. Adding 0.0 turns a
// loss of -0.0 into plain 0.0, which keeps the sign of a negative zero out of the text.
QString CircuitLossText(double efficiency) {
    return efficiency > 0 ? QString::number(LossDb(efficiency) + 0.0, 'f', 2) : QStringLiteral("inf");
}

} // namespace

TMatchPanel::TMatchPanel(QWidget* parent) : QGroupBox(QStringLiteral("Match"), parent) {
    setObjectName(QStringLiteral("MatchPanel"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    f0_ = new QDoubleSpinBox;
    f0_->setObjectName(QStringLiteral("F0"));
    f0_->setDecimals(3);
    f0_->setRange(LowestResponseFrequency / Mega, HighestResponseFrequency / Mega);
    f0_->setSuffix(QStringLiteral(" MHz"));
    // Without keyboard tracking the value changes when the typing is finished, so F0Edited is not
    // sent for every digit on the way.
    f0_->setKeyboardTracking(false);
    losses_ = new QComboBox;
    losses_->setObjectName(QStringLiteral("cbMatchLosses"));
    // In the order of MatchLosses.
    losses_->addItems({QStringLiteral("Losses as stored"), QStringLiteral("Lossless"), QStringLiteral("Typical parts")});
    losses_->setToolTip(QStringLiteral(
        "The element losses the solutions and the band optima are found with; each row shows them. Typical "
        "parts: a constant Q of %1 for every inductor and %2 for every capacitor, the choice for a port whose "
        "losses were never set.")
                            .arg(TypicalInductorQ)
                            .arg(TypicalCapacitorQ));
    auto* find = new QPushButton(QStringLiteral("Find values"));
    find->setObjectName(QStringLiteral("btFindValues"));
    find->setToolTip(QStringLiteral("Find the element values that match the load at f0, for the port's circuit "
                                    "and the others that can."));
    f0_->setToolTip(QStringLiteral("Marker 1: the frequency the values are found at; a click on the chart or "
                                   "the plot sets it."));
    row->addWidget(new QLabel(QStringLiteral("Marker / f0:")));
    row->addWidget(f0_);
    row->addWidget(losses_);
    row->addWidget(find);
    row->addStretch();
    column->addLayout(row);
    solutions_ = new QTreeWidget;
    solutions_->setObjectName(QStringLiteral("Solutions"));
    solutions_->setRootIsDecorated(false);
    solutions_->setHeaderLabels({QStringLiteral("Circuit"), QStringLiteral("Snapped values"),
                                 QStringLiteral("RL snapped"), QStringLiteral("Circuit loss"),
                                 QStringLiteral("Losses used"), QStringLiteral("Exact values")});
    solutions_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    solutions_->setToolTip(
        QStringLiteral("Click a solution to store its snapped values in the port's model."));
    ShowRows(*solutions_, 4);
    column->addWidget(solutions_);

    connect(f0_, &QDoubleSpinBox::valueChanged, this, [this](double mhz) { emit F0Edited(mhz * Mega); });
    connect(find, &QPushButton::clicked, this, [this] { emit FindClicked(); });
    connect(losses_, &QComboBox::currentIndexChanged, this, [this] { emit LossesChanged(); });
    // activated comes from a choice by the user alone, whereas currentIndexChanged also comes when
    // code moves the box. That is why this one sets lossesChosen_: a default set for a port must
    // not count as a choice.
    connect(losses_, &QComboBox::activated, this, [this] { lossesChosen_ = true; });
    connect(solutions_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ItemClicked(item); });
}

void TMatchPanel::SetF0(double frequency) {
    // Without the blocker, setting the value would come back as F0Edited, as if the user had typed
    // it. The box rounds to its three decimals, so it shows f0 to the nearest kHz.
    const QSignalBlocker block(f0_);
    f0_->setValue(frequency / Mega);
}

MatchLosses TMatchPanel::Losses() const {
    switch (losses_->currentIndex()) {
    case 1:
        return MatchLosses::Lossless;
    case 2:
        return MatchLosses::TypicalParts;
    default:
        return MatchLosses::AsStored;
    }
}

void TMatchPanel::SetLosses(MatchLosses losses) {
    // Set before the index moves, because the move can emit LossesChanged: a receiver that calls
    // SetDefaultLosses in answer then leaves this choice alone.
    lossesChosen_ = true;
    losses_->setCurrentIndex(static_cast<int>(losses));
}

void TMatchPanel::SetDefaultLosses(MatchLosses losses) {
    if (!lossesChosen_)
        losses_->setCurrentIndex(static_cast<int>(losses));
}

// Call this before AddSolutions: the losses text there reads inputs_, and clicks on the rows are
// ignored without it.
void TMatchPanel::Begin(const MatchInputs& inputs) {
    solutions_->clear();
    inputs_ = inputs;
}

// The row carries no topology under Qt::UserRole, which is how ItemClicked tells it from a
// solution. The tree owns the item.
void TMatchPanel::AddMessage(const QString& text) {
    new QTreeWidgetItem(solutions_, {text});
}

void TMatchPanel::AddSolutions(std::int32_t topology, bool own, const std::vector<MatchSolution>& found,
                               const std::array<double, SlotCount>& values) {
    const TopologyLayout* layout = TopologyOf(topology);
    if (layout == nullptr)
        return;
    const QString circuit = QString::fromLatin1(layout->Name.data(), qsizetype(layout->Name.size()));
    // Other circuits that cannot match are left out without a word; the port's own gets a row that
    // says so.
    if (found.empty()) {
        if (own)
            new QTreeWidgetItem(solutions_, {circuit, QStringLiteral("no solution")});
        return;
    }
    // Names the loss slots of the circuit's two elements that are not 0. With typical parts these
    // values are passed over and the constant Qs are named instead; with neither, the text is
    // "none".
    QStringList lossParts;
    for (const CircuitElement& element : {layout->First, layout->Second})
        if (const double loss = values[std::size_t(CodeOf(element.Loss))]; loss != 0)
            lossParts << SlotName(element.Loss) + QStringLiteral(" = ") + ValueText(element.Loss, loss);
    const QString lossText =
        inputs_ && inputs_->Losses == MatchLosses::TypicalParts
            ? QStringLiteral("typical parts: Q = %1 (L), %2 (C)").arg(TypicalInductorQ).arg(TypicalCapacitorQ)
        : lossParts.isEmpty() ? QStringLiteral("none")
                              : lossParts.join(QStringLiteral(", "));
    // Index 0 and 1 here go with index 0 and 1 of Snapped, Exact and SnappedParts, so the order
    // must stay the same throughout.
    const std::array<ElementSlot, 2> elements = MatchedSlots(topology);
    for (std::size_t k = 0; k < found.size(); ++k) {
        const MatchSolution& s = found[k];
        const auto pair = [&](const std::array<double, 2>& v) {
            return QStringLiteral("%1 = %2, %3 = %4")
                .arg(SlotName(elements[0]), ValueText(elements[0], v[0]), SlotName(elements[1]),
                     ValueText(elements[1], v[1]));
        };
        // A library's part or a part file held fixed is named beside its value.
        QString snapped = pair(s.Snapped);
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (const auto& part = s.SnappedParts[i])
                snapped += QStringLiteral(", %1: %2").arg(
                    SlotName(elements[i]),
                    QFileInfo(QString::fromLocal8Bit(part->FileName().data(), qsizetype(part->FileName().size())))
                        .fileName());
        auto* item = new QTreeWidgetItem(
            solutions_, {QStringLiteral("%1 #%2").arg(circuit).arg(k + 1), snapped,
                         ReturnLossText(s.SnappedReflection) + QStringLiteral(" dB"),
                         CircuitLossText(s.Efficiency) + QStringLiteral(" dB"), lossText, pair(s.Exact)});
        // The click reads the numbers from these roles and not from the formatted texts, so the
        // display can change without touching what is stored in the model.
        item->setData(CircuitColumn, Qt::UserRole, topology);
        item->setData(CircuitColumn, FirstValueRole, s.Snapped[0]);
        item->setData(CircuitColumn, SecondValueRole, s.Snapped[1]);
        if (IsLossy(s)) {
            // A match made by burning power in the losses is offered, but marked.
            item->setForeground(CircuitLossColumn, QColor(200, 0, 0));
            item->setText(CircuitLossColumn, item->text(CircuitLossColumn) + QStringLiteral(" (lossy)"));
            item->setToolTip(CircuitLossColumn,
                             QStringLiteral("The circuit's own losses take more than %1 dB of the power: "
                                            "this match works through them.")
                                 .arg(LossyMatchDb));
        }
        if (own) {
            QFont bold = item->font(CircuitColumn);
            bold.setBold(true);
            item->setFont(CircuitColumn, bold);
        }
    }
}

// Equal inputs leave the list as it is, so this can be called on any refresh. Comparing covers
// every field of MatchInputs, so a new DutVersion clears the list even when the file name is the
// same. With no inputs recorded nothing is cleared, and messages stay.
void TMatchPanel::Follow(const MatchInputs& inputs) {
    if (inputs_ && *inputs_ != inputs) {
        solutions_->clear();
        inputs_.reset();
    }
}

void TMatchPanel::ItemClicked(QTreeWidgetItem* item) {
    // Message rows and "no solution" rows have no topology stored, so their QVariant is invalid
    // and the click ends here.
    if (item == nullptr || !inputs_ || !item->data(CircuitColumn, Qt::UserRole).isValid())
        return;
    emit SolutionChosen(item->data(CircuitColumn, Qt::UserRole).toInt(),
                        item->data(CircuitColumn, FirstValueRole).toDouble(),
                        item->data(CircuitColumn, SecondValueRole).toDouble());
}

} // namespace zemra
