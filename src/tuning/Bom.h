#pragma once

#include "model/ElementKinds.h"
#include "model/ElementModels.h"
#include "model/PortModel.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemra {

// One fitted part of a port's circuit, as a bill of materials lists it.
struct BomRow {
    // The pad's number in the footprint, or the element's place from the test port in a topology
    // (1 the test port's element, 2 the one towards the DUT); both from 1.
    int Pad = 0;
    Position Where = Position::Series;
    // "L", "C" or "R"; a part file measured as neither an inductor nor a capacitor is "part".
    std::string Element;
    // Henry, farad or ohm. A part file's value is its equivalent value at its PartValueFrequency, a
    // library's part its value in the library.
    double Value = 0;
    // A share of the value: a library's own figure, else the port's mode's (DefaultTolerance); none
    // for a part file, which is the part measured.
    std::optional<double> Tolerance;
    // The name of the part file fitted (a library's part's file), without its folder; empty for an
    // element given by its value.
    std::string PartFile;

    friend bool operator==(const BomRow&, const BomRow&) = default;
};

// A footprint with a pad free for the search has no bill of materials yet; the message names the pad.
struct BomError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The fitted parts of a port, in order from the test port: a topology's (codes 0..8) two elements,
// or a footprint's (FootprintCircuit) pads. An element left out (a value of 0 without a part file),
// a thru, an open and a line (the board's own trace) fit nothing and have no row; a code outside both
// has no rows. Part files and libraries are read through the caches. Throws BomError for a free pad,
// TouchstoneReadError when a part file or library cannot be read and FileReadError when a library's
// own tolerance cannot be used.
std::vector<BomRow> PortBom(const PortModel& model, const PortParts& parts);

// The rows as CSV, one line each after a header, fields separated by "," and lines ended by "\n":
// pad, position ("series"/"shunt"), element, value with its multiplier letter (3.3n), unit (H, F,
// ohm), tolerance in percent (empty for none) and part file. Numbers are written the same in every
// locale; a field holding a comma, a double quote, a line break or leading or trailing white space
// is written in double quotes with each double quote in it twice.
std::string BomCsv(std::span<const BomRow> rows);

} // namespace zemra
