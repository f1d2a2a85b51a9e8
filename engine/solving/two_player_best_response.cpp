#include "engine/solving/two_player_best_response.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>

#include <tbb/task_group.h>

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

    FloatArray average(actions * hands);
    allAverageStrategies(node, average.data(), average.size(), walk.vectorSwitch);

    FloatArray childBlock(actions * walk.playerHands);
    std::array<const float*, 256> childValues{};
    if (actions > childValues.size()) throw std::length_error("too many actions at one decision");
    for (std::size_t a = 0; a < actions; ++a) childValues[a] = childBlock.data() + a * walk.playerHands;

    tbb::task_group group;
    for (std::size_t a = 0; a < actions; ++a) {
        group.run([&, a] {
            try {
                WalkPosition child = position;
                const bool folds = node.actions()[a] == PostFlopActionsEnum::FOLD;
                child.traverserFolded = position.traverserFolded || (playerActs && folds);
                child.opponentFolded = position.opponentFolded || (!playerActs && folds);
                if (const std::uint32_t bet = node.bets()[a]; bet != 0) (actor == OOP ? child.oopBet : child.ipBet) = bet;
                float* out = childBlock.data() + a * walk.playerHands;
                if (playerActs) {
                    TwoPlayerBestResponse::findBestResponse(walk, out, node.actionNodes()[a], child, opponentReach);
                } else {
                    FloatArray reach(walk.opponentHands);
                    Dispatch::generateNewOpponentReachProbabilities(walk.vectorSwitch, reach.data(), opponentReach,
                                                                    average.data() + a * hands, walk.opponentHands);
                    TwoPlayerBestResponse::findBestResponse(walk, out, node.actionNodes()[a], child, reach.data());
                }
            } catch (...) {
                walk.errors->capture();
            }
        });
    }
    group.wait();

    if (playerActs) {
        Dispatch::maxOverActions(walk.vectorSwitch, result, childValues.data(), actions, walk.playerHands);
    } else {
        Dispatch::generateOpponentPayOff(walk.vectorSwitch, result, childValues.data(), actions, walk.playerHands);
    }
}

// Range-weighted sum of values over M, rounded to float.
float weightedValue(const float* weights, const float* values, std::size_t n, double total) {
    double sum = 0;
    for (std::size_t h = 0; h < n; ++h) sum += static_cast<double>(weights[h] * values[h]);
    return static_cast<float>(sum / total);
}

}  // namespace

void TwoPlayerBestResponse::findBestResponse(const BestResponseWalk& walk, float* result, GameNode* node,
                                             const WalkPosition& position, const float* opponentReach) {
    try {
        if (const auto* decision = dynamic_cast<const PostFlopPlayerActionNode*>(node)) {
            decisionNode(walk, result, *decision, position, opponentReach);
        } else if (const auto* chance = dynamic_cast<const ChanceNode*>(node)) {
            if (position.traverserFolded || position.opponentFolded) {
                calculateFoldOverRemainingCards(result, walk.player, position, *walk.playerLookUp,
                                                *walk.opponentLookUp, opponentReach);
            } else {
                calculateChanceNode(walk, result, *chance, position, opponentReach);
            }
        } else if (dynamic_cast<const TerminalNode*>(node) != nullptr) {
            calculateTerminalNode(result, walk.player, position, *walk.opponentLookUp, opponentReach, *walk.strengths,
                                  walk.rake, walk.rakeCap, walk.showdownPlans);
        } else {
            throw std::bad_cast();
        }
    } catch (...) {
        walk.errors->capture();
    }
}

void TwoPlayerBestResponse::calculateChanceNode(const BestResponseWalk& walk, float* result, const ChanceNode& node,
                                                const WalkPosition& position, const float* opponentReach) {
    try {
        // The reach product always takes the vector form; the sum follows the switch.
        const TwoPlayerCFR::ChanceWalk chance{walk.player, walk.playerHands, walk.opponentHands, walk.isomorphism,
                                            /*reachVectorSwitch=*/true, walk.vectorSwitch};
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
    FloatArray best[2] = {FloatArray(in.oopHands), FloatArray(in.ipHands)};
    const BestResponseWalk walks[2] = {
        {OOP, in.oopHands, in.ipHands, in.oopLookUp, in.ipLookUp, in.strengths, in.isomorphism,
         static_cast<float>(state.rake()), static_cast<float>(state.rakeCap()), in.vectorSwitch, &errors,
         in.showdownPlans},
        {IP, in.ipHands, in.oopHands, in.ipLookUp, in.oopLookUp, in.strengths, in.isomorphism,
         static_cast<float>(state.rake()), static_cast<float>(state.rakeCap()), in.vectorSwitch, &errors,
         in.showdownPlans},
    };
    tbb::task_group group;
    group.run([&] { findBestResponse(walks[0], best[0].data(), in.root, root, in.ipWeights); });
    group.run([&] { findBestResponse(walks[1], best[1].data(), in.root, root, in.oopWeights); });
    group.wait();

    const float br0 = weightedValue(in.oopWeights, best[0].data(), in.oopHands, in.totalMatchupWeight);
    const float br1 = weightedValue(in.ipWeights, best[1].data(), in.ipHands, in.totalMatchupWeight);
    float gap = br0 + br1;
    if (state.rake() != 0) {
        const float v0 = weightedValue(in.oopWeights, in.oopValues, in.oopHands, in.totalMatchupWeight);
        const float v1 = weightedValue(in.ipWeights, in.ipValues, in.ipHands, in.totalMatchupWeight);
        gap = (br0 - v0) + (br1 - v1);
    }
    return std::abs(static_cast<double>(gap * 0.5f));
}

}  // namespace Kestrune
