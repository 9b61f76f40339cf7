#pragma once

#include <cstdint>

namespace zemra {

// What an element is and where it sits, as the topologies and the footprints' pads say it.
enum class ElementKind { Inductor, Capacitor };
enum class Position { Series, Shunt };

// How an element's loss follows the frequency when it is given as a Q.
enum class LossLaw : std::int32_t { ConstantQ = 1, SkinEffect = 2 };
// How a part file was measured: the part between the two ports, or from the line to ground.
enum class PartFixture : std::int32_t { SeriesThru = 0, ShuntThru = 1 };

} // namespace zemra
