// The immutable description of one heads-up post-flop spot, and the per-player quantities
// derived from it alone (hand lists, reverse lookups, total combination weight).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/cards/canonical_hands.h"

namespace Kestrune {

enum Player : std::uint8_t { OOP = 0, IP = 1 };
enum Street : std::uint8_t { FLOP = 0, TURN = 1, RIVER = 2 };

// Bet sizes are fractions of the pot at the start of the street, raise sizes fractions of the pot
// after calling. Lists may be unsorted and hold duplicates; the sizing code cleans them.
struct StreetOptions {
    std::vector<double> bets;
    std::vector<double> raises;
    bool allIn = false;
};

// Largest starting pot and largest effective stack a spot may have, in chips. Amounts at the
// tree's decisions are kept in 32 bits and never exceed the stack; a pot of at most this much
// plus both stacks stays far from the 64-bit limit of the walks' sums. The engine refuses larger
// spots, and the host's validation refuses them by this same limit before they get there.
inline constexpr std::uint64_t kMaxChips = 4294967295;  // 2^32 - 1

// Five board slots in dealing order, undealt slots NUM_OF_CARDS.
using Board = std::array<CardValue, 5>;

class PostFlopStartingGameState {
public:
    PostFlopStartingGameState() = default;
    // Copies its arguments; derives and validates nothing (validation happens before).
    // oopOptions / ipOptions are indexed by Street.
    PostFlopStartingGameState(std::vector<CardValue> startingBoard, std::uint64_t startingPot,
                              std::uint64_t effectiveStack, double rake, double rakeCap, double allInThreshold,
                              double mergingThreshold, std::uint64_t maxNumberOfActions, Range oopRange,
                              Range ipRange, std::array<StreetOptions, 3> oopOptions,
                              std::array<StreetOptions, 3> ipOptions);

    const std::vector<CardValue>& startingBoard() const noexcept { return m_startingBoard; }
    std::uint64_t startingPot() const noexcept { return m_startingPot; }
    std::uint64_t effectiveStack() const noexcept { return m_effectiveStack; }
    double rake() const noexcept { return m_rake; }
    double rakeCap() const noexcept { return m_rakeCap; }
    double allInThreshold() const noexcept { return m_allInThreshold; }
    double mergingThreshold() const noexcept { return m_mergingThreshold; }
    std::uint64_t maxNumberOfActions() const noexcept { return m_maxNumberOfActions; }
    const Range& oopRange() const noexcept { return m_oopRange; }
    const Range& ipRange() const noexcept { return m_ipRange; }
    const Range& range(Player p) const noexcept { return p == OOP ? m_oopRange : m_ipRange; }

    // The options of one player on one street.
    const StreetOptions& options(Player p, Street s) const noexcept { return (p == OOP ? m_oop : m_ip)[s]; }

    const std::vector<double>& flopOopBet() const noexcept { return m_oop[FLOP].bets; }
    const std::vector<double>& flopOopRaise() const noexcept { return m_oop[FLOP].raises; }
    bool flopOopAllIn() const noexcept { return m_oop[FLOP].allIn; }
    const std::vector<double>& turnOopBet() const noexcept { return m_oop[TURN].bets; }
    const std::vector<double>& turnOopRaise() const noexcept { return m_oop[TURN].raises; }
    bool turnOopAllIn() const noexcept { return m_oop[TURN].allIn; }
    const std::vector<double>& riverOopBet() const noexcept { return m_oop[RIVER].bets; }
    const std::vector<double>& riverOopRaise() const noexcept { return m_oop[RIVER].raises; }
    bool riverOopAllIn() const noexcept { return m_oop[RIVER].allIn; }
    const std::vector<double>& flopIpBet() const noexcept { return m_ip[FLOP].bets; }
    const std::vector<double>& flopIpRaise() const noexcept { return m_ip[FLOP].raises; }
    bool flopIpAllIn() const noexcept { return m_ip[FLOP].allIn; }
    const std::vector<double>& turnIpBet() const noexcept { return m_ip[TURN].bets; }
    const std::vector<double>& turnIpRaise() const noexcept { return m_ip[TURN].raises; }
    bool turnIpAllIn() const noexcept { return m_ip[TURN].allIn; }
    const std::vector<double>& riverIpBet() const noexcept { return m_ip[RIVER].bets; }
    const std::vector<double>& riverIpRaise() const noexcept { return m_ip[RIVER].raises; }
    bool riverIpAllIn() const noexcept { return m_ip[RIVER].allIn; }

    // The tree keeps its regrets and strategy sums in 16 bits per entry (about half the memory)
    // instead of floats. Off unless set.
    bool compressedStorage() const noexcept { return m_compressedStorage; }
    void setCompressedStorage(bool compressed) noexcept { m_compressedStorage = compressed; }

private:
    std::vector<CardValue> m_startingBoard;
    std::uint64_t m_startingPot = 0;
    std::uint64_t m_effectiveStack = 0;
    double m_rake = 0;
    double m_rakeCap = 0;
    double m_allInThreshold = 0;
    double m_mergingThreshold = 0;
    std::uint64_t m_maxNumberOfActions = 0;
    Range m_oopRange;
    Range m_ipRange;
    std::array<StreetOptions, 3> m_oop;
    std::array<StreetOptions, 3> m_ip;
    bool m_compressedStorage = false;
};

// Hand index of each canonical index for one player, or -1 when the combination is not in the
// player's hand list.
using ReverseLookUp = std::array<std::int16_t, kNumCombinations>;

// The starting board in five slots. Throws std::out_of_range ("array::at") for more than five cards.
Board toBoard(const std::vector<CardValue>& startingBoard);

// A player's hand list: the range entries whose cards avoid the board, in range order.
// Throws std::invalid_argument "Input cards are not valid." for a range card outside 1..52.
Range handList(const Range& range, const Board& board);

// Reverse lookups (OOP first, IP second) of the hand lists. Errors as toBoard and handList.
std::pair<ReverseLookUp, ReverseLookUp> generateReverseLookUpIndexes(const PostFlopStartingGameState& state);

// Sum over every card-disjoint (OOP entry, IP entry) pair of w_oop * w_ip (product in float,
// sum in double). Board cards are not consulted. O(|oop| * |ip|).
double calculateCombinations(const PostFlopStartingGameState& state);

}  // namespace Kestrune
