// The part of a decision-node visit that the CFR and the best-response walks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tbb/task_group.h>

#include "engine/base/first_error.h"
#include "engine/solving/kernel_dispatch.h"
#include "engine/solving/scratch_arena.h"
#include "engine/solving/walk_position.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// What the step needs to know about the walk.
struct DecisionStep {
    Player walker = OOP;  // whose values the walk computes
    std::size_t walkerHands = 0;
    std::size_t opponentHands = 0;
    bool vectorSwitch = false;
    FirstError* errors = nullptr;  // receives the failure of any action's task
};

// The position below action a of node for a walk by walker: a FOLD marks who folded, a bet or a
// raise sets the actor's commitment on the street.
inline WalkPosition positionAfterAction(const WalkPosition& position, const PostFlopPlayerActionNode& node,
                                        std::size_t a, Player walker) {
    WalkPosition child = position;
    const auto actor = static_cast<Player>(node.playerIdx());
    const bool folds = node.actions()[a] == PostFlopActionsEnum::FOLD;
    child.traverserFolded = position.traverserFolded || (actor == walker && folds);
    child.opponentFolded = position.opponentFolded || (actor != walker && folds);
    if (const std::uint32_t bet = node.bets()[a]; bet != 0) (actor == OOP ? child.oopBet : child.ipBet) = bet;
    return child;
}

// Walks every child of node as its own task and joins them: walkChild(values, child, position,
// reach) fills the action's slice of childBlock (walkerHands floats per action, in action order).
// Below the walker's own actions the opponent's reach is unchanged; below the opponent's it is
// scaled by actingStrategy (the node's A x H strategy the walk plays for the opponent; unread
// when the walker acts). A task that throws is recorded in step.errors; the others still run.
template <typename WalkChild>
void walkDecisionChildren(const DecisionStep& step, const PostFlopPlayerActionNode& node, const WalkPosition& position,
                          const float* opponentReach, const float* actingStrategy, float* childBlock,
                          WalkChild walkChild) {
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    const bool walkerActs = node.playerIdx() == step.walker;
    const auto run = [&](std::size_t a) {
        try {
            const WalkPosition child = positionAfterAction(position, node, a, step.walker);
            float* out = childBlock + a * step.walkerHands;
            if (walkerActs) {
                walkChild(out, node.actionNodes()[a], child, opponentReach);
            } else {
                // Every entry is written: no zero fill.
                ScratchArray reach(step.opponentHands, /*zero=*/false);
                Dispatch::generateNewOpponentReachProbabilities(step.vectorSwitch, reach.data(), opponentReach,
                                                                actingStrategy + a * hands, step.opponentHands);
                walkChild(out, node.actionNodes()[a], child, reach.data());
            }
        } catch (...) {
            step.errors->capture();
        }
    };
    // Subtrees become tasks; leaves (a few microseconds of work, less than a task's bookkeeping
    // is worth) and the last subtree run on this thread, which would otherwise only wait. Each
    // child writes its own slice, so where it runs changes no value.
    const std::span<GameNode* const> children = node.actionNodes();
    const auto isLeaf = [&](std::size_t a) {
        return children[a] != nullptr && children[a]->kind() == NodeKind::TERMINAL;
    };
    std::size_t inlineSubtree = actions;
    for (std::size_t a = actions; a-- > 0;) {
        if (!isLeaf(a)) {
            inlineSubtree = a;
            break;
        }
    }
    tbb::task_group group;
    for (std::size_t a = 0; a < actions; ++a) {
        if (!isLeaf(a) && a != inlineSubtree) group.run([&run, a] { run(a); });
    }
    for (std::size_t a = 0; a < actions; ++a) {
        if (isLeaf(a)) run(a);
    }
    if (inlineSubtree < actions) run(inlineSubtree);
    group.wait();
}

}  // namespace Kestrune
