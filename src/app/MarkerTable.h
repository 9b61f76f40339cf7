#pragma once

#include "tuning/ResponseCurves.h"

#include <QTableWidget>
#include <vector>

namespace zemra {

// The markers' readouts as an analyzer lists them: a row per marker with its frequency, Z, |Gamma|
// and its angle, VSWR, return loss and the L or C with the Q that Z stands for there; under each
// marker after the first, its difference to marker 1. The number cell takes the marker's colour.
class TMarkerTable : public QTableWidget {
    Q_OBJECT
public:
    explicit TMarkerTable(QWidget* parent = nullptr);

    // The readings of markers 1, 2, ... as the curves' worker read them.
    void Show(const std::vector<MarkerReading>& markers);
    // The row of marker `index` (0: marker 1) and of its difference to marker 1 (-1 for marker 1).
    static int RowOf(std::size_t index) { return index == 0 ? 0 : int(2 * index - 1); }
    static int DeltaRowOf(std::size_t index) { return index == 0 ? -1 : int(2 * index); }

    enum Column { NumberColumn, FrequencyColumn, ImpedanceColumn, ReflectionColumn, VswrColumn, LossColumn,
                  EquivalentColumn, QColumn, ColumnCount };

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitHeight();
    std::vector<MarkerReading> shown_;
};

} // namespace zemra
