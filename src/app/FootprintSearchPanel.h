#pragma once

#include "model/Footprint.h"
#include "tuning/FootprintSearch.h"

#include <QGroupBox>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zemra {

// The footprint search of a footprint port, beside the band panel whose bands, target and tolerance
// it takes: "Optimise footprint" and the best assignments of the free pads, each clickable.
class TFootprintSearchPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TFootprintSearchPanel(QWidget* parent = nullptr);

    // A new list is on its way, or its inputs changed: the old one goes.
    void ClearResults();
    void ShowFindings(const FootprintFindings& findings);
    void ShowMessage(const QString& text);
    QTreeWidget* Results() const { return results_; }

signals:
    void OptimiseClicked();
    void FootprintChosen(const zemra::Footprint& pads);

private:
    QPushButton* optimise_ = nullptr;
    QTreeWidget* results_ = nullptr;
    // The footprint of each row of the list, in its order.
    std::vector<Footprint> rows_;
};

} // namespace zemra
