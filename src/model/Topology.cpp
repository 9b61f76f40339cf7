/*
 * Holds the fixed description of each topology in a table indexed by the stored code. TopologyOf
 * guards the access, and TopologyName goes through it, so a code without a row gives a null layout
 * or an empty name.
 */
#include "model/Topology.h"

namespace zemra {

namespace {

using S = ElementSlot;
constexpr ElementKind Ind = ElementKind::Inductor;
constexpr ElementKind Cap = ElementKind::Capacitor;
constexpr Position Ser = Position::Series;
constexpr Position Sh = Position::Shunt;

// The rows must stay in the order of CircuitTopology. In the C-C and L-L circuits suffix 1 belongs
// to the series element and 2 to the shunt one, so code 6 lists C2 before C1.
constexpr std::array<TopologyLayout, TopologyCount> Layouts{{
    {"Series L - Shunt C", Layout::SeriesFirst, {S::L, S::R, Ind, Ser}, {S::C, S::G, Cap, Sh}},
    {"Shunt C - Series L", Layout::ShuntFirst, {S::C, S::G, Cap, Sh}, {S::L, S::R, Ind, Ser}},
    {"Shunt L - Series C", Layout::ShuntFirst, {S::L, S::R, Ind, Sh}, {S::C, S::G, Cap, Ser}},
    {"Series C - Shunt L", Layout::SeriesFirst, {S::C, S::G, Cap, Ser}, {S::L, S::R, Ind, Sh}},
    {"Shunt L - Shunt C", Layout::TwoShunts, {S::L, S::R, Ind, Sh}, {S::C, S::G, Cap, Sh}},
    {"Series C - Shunt C", Layout::SeriesFirst, {S::C1, S::G1, Cap, Ser}, {S::C2, S::G2, Cap, Sh}},
    {"Shunt C - Series C", Layout::ShuntFirst, {S::C2, S::G2, Cap, Sh}, {S::C1, S::G1, Cap, Ser}},
    {"Series L - Shunt L", Layout::SeriesFirst, {S::L1, S::R1, Ind, Ser}, {S::L2, S::R2, Ind, Sh}},
    {"Shunt L - Series L", Layout::ShuntFirst, {S::L2, S::R2, Ind, Sh}, {S::L1, S::R1, Ind, Ser}},
}};

} // namespace

const TopologyLayout* TopologyOf(std::int32_t topology) {
    // The range test precedes the cast, which would turn -1 into a huge index. FootprintCircuit
    // (9) also gives null.
    return IsTopology(topology) ? &Layouts[static_cast<std::size_t>(topology)] : nullptr;
}

std::string_view TopologyName(std::int32_t topology) {
    const TopologyLayout* layout = TopologyOf(topology);
    return layout != nullptr ? layout->Name : std::string_view{};
}

TComplex ReciprocalOf(TComplex z) {
    return TComplex{1.0, 0.0} / z;
}

} // namespace zemra
