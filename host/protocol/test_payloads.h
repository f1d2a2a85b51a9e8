// Spot payloads shared by the host and command-line tests.
#pragma once

#include <cstdint>

#include "engine/cards/canonical_hands.h"
#include <variant>

#include "host/protocol/default_spot.h"
#include "host/protocol/percent_range.h"
#include "host/protocol/starting_params.h"

namespace Kestrune::Host::testing {

// The river spot of the tree's worked example: pot 100, stack 100, half-pot bets and pot raises
// for both players, no all-in, no thresholds or cap, the first 100 combinations off the board for
// both players; its tree needs 14 752 bytes.
inline IPostFlopStartingParameters workedRiverSpot() {
    IPostFlopStartingParameters p = defaultStartingParams();
    p.startingPot = 100;
    p.effectiveStack = 100;
    p.allInThreshold = 0;
    p.mergingThreshold = 0;
    p.maxNumberOfActions = 0;
    p.board = {52, 40, 34, 26, 44};
    p.oopRange.assign(kNumCombinations, 0.0);
    for (int i = 0, n = 0; n < 100; ++i) {
        const Hand& h = g_canonicalList[i];
        bool blocked = false;
        for (const std::uint8_t c : p.board) blocked = blocked || h[0] == c || h[1] == c;
        if (!blocked) {
            p.oopRange[i] = 1.0;
            ++n;
        }
    }
    p.ipRange = p.oopRange;
    for (const StreetGroup& g : kStreetGroups) p.*g.member = {{{0.5, 0}}, {{1.0, 0}}, false};
    return p;
}

// The default spot on its turn (Ah Jh Td 8d) with small ranges (8 % and 10 %) and no target: a
// tree with chance nodes that builds and solves in moments.
inline IPostFlopStartingParameters smallTurnSpot() {
    IPostFlopStartingParameters p = defaultStartingParams();
    const auto oop = std::get<RangeWeights>(generate_range_from_percent(0.08));
    const auto ip = std::get<RangeWeights>(generate_range_from_percent(0.1));
    p.oopRange = {oop.begin(), oop.end()};
    p.ipRange = {ip.begin(), ip.end()};
    p.board.pop_back();
    p.targetExploitability = 0;
    return p;
}

}  // namespace Kestrune::Host::testing
