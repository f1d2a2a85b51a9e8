// The part of a decision-node visit that the CFR and the best-response walks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <tbb/task_group.h>

#include "engine/base/first_error.h"
#include "engine/solving/kernel_dispatch.h"
#include "engine/solving/scratch_arena.h"
#include "engine/solving/terminal_payoffs.h"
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

// A fold and a call that end one decision on the river both face the opponent's reach at that
// decision (scaled by its strategy where the opponent acts); calculateFoldAndShowdown values both
// in the showdown's pass. This finds such a pair (the fold, and the first other action that ends
// in a leaf) where that applies, and in a walk's per-child step values the pair: the step of the
// fold fills both slices and the step of the call does nothing, so it is right wherever and in
// whatever order the two steps run.
class SharedFoldAndShowdown {
public:
    // childBlock: the walk's slices, step.walkerHands floats per action, zero-filled; reach and
    // actingStrategy: the node's, as walkDecisionChildren takes them.
    SharedFoldAndShowdown(const DecisionStep& step, const PostFlopPlayerActionNode& node, const WalkPosition& position,
                          const float* reach, const float* actingStrategy, float rake, const ShowdownPlans* plans,
                          const HandStrengthTables& strengths, float* childBlock)
        : m_step(step),
          m_node(node),
          m_position(position),
          m_reach(reach),
          m_actingStrategy(actingStrategy),
          m_plans(plans),
          m_strengths(strengths),
          m_childBlock(childBlock) {
        const auto children = node.actionNodes();
        const auto isLeaf = [&](std::size_t a) {
            return children[a] != nullptr && children[a]->kind() == NodeKind::TERMINAL;
        };
        std::size_t fold = children.size(), call = children.size();
        for (std::size_t a = 0; a < children.size(); ++a) {
            if (!isLeaf(a)) continue;
            if (node.actions()[a] == PostFlopActionsEnum::FOLD) {
                if (fold == children.size()) fold = a;
            } else if (call == children.size()) {
                call = a;
            }
        }
        if (fold == children.size() || call == children.size()) return;
        if (!sharesShowdownPass(step.walker, positionAfterAction(position, node, call, step.walker), rake, plans)) {
            return;
        }
        m_fold = children[fold];
        m_call = children[call];
        m_callIndex = call;
    }

    // For a child of the pair: values it (with the other) and returns true; otherwise false.
    // values, below and reach are the child's slice, position and opponent reach.
    bool value(const GameNode* child, float* values, const WalkPosition& below, const float* reach) const {
        if (m_fold == nullptr) return false;
        if (child == m_call) return true;
        if (child != m_fold) return false;
        float* callValues = m_childBlock + m_callIndex * m_step.walkerHands;
        const WalkPosition call = positionAfterAction(m_position, m_node, m_callIndex, m_step.walker);
        if (m_node.playerIdx() == m_step.walker) {
            // The walker's own actions leave the opponent's reach as it is.
            calculateFoldAndShowdown(values, below, reach, callValues, call, reach, m_step.walker, m_strengths,
                                     *m_plans);
            return true;
        }
        ScratchArray callReach(m_step.opponentHands, /*zero=*/false);  // written in full
        Dispatch::generateNewOpponentReachProbabilities(m_step.vectorSwitch, callReach.data(), m_reach,
                                                        m_actingStrategy + m_callIndex * m_node.numberOfHands(),
                                                        m_step.opponentHands);
        calculateFoldAndShowdown(values, below, reach, callValues, call, callReach.data(), m_step.walker, m_strengths,
                                 *m_plans);
        return true;
    }

private:
    const DecisionStep& m_step;
    const PostFlopPlayerActionNode& m_node;
    const WalkPosition& m_position;
    const float* m_reach;
    const float* m_actingStrategy;
    const ShowdownPlans* m_plans;
    const HandStrengthTables& m_strengths;
    float* m_childBlock;
    const GameNode* m_fold = nullptr;
    const GameNode* m_call = nullptr;
    std::size_t m_callIndex = 0;
};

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
