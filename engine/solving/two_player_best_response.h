// Best response against the average strategy, and the exploitability it measures.
//
// Each player's walk lets that player pick, hand by hand, the best action at each of its own
// decisions while the other plays its average strategy; like the CFR walk it is vectorised over
// the walking player's hands, carries only the opponent's reach, runs one task per tree edge and
// writes nothing into the tree. The same walk, with the walking player on its average strategy
// too, values the strategy profile a node query shows (WalkGoal::AverageValues).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/base/first_error.h"
#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/solving/node_locks.h"
#include "engine/solving/showdown_plan.h"
#include "engine/solving/walk_position.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/game_node.h"

namespace Kestrune {

// What a walk of TwoPlayerBestResponse computes for its player.
enum class WalkGoal : std::uint8_t {
    BestResponse,    // the player's best response to the other's average strategy
    RakeOfAverages,  // minus the rake both players pay when both play their average strategies
    AverageValues,   // the player's values when both players play their average strategies
};

struct BestResponseWalk {
    Player player = OOP;  // the best-responding player
    std::size_t playerHands = 0;
    std::size_t opponentHands = 0;
    const ReverseLookUp* playerLookUp = nullptr;
    const ReverseLookUp* opponentLookUp = nullptr;
    const HandStrengthTables* strengths = nullptr;
    const Isomorphism* isomorphism = nullptr;
    float rake = 0;
    float rakeCap = 0;
    bool vectorSwitch = false;
    FirstError* errors = nullptr;                  // records the first failure of any call
    const ShowdownPlans* showdownPlans = nullptr;  // optional: faster showdowns, same values
    WalkGoal goal = WalkGoal::BestResponse;
    // Null: nothing is locked. Locked hands play their lock in every goal: the best response may
    // change only what is not locked.
    const NodeLocks* locks = nullptr;
};

// Everything one exploitability measurement reads. Arrays are indexed by hand index.
struct ExploitabilityInputs {
    GameNode* root = nullptr;
    const PostFlopStartingGameState* startingState = nullptr;
    const ReverseLookUp* oopLookUp = nullptr;
    const ReverseLookUp* ipLookUp = nullptr;
    const float* oopWeights = nullptr;  // range weights
    const float* ipWeights = nullptr;
    std::size_t oopHands = 0;
    std::size_t ipHands = 0;
    const HandStrengthTables* strengths = nullptr;
    const Isomorphism* isomorphism = nullptr;
    double totalMatchupWeight = 0;  // calculateCombinations of the spot
    bool vectorSwitch = false;
    const ShowdownPlans* showdownPlans = nullptr;  // optional
    const NodeLocks* locks = nullptr;              // null: nothing is locked
};

class TwoPlayerBestResponse {
public:
    TwoPlayerBestResponse() = delete;

    // Exploitability in chips per unit of matchup weight (not yet relative to the pot): half of
    // (BR0 - V0) + (BR1 - V1), each best response measured against the value of the average
    // strategy profile it responds to. With locks it is that of the restricted game: neither best
    // response may change a locked hand's strategy. Without rake V0 + V1 = 0 and only the two best-response
    // walks run; with rake V0 + V1 is minus the rake the average profile pays, found by one more
    // walk beside them. Never negative. Walk failures are recorded in errors.
    static double calculateExploitability(const ExploitabilityInputs& in, FirstError& errors);

    // The player's counterfactual values at node for walk.goal into result (playerHands,
    // zero-filled). Never throws: a failure is recorded in walk.errors.
    static void findBestResponse(const BestResponseWalk& walk, float* result, GameNode* node,
                                 const WalkPosition& position, const float* opponentReach);

    static void calculateChanceNode(const BestResponseWalk& walk, float* result, const ChanceNode& node,
                                    const WalkPosition& position, const float* opponentReach);
};

}  // namespace Kestrune
