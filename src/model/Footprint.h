#pragma once

#include "model/ElementKinds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zemra {

// A footprint: the pads of a matching network from the test port towards the DUT, the circuit of a
// port whose code is FootprintCircuit. Its text, as model files keep it:
//
//     shunt C 1.5p Q=80@2.4G; series L 3.3n Q=40@2.4G; shunt open
//
// 1 to MostPads pads separated by ";", each a position, series or shunt, and an element:
//
//     L <value> [R=<ohm> | Q=<q>@<f>[,skin]]      an inductor, its loss a series resistance or a Q
//     C <value> [G=<S> | Q=<q>@<f>[,skin]]        a capacitor, its loss a parallel conductance or a Q
//     R <value>                                   a resistor
//     thru                                        a 0 ohm link (series only)
//     open                                        nothing fitted (shunt only)
//     part:<file>@series | part:<file>@shunt      a part file measured series-thru or shunt-thru
//     library:<folder>@<fixture> L|C <value>      the part of a folder of part files nearest the value
//     line Z0=<ohm> len=<m> eeff=<x> [loss=<dB/m>@<f>]   a transmission line (series only)
//     ?  ?L  ?C                                   free for the search: L, C, or thru in series and
//                                                 open as a shunt; an inductor; a capacitor
//
// A value is a number that may end in a multiplier letter (3.3n, 1.5p, 2k, 12m; see
// ParseLetterNumber), read and written locale-free; element values are 0 or more within the ranges
// of ValueRanges.h, and 0 is the absent element (a link in series, nothing as a shunt), as in the
// topologies. Without R=, G= or Q= an element is lossless. A Q gives the loss by the constant-Q law,
// with ",skin" by the skin effect's (see LossFromQ). A name with white space, ";", "@" or a double
// quote, or an empty one, is written in double quotes, a double quote in it twice:
// part:"my parts/C 1p5.s2p"@shunt. The words, keys and fixture are read in any case.
inline constexpr std::size_t MostPads = 5;

enum class PadElement : std::uint8_t {
    Inductor,
    Capacitor,
    Resistor,
    Thru,
    Open,
    Part,
    Library,
    Line,
    Free,          // ?
    FreeInductor,  // ?L
    FreeCapacitor, // ?C
};

// A TEM transmission line: characteristic impedance (ohm), length (metre), effective relative
// permittivity, and its conductor loss in dB per metre at a frequency (lossless at 0 dB; the
// frequency is then 0). See LineChain for what it computes to.
struct TransmissionLine {
    double Z0 = 50;
    double Length = 0;
    double Eeff = 1;
    double LossDb = 0;
    double LossFrequency = 0;

    friend bool operator==(const TransmissionLine&, const TransmissionLine&) = default;
};

// One pad. Only the fields of its element mean anything; the others keep their defaults.
struct FootprintPad {
    Position Where = Position::Series;
    PadElement Element = PadElement::Thru;
    // Henry, farad or ohm; of a library, the value its part is picked nearest to.
    double Value = 0;
    // An inductor's series resistance (ohm) or a capacitor's parallel conductance (S), unless Q > 0.
    double Loss = 0;
    double Q = 0;
    double QFrequency = 0; // hertz
    LossLaw Law = LossLaw::ConstantQ;
    // The part file or the library's folder, and the fixture its parts were measured in.
    std::string File;
    PartFixture Fixture = PartFixture::SeriesThru;
    // The kind of a library's parts.
    ElementKind Kind = ElementKind::Inductor;
    TransmissionLine Line{};

    friend bool operator==(const FootprintPad&, const FootprintPad&) = default;
};

// The pads from the test port towards the DUT.
using Footprint = std::vector<FootprintPad>;

// Whether the pad is free for the search: ?, ?L or ?C.
bool IsFree(const FootprintPad& pad);
// Why the footprint cannot be computed for a free pad, naming the first ("pad 2 (series ?L) is free
// for the search: its element must be chosen first"), or an empty text.
std::string FreePadProblem(const Footprint& footprint);

// Reads a footprint's text into `footprint`. Returns why it cannot, naming the pad at fault ("pad 2:
// thru is a series element, not a shunt one"), or an empty text once it is read; a text that does not
// parse leaves `footprint` as it was.
std::string ParseFootprint(std::string_view text, Footprint& footprint);

// Why the footprint is not one ParseFootprint can give, or an empty text: no pad or more than
// MostPads, an element in a position it has no place in, a value outside its range, or a name that
// is empty or holds a control character.
std::string FootprintProblem(const Footprint& footprint);

// The text of a footprint FootprintProblem finds nothing wrong with, which ParseFootprint reads back
// as the same footprint: each number in its shortest form with a multiplier letter (LetterNumberText),
// the pads separated by "; ".
std::string FootprintText(const Footprint& footprint);

} // namespace zemra
