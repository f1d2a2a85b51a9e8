// Expansion of a spot's whole betting tree, or a count of what it would contain.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/first_error.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/tree/active_game_state.h"
#include "engine/tree/build_counters.h"
#include "engine/tree/game_node.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// Settings shared by every call of one build or count.
struct TreeBuildOptions {
    // Records the first exception any call catches; every call that finds it set returns at once.
    FirstError* errors = nullptr;
    // Read on entry to every call; a set flag makes the call return zero counters.
    const std::atomic<bool>* cancelFlag = nullptr;
    std::uint16_t oopHands = 0;  // OOP's number of hands (the H of OOP's decisions)
    std::uint16_t ipHands = 0;
    // Count what would be built without creating any node.
    bool countOnly = false;
    // Turn and river cards are dealt only when they are their own representative; null deals all.
    const Isomorphism* isomorphism = nullptr;
    // The tree's statistics, counted as nodes are added; null counts nothing.
    CFRNodeMemoryTracker* tracker = nullptr;
    // Count the learning buffers as 16-bit entries with row scales instead of floats.
    bool compressedStorage = false;
};

// The recursive fork-join expansion: every tree edge is one task of its parent's task group and
// a parent joins its tasks before it returns, so the recursion is as deep as the tree while the
// work spreads over every worker of the task arena the caller runs it in.
class PostFlopTreeBuilder {
public:
    using ActiveGameState = Kestrune::ActiveGameState;

    PostFlopTreeBuilder() = delete;

    // Adds the whole subtree below node, the node of state: a PostFlopPlayerActionNode when a
    // player is to act, a ChanceNode when a card is to be dealt; ignored (may be null) when
    // counting. A node of the wrong kind is a std::bad_cast. Never throws: an exception in any call
    // is recorded in options.errors and that call answers zero counters. The errors and cancelFlag
    // pointers must be set. Cost: one task per edge; a count allocates no nodes.
    static BuildCounters buildTree(const TreeBuildOptions& options, GameNode* node, const ActiveGameState& state);

    struct NewNode {
        BuildCounters counters;      // exactly one of the three node counters is 1
        ActiveGameState childState;  // state after the action
    };

    // Applies action (with amount, by player) to a copy of state and, unless countOnly, adds the
    // child it leads to below node: a decision of the next player, a chance node when the street
    // closes or a fold leaves cards to deal, a leaf when the hand is over.
    static NewNode addNewNode(PostFlopPlayerActionNode* node, const ActiveGameState& state, Player player,
                              PostFlopActionsEnum action, std::uint64_t amount, bool countOnly,
                              CFRNodeMemoryTracker* tracker = nullptr);
};

}  // namespace Kestrune
