// Results of the node a path leads to: every hand's average strategy, EV, equity, equity
// realisation, made hands, reach and matchup weight, the EV of each of its actions, the other
// player's values at the node, and the node's actions.
//
// A path is one number per step from the root: at a decision node the index of the action taken,
// at a chance node the card dealt (the actual card, not its representative).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/evaluation/hand_evaluator_abstract_adapter.h"
#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/results/isomorphic_results.h"
#include "engine/results/post_flop_action_node_results.h"
#include "engine/solving/node_locks.h"
#include "engine/tree/game_node.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// Everything a query reads from a built spot; all of it outlives the query and none of it
// changes while the query runs (a solve may update node buffers, which are read under the nodes'
// locks).
struct SolvedSpot {
    const PostFlopStartingGameState& startingState;
    GameNode* root;  // null while no tree is built
    const std::pair<ReverseLookUp, ReverseLookUp>& reverseLookUps;
    const HandStrengthTables& handStrengths;
    const Isomorphism& isomorphism;
    const HandEvaluatorAbstractAdapter& evaluator;  // a generated TwoPlusTwoAdapter
    const NodeLocks* locks = nullptr;               // the tree's locks; null: none
};

// Who acts at the node a path ends at (0 OOP, 1 IP, -1 nobody) and what kind of node it is; at a
// decision node also its pot: the chips in the middle (the street's starting pot plus both
// players' chips on the street) and the pot its EQR divides by (the starting pot plus twice the
// smaller of the two street commitments).
struct NodeAnswer {
    std::int64_t player = -1;
    NodeType kind = NodeType::PLAYER_ACTION;
    std::uint64_t pot = 0;
    std::uint64_t eqrPot = 0;
};

// A decision node's actions and, per action, the acting player's street commitment after it.
struct NodeActionList {
    std::vector<PostFlopActionsEnum> actions;
    std::vector<std::uint32_t> bets;
};

// The decision node a lock's path names. Below a card that is not its own representative the
// node is the representative card's, which holds the hands of the path's cards with suits
// exchanged: nodeHand maps each of the player's hand indices (as the path deals the cards) to the
// index the node keeps that hand at.
struct LockTarget {
    PostFlopPlayerActionNode* node = nullptr;
    Player player = OOP;
    Board actualBoard{};                  // the board at the node, cards as the path deals them
    std::vector<std::uint16_t> nodeHand;  // by the player's hand index
};

// One path through one spot. Path errors name the step: std::out_of_range for an action beyond
// the node's actions or a number that is not a card (1..52), std::invalid_argument for a card
// already on the board or a step after the hand is over, std::runtime_error for a card the
// chance node does not deal; std::bad_cast for a node of an unknown kind.
class NodeResultsWalk {
public:
    NodeResultsWalk(const SolvedSpot& spot, std::span<const std::uint64_t> path);

    // Walks from node (reached after `depth` steps) to the end of the path and fills both players'
    // results there (see getResultsFromNode). Reach weights are
    // multiplied by each action's average strategy on the way; below a card that is not its own
    // representative they travel in the representative's orientation and come back rotated with
    // the results (see isomorphic_results.h); combinations holding a dealt card get weight 0.
    // pot: chips in the pot at the start of the street; oopChips, ipChips: each player's
    // commitment on the street so far.
    NodeAnswer getPlayerResultsFromActions(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                                           GameNode& node, const Board& actualBoard, const Board& solverBoard,
                                           std::uint64_t pot, std::uint64_t oopChips, std::uint64_t ipChips,
                                           std::size_t depth) const;

    // Walks from node (after `depth` steps) to the end of the path; at a decision node copies its
    // actions and bets into out.
    NodeAnswer getActionsAndBetsForNode(NodeActionList& out, GameNode& node, const Board& actualBoard,
                                        std::size_t depth) const;

    // The decision node the whole path leads to from root, for a lock. Besides the path errors:
    // std::invalid_argument when the path ends at a chance or terminal node.
    LockTarget lockTarget(GameNode& root) const;

    // Both players' results at node against the reach weights in oop and ip, computed in the
    // orientation of solverBoard: for the acting player the average strategy, EVs, the EV of each
    // action, equities, EQR, matchup weights and made hands on the actual board; for the other
    // player EVs, equities, EQR and matchup weights. Values come from a walk of the subtree under
    // both average strategies (see averageStrategyValues). Cost: that walk, and the equity sweeps
    // of both players (see getEquities).
    void getResultsFromNode(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                            PostFlopPlayerActionNode& node, std::uint64_t pot, std::uint64_t oopChips,
                            std::uint64_t ipChips, const Board& actualBoard, const Board& solverBoard) const;

private:
    struct Deal {
        DealtCard card;
        Board solverBoard;
        GameNode* child;
    };
    Deal deal(const ChanceNode& node, const Board& actualBoard, const Board& solverBoard, std::size_t depth) const;
    GameNode& follow(const PostFlopPlayerActionNode& node, std::size_t depth) const;

    const SolvedSpot& m_spot;
    std::span<const std::uint64_t> m_path;
    HandCanonicalIndexes m_canonical;
};

// Both players' starting reach weights: range weight for the hand list, 0 elsewhere.
std::pair<ReachWeights, ReachWeights> startingReachWeights(const SolvedSpot& spot);

struct NodeQueryResult {
    NodeAnswer answer;
    PostFlopActionNodeResults oop;
    PostFlopActionNodeResults ip;
};

// The results of the node path leads to; with no tree, player 0, a decision node and no results.
// Errors: the path errors of NodeResultsWalk and those of the computations.
NodeQueryResult queryNodeResults(const SolvedSpot& spot, std::span<const std::uint64_t> path);

// The actions of the node path leads to (none unless it is a decision node). No tree:
// std::runtime_error "Root node is nullptr"; other errors as queryNodeResults.
NodeAnswer queryNodeActions(const SolvedSpot& spot, std::span<const std::uint64_t> path, NodeActionList& out);

}  // namespace Kestrune
