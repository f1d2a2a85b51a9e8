// Discounted CFR with alternating, hand-vectorised walks: every walk carries, for all of the
// walking player's hands at once, the counterfactual value given the opponent's reach, so each
// node is visited once per walk. Every tree edge is one task; a node joins its children before
// combining their values.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/base/first_error.h"
#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/solving/discount_params.h"
#include "engine/solving/node_locks.h"
#include "engine/solving/showdown_plan.h"
#include "engine/solving/walk_position.h"
#include "engine/tree/game_node.h"
#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/node_memory.h"

namespace Kestrune {

// What stays the same for every call of one walk. Everything pointed to outlives the walk.
struct CFRWalk {
    Player traverser = OOP;
    std::size_t traverserHands = 0;
    std::size_t opponentHands = 0;
    const ReverseLookUp* traverserLookUp = nullptr;
    const ReverseLookUp* opponentLookUp = nullptr;
    const HandStrengthTables* strengths = nullptr;
    const Isomorphism* isomorphism = nullptr;
    DiscountParams discount;
    float rake = 0;
    float rakeCap = 0;
    bool vectorSwitch = false;
    FirstError* errors = nullptr;                  // records the first exception any call catches
    NodeMemory* memory = nullptr;                  // the tree's node buffer block and statistics
    const ShowdownPlans* showdownPlans = nullptr;  // optional: faster showdowns, same values
    const NodeLocks* locks = nullptr;              // null: nothing is locked
};

class TwoPlayerCFR {
public:
    TwoPlayerCFR() = delete;

    // Writes the traverser's counterfactual values at node into result (traverserHands entries,
    // zero-filled by the caller). Never throws: a failure is recorded in walk.errors and leaves result
    // partly written. At the traverser's decisions it updates regrets and strategy sums.
    static void cfr(const CFRWalk& walk, float* result, GameNode* node, const WalkPosition& position,
                    const float* opponentReach);

    // The chance-node step: deals each representative card as its own task, fills the other cards
    // from their representative through the solver swap lists, and sums over all 52 cards.
    static void calculateChanceNode(const CFRWalk& walk, float* result, const ChanceNode& node,
                                    const WalkPosition& position, const float* opponentReach);

    // What the chance-node step needs to know about the walk.
    struct ChanceWalk {
        Player player = OOP;  // whose values the walk computes
        std::size_t hands = 0;
        std::size_t opponentHands = 0;
        const Isomorphism* isomorphism = nullptr;
        bool reachVectorSwitch = false;  // kernel form of the reach product
        bool vectorSwitch = false;       // kernel form of the sum over cards
    };

    // The chance-node step shared by the CFR and best-response walks: deals each representative
    // card as a task (walkChild(values, child, position, reach) fills that card's values), copies
    // the other cards' values from their representative, and adds every card's values to result.
    template <typename WalkChild>
    static void walkChanceNode(const ChanceWalk& chance, float* result, const ChanceNode& node,
                               const WalkPosition& position, const float* opponentReach, WalkChild walkChild);

    // Per-card values of the cards that are not their own representative: a copy of the
    // representative's array with the player's solver swap list applied, written to the card's
    // slot of storage (52 x hands floats, slot card - 1) and pointed to from perCard. Slots whose
    // representative has no values stay null (zero).
    static void fillIsomorphicCards(const Isomorphism& isomorphism, Player player, BoardCard boardCard,
                                    const Board& board, std::array<float*, kDeckSize>& perCard, float* storage,
                                    std::size_t hands);
};

}  // namespace Kestrune

#include "engine/solving/two_player_cfr_inl.h"
