/*
 * Turns a port's circuit into bill-of-materials rows and those rows into CSV text. PortBom picks
 * the footprint walk or the topology walk by circuit code. Both build rows through the shared
 * helpers for part files and libraries, then stamp pad number and position themselves, because the
 * helpers know neither. BomCsv works from finished rows alone and needs no model or file.
 */
#include "tuning/Bom.h"

#include "fileio/FileReadError.h"
#include "model/ElementScales.h"
#include "model/Footprint.h"
#include "model/Topology.h"
#include "text/Numbers.h"
#include "touchstone/PartFiles.h"
#include "tuning/BandYield.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace zemra {
namespace {

// Any kind but Inductor comes out as "C"; the "R" of a resistor pad is written directly in
// FootprintRows.
std::string_view KindLetter(ElementKind kind) {
    return kind == ElementKind::Inductor ? "L" : "C";
}

// A model file written on Windows separates folders by "\", one written elsewhere by "/"; either
// names the same part.
std::string FileNameOf(const std::string& path) {
    // Searching for both separators at once cuts at whichever comes last: "lib/murata\a.s2p" gives
    // "a.s2p".
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The test is for presence, not for a nonzero figure, so a library stating a tolerance of 0 keeps
// it instead of falling back to the mode's.
std::optional<double> LibraryTolerance(const PartLibrary& library, std::int32_t mode) {
    const std::optional<double> own = library.Tolerance();
    return own ? *own : DefaultTolerance(mode);
}

// A library's part nearest the value moved by `steps`, as the circuit computation picks it.
BomRow LibraryRow(const PartLibrary& library, ElementKind kind, double value, int steps, std::int32_t mode) {
    // The row takes the picked part's own value, which may differ from the one asked for. Without
    // a part there is nothing to list, so the whole bill fails rather than missing a line.
    const LibraryPart* part = library.Pick(value, steps);
    if (part == nullptr)
        throw FileReadError(0, "the part library holds no part of its kind", library.Folder());
    BomRow row;
    row.Element = KindLetter(kind);
    row.Value = part->Value;
    row.Tolerance = LibraryTolerance(library, mode);
    row.PartFile = FileNameOf(part->Part->FileName());
    return row;
}

// A part file as the element it measures: the kind its reactance has at its PartValueFrequency.
BomRow PartFileRow(const PartData& part, std::optional<ElementKind> kind) {
    BomRow row;
    row.Element = "part";
    row.PartFile = FileNameOf(part.FileName());
    const double at = PartValueFrequency(part);
    // Written as a negation so that NaN is caught too. The row then keeps "part" and a value of 0,
    // but still names the file.
    if (!(at > 0))
        return row;
    // The first kind that gives a positive, finite value wins. When the caller states a kind only
    // that one is tried, so a file that does not measure as the slot's kind stays "part" instead
    // of being listed as the other.
    for (ElementKind candidate : {ElementKind::Inductor, ElementKind::Capacitor}) {
        if (kind && *kind != candidate)
            continue;
        const double value = EquivalentValue(part, candidate, at);
        if (value > 0 && std::isfinite(value)) {
            row.Element = KindLetter(candidate);
            row.Value = value;
            break;
        }
    }
    return row;
}

void TopologyRows(const TopologyLayout& layout, const PortModel& model, const PortParts& parts,
                  std::vector<BomRow>& rows) {
    int place = 0;
    for (const CircuitElement* element : layout.Elements()) {
        // Counted before anything can be skipped: with the first element left out, the second is
        // still listed as 2.
        ++place;
        const SlotParts& stored = parts[element->Value];
        const double value = EffectiveValue(model, element->Value);
        std::optional<BomRow> row;
        // A part file takes precedence over a library, and a library over the plain value.
        if (!stored.Part.empty()) {
            row = PartFileRow(*CachedPartFile(stored.Part, stored.FixtureKind()), element->Kind);
        } else if (!stored.Library.empty()) {
            // The library is given the base value and the slider's steps separately, so the base
            // decides whether the element exists; at 0 the library is not even opened.
            if (model.Base(element->Value) != 0)
                row = LibraryRow(*CachedPartLibrary(stored.Library, element->Kind, stored.FixtureKind()),
                                 element->Kind, model.Base(element->Value), model.Track(element->Value),
                                 model.Mode);
        } else if (value != 0) {
            // The initialisers follow BomRow's field order; the leading 0 and the empty position
            // are overwritten below.
            row = BomRow{0, {}, std::string(KindLetter(element->Kind)), value, DefaultTolerance(model.Mode),
                         {}};
        }
        if (!row)
            continue;
        row->Pad = place;
        row->Where = element->Where;
        rows.push_back(std::move(*row));
    }
}

void FootprintRows(const PortModel& model, std::vector<BomRow>& rows) {
    // Checked before any row is built, so a free pad is reported before part files are read.
    if (const std::string problem = FreePadProblem(model.Pads); !problem.empty())
        throw BomError(problem);
    int number = 0;
    for (const FootprintPad& pad : model.Pads) {
        // Pads without a row use up a number as well: an inductor, a thru and a capacitor give
        // rows 1 and 3.
        ++number;
        std::optional<BomRow> row;
        switch (pad.Element) {
        case PadElement::Inductor:
        case PadElement::Capacitor:
        case PadElement::Resistor:
            if (pad.Value != 0)
                row = BomRow{0,
                             {},
                             pad.Element == PadElement::Inductor    ? "L"
                             : pad.Element == PadElement::Capacitor ? "C"
                                                                    : "R",
                             pad.Value,
                             DefaultTolerance(model.Mode),
                             {}};
            break;
        case PadElement::Part:
            // A part pad states no kind, so the measurement alone decides between "L" and "C".
            row = PartFileRow(*CachedPartFile(pad.File, pad.Fixture), std::nullopt);
            break;
        case PadElement::Library:
            // A pad has no slider, hence 0 steps: the part nearest the pad's own value is listed.
            if (pad.Value != 0)
                row = LibraryRow(*CachedPartLibrary(pad.File, pad.Kind, pad.Fixture), pad.Kind, pad.Value, 0,
                                 model.Mode);
            break;
        case PadElement::Thru:
        case PadElement::Open:
        case PadElement::Line:
        case PadElement::Free:
        case PadElement::FreeInductor:
        case PadElement::FreeCapacitor:
            break;
        }
        if (!row)
            continue;
        row->Pad = number;
        row->Where = pad.Where;
        rows.push_back(std::move(*row));
    }
}

// The share times 100 carries a rounding error in its last digits (0.07 * 100 is 7.000000000000001):
// a percentage is written to 12 significant digits.
std::string PercentText(double share) {
    // Twelve digits with sign, point and exponent fit well within 32 characters. to_chars writes
    // no terminator, so the string's length comes from the end pointer; a share of 0.07 gives "7".
    std::array<char, 32> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), share * 100, std::chars_format::general, 12);
    return std::string(text.data(), end.ptr);
}

// An empty unit also tells BomCsv that the row is not a measured or valued element.
std::string_view UnitOf(const BomRow& row) {
    if (row.Element == "L")
        return "H";
    if (row.Element == "C")
        return "F";
    if (row.Element == "R")
        return "ohm";
    return {};
}

// Blanks at either end force quotes because a reader may trim them otherwise. A field a"b is
// written as "a""b".
void PutField(std::string& out, std::string_view field) {
    const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!field.empty() && (field.front() == ' ' || field.front() == '\t' ||
                                            field.back() == ' ' || field.back() == '\t'));
    if (!quoted) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::vector<BomRow> PortBom(const PortModel& model, const PortParts& parts) {
    std::vector<BomRow> rows;
    // The footprint code is tested before the topology lookup; a code that neither recognises
    // leaves the list empty.
    if (model.Circuit == FootprintCircuit)
        FootprintRows(model, rows);
    else if (const TopologyLayout* layout = TopologyOf(model.Circuit))
        TopologyRows(*layout, model, parts, rows);
    return rows;
}

std::string BomCsv(std::span<const BomRow> rows) {
    std::string out = "pad,position,element,value,unit,tolerance_percent,part_file\n";
    for (const BomRow& row : rows) {
        out += std::to_string(row.Pad);
        out += row.Where == Position::Series ? ",series," : ",shunt,";
        PutField(out, row.Element);
        out += ',';
        // A "part" row with no value gets an empty field, as a 0 would read as a measured value.
        if (!UnitOf(row).empty() || row.Value != 0)
            out += LetterNumberText(row.Value);
        out += ',';
        out += UnitOf(row);
        out += ',';
        // Presence is tested, so a tolerance of 0 is written as 0 and differs from none.
        if (row.Tolerance)
            out += PercentText(*row.Tolerance);
        out += ',';
        PutField(out, row.PartFile);
        out += '\n';
    }
    return out;
}

} // namespace zemra
