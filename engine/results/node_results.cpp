#include "engine/results/node_results.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/results/made_hands.h"
#include "engine/results/node_equities.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

std::string step(std::size_t depth) { return "path[" + std::to_string(depth) + "]: "; }

std::size_t boardSlot(BoardCard boardCard) { return boardCard == BoardCard::TURN ? 3 : 4; }

}  // namespace

NodeResultsWalk::NodeResultsWalk(const SolvedSpot& spot, std::span<const std::uint64_t> path)
    : m_spot(spot), m_path(path), m_canonical(spot.reverseLookUps) {}

NodeResultsWalk::Deal NodeResultsWalk::deal(const ChanceNode& node, const Board& actualBoard,
                                            const Board& solverBoard, std::size_t depth) const {
    const std::uint64_t value = m_path[depth];
    if (value < 1 || value > static_cast<std::uint64_t>(kDeckSize)) {
        throw std::out_of_range(step(depth) + std::to_string(value) + " is not a card (1-52)");
    }
    const auto card = static_cast<CardValue>(value);
    if (std::find(actualBoard.begin(), actualBoard.end(), card) != actualBoard.end()) {
        throw std::invalid_argument(step(depth) + cardToString(card) + " is already on the board");
    }
    const BoardCard boardCard = node.boardType();
    const CardValue representative = m_spot.isomorphism.isomorphismsInitialized()
                                         ? m_spot.isomorphism.getIsomorphicCard(boardCard, card, actualBoard[3])
                                         : card;
    GameNode* child = node.child(representative);
    if (child == nullptr) {
        throw std::runtime_error(step(depth) + cardToString(card) + " is not dealt at this node of the tree");
    }
    Deal d{{boardCard, card, representative, actualBoard}, solverBoard, child};
    d.card.actualBoard[boardSlot(boardCard)] = card;
    d.solverBoard[boardSlot(boardCard)] = representative;
    return d;
}

GameNode& NodeResultsWalk::follow(const PostFlopPlayerActionNode& node, std::size_t depth) const {
    const std::uint64_t action = m_path[depth];
    if (action >= node.numberOfActions()) {
        throw std::out_of_range(step(depth) + "action " + std::to_string(action) + " is beyond the node's " +
                                std::to_string(node.numberOfActions()) + " actions");
    }
    return *node.actionNodes()[action];
}

namespace {

// A node that is neither a leaf nor a chance node must be a decision; anything else is a bad cast.
PostFlopPlayerActionNode& asDecision(GameNode& node) {
    auto* decision = nodeCast<PostFlopPlayerActionNode>(&node);
    if (decision == nullptr) throw std::bad_cast();
    return *decision;
}

}  // namespace

NodeAnswer NodeResultsWalk::getPlayerResultsFromActions(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                                                        GameNode& node, const Board& actualBoard,
                                                        const Board& solverBoard, std::uint64_t pot,
                                                        std::uint64_t oopChips, std::uint64_t ipChips,
                                                        std::size_t depth) const {
    if (node.kind() == NodeKind::TERMINAL) {
        if (depth != m_path.size()) throw std::invalid_argument(step(depth) + "the hand is over; nothing follows");
        return {-1, NodeType::TERMINAL};
    }
    if (auto* chance = nodeCast<ChanceNode>(&node)) {
        if (depth == m_path.size()) return {-1, NodeType::CHANCE};
        const Deal d = deal(*chance, actualBoard, solverBoard, depth);
        rotateIsomorphicWeights(oop, ip, m_spot.isomorphism, m_canonical, d.card);
        zeroOutIsomorphicWeights(oop, ip, d.card.representative);
        const NodeAnswer answer = getPlayerResultsFromActions(oop, ip, *d.child, d.card.actualBoard, d.solverBoard,
                                                              pot + oopChips + ipChips, 0, 0, depth + 1);
        swapIsomorphicNodeResults(oop, ip, m_spot.isomorphism, m_canonical, d.card);
        return answer;
    }
    auto& decision = asDecision(node);
    const auto player = static_cast<Player>(decision.playerIdx());
    PostFlopActionNodeResults& own = player == OOP ? oop : ip;
    if (depth == m_path.size()) {
        getResultsFromNode(own, decision, pot, oopChips, ipChips, actualBoard, solverBoard, oop.weights, ip.weights);
        return {player, NodeType::PLAYER_ACTION};
    }
    GameNode& child = follow(decision, depth);
    const std::uint64_t action = m_path[depth];
    const std::size_t hands = decision.numberOfHands();
    AlignedDynamicFixedArray<float> strategies(decision.numberOfActions() * hands);
    allAverageStrategies(decision, strategies.data(), strategies.size());
    const ReverseLookUp& lookUp = player == OOP ? m_spot.reverseLookUps.first : m_spot.reverseLookUps.second;
    for (int c = 0; c < kNumCombinations; ++c) {
        if (lookUp[c] == -1) continue;
        own.weights[c] *= strategies.at(action * hands + static_cast<std::size_t>(lookUp[c]));
    }
    // A bet amount is the player's whole commitment on the street after the action.
    const std::uint32_t bet = decision.bets()[action];
    if (bet != 0) (player == OOP ? oopChips : ipChips) = bet;
    return getPlayerResultsFromActions(oop, ip, child, actualBoard, solverBoard, pot, oopChips, ipChips, depth + 1);
}

NodeAnswer NodeResultsWalk::getActionsAndBetsForNode(NodeActionList& out, GameNode& node, const Board& actualBoard,
                                                     std::size_t depth) const {
    if (node.kind() == NodeKind::TERMINAL) {
        if (depth != m_path.size()) throw std::invalid_argument(step(depth) + "the hand is over; nothing follows");
        return {-1, NodeType::TERMINAL};
    }
    if (auto* chance = nodeCast<ChanceNode>(&node)) {
        if (depth == m_path.size()) return {-1, NodeType::CHANCE};
        const Deal d = deal(*chance, actualBoard, actualBoard, depth);
        return getActionsAndBetsForNode(out, *d.child, d.card.actualBoard, depth + 1);
    }
    auto& decision = asDecision(node);
    if (depth == m_path.size()) {
        const auto actions = decision.actions();
        const auto bets = decision.bets();
        out.actions.assign(actions.begin(), actions.end());
        out.bets.assign(bets.begin(), bets.end());
        return {decision.playerIdx(), NodeType::PLAYER_ACTION};
    }
    return getActionsAndBetsForNode(out, follow(decision, depth), actualBoard, depth + 1);
}

void NodeResultsWalk::getResultsFromNode(PostFlopActionNodeResults& results, const PostFlopPlayerActionNode& node,
                                         std::uint64_t pot, std::uint64_t oopChips, std::uint64_t ipChips,
                                         const Board& actualBoard, const Board& solverBoard, const ReachWeights& oop,
                                         const ReachWeights& ip) const {
    const auto player = static_cast<Player>(node.playerIdx());
    const std::size_t hands = node.numberOfHands();
    const std::size_t actions = node.numberOfActions();
    const auto& evaluator = dynamic_cast<const TwoPlusTwoAdapter&>(m_spot.evaluator);
    results.numberOfHands = hands;
    results.numberOfActions = actions;
    results.strategies.allocate(actions * hands);
    allAverageStrategies(node, results.strategies.data(), results.strategies.size());
    results.evs = getEvs(node);
    results.equities = getEquities(player, solverBoard, hands, oop, ip,
                                   EquityTables{m_spot.handStrengths, m_spot.reverseLookUps});
    results.eqr = getEQR(results.evs, results.equities, pot, oopChips, ipChips);
    results.madeHands = getMadeHandsFromNode(
        evaluator, player == OOP ? m_spot.reverseLookUps.first : m_spot.reverseLookUps.second, actualBoard);
}

std::pair<ReachWeights, ReachWeights> startingReachWeights(const SolvedSpot& spot) {
    std::pair<ReachWeights, ReachWeights> weights{};
    const auto fill = [](ReachWeights& out, const Range& range, const ReverseLookUp& lookUp) {
        for (const auto& [hand, weight] : range) {
            if (!isRealCard(hand[0]) || !isRealCard(hand[1]) || hand[0] == hand[1]) continue;
            const std::uint16_t c = canonicalIndex(hand[0], hand[1]);
            if (lookUp[c] != -1) out[c] = weight;
        }
    };
    fill(weights.first, spot.startingState.oopRange(), spot.reverseLookUps.first);
    fill(weights.second, spot.startingState.ipRange(), spot.reverseLookUps.second);
    return weights;
}

NodeQueryResult queryNodeResults(const SolvedSpot& spot, std::span<const std::uint64_t> path) {
    NodeQueryResult result;
    result.answer = {0, NodeType::PLAYER_ACTION};
    std::tie(result.oop.weights, result.ip.weights) = startingReachWeights(spot);
    if (spot.root == nullptr) return result;
    const Board board = toBoard(spot.startingState.startingBoard());
    const NodeResultsWalk walk(spot, path);
    result.answer = walk.getPlayerResultsFromActions(result.oop, result.ip, *spot.root, board, board,
                                                     spot.startingState.startingPot(), 0, 0, 0);
    return result;
}

NodeAnswer queryNodeActions(const SolvedSpot& spot, std::span<const std::uint64_t> path, NodeActionList& out) {
    if (spot.root == nullptr) throw std::runtime_error("Root node is nullptr");
    const Board board = toBoard(spot.startingState.startingBoard());
    return NodeResultsWalk(spot, path).getActionsAndBetsForNode(out, *spot.root, board, 0);
}

}  // namespace Kestrune
