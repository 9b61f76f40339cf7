#pragma once

#include "model/Footprint.h"

#include <string>

namespace zemra {

// The schematic of a footprint as an SVG picture of the size and style of the topologies' pictures
// (251 x 201): the line from the test port to the DUT port with each pad in its column, a series
// element on the line and a shunt one from the line to ground, named by its letter and pad number with
// its value beneath. A link, an open and a free pad show as such; nothing is read from a part file.
std::string FootprintPictureSvg(const Footprint& pads);

} // namespace zemra
