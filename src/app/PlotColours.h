#pragma once

#include <QColor>
#include <QPalette>
#include <array>
#include <cstddef>

namespace zemra {

// The colours the Response window's plots draw with, from the widget's palette: the background and
// the text are the palette's own, the grids lie between them, and the traces take hues that stand
// out on a light or a dark background alike.
struct PlotColours {
    QColor Background;
    QColor Text;
    QColor Grid;
    QColor AdmittanceGrid;
    QColor GridLabel;
    QColor Result;
    QColor RawDut;
    // What the analyzer measured, drawn over the prediction.
    QColor Measured;
    QColor S21;
    QColor Cloud;
    QColor Target;
    QColor Band;
    QColor Start;
    QColor Stop;
    QColor Warning;
    // Marker k (0: f0) has colour k modulo their count, in both plots and the readout.
    std::array<QColor, 5> Markers;
    // The element arcs, by their place from the load.
    std::array<QColor, 5> Elements;
    bool Dark = false;
};

PlotColours PlotColoursOf(const QPalette& palette);

inline QColor MarkerColour(const PlotColours& colours, std::size_t index) {
    return colours.Markers[index % colours.Markers.size()];
}

} // namespace zemra
