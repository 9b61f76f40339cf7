#pragma once

#include "model/ElementModels.h"
#include "model/PortModel.h"
#include "touchstone/TouchstoneReader.h"
#include "tuning/MatchSynthesis.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zemra {

// What the match finder is asked, by the Response window and by zemra-match alike: the values of
// each topology's circuit that match a load to 50 ohm at one frequency.
struct MatchQuery {
    double Frequency = 0;
    // The load at the DUT port: the DUT's at the frequency (interpolated, never extrapolated), or
    // without a DUT this reflection.
    std::shared_ptr<const DutData> Dut;
    TComplex Load{};
    // The topologies to solve, in the order they are listed.
    std::vector<std::int32_t> Topologies;
    PortModel Model{};                          // the port: its losses
    // lossless: every loss slot at 0 and no element models; typical parts: TypicalPartModels at the frequency
    MatchLosses Losses = MatchLosses::AsStored;
    std::int32_t Mode = 0;                      // the scale the snapped values follow
    // The port's element models (Q laws, part files, libraries); nullptr: its values alone.
    std::shared_ptr<const ElementModels> Elements;
};

// One topology's answer.
struct TopologyMatches {
    std::int32_t Topology = 0;
    std::vector<MatchSolution> Solutions;
    // Why the topology cannot be solved at the frequency: a part file held in it that does not cover
    // it; empty otherwise.
    std::string CoverageProblem;
    // The library parts of its elements that do not reach the frequency, which the finder passes over.
    std::vector<std::string> PartsLeftOut;
};

struct MatchFindings {
    // The frequency lies outside the DUT's frequencies: nothing was solved.
    bool OutsideDut = false;
    TComplex Load{};
    std::array<double, SlotCount> Values{};  // the values the solutions were found with (FinderValues)
    std::vector<TopologyMatches> Topologies; // in the query's order
    // The solution with the least snapped reflection, as (topology index, solution index); the first
    // of equals.
    std::optional<std::pair<std::size_t, std::size_t>> Best;
};

MatchFindings FindMatches(const MatchQuery& query);

// Whether the circuit's own losses take more than LossyMatchDb of the power with the exact values: a
// match made by burning power in them, which is offered but marked.
bool IsLossy(const MatchSolution& solution);

} // namespace zemra
