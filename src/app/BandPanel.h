#pragma once

#include "tuning/BandStudy.h"

#include <QGroupBox>
#include <optional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace zemra {

// The bands in MHz as typed, "2400:2500, 5150:5350": nullopt when the text is not such a list.
std::optional<std::vector<FrequencyBand>> ParseBandText(const QString& text);

// The band panel: the bands, the target return loss and the tolerance; "Optimise for band" and the
// nine topologies' band optima, each clickable; the yield of the port's pair.
class TBandPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TBandPanel(QWidget* parent = nullptr);

    // The bands typed, in hertz; empty when the text is not a list of bands.
    std::vector<FrequencyBand> Bands() const;
    QString BandText() const;
    void SetBandText(const QString& text);
    double TargetDb() const;
    // A share of the value; nullopt (the box at 0) stands for each element's own tolerance.
    std::optional<double> ChosenTolerance() const;
    // The tolerance box in percent, 0 for each element's own.
    double TolerancePercent() const;
    // Puts stored inputs back without asking for a new computation.
    void Restore(const QString& bandText, double targetDb, double tolerancePercent);

    // A new list is on its way for the current inputs; the old one goes.
    void ClearResults();
    // The band optima of the nine topologies, the best in bold.
    void ShowResults(const BandFindings& findings);
    // The yield of the port's pair.
    void ShowYield(const BandFindings& findings, int trials);
    void ShowMessage(const QString& text);
    QTreeWidget* Results() const { return results_; }
    QLabel* YieldLabel() const { return yield_; }

signals:
    void Edited();
    void OptimiseClicked();
    void ResultChosen(int topology, double first, double second);

private:
    void ItemClicked(QTreeWidgetItem* item);

    QLineEdit* bands_ = nullptr;
    QDoubleSpinBox* target_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QLabel* yield_ = nullptr;
};

} // namespace zemra
