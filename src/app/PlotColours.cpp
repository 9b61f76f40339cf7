/*
 * Turns a widget palette into the full set of plot colours: background and text are read first,
 * the grid tones are mixed from them, and the background's lightness picks one of two fixed hues
 * for the traces.
 */
#include "app/PlotColours.h"

namespace zemra {

namespace {

// Mixes channel by channel: share 0 gives a, 1 gives b. The added 0.5 makes the cut to int round
// to nearest, so from 255 to 0 at 0.22 the sum is 199.4 and the channel 199. Alpha is not mixed;
// the result is opaque.
QColor Between(const QColor& a, const QColor& b, double share) {
    const auto mix = [&](int x, int y) { return int(x + (y - x) * share + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

} // namespace

PlotColours PlotColoursOf(const QPalette& palette) {
    PlotColours c;
    c.Background = palette.color(QPalette::Base);
    c.Text = palette.color(QPalette::Text);
    // Has to be set before the first call of hue below, which reads it to choose between its two
    // colours.
    c.Dark = c.Background.lightnessF() < 0.5;
    c.Grid = Between(c.Background, c.Text, 0.22);
    c.GridLabel = Between(c.Background, c.Text, 0.55);
    // The hues are the same on either background, lighter on a dark one.
    const auto hue = [&](QColor light, QColor dark) { return c.Dark ? dark : light; };
    c.AdmittanceGrid = hue(QColor(235, 180, 180), QColor(120, 70, 70));
    c.Result = hue(QColor(0, 70, 200), QColor(90, 160, 255));
    c.RawDut = Between(c.Background, c.Text, 0.45);
    c.Measured = hue(QColor(190, 0, 190), QColor(235, 110, 235));
    c.S21 = hue(QColor(0, 140, 60), QColor(80, 210, 120));
    // The fourth number is alpha: what is drawn beneath the cloud, and beneath the band below,
    // shows through.
    c.Cloud = hue(QColor(230, 120, 0, 110), QColor(255, 160, 40, 120));
    c.Target = hue(QColor(200, 0, 0), QColor(255, 90, 90));
    c.Band = hue(QColor(255, 200, 0, 60), QColor(255, 200, 0, 45));
    c.Start = hue(QColor(0, 150, 60), QColor(60, 210, 110));
    c.Stop = hue(QColor(200, 0, 120), QColor(255, 90, 190));
    c.Warning = hue(QColor(200, 90, 0), QColor(255, 160, 60));
    c.Markers = {hue(QColor(220, 0, 0), QColor(255, 80, 80)), hue(QColor(0, 130, 130), QColor(60, 220, 220)),
                 hue(QColor(150, 0, 200), QColor(210, 120, 255)), hue(QColor(170, 110, 0), QColor(240, 190, 60)),
                 hue(QColor(200, 0, 120), QColor(255, 110, 200))};
    c.Elements = {hue(QColor(190, 90, 0), QColor(255, 150, 50)), hue(QColor(110, 0, 170), QColor(190, 120, 255)),
                  hue(QColor(0, 120, 90), QColor(60, 210, 170)), hue(QColor(160, 0, 60), QColor(255, 100, 140)),
                  hue(QColor(90, 90, 0), QColor(210, 210, 70))};
    return c;
}

} // namespace zemra
