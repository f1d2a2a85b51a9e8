/*
 * Walks a two-player hand from its starting board to the end and works out which amounts the
 * player to act may commit. addBet moves chips from stack to street bet until closeStreet picks a
 * chance node or the end; dealCard then gathers the bets into the pot and reopens the action.
 * getAllowedBets only reads that state, passing the street's size list to calculateBets or
 * calculateRaises, which share the merging, all-in and sorting helpers. A board slot holding
 * NUM_OF_CARDS is still undealt, and the street logic rests on that marker.
 */
#include "engine/tree/active_game_state.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace Kestrune {
namespace detail {
namespace {

// The configured sizes ascending, with sizes closer than the merging threshold to the next
// larger kept size dropped in favour of it (largest first). A threshold of 0 or less merges none.
std::vector<double> mergedSizes(std::span<const double> sizes, double mergingThreshold) {
    std::vector<double> sorted(sizes.begin(), sizes.end());
    std::sort(sorted.begin(), sorted.end());
    if (mergingThreshold <= 0 || sorted.size() < 2) return sorted;
    // 1 + mergingThreshold, with the final multiply and add rounded once, so 0.1 gives 1.1.
    const double threshold = std::fma(mergingThreshold * 100, 0.01, 1.0);
    std::vector<double> kept{sorted.back()};
    for (auto it = sorted.rbegin() + 1; it != sorted.rend(); ++it) {
        const double smallestKept = kept.back();
        // Compares pot plus bet rather than the bare sizes: 0.75 against 0.66 is 175 / 166 =
        // 1.054, below 1.1, so 0.66 is dropped. The divisor is the candidate, the dividend the
        // last size kept, not the last one looked at.
        const double ratio = (smallestKept * 100 + 100) / (*it * 100 + 100);
        if (ratio < threshold) continue;
        kept.push_back(*it);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

// The all-in substitution shared by bets and raises: above the player's chips, or at/above the
// all-in threshold (a fraction of the starting stack), the amount becomes the all-in.
std::uint64_t applyAllIn(double amount, std::uint64_t allInAmount, double allInThreshold, std::uint64_t effectiveStack) {
    // Keeps the integer cast in range too: a huge or infinite amount takes the all-in branch and
    // is never converted.
    const bool aboveStack = amount > static_cast<double>(allInAmount);
    // Measured against the starting stack, not what is left: with 100 chips and a threshold of
    // 0.67, a bet of 75 passes 67 and becomes the all-in.
    const bool atThreshold = allInThreshold > 0 && allInThreshold * static_cast<double>(effectiveStack) <= amount;
    return aboveStack || atThreshold ? allInAmount : static_cast<std::uint64_t>(amount);
}

void sortUnique(std::vector<std::uint64_t>& amounts) {
    std::sort(amounts.begin(), amounts.end());
    amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
}

// The per-street cap on raises: none for 0, 1 for 1..3, M - 2 from 4 on.
std::optional<std::uint64_t> raiseLimit(std::uint64_t maxNumberOfActions) {
    // An empty optional means no cap, which a limit of 0 could not express.
    if (maxNumberOfActions == 0) return std::nullopt;
    if (maxNumberOfActions <= 3) return 1;
    return maxNumberOfActions - 2;
}

}  // namespace
}  // namespace detail

ActiveGameState::ActiveGameState(const PostFlopStartingGameState& startingState)
    : m_startingState(&startingState),
      m_board(toBoard(startingState.startingBoard())),
      m_stacks{startingState.effectiveStack(), startingState.effectiveStack()},
      m_pot(startingState.startingPot()) {}

Street ActiveGameState::street() const noexcept {
    if (m_board[3] == NUM_OF_CARDS) return FLOP;
    if (m_board[4] == NUM_OF_CARDS) return TURN;
    return RIVER;
}

BoardCard ActiveGameState::nextBoardCard() const noexcept {
    return m_board[3] != NUM_OF_CARDS ? BoardCard::RIVER : BoardCard::TURN;
}

std::vector<std::uint64_t> ActiveGameState::getAllowedBets() const {
    if (m_nodeType != NodeType::OOP && m_nodeType != NodeType::IP) {
        throw std::runtime_error("Current node type must be for oop player or ip player.");
    }
    const Player actor = m_nodeType == NodeType::OOP ? OOP : IP;
    const Player opponent = actor == OOP ? IP : OOP;
    const StreetOptions& options = m_startingState->options(actor, street());
    BetSizingRequest request{{}, options.allIn, m_stacks[actor], m_bets[actor], m_bets[opponent]};
    if (m_bets[opponent] == 0) {
        request.sizes = options.bets;
        return calculateBets(request);
    }
    request.sizes = options.raises;
    return calculateRaises(request);
}

std::vector<std::uint64_t> ActiveGameState::calculateBets(const BetSizingRequest& request) const {
    const std::uint64_t allInAmount = request.ownStack + request.ownBet;
    std::vector<std::uint64_t> amounts;
    for (const double size : detail::mergedSizes(request.sizes, m_startingState->mergingThreshold())) {
        double amount = std::round(size * static_cast<double>(m_pot));
        // Written as a negation so that NaN is caught as well; std::max would pass NaN on, and
        // casting it to an integer is undefined.
        if (!(amount >= 0)) amount = 0;
        amount = std::max(amount, 1.0);
        const std::uint64_t bet = detail::applyAllIn(amount, allInAmount, m_startingState->allInThreshold(),
                                                     m_startingState->effectiveStack());
        if (bet != request.opponentBet) amounts.push_back(bet);
    }
    if (request.allInAllowed) amounts.push_back(allInAmount);
    detail::sortUnique(amounts);
    return amounts;
}

std::vector<std::uint64_t> ActiveGameState::calculateRaises(const BetSizingRequest& request) const {
    const std::uint64_t allInAmount = request.ownStack + request.ownBet;
    // Tested before the cap and the all-in flag, so neither can offer an all-in that would merely
    // be a call.
    if (allInAmount == request.opponentBet) return {};
    const auto limit = detail::raiseLimit(m_startingState->maxNumberOfActions());
    // The count includes checks and the opening bet. With a maximum of 4 the limit is 2, so the
    // third action of the street is still sized and the fourth gets only the all-in, whatever the
    // all-in flag says.
    if (limit && m_actionCount > *limit) return {allInAmount};
    // m_pot excludes this street's bets, so the opponent's bet counts twice, once as made and once
    // as called: pot 100 and bet 50 give 200, and a size of 0.5 raises to 100 + 50 = 150.
    const double potAfterCall = static_cast<double>(m_pot + 2 * request.opponentBet);
    // The opponent's bet plus its lead over the player's own: 150 against 50 gives 250.
    const double minimumRaise = static_cast<double>(2 * request.opponentBet - request.ownBet);
    std::vector<std::uint64_t> amounts;
    for (const double size : detail::mergedSizes(request.sizes, m_startingState->mergingThreshold())) {
        double raiseTo = std::trunc(size * potAfterCall + static_cast<double>(request.opponentBet));
        if (!(raiseTo >= 0)) raiseTo = 0;
        raiseTo = std::max(raiseTo, minimumRaise);
        const std::uint64_t raise = detail::applyAllIn(raiseTo, allInAmount, m_startingState->allInThreshold(),
                                                       m_startingState->effectiveStack());
        if (raise != request.opponentBet) amounts.push_back(raise);
    }
    if (request.allInAllowed) amounts.push_back(allInAmount);
    detail::sortUnique(amounts);
    return amounts;
}

void ActiveGameState::addBet(std::uint64_t amount, std::uint8_t player) {
    if (player > 1) throw std::invalid_argument("player must be OOP Player or IP Player.");
    // Checked before anything is written, so a refused amount leaves the state as it was.
    if (amount > m_stacks[player] + m_bets[player]) {
        throw std::invalid_argument("bet of " + std::to_string(amount) + " exceeds the player's " +
                                    std::to_string(m_stacks[player] + m_bets[player]) + " chips");
    }
    // amount replaces the earlier commitment, so that one is credited back first: stack 950 with
    // 50 bet, raising to 150, leaves 850.
    m_stacks[player] = m_stacks[player] + m_bets[player] - amount;
    m_bets[player] = amount;
    ++m_actionCount;
    if (m_stacks[OOP] == 0 && m_stacks[IP] == 0) m_allIn = true;
    if (m_allIn) {
        closeStreet();
        return;
    }
    switch (m_nodeType) {
        case NodeType::IP:
            // Also true at 0 against 0, since IP's check behind a check ends the street.
            if (m_bets[OOP] == m_bets[IP]) {
                closeStreet();
            } else {
                m_nodeType = NodeType::OOP;
            }
            break;
        case NodeType::OOP:
            // Equal zero bets must not close here: that is OOP's opening check, and IP has yet to
            // act.
            if (m_bets[IP] != 0 && m_bets[OOP] == m_bets[IP]) {
                closeStreet();
            } else {
                m_nodeType = NodeType::IP;
            }
            break;
        case NodeType::CHANCE:
            m_nodeType = NodeType::OOP;
            break;
        case NodeType::TERMINAL:
            break;
    }
}

void ActiveGameState::closeStreet() noexcept {
    m_nodeType = riverDealt() && m_board[3] != NUM_OF_CARDS ? NodeType::TERMINAL : NodeType::CHANCE;
}

void ActiveGameState::fold() noexcept {
    // Reuses the all-in flag so that dealCard deals on without betting; stacks and bets stay
    // untouched.
    m_allIn = true;
    closeStreet();
}

void ActiveGameState::dealCard(CardValue card) {
    if (m_nodeType != NodeType::CHANCE) throw std::logic_error("a card is dealt only at a chance node");
    const std::size_t slot = m_board[3] == NUM_OF_CARDS ? 3 : 4;
    m_board[slot] = card;
    // Must precede the reset below. Bets made on the river never get here, as no card follows
    // them, so m_pot stays at its value from the start of that street.
    m_pot += m_bets[OOP] + m_bets[IP];
    m_bets = {0, 0};
    m_actionCount = 0;
    // Relies on the slot being filled above: closeStreet reads the board, giving another chance
    // node after the turn and the end after the river.
    if (m_allIn) {
        closeStreet();
    } else {
        m_nodeType = NodeType::OOP;
    }
}

}  // namespace Kestrune
