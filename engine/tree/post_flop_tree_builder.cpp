#include "engine/tree/post_flop_tree_builder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include <tbb/task_group.h>

#include "engine/tree/chance_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace detail {
namespace {

using NodeType = ActiveGameState::NodeType;

// One edge still to be expanded: the child's node (null when counting), its state, its result.
struct PendingChild {
    GameNode* node;
    // A copy of its own, so sibling tasks share no game state.
    ActiveGameState state;
    // Written by the child's task alone and read after the join, so it needs no lock.
    BuildCounters result;
};

// Expands every pending child, one task each, and joins them. The last child runs on the calling
// thread: it would otherwise only wait. The children never throw (buildTree catches), but
// spawning may; the tasks are joined before the exception leaves, since they refer to `children`.
BuildCounters expandChildren(const TreeBuildOptions& options, std::vector<PendingChild>& children) {
    // Without children there would be no last element to run on this thread.
    if (children.empty()) return {};
    tbb::task_group group;
    try {
        // Stops one short of the end: with three children, 0 and 1 become tasks and 2 runs here.
        // The tasks hold references into the vector, so it must not grow or move before the join.
        for (std::size_t k = 0; k + 1 < children.size(); ++k) {
            group.run([&options, &child = children[k]] {
                child.result = PostFlopTreeBuilder::buildTree(options, child.node, child.state);
            });
        }
        PendingChild& last = children.back();
        last.result = PostFlopTreeBuilder::buildTree(options, last.node, last.state);
    } catch (...) {
        group.wait();
        throw;
    }
    group.wait();
    BuildCounters sum;
    for (const PendingChild& child : children) sum += child.result;
    return sum;
}

BuildCounters expandDecision(const TreeBuildOptions& options, GameNode* node, const ActiveGameState& state) {
    PostFlopPlayerActionNode* decision = nullptr;
    if (!options.countOnly) {
        decision = nodeCast<PostFlopPlayerActionNode>(node);
        if (decision == nullptr) throw std::bad_cast();
    }
    const Player actor = state.nodeType() == NodeType::OOP ? OOP : IP;
    const Player opponent = actor == OOP ? IP : OOP;
    const std::uint64_t allInAmount = state.stack(actor) + state.bet(actor);
    const std::uint64_t facing = state.bet(opponent);
    const std::uint64_t hands = actor == OOP ? options.oopHands : options.ipHands;

    std::vector<std::pair<PostFlopActionsEnum, std::uint64_t>> actions;
    if (facing > 0) {
        actions.emplace_back(PostFlopActionsEnum::FOLD, 0);
        actions.emplace_back(facing < allInAmount ? PostFlopActionsEnum::CALL : PostFlopActionsEnum::ALL_IN, facing);
    } else {
        actions.emplace_back(PostFlopActionsEnum::CHECK, 0);
    }
    const PostFlopActionsEnum sized = facing > 0 ? PostFlopActionsEnum::RAISE : PostFlopActionsEnum::BET;
    for (const std::uint64_t amount : state.getAllowedBets()) {
        actions.emplace_back(amount < allInAmount ? sized : PostFlopActionsEnum::ALL_IN, amount);
    }

    if (decision != nullptr) decision->reserveActions(actions.size(), options.tracker);
    BuildCounters counters;
    std::vector<PendingChild> children;
    children.reserve(actions.size());
    for (const auto& [action, amount] : actions) {
        auto added =
            PostFlopTreeBuilder::addNewNode(decision, state, actor, action, amount, options.countOnly, options.tracker);
        counters += added.counters;
        counters.bufferBytes +=
            sizeof(float) * PostFlopPlayerActionNode::bufferFloats(1, hands, options.compressedStorage);
        counters.actionHandEntries += hands;
        if (added.childState.nodeType() == NodeType::TERMINAL) continue;  // nothing below a leaf
        GameNode* child = decision == nullptr ? nullptr : decision->actionNodes().back();
        children.push_back({child, added.childState, {}});
    }
    if (decision != nullptr) {
        decision->setNumberOfHands(static_cast<std::uint16_t>(hands));
        decision->setCompressedStorage(options.compressedStorage);
    }
    counters += expandChildren(options, children);
    return counters;
}

bool onBoard(const Board& board, CardValue card) noexcept {
    return std::find(board.begin(), board.end(), card) != board.end();
}

BuildCounters expandChance(const TreeBuildOptions& options, GameNode* node, const ActiveGameState& state) {
    ChanceNode* chance = nullptr;
    if (!options.countOnly) {
        chance = nodeCast<ChanceNode>(node);
        if (chance == nullptr) throw std::bad_cast();
    }
    const BoardCard dealt = state.nextBoardCard();
    const CardValue turnCard = state.board()[3];
    std::vector<PendingChild> children;
    for (int c = 1; c <= kDeckSize; ++c) {
        const auto card = static_cast<CardValue>(c);
        // Only a card that maps to itself is expanded; a card that maps to another is left to that
        // card's subtree. Without an isomorphism table, every card not on the board gets its own
        // child.
        if (options.isomorphism != nullptr && options.isomorphism->getIsomorphicCard(dealt, card, turnCard) != card) {
            continue;
        }
        if (onBoard(state.board(), card)) continue;
        // Dealing changes the state, so each card starts from a fresh copy of the undealt one.
        ActiveGameState childState = state;
        childState.dealCard(card);
        GameNode* child = nullptr;
        if (chance != nullptr) {
            switch (childState.nodeType()) {
                case NodeType::TERMINAL:
                    chance->addTerminalNode(card, options.tracker);
                    break;
                case NodeType::CHANCE:
                    child = &chance->addChanceNode(card, childState.nextBoardCard(), options.tracker);
                    break;
                case NodeType::OOP:
                case NodeType::IP:
                    child = &chance->addAction(card, OOP, options.tracker);
                    break;
            }
        }
        // Decided from the state and not from the pointer, because child is also null when only
        // counting, and those branches must still be walked.
        if (childState.nodeType() != NodeType::TERMINAL) children.push_back({child, childState, {}});
    }
    return expandChildren(options, children);
}

}  // namespace
}  // namespace detail

BuildCounters PostFlopTreeBuilder::buildTree(const TreeBuildOptions& options, GameNode* node,
                                             const ActiveGameState& state) {
    // Tested on entry to each node, so after a failure or a cancel the queued tasks return at once
    // while running ones finish creating their current children.
    if (options.errors->failed() || options.cancelFlag->load()) return {};
    try {
        switch (state.nodeType()) {
            case ActiveGameState::NodeType::TERMINAL:
                return {};
            case ActiveGameState::NodeType::OOP:
            case ActiveGameState::NodeType::IP:
                return detail::expandDecision(options, node, state);
            case ActiveGameState::NodeType::CHANCE:
                return detail::expandChance(options, node, state);
        }
    } catch (...) {
        // Nothing may escape from here: expandChildren runs this function inside tasks and relies
        // on it not throwing.
        options.errors->capture();
    }
    return {};
}

PostFlopTreeBuilder::NewNode PostFlopTreeBuilder::addNewNode(PostFlopPlayerActionNode* node,
                                                             const ActiveGameState& state, Player player,
                                                             PostFlopActionsEnum action, std::uint64_t amount,
                                                             bool countOnly, CFRNodeMemoryTracker* tracker) {
    if (!countOnly && node == nullptr) throw std::invalid_argument("a node to add the child to is required");
    // The action is applied to this copy, so the caller can use the same parent state for its next
    // action.
    NewNode added{{}, state};
    ActiveGameState& child = added.childState;
    if (action == PostFlopActionsEnum::FOLD) {
        child.fold();
    } else {
        // A check comes through here as well, as a bet of 0.
        child.addBet(amount, player);
    }
    // What kind of node follows is known only once the action has been applied, so the new state
    // decides which child is created.
    switch (child.nodeType()) {
        case ActiveGameState::NodeType::OOP:
        case ActiveGameState::NodeType::IP:
            // The node type doubles as the child's player index, so OOP and IP must keep the
            // values 0 and 1; the node's constructor throws for anything larger.
            if (!countOnly) node->addAction(action, amount, static_cast<std::uint8_t>(child.nodeType()), tracker);
            // Set whether or not a node was created, so a counting run and a real build report the
            // same number for this edge.
            added.counters.decisionNodes = 1;
            break;
        case ActiveGameState::NodeType::TERMINAL:
            if (!countOnly) node->addTerminalNode(action, amount, tracker);
            added.counters.terminalNodes = 1;
            break;
        case ActiveGameState::NodeType::CHANCE:
            if (!countOnly) node->addChanceNode(action, amount, child.nextBoardCard(), tracker);
            added.counters.chanceNodes = 1;
            break;
    }
    return added;
}

}  // namespace Kestrune
