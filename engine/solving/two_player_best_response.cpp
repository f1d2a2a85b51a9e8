#include "engine/solving/two_player_best_response.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>

#include <tbb/task_group.h>

#include "engine/solving/decision_step.h"
#include "engine/solving/kernel_dispatch.h"
#include "engine/solving/node_operations.h"
#include "engine/solving/scratch_arena.h"
#include "engine/solving/terminal_payoffs.h"
#include "engine/solving/two_player_cfr.h"
#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

using FloatArray = ScratchArray;

void decisionNode(const BestResponseWalk& walk, float* result, const PostFlopPlayerActionNode& node,
                  const WalkPosition& position, const float* opponentReach) {
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    const auto actor = static_cast<Player>(node.playerIdx());
    const bool playerActs = actor == walk.player;

    // The best response takes the best action at the player's own decisions: the average strategy
    // is read only where the other player acts, or where both players play their averages.
    const bool averageRead = !playerActs || walk.goal != WalkGoal::BestResponse;
    // Zero-filled: a hand without a running average keeps its entries (0).
    FloatArray average(averageRead ? actions * hands : 0);
    const NodeLock* lock = walk.locks == nullptr ? nullptr : walk.locks->find(node);
    if (averageRead) {
        allAverageStrategies(node, average.data(), average.size(), walk.vectorSwitch);
        if (lock != nullptr) applyLock(*lock, average.data());
    }

    FloatArray childBlock(actions * walk.playerHands);
    std::array<const float*, 256> childValues;  // the first `actions` are set below and read
    if (actions > childValues.size()) throw std::length_error("too many actions at one decision");
    for (std::size_t a = 0; a < actions; ++a) childValues[a] = childBlock.data() + a * walk.playerHands;

    const DecisionStep step{walk.player, walk.playerHands, walk.opponentHands, walk.vectorSwitch, walk.errors};
    // The rake walk values its leaves by the rake alone: no fold and showdown to share there.
    const bool rakeOfAverages = walk.goal == WalkGoal::RakeOfAverages;
    const SharedFoldAndShowdown pair(step, node, position, opponentReach, average.data(), walk.rake,
                                     rakeOfAverages ? nullptr : walk.showdownPlans, *walk.strengths, childBlock.data());
    walkDecisionChildren(step, node, position, opponentReach, average.data(), childBlock.data(),
                         [&](float* values, GameNode* child, const WalkPosition& below, const float* reach) {
                             if (!pair.value(child, values, below, reach)) {
                                 TwoPlayerBestResponse::findBestResponse(walk, values, child, below, reach);
                             }
                         });

    if (playerActs && walk.goal != WalkGoal::BestResponse) {
        Dispatch::generateTraverserPayOff(walk.vectorSwitch, result, average.data(), childValues.data(), actions, hands);
    } else if (playerActs) {
        Dispatch::maxOverActions(walk.vectorSwitch, result, childValues.data(), actions, walk.playerHands);
        if (lock != nullptr) lockedHandValues(*lock, result, childValues.data());
    } else {
        Dispatch::generateOpponentPayOff(walk.vectorSwitch, result, childValues.data(), actions, walk.playerHands);
    }
}

// Range-weighted sum of values over M, rounded to float.
float weightedValue(const float* weights, const float* values, std::size_t n, double total) {
    // Products are formed in float and then summed and divided in double. Weights 0.5 and 1 with
    // values 4 and -1 over a total of 2 give (2 - 1) / 2 = 0.5. The total has to be nonzero.
    double sum = 0;
    for (std::size_t h = 0; h < n; ++h) sum += static_cast<double>(weights[h] * values[h]);
    return static_cast<float>(sum / total);
}

}  // namespace

void TwoPlayerBestResponse::findBestResponse(const BestResponseWalk& walk, float* result, GameNode* node,
                                             const WalkPosition& position, const float* opponentReach) {
    // Calls run inside parallel tasks, so an exception is caught at the node where it surfaces.
    // The parent then still combines its rows, though the failed one may be incomplete.
    try {
        // A null child is reported like an unknown kind, and has to be caught before kind() is
        // called on it.
        if (node == nullptr) throw std::bad_cast();
        const bool rakeOfAverages = walk.goal == WalkGoal::RakeOfAverages;
        switch (node->kind()) {
            case NodeKind::PLAYER_ACTION:
                // The static casts in this switch are unchecked, so kind() must agree with the
                // node's real type.
                decisionNode(walk, result, *static_cast<const PostFlopPlayerActionNode*>(node), position,
                             opponentReach);
                break;
            case NodeKind::CHANCE:
                // Below a fold only the chips matter, not the cards still to come.
                if ((position.traverserFolded || position.opponentFolded) && rakeOfAverages) {
                    // The rake goal has to be tested first: the plain fold condition of the next
                    // branch also holds for it.
                    calculateRakeOverRemainingCards(result, position, *walk.playerLookUp, *walk.opponentLookUp,
                                                    opponentReach, walk.rake, walk.rakeCap);
                } else if (position.traverserFolded || position.opponentFolded) {
                    calculateFoldOverRemainingCards(result, walk.player, position, *walk.playerLookUp,
                                                    *walk.opponentLookUp, opponentReach, walk.rake, walk.rakeCap);
                } else {
                    calculateChanceNode(walk, result, *static_cast<const ChanceNode*>(node), position, opponentReach);
                }
                break;
            case NodeKind::TERMINAL:
                if (rakeOfAverages) {
                    calculateRakeTerminalNode(result, walk.player, position, *walk.opponentLookUp, opponentReach,
                                              *walk.strengths, walk.rake, walk.rakeCap);
                } else {
                    // BestResponse and AverageValues share this payoff; they differ only at the
                    // player's own decisions.
                    calculateTerminalNode(result, walk.player, position, *walk.opponentLookUp, opponentReach,
                                          *walk.strengths, walk.rake, walk.rakeCap, walk.showdownPlans);
                }
                break;
            default:
                throw std::bad_cast();
        }
    } catch (...) {
        walk.errors->capture();
    }
}

void TwoPlayerBestResponse::calculateChanceNode(const BestResponseWalk& walk, float* result, const ChanceNode& node,
                                                const WalkPosition& position, const float* opponentReach) {
    // This step can also be called directly, so it keeps its own handler.
    try {
        // The reach product always takes the vector form; the sum follows the switch.
        const TwoPlayerCFR::ChanceWalk chance{walk.player, walk.playerHands, walk.opponentHands, walk.isomorphism,
                                            /*reachVectorSwitch=*/true, walk.vectorSwitch};
        // Dealing, copying and summing are shared with the CFR walk; only the recursion differs,
        // and the goal travels along inside walk.
        TwoPlayerCFR::walkChanceNode(chance, result, node, position, opponentReach,
                                     [&](float* values, GameNode* child, const WalkPosition& dealt, const float* reach) {
                                         findBestResponse(walk, values, child, dealt, reach);
                                     });
    } catch (...) {
        walk.errors->capture();
    }
}

double TwoPlayerBestResponse::calculateExploitability(const ExploitabilityInputs& in, FirstError& errors) {
    const PostFlopStartingGameState& state = *in.startingState;
    const WalkPosition root = WalkPosition::root(state);
    const bool raked = state.rake() != 0;
    FloatArray best[2] = {FloatArray(in.oopHands), FloatArray(in.ipHands)};
    const auto rake = static_cast<float>(state.rake());
    const auto rakeCap = static_cast<float>(state.rakeCap());
    const BestResponseWalk walks[2] = {
        {OOP, in.oopHands, in.ipHands, in.oopLookUp, in.ipLookUp, in.strengths, in.isomorphism, rake, rakeCap,
         in.vectorSwitch, &errors, in.showdownPlans, WalkGoal::BestResponse, in.locks},
        {IP, in.ipHands, in.oopHands, in.ipLookUp, in.oopLookUp, in.strengths, in.isomorphism, rake, rakeCap,
         in.vectorSwitch, &errors, in.showdownPlans, WalkGoal::BestResponse, in.locks},
    };
    BestResponseWalk rakeWalk = walks[0];
    rakeWalk.goal = WalkGoal::RakeOfAverages;
    FloatArray rakeValues(raked ? in.oopHands : 0);
    tbb::task_group group;
    group.run([&] { findBestResponse(walks[0], best[0].data(), in.root, root, in.ipWeights); });
    group.run([&] { findBestResponse(walks[1], best[1].data(), in.root, root, in.oopWeights); });
    if (raked) group.run([&] { findBestResponse(rakeWalk, rakeValues.data(), in.root, root, in.ipWeights); });
    group.wait();

    const float br0 = weightedValue(in.oopWeights, best[0].data(), in.oopHands, in.totalMatchupWeight);
    const float br1 = weightedValue(in.ipWeights, best[1].data(), in.ipHands, in.totalMatchupWeight);
    // V0 + V1: together the players lose exactly the rake the average profile pays.
    const float values = raked ? weightedValue(in.oopWeights, rakeValues.data(), in.oopHands, in.totalMatchupWeight) : 0.0f;
    const float gap = (br0 + br1) - values;
    return std::abs(static_cast<double>(gap * 0.5f));
}

}  // namespace Kestrune
