/*
 * Lays out a button above a five-column list and fills that list with either a single message line
 * or the best footprints of a search. The button's click only goes out as a signal; the outcome
 * comes back through ShowFindings or ShowMessage. Both start by emptying the list together with
 * rows_, which runs parallel to the list's items so that a clicked line can be turned back into
 * the footprint to emit.
 */
#include "app/FootprintSearchPanel.h"

#include "app/NativeNames.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zemra {
namespace {

QString Db(double value) {
    return QString::number(value, 'f', 2) + QStringLiteral(" dB");
}

} // namespace

TFootprintSearchPanel::TFootprintSearchPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Footprint search"), parent) {
    setObjectName(QStringLiteral("FootprintSearchPanel"));
    optimise_ = new QPushButton(QStringLiteral("Optimise footprint"));
    optimise_->setObjectName(QStringLiteral("btOptimiseFootprint"));
    optimise_->setToolTip(
        QStringLiteral("The free pads (?, ?L, ?C) over the mode's values, for the bands above"));
    results_ = new QTreeWidget;
    results_->setObjectName(QStringLiteral("FootprintResults"));
    results_->setRootIsDecorated(false);
    results_->setHeaderLabels({QStringLiteral("Footprint"), QStringLiteral("Delivered (worst)"),
                               QStringLiteral("RL (worst)"), QStringLiteral("RL (mean)"),
                               QStringLiteral("Yield")});
    results_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    results_->setMinimumHeight(90);
    results_->setToolTip(QStringLiteral("Click a footprint to store its pads' values in the port's model."));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(optimise_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(results_);
    connect(optimise_, &QPushButton::clicked, this, &TFootprintSearchPanel::OptimiseClicked);
    connect(results_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int row = results_->indexOfTopLevelItem(item);
        // A message line sits at row 0 while rows_ is empty, so 0 < 0 fails and a click on it
        // emits nothing.
        if (row >= 0 && std::size_t(row) < rows_.size())
            emit FootprintChosen(rows_[std::size_t(row)]);
    });
}

void TFootprintSearchPanel::ClearResults() {
    results_->clear();
    rows_.clear();
}

void TFootprintSearchPanel::ShowMessage(const QString& text) {
    ClearResults();
    new QTreeWidgetItem(results_, {text});
}

void TFootprintSearchPanel::ShowFindings(const FootprintFindings& findings) {
    ClearResults();
    // An empty list counts as a failure even without a fault. The search's own error text, when
    // there is one, wins over the two sentences here.
    if (findings.Fault != FootprintFindings::Problem::None || findings.Best.empty()) {
        const std::string& error = findings.Error;
        ShowMessage(!error.empty() ? FromLocal8Bit(error)
                    : findings.Fault == FootprintFindings::Problem::NoFrequency
                        ? QStringLiteral("No DUT frequency lies inside the bands.")
                        : QStringLiteral("No footprint was found."));
        return;
    }
    for (const FootprintAssignment& found : findings.Best) {
        new QTreeWidgetItem(results_,
                            {FromLocal8Bit(FootprintText(found.Pads)), Db(found.Score.WorstPowerDb),
                             Db(found.Score.WorstDb), Db(found.Score.MeanDb),
                             QString::number(100 * found.Yield.Yield, 'f', 1) + QStringLiteral(" %")});
        // Added in the same turn as its item, so list row i and rows_[i] stay the same footprint;
        // sorting the tree would break the match.
        rows_.push_back(found.Pads);
    }
    // The early return above guarantees at least one line, so item 0 exists here.
    if (!findings.Exact)
        results_->topLevelItem(0)->setToolTip(
            0, QStringLiteral("More free pads than are searched whole: the best of %1 candidates.")
                   .arg(findings.Evaluated));
}

} // namespace zemra
