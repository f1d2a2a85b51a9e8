#include "engine/results/node_results.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/results/made_hands.h"
#include "engine/results/node_equities.h"
#include "engine/results/node_values.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

std::string step(std::size_t depth) { return "path[" + std::to_string(depth) + "]: "; }

// Slots 0 to 2 hold the flop. Any value other than TURN is taken as the river.
std::size_t boardSlot(BoardCard boardCard) { return boardCard == BoardCard::TURN ? 3 : 4; }

}  // namespace

// The span does not own the path's numbers, so the caller has to keep them alive as long as the
// walk is used.
NodeResultsWalk::NodeResultsWalk(const SolvedSpot& spot, std::span<const std::uint64_t> path)
    : m_spot(spot), m_path(path), m_canonical(spot.reverseLookUps) {}

// Checks the card at this depth of the path and finds the child to go on with. If 9h is asked for
// and 9d represents it, actualBoard receives 9h, solverBoard receives 9d and the child is the one
// stored under 9d.
NodeResultsWalk::Deal NodeResultsWalk::deal(const ChanceNode& node, const Board& actualBoard,
                                            const Board& solverBoard, std::size_t depth) const {
    const std::uint64_t value = m_path[depth];
    // Tested on the full 64-bit number, before the cast, because narrowing could turn a large
    // number into a valid card.
    if (value < 1 || value > static_cast<std::uint64_t>(kDeckSize)) {
        throw std::out_of_range(step(depth) + std::to_string(value) + " is not a card (1-52)");
    }
    const auto card = static_cast<CardValue>(value);
    // The asked card is compared with the asked cards. The solver's board may hold other suits and
    // would give the wrong answer here.
    if (std::find(actualBoard.begin(), actualBoard.end(), card) != actualBoard.end()) {
        throw std::invalid_argument(step(depth) + cardToString(card) + " is already on the board");
    }
    const BoardCard boardCard = node.boardType();
    // Which card represents a river also depends on the turn, so slot 3 of the actual board goes
    // along. Without isomorphism each card represents itself.
    const CardValue representative = m_spot.isomorphism.isomorphismsInitialized()
                                         ? m_spot.isomorphism.getIsomorphicCard(boardCard, card, actualBoard[3])
                                         : card;
    GameNode* child = node.child(representative);
    if (child == nullptr) {
        throw std::runtime_error(step(depth) + cardToString(card) + " is not dealt at this node of the tree");
    }
    // The new card goes into the copies held by d, leaving the caller's boards unchanged for its
    // work after the recursion.
    Deal d{{boardCard, card, representative, actualBoard}, solverBoard, child};
    d.card.actualBoard[boardSlot(boardCard)] = card;
    d.solverBoard[boardSlot(boardCard)] = representative;
    return d;
}

// Actions count from 0, so at a node with three actions 2 is the last valid number and 3 throws.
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
        getResultsFromNode(oop, ip, decision, pot, oopChips, ipChips, actualBoard, solverBoard);
        return {player, NodeType::PLAYER_ACTION, pot + oopChips + ipChips, pot + 2 * std::min(oopChips, ipChips)};
    }
    GameNode& child = follow(decision, depth);
    const std::uint64_t action = m_path[depth];
    const std::size_t hands = decision.numberOfHands();
    AlignedDynamicFixedArray<float> strategies(decision.numberOfActions() * hands);
    averageStrategyWithLocks(decision, m_spot.locks, strategies.data(), strategies.size());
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

// Follows the path under the same checks as getPlayerResultsFromActions but carries no weights or
// chips. out is filled only if the path ends at a decision.
NodeAnswer NodeResultsWalk::getActionsAndBetsForNode(NodeActionList& out, GameNode& node, const Board& actualBoard,
                                                     std::size_t depth) const {
    if (node.kind() == NodeKind::TERMINAL) {
        if (depth != m_path.size()) throw std::invalid_argument(step(depth) + "the hand is over; nothing follows");
        return {-1, NodeType::TERMINAL};
    }
    if (auto* chance = nodeCast<ChanceNode>(&node)) {
        if (depth == m_path.size()) return {-1, NodeType::CHANCE};
        // No values are computed on this walk, so the solver's board is of no use and the actual
        // board stands in for both.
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

LockTarget NodeResultsWalk::lockTarget(GameNode& root) const {
    const Board start = toBoard(m_spot.startingState.startingBoard());
    Board actualBoard = start;
    Board solverBoard = start;
    const auto& lookUps = m_spot.reverseLookUps;
    // Per player, hand index as dealt -> index in the current subtree's orientation: every card
    // that is not its own representative exchanges the hands of its viewer swap list, in path order.
    std::array<std::vector<std::uint16_t>, 2> nodeHand;
    for (int p = 0; p < 2; ++p) {
        const ReverseLookUp& lookUp = p == OOP ? lookUps.first : lookUps.second;
        nodeHand[p].resize(static_cast<std::size_t>(
            std::count_if(lookUp.begin(), lookUp.end(), [](std::int16_t h) { return h >= 0; })));
        for (std::size_t h = 0; h < nodeHand[p].size(); ++h) nodeHand[p][h] = static_cast<std::uint16_t>(h);
    }
    GameNode* node = &root;
    for (std::size_t depth = 0; depth < m_path.size(); ++depth) {
        if (node->kind() == NodeKind::TERMINAL) {
            throw std::invalid_argument(step(depth) + "the hand is over; nothing follows");
        }
        if (auto* chance = nodeCast<ChanceNode>(node)) {
            const Deal d = deal(*chance, actualBoard, solverBoard, depth);
            if (d.card.actualCard != d.card.representative && m_spot.isomorphism.isomorphismsInitialized()) {
                for (int p = 0; p < 2; ++p) {
                    std::vector<std::uint16_t> order(nodeHand[p].size());
                    for (std::size_t h = 0; h < order.size(); ++h) order[h] = static_cast<std::uint16_t>(h);
                    for (const auto& [i, j] : m_spot.isomorphism.getMatrixViewerSuitSwapList(
                             static_cast<Player>(p), d.card.boardCard, d.card.actualCard, d.card.actualBoard[3])) {
                        std::swap(order.at(i), order.at(j));
                    }
                    for (auto& h : nodeHand[p]) h = order.at(h);
                }
            }
            actualBoard = d.card.actualBoard;
            solverBoard = d.solverBoard;
            node = d.child;
            continue;
        }
        node = &follow(asDecision(*node), depth);
    }
    if (node->kind() == NodeKind::CHANCE) {
        throw std::invalid_argument("the path ends at a chance node; only a decision can be locked");
    }
    if (node->kind() == NodeKind::TERMINAL) {
        throw std::invalid_argument("the path ends where the hand is over; only a decision can be locked");
    }
    PostFlopPlayerActionNode& decision = asDecision(*node);
    const auto player = static_cast<Player>(decision.playerIdx());
    return {&decision, player, actualBoard, std::move(nodeHand[player])};
}

namespace {

// One player's reach weights by hand index, as the walks carry them.
AlignedDynamicFixedArray<float> handReach(const ReachWeights& weights, const ReverseLookUp& lookUp, std::size_t hands) {
    // At least one element is requested even for a player without hands.
    AlignedDynamicFixedArray<float> reach(std::max<std::size_t>(hands, 1));
    for (int c = 0; c < kNumCombinations; ++c) {
        if (lookUp[c] >= 0) reach.at(static_cast<std::size_t>(lookUp[c])) = static_cast<float>(weights[c]);
    }
    return reach;
}

std::size_t handCount(const ReverseLookUp& lookUp) {
    return static_cast<std::size_t>(std::count_if(lookUp.begin(), lookUp.end(), [](std::int16_t h) { return h >= 0; }));
}

// EV of a hand in play from its counterfactual value: per unit of compatible opponent reach, plus
// the hand's half of the street's pot and its own chips on the street (terminal payoffs count from
// there; see terminal_payoffs.h). Hands not in play show 0.
float handEv(double counterfactual, double compatible, double matchup, double offset) {
    // The test on matchup also guards the division, for hands without a compatible opponent. A
    // value of 6 over a compatible reach of 2, with pot 20 and 5 own chips, gives 6 / 2 + 10 + 5 =
    // 18.
    return matchup > 0 ? static_cast<float>(counterfactual / compatible + offset) : 0.0f;
}

// getEQR of one row of A x H values.
void rowEqr(const AlignedDynamicFixedArray<float>& values, AlignedDynamicFixedArray<float>& out, std::size_t row,
            const AlignedDynamicFixedArray<float>& equities, std::uint64_t pot, std::uint64_t oopChips,
            std::uint64_t ipChips) {
    const std::size_t hands = equities.size();
    // Row 2 of a table with 150 hands starts at element 300. The view has exactly one row's length
    // because getEQR pairs its values with the equities by hand index.
    const auto slice = AlignedDynamicFixedArray<float>::view(const_cast<float*>(values.data()) + row * hands, hands);
    const AlignedDynamicFixedArray<float> eqr = getEQR(slice, equities, pot, oopChips, ipChips);
    std::copy(eqr.data(), eqr.data() + hands, out.data() + row * hands);
}

AlignedDynamicFixedArray<double> toArray(const std::vector<double>& values) {
    AlignedDynamicFixedArray<double> out(std::max<std::size_t>(values.size(), 1));
    std::copy(values.begin(), values.end(), out.data());
    return out;
}

}  // namespace

void NodeResultsWalk::getResultsFromNode(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                                         PostFlopPlayerActionNode& node, std::uint64_t pot, std::uint64_t oopChips,
                                         std::uint64_t ipChips, const Board& actualBoard,
                                         const Board& solverBoard) const {
    const auto actor = static_cast<Player>(node.playerIdx());
    const Player other = actor == OOP ? IP : OOP;
    PostFlopActionNodeResults& own = actor == OOP ? oop : ip;
    PostFlopActionNodeResults& rest = actor == OOP ? ip : oop;
    const auto& lookUps = m_spot.reverseLookUps;
    const std::array<const ReverseLookUp*, 2> lookUp = {&lookUps.first, &lookUps.second};
    const std::size_t hands = node.numberOfHands();
    const std::size_t otherHands = handCount(*lookUp[other]);
    const std::size_t actions = node.numberOfActions();
    const auto& evaluator = dynamic_cast<const TwoPlusTwoAdapter&>(m_spot.evaluator);
    const EquityTables equityTables{m_spot.handStrengths, lookUps};
    const MatchupWeights matchup = matchupWeights(solverBoard, oop.weights, ip.weights, lookUps);

    // Earlier streets ended with both players' chips matched, so each put in half of what the pot
    // has gained since the start of the spot.
    WalkPosition position;
    position.board = solverBoard;
    position.pot = pot;
    position.oopBet = oopChips;
    position.ipBet = ipChips;
    position.oopEarlier = (pot - m_spot.startingState.startingPot()) / 2;
    position.ipEarlier = position.oopEarlier;
    const AlignedDynamicFixedArray<float> oopReach = handReach(oop.weights, lookUps.first, handCount(lookUps.first));
    const AlignedDynamicFixedArray<float> ipReach = handReach(ip.weights, lookUps.second, handCount(lookUps.second));
    const NodeValueTables tables{lookUps,
                                 m_spot.handStrengths,
                                 m_spot.isomorphism,
                                 static_cast<float>(m_spot.startingState.rake()),
                                 static_cast<float>(m_spot.startingState.rakeCap()),
                                 m_spot.locks};
    const NodeCounterfactualValues values =
        averageStrategyValues(node, position, oopReach.data(), ipReach.data(), tables);
    const auto offset = [&](Player p) {
        return static_cast<double>(pot) / 2 + static_cast<double>(p == OOP ? oopChips : ipChips);
    };

    own.numberOfHands = hands;
    own.numberOfActions = actions;
    own.strategies.allocate(actions * hands);
    averageStrategyWithLocks(node, m_spot.locks, own.strategies.data(), own.strategies.size());
    if (const NodeLock* lock = m_spot.locks == nullptr ? nullptr : m_spot.locks->find(node)) {
        own.locked.allocate(hands);
        std::copy(lock->locked.begin(), lock->locked.end(), own.locked.data());
    }
    own.evs.allocate(hands);
    own.actionEvs.allocate(actions * hands);
    const std::vector<double>& ownCompatible = matchup.compatible[actor];
    const std::vector<double>& ownMatchup = matchup.matchup[actor];
    for (std::size_t h = 0; h < hands; ++h) {
        double played = 0;
        double frequency = 0;
        double uniform = 0;
        for (std::size_t a = 0; a < actions; ++a) {
            const double v = values.actions[a * hands + h];
            const double sigma = own.strategies[a * hands + h];
            own.actionEvs[a * hands + h] = handEv(v, ownCompatible.at(h), ownMatchup.at(h), offset(actor));
            played += sigma * v;
            frequency += sigma;
            uniform += v / static_cast<double>(actions);
        }
        // A hand whose actions were always worth the same has no average strategy yet; each action
        // is then worth what the hand is.
        own.evs[h] = handEv(frequency > 0 ? played : uniform, ownCompatible.at(h), ownMatchup.at(h), offset(actor));
    }
    own.equities = getEquities(actor, solverBoard, hands, oop.weights, ip.weights, equityTables, ownMatchup);
    own.eqr = getEQR(own.evs, own.equities, pot, oopChips, ipChips);
    own.actionEqr.allocate(actions * hands);
    for (std::size_t a = 0; a < actions; ++a)
        rowEqr(own.actionEvs, own.actionEqr, a, own.equities, pot, oopChips, ipChips);
    own.matchupWeights = toArray(ownMatchup);
    own.madeHands = getMadeHandsFromNode(evaluator, *lookUp[actor], actualBoard);

    rest.numberOfHands = otherHands;
    rest.numberOfActions = 0;
    rest.evs.allocate(std::max<std::size_t>(otherHands, 1));
    for (std::size_t h = 0; h < otherHands; ++h) {
        rest.evs[h] =
            handEv(values.other[h], matchup.compatible[other].at(h), matchup.matchup[other].at(h), offset(other));
    }
    rest.equities =
        getEquities(other, solverBoard, otherHands, oop.weights, ip.weights, equityTables, matchup.matchup[other]);
    rest.eqr = getEQR(rest.evs, rest.equities, pot, oopChips, ipChips);
    rest.matchupWeights = toArray(matchup.matchup[other]);
}

// Turns both ranges into weights by canonical combination. The pair starts zeroed, so combinations
// absent from a range have reach 0.
std::pair<ReachWeights, ReachWeights> startingReachWeights(const SolvedSpot& spot) {
    std::pair<ReachWeights, ReachWeights> weights{};
    const auto fill = [](ReachWeights& out, const Range& range, const ReverseLookUp& lookUp) {
        for (const auto& [hand, weight] : range) {
            // Entries that are not two different real cards are skipped before canonicalIndex is
            // asked for their index.
            if (!isRealCard(hand[0]) || !isRealCard(hand[1]) || hand[0] == hand[1]) continue;
            const std::uint16_t c = canonicalIndex(hand[0], hand[1]);
            // A combination without a hand index keeps reach 0 even if the range lists it. If a
            // combination is listed twice, the later weight wins.
            if (lookUp[c] != -1) out[c] = weight;
        }
    };
    fill(weights.first, spot.startingState.oopRange(), spot.reverseLookUps.first);
    fill(weights.second, spot.startingState.ipRange(), spot.reverseLookUps.second);
    return weights;
}

NodeQueryResult queryNodeResults(const SolvedSpot& spot, std::span<const std::uint64_t> path) {
    NodeQueryResult result;
    // This is the answer for a spot without a tree, which still returns the starting weights along
    // with it.
    result.answer = {0, NodeType::PLAYER_ACTION};
    std::tie(result.oop.weights, result.ip.weights) = startingReachWeights(spot);
    if (spot.root == nullptr) return result;
    const Board board = toBoard(spot.startingState.startingBoard());
    const NodeResultsWalk walk(spot, path);
    // Both boards start out equal and part only when a dealt card is represented by another. No
    // chips are on the street yet, and the path is read from its first entry.
    result.answer = walk.getPlayerResultsFromActions(result.oop, result.ip, *spot.root, board, board,
                                                     spot.startingState.startingPot(), 0, 0, 0);
    return result;
}

NodeAnswer queryNodeActions(const SolvedSpot& spot, std::span<const std::uint64_t> path, NodeActionList& out) {
    // Unlike queryNodeResults, which can still give the starting weights, there is nothing to list
    // without a tree, so this throws.
    if (spot.root == nullptr) throw std::runtime_error("Root node is nullptr");
    const Board board = toBoard(spot.startingState.startingBoard());
    return NodeResultsWalk(spot, path).getActionsAndBetsForNode(out, *spot.root, board, 0);
}

}  // namespace Kestrune
