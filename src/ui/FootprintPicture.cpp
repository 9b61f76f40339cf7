/*
 * Draws a row of pads as a small SVG schematic on a fixed canvas. The space between the two
 * terminals is divided into equal columns, and each pad draws its own stretch of the line, so
 * neighbouring stretches join into one. A helper object collects the elements as text in drawing
 * order, and later ones cover earlier ones. The caller then wraps that text in the root element.
 */
#include "ui/FootprintPicture.h"

#include "text/Numbers.h"

#include <algorithm>
#include <string_view>

namespace zemra {
namespace {

constexpr std::string_view Font = "DejaVu Sans, Arial, Helvetica, sans-serif";
// The vertical layout hangs on these two heights: the line at 80 and the topmost ground bar at
// 178, with shunt bodies between them.
constexpr double LineY = 80;
constexpr double GroundY = 178;
constexpr double Left = 42;   // the test port's terminal
constexpr double Right = 209; // the DUT port's terminal

std::string N(double value) {
    return NumberText(value);
}

// Appends one SVG element per call to a single string. SVG paints in document order, so the order
// of calls decides what lies on top.
class Picture {
public:
    void Wire(double x1, double y1, double x2, double y2) {
        svg_ += "  <polyline points=\"" + N(x1) + "," + N(y1) + " " + N(x2) + "," + N(y2) +
                "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.4\" stroke-linejoin=\"round\" "
                "stroke-linecap=\"round\"/>\n";
    }
    void Line(double x1, double y1, double x2, double y2, double width) {
        svg_ += "  <line x1=\"" + N(x1) + "\" y1=\"" + N(y1) + "\" x2=\"" + N(x2) + "\" y2=\"" + N(y2) +
                "\" stroke=\"#000\" stroke-width=\"" + N(width) + "\"/>\n";
    }
    // The extra attributes replace the default ones entirely, so they must state the fill as well:
    // SVG fills a path black when none is given.
    void Path(const std::string& d,
              std::string_view extra = "fill=\"none\" stroke=\"#000\" stroke-width=\"1.6\"") {
        svg_ += "  <path d=\"" + d + "\" ";
        svg_ += extra;
        svg_ += "/>\n";
    }
    // The white fill hides whatever was drawn beneath the box earlier.
    void Box(double x, double y, double w, double h, bool dashed) {
        svg_ += "  <rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) +
                "\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.4\"" +
                (dashed ? " stroke-dasharray=\"3,2\"" : "") + "/>\n";
    }
    void Dot(double x, double y, bool open) {
        // The chosen text also closes the fill attribute's quote; the open variant adds an outline
        // after it, as white on white would not show.
        svg_ += "  <circle cx=\"" + N(x) + "\" cy=\"" + N(y) + "\" r=\"" + (open ? "3.2" : "2.6") +
                "\" fill=\"" + (open ? "#fff\" stroke=\"#000\" stroke-width=\"1.4\"" : "#000\"") + "/>\n";
    }
    // `text` is the picture's own: letters, digits and multiplier letters, nothing to escape.
    void Text(double x, double y, double size, std::string_view anchor, std::string_view style,
              std::string_view weight, std::string_view text) {
        svg_ += "  <text x=\"" + N(x) + "\" y=\"" + N(y) + "\" font-family=\"";
        svg_ += Font;
        svg_ += "\" font-size=\"" + N(size) + "\" font-weight=\"";
        svg_ += weight;
        svg_ += "\" font-style=\"";
        svg_ += style;
        svg_ += "\" text-anchor=\"";
        svg_ += anchor;
        svg_ += "\" fill=\"#000\">";
        svg_ += text;
        svg_ += "</text>\n";
    }
    // Three bars of widths 20, 13 and 6, spaced 4.5 apart, the first at the end of the shunt wire.
    void Ground(double x) {
        Line(x - 10, GroundY, x + 10, GroundY, 1.6);
        Line(x - 6.5, GroundY + 4.5, x + 6.5, GroundY + 4.5, 1.6);
        Line(x - 3, GroundY + 9, x + 3, GroundY + 9, 1.6);
    }
    // Moves the text out, so this is the last call on a picture.
    std::string Take() { return std::move(svg_); }

private:
    std::string svg_;
};

// What the pad's label says: its letter and number ("L2"), and beneath it its value ("3.3n").
struct PadLabel {
    std::string Name;
    std::string Value;
};

// The number is the pad's place in the footprint counted from 1, absent pads included, so a lone
// inductor after a link is still "L2".
PadLabel LabelOf(const FootprintPad& pad, int number) {
    const std::string n = std::to_string(number);
    switch (pad.Element) {
    case PadElement::Inductor:
        return {"L" + n, LetterNumberText(pad.Value)};
    case PadElement::Capacitor:
        return {"C" + n, LetterNumberText(pad.Value)};
    case PadElement::Resistor:
        return {"R" + n, LetterNumberText(pad.Value)};
    case PadElement::Library:
        // A library element takes its letter from its kind, since the pad's element type does not
        // tell an inductor from a capacitor.
        return {(pad.Kind == ElementKind::Inductor ? "L" : "C") + n, "lib " + LetterNumberText(pad.Value)};
    case PadElement::Part:
        return {"P" + n, "part"};
    case PadElement::Line:
        return {"TL" + n, LetterNumberText(pad.Line.Length) + "m"};
    case PadElement::Free:
    case PadElement::FreeInductor:
    case PadElement::FreeCapacitor:
        return {"?" + n, pad.Element == PadElement::Free           ? ""
                         : pad.Element == PadElement::FreeInductor ? "L"
                                                                   : "C"};
    // Links and opens get an empty label; the drawing functions return before they would use it.
    case PadElement::Thru:
    case PadElement::Open:
        break;
    }
    return {};
}

// An element given by its value alone counts as absent at 0: a link in series, nothing as a shunt.
bool Absent(const FootprintPad& pad) {
    // Only these types are judged by their value. A line, a part or a free pad is drawn even when
    // its value is 0.
    const bool valued = pad.Element == PadElement::Inductor || pad.Element == PadElement::Capacitor ||
                        pad.Element == PadElement::Resistor || pad.Element == PadElement::Library;
    return pad.Element == PadElement::Thru || pad.Element == PadElement::Open || (valued && pad.Value == 0);
}

// A series element centred at x on the line, `half` wide each side; the line runs to its ends.
void SeriesPad(Picture& p, const FootprintPad& pad, double x, double x0, double x1, const PadLabel& label) {
    // The symbol is 24 wide and has to fit its column: six pads leave 167 / 6 = 27.8 each, while
    // seven would leave only 23.9.
    constexpr double half = 12;
    // A plain wire over the whole column keeps the line unbroken, and no label is written.
    if (Absent(pad)) {
        p.Wire(x0, LineY, x1, LineY);
        return;
    }
    p.Wire(x0, LineY, x - half, LineY);
    p.Wire(x + half, LineY, x1, LineY);
    switch (pad.Element) {
    case PadElement::Inductor:
    case PadElement::Library:
        // A library inductor is drawn as a coil here; a library capacitor falls through to the
        // plates below.
        if (pad.Element == PadElement::Inductor || pad.Kind == ElementKind::Inductor) {
            // Three half circles of 8 make up the 24 between the wire ends, so the coil's width is
            // tied to `half`.
            p.Path("M" + N(x - half) + "," + N(LineY) + " a4,4 0 0 1 8,0 a4,4 0 0 1 8,0 a4,4 0 0 1 8,0");
            break;
        }
        [[fallthrough]];
    case PadElement::Capacitor:
        p.Wire(x - half, LineY, x - 3, LineY);
        p.Wire(x + 3, LineY, x + half, LineY);
        p.Line(x - 3, LineY - 11, x - 3, LineY + 11, 2.2);
        p.Line(x + 3, LineY - 11, x + 3, LineY + 11, 2.2);
        break;
    case PadElement::Resistor:
        // The steps add up to 24 across (2 + 5 * 4 + 2) and 0 down, so the zigzag ends exactly
        // where the right wire starts.
        p.Path("M" + N(x - half) + "," + N(LineY) + " l2,-5 l4,10 l4,-10 l4,10 l4,-10 l4,10 l2,-5",
               "fill=\"none\" stroke=\"#000\" stroke-width=\"1.6\" stroke-linejoin=\"miter\"");
        break;
    case PadElement::Line:
        p.Box(x - half, LineY - 5, 2 * half, 10, false);
        break;
    default: // a part file or a free pad
        // A solid outline marks a part, a dashed one a pad still free.
        p.Box(x - half, LineY - 7, 2 * half, 14, pad.Element != PadElement::Part);
        break;
    }
    p.Text(x, LineY - 14, 11, "middle", "italic", "normal", label.Name);
    p.Text(x, LineY + 24, 9, "middle", "normal", "normal", label.Value);
}

// A shunt element from the node at x on the line down to ground.
void ShuntPad(Picture& p, const FootprintPad& pad, double x, double x0, double x1, const PadLabel& label) {
    // The line passes through the column whatever the pad is, so an absent shunt leaves just this
    // wire.
    p.Wire(x0, LineY, x1, LineY);
    if (Absent(pad))
        return;
    // The body takes 30 of the height, from 114 to 144. Coil and zigzag are 24 high and need a
    // lead of 3 at each end to fill it.
    constexpr double top = 114;
    constexpr double bottom = 144;
    p.Dot(x, LineY, false);
    p.Wire(x, LineY, x, top);
    p.Wire(x, bottom, x, GroundY);
    p.Ground(x);
    // At 129, which puts the capacitor's plates at 126 and 132.
    const double mid = (top + bottom) / 2;
    switch (pad.Element) {
    case PadElement::Inductor:
    case PadElement::Library:
        if (pad.Element == PadElement::Inductor || pad.Kind == ElementKind::Inductor) {
            p.Wire(x, top, x, top + 3);
            p.Path("M" + N(x) + "," + N(top + 3) + " a4,4 0 0 1 0,8 a4,4 0 0 1 0,8 a4,4 0 0 1 0,8");
            p.Wire(x, top + 27, x, bottom);
            break;
        }
        [[fallthrough]];
    case PadElement::Capacitor:
        p.Wire(x, top, x, mid - 3);
        p.Wire(x, mid + 3, x, bottom);
        p.Line(x - 11, mid - 3, x + 11, mid - 3, 2.2);
        p.Line(x - 11, mid + 3, x + 11, mid + 3, 2.2);
        break;
    case PadElement::Resistor:
        // Downwards the steps sum to 24 and sideways to 0, which brings the end back onto the wire
        // at top + 27.
        p.Path("M" + N(x) + "," + N(top + 3) + " l5,2 l-10,4 l10,4 l-10,4 l10,4 l-10,4 l5,2",
               "fill=\"none\" stroke=\"#000\" stroke-width=\"1.6\" stroke-linejoin=\"miter\"");
        p.Wire(x, top, x, top + 3);
        p.Wire(x, top + 27, x, bottom);
        break;
    default: // a part file or a free pad
        p.Box(x - 7, top, 14, bottom - top, pad.Element != PadElement::Part);
        break;
    }
    // Beside the wire above the element, within the pad's own column.
    p.Text(x + 4, top - 14, 11, "start", "italic", "normal", label.Name);
    p.Text(x + 4, top - 3, 9, "start", "normal", "normal", label.Value);
}

} // namespace

std::string FootprintPictureSvg(const Footprint& pads) {
    Picture p;
    p.Box(38.5, 6.5, 174, 24, false);
    p.Text(125.5, 23, 12, "middle", "normal", "bold", "Footprint");
    p.Text(3, 71, 11, "start", "normal", "normal", "Test port");
    p.Wire(3, LineY, 37, LineY);
    // The arrowhead's tip is written as 38,80 and does not follow LineY; the two must be changed
    // together.
    p.Path("M38,80 l-8,-4 l0,8 z", "fill=\"#000\"");
    p.Text(248, 71, 11, "end", "normal", "normal", "DUT port");
    p.Wire(212, LineY, 248, LineY);
    // Pads beyond MostPads are left out of the picture.
    const std::size_t count = std::min(pads.size(), MostPads);
    if (count == 0)
        p.Wire(Left, LineY, Right, LineY);
    // Two pads get 83.5 each and are centred at 83.75 and 167.25. The lower bound of 1 avoids a
    // division by zero for an empty footprint.
    const double column = (Right - Left) / double(std::max<std::size_t>(count, 1));
    for (std::size_t i = 0; i < count; ++i) {
        const double x0 = Left + column * double(i);
        const double x = x0 + column / 2;
        const PadLabel label = LabelOf(pads[i], int(i) + 1);
        if (pads[i].Where == Position::Series)
            SeriesPad(p, pads[i], x, x0, x0 + column, label);
        else
            ShuntPad(p, pads[i], x, x0, x0 + column, label);
    }
    // The terminals come last so that their white centres cover the ends of the wires drawn by the
    // pads.
    p.Dot(Left, LineY, true);
    p.Dot(Right, LineY, true);
    // The white background precedes the collected elements, otherwise it would paint over them.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"251\" height=\"201\" viewBox=\"0 0 251 201\">\n"
           "  <rect width=\"251\" height=\"201\" fill=\"#fff\"/>\n" +
           p.Take() + "</svg>\n";
}

} // namespace zemra
