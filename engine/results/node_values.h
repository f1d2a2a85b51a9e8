// The values a node query shows: what each hand of both players is worth at a decision node when
// both players play their average strategies from there on, and what each of the acting player's
// actions is worth.
//
// Nothing is stored in the tree for this: the subtree below the node is walked on demand with the
// best-response walk's machinery (WalkGoal::AverageValues), so chance nodes, suit isomorphism,
// card removal and rake are handled exactly as when exploitability is measured.
#pragma once

#include <cstddef>
#include <utility>

#include "engine/base/aligned_array.h"
#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/solving/node_locks.h"
#include "engine/solving/walk_position.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// What the walk reads besides the tree; everything outlives the call.
struct NodeValueTables {
    const std::pair<ReverseLookUp, ReverseLookUp>& reverseLookUps;
    const HandStrengthTables& strengths;
    const Isomorphism& isomorphism;
    float rake = 0;
    float rakeCap = 0;
    const NodeLocks* locks = nullptr;  // null: nothing is locked
};

// Counterfactual values (chips x opponent reach, the walks' convention; see terminal_payoffs.h for
// the payoffs): for each hand, the sum over the opponent hands that share no card with it of their
// reach times the hand's payoff.
struct NodeCounterfactualValues {
    AlignedDynamicFixedArray<float> actions;  // acting player: A x H, entry a x H + h, per action taken
    AlignedDynamicFixedArray<float> other;    // the other player: its hand count, at the node
};

// Walks the subtree below node (at position, in the solver's orientation) once per action for the
// acting player and once for the other player, both playing their average strategies, in
// parallel on the calling thread's task arena. oopReach / ipReach: each player's reach at the node
// by hand index. Reads the node buffers under their locks and writes nothing, so it may run while
// a solve updates the tree (the values then mix iterations, as any read during a solve does).
// Errors: the first failure of any walk, as std::runtime_error naming it.
// Cost: two walks of the subtree (one per player), like one best-response measurement of it.
NodeCounterfactualValues averageStrategyValues(PostFlopPlayerActionNode& node, const WalkPosition& position,
                                               const float* oopReach, const float* ipReach,
                                               const NodeValueTables& tables);

}  // namespace Kestrune
