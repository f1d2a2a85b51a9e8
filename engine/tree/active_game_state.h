// The betting state along one path of the game tree, and the bet and raise sizes it offers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/spot/board_card.h"
#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune {

// What an amount offered by getAllowedBets is computed from (all amounts in whole chips).
struct BetSizingRequest {
    std::span<const double> sizes;  // configured pot fractions, any order, duplicates allowed
    bool allInAllowed = false;      // the street's all-in flag of the acting player
    std::uint64_t ownStack = 0;
    std::uint64_t ownBet = 0;       // the acting player's commitment on this street
    std::uint64_t opponentBet = 0;  // the opponent's commitment on this street
};

// Who acts next on a path, the board so far, both stacks, the pot at the start of the street and
// both players' commitments on it. A value type of a few dozen bytes, copied once per tree edge.
// It refers to the starting state it was made from, which must outlive it.
class ActiveGameState {
public:
    enum class NodeType : std::uint32_t {
        OOP = 0,       // OOP to act
        IP = 1,        // IP to act
        CHANCE = 2,    // the next board card is to be dealt
        TERMINAL = 3,  // the hand is over
    };

    // OOP to act, both stacks at the effective stack, pot = starting pot, no bets, the starting
    // board in the first slots. Throws std::out_of_range "array::at" for a board of more than five
    // cards.
    explicit ActiveGameState(const PostFlopStartingGameState& startingState);
    ActiveGameState(const PostFlopStartingGameState&&) = delete;

    NodeType nodeType() const noexcept { return m_nodeType; }
    const PostFlopStartingGameState& startingState() const noexcept { return *m_startingState; }
    const Board& board() const noexcept { return m_board; }
    std::uint64_t stack(Player p) const noexcept { return m_stacks[p]; }
    std::uint64_t bet(Player p) const noexcept { return m_bets[p]; }
    std::uint64_t pot() const noexcept { return m_pot; }
    std::uint64_t actionCount() const noexcept { return m_actionCount; }
    bool allIn() const noexcept { return m_allIn; }
    // The street being played: flop while the turn is undealt, turn while the river is.
    Street street() const noexcept;
    // The card the next chance node deals: the river once the turn is on the board.
    BoardCard nextBoardCard() const noexcept;

    // The acting player's offered amounts (total street commitment after the bet or raise),
    // ascending and distinct: opening bets when the opponent has not bet on this street, raises
    // otherwise, from that street's lists. Throws std::runtime_error "Current node type must be
    // for oop player or ip player." unless a player is to act.
    std::vector<std::uint64_t> getAllowedBets() const;

    // Opening bets: each size x pot rounded half away from zero, at least 1 chip, turned into the
    // all-in when above the stack or at/above the all-in threshold; then the all-in if allowed.
    std::vector<std::uint64_t> calculateBets(const BetSizingRequest& request) const;

    // Raises: each size x (pot after calling) + the call, truncated, at least a minimum raise,
    // all-in substitution as for bets; only the all-in once the street's action cap is reached;
    // nothing when calling already puts the player all-in.
    std::vector<std::uint64_t> calculateRaises(const BetSizingRequest& request) const;

    // Player commits amount in total on this street (0 = check, the opponent's bet = call) and the
    // turn passes on or the street closes. Throws std::invalid_argument "player must be OOP Player
    // or IP Player." for a player other than 0 and 1, and for an amount above stack + own bet.
    void addBet(std::uint64_t amount, std::uint8_t player);

    // The acting player folds: no more betting on this path; the remaining cards are dealt out.
    void fold() noexcept;

    // Deals card into the next empty slot, moves both bets into the pot and starts the next
    // street with OOP to act, or keeps dealing (or ends) when nobody can bet any more. Requires
    // node type CHANCE (std::logic_error otherwise).
    void dealCard(CardValue card);

private:
    bool riverDealt() const noexcept { return m_board[4] != NUM_OF_CARDS; }
    void closeStreet() noexcept;

    const PostFlopStartingGameState* m_startingState;
    Board m_board;
    NodeType m_nodeType = NodeType::OOP;
    bool m_allIn = false;
    std::array<std::uint64_t, 2> m_stacks;
    std::uint64_t m_pot;
    std::array<std::uint64_t, 2> m_bets{0, 0};
    std::uint64_t m_actionCount = 0;
};

}  // namespace Kestrune
