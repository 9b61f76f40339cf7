/*
 * Fills a table with marker readings, and with the differences of the later markers to marker 1,
 * as text in the markers' colours. Show keeps a copy of the readings, sizes the table, writes the
 * cells through the text helpers and ends in FitHeight, since the widget's height is fixed to its
 * rows. The copy in shown_ lets a palette change draw the same readings again. RowOf and
 * DeltaRowOf place the rows, and the row count set in Show has to agree with them.
 */
#include "app/MarkerTable.h"

#include "app/PlotColours.h"
#include "ui/MeasureUnits.h"

#include <QEvent>
#include <QHeaderView>
#include <cmath>
#include <numbers>

namespace zemra {

namespace {

// Gives four significant digits unless told otherwise: 1234.56 reads 1235 and 123456 reads
// 1.235e+05. Infinity gets its own text, so callers need not test for it.
QString Number(double value, int digits = 4) {
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(value, 'g', digits);
}

// The plus is added above 0 alone: a negative value brings its own minus, and 0 stays bare.
QString Signed(double value, int digits = 4) {
    return (value > 0 ? QStringLiteral("+") : QString()) + Number(value, digits);
}

// The sign of the imaginary part goes before the j and its size after it, so 50 and -12.5 give "50
// - j12.5". With signedReal, meant for differences, a real part of 3 reads "+3". One infinite or
// NaN part is enough to make the whole text "open".
QString ImpedanceText(TComplex z, bool signedReal = false) {
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
        return QStringLiteral("open");
    return (signedReal ? Signed(z.real()) : Number(z.real())) + (z.imag() < 0 ? QStringLiteral(" - j") : QStringLiteral(" + j")) +
           Number(std::abs(z.imag()));
}

QString EquivalentText(const EquivalentElement& e) {
    switch (e.What) {
    case EquivalentElement::Kind::Inductance:
        return QString::fromStdString(FormatWithUnit(UnitsOf(ElementSlot::L), e.Value));
    case EquivalentElement::Kind::Capacitance:
        return QString::fromStdString(FormatWithUnit(UnitsOf(ElementSlot::C), e.Value));
    case EquivalentElement::Kind::None:
        break;
    }
    return QStringLiteral("-");
}

// The phase in degrees, from -180 to 180, as std::arg gives it in radians.
double Degrees(TComplex g) {
    return std::arg(g) * 180 / std::numbers::pi;
}

} // namespace

TMarkerTable::TMarkerTable(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
    setObjectName(QStringLiteral("MarkerTable"));
    setHorizontalHeaderLabels({QStringLiteral("Marker"), QStringLiteral("MHz"), QStringLiteral("Z (ohm)"),
                               QStringLiteral("|Gamma| / angle"), QStringLiteral("VSWR"), QStringLiteral("RL (dB)"),
                               QStringLiteral("L or C"), QStringLiteral("Q")});
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("The markers' readouts; the rows under marker 2 and on give each one less marker 1. "
                              "Shift+click on the chart or the plot adds a marker."));
    FitHeight();
}

// The marker colours are written into the cells, so a new palette shows there after the rows are
// written again. Show assigns shown_, so it is handed a copy and not a reference to that same
// member.
void TMarkerTable::changeEvent(QEvent* event) {
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !shown_.empty())
        Show(std::vector<MarkerReading>(shown_));
}

void TMarkerTable::FitHeight() {
    // As high as its rows: the plots above take the rest.
    int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth() + 2;
    // An empty table still gets the height of one default row.
    for (int row = 0; row < std::max(rowCount(), 1); ++row)
        height += rowCount() > 0 ? rowHeight(row) : verticalHeader()->defaultSectionSize();
    setFixedHeight(height);
}

void TMarkerTable::Show(const std::vector<MarkerReading>& markers) {
    shown_ = markers;
    const PlotColours colours = PlotColoursOf(palette());
    // Marker 1 takes one row and every later marker two: 3 markers give 5 rows, with marker 3 in
    // row 3 and its difference in row 4. No markers is a case of its own, as the unsigned 2 * 0 -
    // 1 would wrap.
    setRowCount(markers.empty() ? 0 : int(2 * markers.size() - 1));
    // The table owns the item after setItem and deletes the one that was in the cell. The pointer
    // returned is for the colour and font set right after.
    const auto put = [&](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(column == NumberColumn ? Qt::Alignment(Qt::AlignCenter) : Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, column, item);
        return item;
    };
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const MarkerReading& m = markers[i];
        const int row = RowOf(i);
        QTableWidgetItem* number = put(row, NumberColumn, QString::number(i + 1));
        number->setForeground(MarkerColour(colours, i));
        QFont bold = font();
        bold.setBold(true);
        number->setFont(bold);
        put(row, FrequencyColumn, QString::number(m.Frequency / 1e6, 'f', 3));
        if (!m.Finite) {
            put(row, ImpedanceColumn, QStringLiteral("no value"));
            // setRowCount keeps the cells of rows that remain, so the other columns are blanked
            // here; an earlier reading's text would stay in them otherwise.
            for (int column = ReflectionColumn; column < ColumnCount; ++column)
                put(row, column, QString());
        } else {
            const EquivalentElement e = EquivalentOf(m.Impedance, m.Frequency);
            put(row, ImpedanceColumn, ImpedanceText(m.Impedance));
            put(row, ReflectionColumn, Number(m.Magnitude) + QStringLiteral(" / ") + Number(Degrees(m.Reflection)) +
                                           QStringLiteral(" deg"));
            put(row, VswrColumn, Number(m.Vswr));
            // No reflection at all means an infinite return loss, whatever ReturnLossDb holds
            // then.
            put(row, LossColumn, m.Magnitude <= 0 ? QStringLiteral("inf") : Number(m.ReturnLossDb));
            put(row, EquivalentColumn, EquivalentText(e));
            put(row, QColumn, e.What == EquivalentElement::Kind::None ? QStringLiteral("-") : Number(e.Q));
        }
        if (i == 0)
            continue;
        const int delta = DeltaRowOf(i);
        const MarkerDelta d = DeltaOf(m, markers[0]);
        put(delta, NumberColumn, QStringLiteral("\u0394%1-1").arg(i + 1))->setForeground(MarkerColour(colours, i));
        // Seven digits in place of four, so that a small shift between markers many MHz apart
        // still shows: 123.4567 MHz would read +123.5 with four.
        put(delta, FrequencyColumn, Signed(d.Frequency / 1e6, 7));
        if (!d.Valid) {
            for (int column = ImpedanceColumn; column < ColumnCount; ++column)
                put(delta, column, QString());
            continue;
        }
        put(delta, ImpedanceColumn, ImpedanceText(d.Impedance, true));
        put(delta, ReflectionColumn, Signed(d.Magnitude) + QStringLiteral(" / ") + Signed(d.AngleDeg) +
                                         QStringLiteral(" deg"));
        put(delta, VswrColumn, Signed(d.Vswr));
        put(delta, LossColumn, Signed(d.ReturnLossDb));
        QString equivalent = QStringLiteral("-");
        if (d.Equivalent) {
            const EquivalentElement e = EquivalentOf(m.Impedance, m.Frequency);
            // The difference carries no kind of its own, so its unit comes from this marker's
            // element: L for an inductance, C otherwise.
            const ElementSlot slot = e.What == EquivalentElement::Kind::Inductance ? ElementSlot::L : ElementSlot::C;
            equivalent = (*d.Equivalent > 0 ? QStringLiteral("+") : QString()) +
                         QString::fromStdString(FormatWithUnit(UnitsOf(slot), *d.Equivalent));
        }
        put(delta, EquivalentColumn, equivalent);
        put(delta, QColumn, std::isfinite(d.Q) ? Signed(d.Q) : QStringLiteral("-"));
    }
    FitHeight();
}

} // namespace zemra
