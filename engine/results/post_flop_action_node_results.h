// What a node query computes for one player at one decision node, and the reach weights it
// carries along the path.
#pragma once

#include <array>
#include <cstdint>

#include "engine/cards/canonical_hands.h"
#include "engine/evaluation/made_hand_categories.h"
#include "engine/base/aligned_array.h"

namespace Kestrune {

// Kind of the node a path ends at.
enum class NodeType : std::uint32_t { PLAYER_ACTION = 0, CHANCE = 1, TERMINAL = 2 };

// One player's reach weight of every combination, by canonical index: the range weight times the
// player's own strategy for every action it took on the path; 0 for combinations outside the
// player's hand list or holding a dealt card.
using ReachWeights = std::array<double, kNumCombinations>;

// Results of one decision node for one player: the acting player (strategies, per-action values
// and made hands as well) or the other player (numberOfActions 0: values only). Per-hand arrays
// are indexed by the player's hand index; made hands and weights by canonical index.
//
// EVs are chips the hand takes from the pot minus the chips it still puts in from the node on, at
// the node's reach, when both players play their average strategies; a hand not in play (matchup
// weight 0) has EV, equity and EQR 0.
struct PostFlopActionNodeResults {
    std::uint64_t numberOfHands = 0;           // H; 0 while nothing was computed
    std::uint64_t numberOfActions = 0;         // A
    AlignedDynamicFixedArray<float> strategies;  // A x H average strategy, entry a * H + h
    AlignedDynamicFixedArray<float> evs;         // H expected values (chips)
    AlignedDynamicFixedArray<float> equities;    // H, 0..1
    AlignedDynamicFixedArray<float> eqr;         // H equity realisation
    AlignedDynamicFixedArray<float> actionEvs;   // A x H: EV of taking action a, same convention as evs
    AlignedDynamicFixedArray<float> actionEqr;   // A x H: actionEvs / (equity x the EQR pot)
    // H: own reach x the opponent's reach compatible with the hand (see matchupWeights).
    AlignedDynamicFixedArray<double> matchupWeights;
    AlignedDynamicFixedArray<bool> madeHands;    // 1326 x 34 flags, row c = canonical index c
    // H flags, 1 for a hand on its node lock; empty when the node has no lock.
    AlignedDynamicFixedArray<std::uint8_t> locked;
    ReachWeights weights{};
};

}  // namespace Kestrune
