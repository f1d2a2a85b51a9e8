#include "engine/solving/two_player_cfr.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include <tbb/task_group.h>

#include "engine/solving/decision_step.h"
#include "engine/solving/kernel_dispatch.h"
#include "engine/solving/node_operations.h"
#include "engine/solving/prefetch.h"
#include "engine/solving/scratch_arena.h"
#include "engine/solving/terminal_payoffs.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

using FloatArray = ScratchArray;

void decisionNode(const CFRWalk& walk, float* result, PostFlopPlayerActionNode& node, const WalkPosition& position,
                  const float* opponentReach) {
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    const bool traverserActs = node.playerIdx() == walk.traverser;
    node.allocateBuffer(walk.memory->buffers, &walk.memory->tracker);

    // The regrets come from main memory: ask for all their lines at once rather than letting the
    // first pass find them line by line. Buffers were handed out in the order the first walk
    // reached the nodes, which later walks repeat: the regrets of the node the walk most likely
    // reaches next follow this node's buffer, so their fetch starts now too.
    prefetchFloats(node.buffer(), regretPartFloats(node), /*forWriting=*/false);
    if (node.buffer() != nullptr) {
        prefetchFloats(node.buffer() + node.bufferLength(), regretPartFloats(node), /*forWriting=*/false);
    }
    FloatArray strategy(actions * hands, /*zero=*/false);  // written in full below
    allStrategies(node, strategy.data(), strategy.size(), walk.vectorSwitch);
    // Locked hands play their lock, as the traverser and as the opponent's reach.
    const NodeLock* lock = walk.locks == nullptr ? nullptr : walk.locks->find(node);
    if (lock != nullptr) applyLock(*lock, strategy.data());

    FloatArray childBlock(actions * walk.traverserHands);
    std::array<const float*, 256> childValues;  // the first `actions` are set below and read
    if (actions > childValues.size()) throw std::length_error("too many actions at one decision");
    for (std::size_t a = 0; a < actions; ++a) childValues[a] = childBlock.data() + a * walk.traverserHands;

    const DecisionStep step{walk.traverser, walk.traverserHands, walk.opponentHands, walk.vectorSwitch, walk.errors};
    const SharedFoldAndShowdown pair(step, node, position, opponentReach, strategy.data(), walk.rake,
                                     walk.showdownPlans, *walk.strengths, childBlock.data());
    walkDecisionChildren(step, node, position, opponentReach, strategy.data(), childBlock.data(),
                         [&](float* values, GameNode* child, const WalkPosition& below, const float* reach) {
                             if (!pair.value(child, values, below, reach)) {
                                 TwoPlayerCFR::cfr(walk, values, child, below, reach);
                             }
                         });

    if (!traverserActs) {
        Dispatch::generateOpponentPayOff(walk.vectorSwitch, result, childValues.data(), actions, walk.traverserHands);
        return;
    }
    // The regrets and sums were last touched before the whole subtree ran: start fetching them
    // while the node's values are formed from its children's.
    prefetchFloats(node.buffer(), node.bufferLength(), /*forWriting=*/true);
    Dispatch::generateTraverserPayOff(walk.vectorSwitch, result, strategy.data(), childValues.data(), actions, hands);
    FloatArray instant(actions * hands, /*zero=*/false);  // written in full below
    Dispatch::generateRegrets(walk.vectorSwitch, instant.data(), childValues.data(), result, actions, hands);
    if (lock != nullptr) {
        const LockedRegrets kept(node, *lock);
        updateAllRegrets(node, instant.data(), instant.size(), walk.discount, walk.vectorSwitch);
        kept.restore(node);
    } else {
        updateAllRegrets(node, instant.data(), instant.size(), walk.discount, walk.vectorSwitch);
    }
    updateAllStrategySums(node, strategy.data(), strategy.size(), walk.discount, walk.vectorSwitch);
}

}  // namespace

void TwoPlayerCFR::cfr(const CFRWalk& walk, float* result, GameNode* node, const WalkPosition& position,
                       const float* opponentReach) {
    // Catching here keeps exceptions from crossing the task group; the other children still run to
    // their end.
    try {
        if (node == nullptr) throw std::bad_cast();
        switch (node->kind()) {
            case NodeKind::PLAYER_ACTION:
                decisionNode(walk, result, *static_cast<PostFlopPlayerActionNode*>(node), position, opponentReach);
                break;
            case NodeKind::CHANCE:
                // Below a fold only the chips matter, not the cards still to come.
                if (position.traverserFolded || position.opponentFolded) {
                    // Skips the whole subtree below the chance node, so no card is dealt once a
                    // player has folded.
                    calculateFoldOverRemainingCards(result, walk.traverser, position, *walk.traverserLookUp,
                                                    *walk.opponentLookUp, opponentReach, walk.rake, walk.rakeCap);
                } else {
                    calculateChanceNode(walk, result, *static_cast<const ChanceNode*>(node), position, opponentReach);
                }
                break;
            case NodeKind::TERMINAL:
                calculateTerminalNode(result, walk.traverser, position, *walk.opponentLookUp, opponentReach,
                                      *walk.strengths, walk.rake, walk.rakeCap, walk.showdownPlans);
                break;
            default:
                throw std::bad_cast();
        }
    } catch (...) {
        walk.errors->capture();
    }
}

void TwoPlayerCFR::calculateChanceNode(const CFRWalk& walk, float* result, const ChanceNode& node,
                                       const WalkPosition& position, const float* opponentReach) {
    try {
        // Both kernel forms follow the walk's switch here, whereas the best-response walk fixes
        // the form of the reach product.
        const ChanceWalk chance{walk.traverser, walk.traverserHands, walk.opponentHands, walk.isomorphism,
                              walk.vectorSwitch, walk.vectorSwitch};
        walkChanceNode(chance, result, node, position, opponentReach,
                       [&](float* values, GameNode* child, const WalkPosition& dealt, const float* reach) {
                           cfr(walk, values, child, dealt, reach);
                       });
    } catch (...) {
        walk.errors->capture();
    }
}

}  // namespace Kestrune
