/*
 * Stores the inputs of a spot and derives from them the numbering of each player's hands. The
 * board is padded to five slots, each range is filtered against it, and the survivors are numbered
 * in range order. Hand list and reverse lookup apply the same filter in separate loops, so both
 * must change together or indexes stop matching hands. The combination total works on the
 * unfiltered ranges.
 */
#include "engine/spot/post_flop_starting_game_state.h"

#include <stdexcept>

namespace Kestrune {

// Compressed storage is not a parameter; it stays off until its setter is called.
PostFlopStartingGameState::PostFlopStartingGameState(std::vector<CardValue> startingBoard, std::uint64_t startingPot,
                                                     std::uint64_t effectiveStack, double rake, double rakeCap,
                                                     double allInThreshold, double mergingThreshold,
                                                     std::uint64_t maxNumberOfActions, Range oopRange, Range ipRange,
                                                     std::array<StreetOptions, 3> oopOptions,
                                                     std::array<StreetOptions, 3> ipOptions)
    : m_startingBoard(std::move(startingBoard)),
      m_startingPot(startingPot),
      m_effectiveStack(effectiveStack),
      m_rake(rake),
      m_rakeCap(rakeCap),
      m_allInThreshold(allInThreshold),
      m_mergingThreshold(mergingThreshold),
      m_maxNumberOfActions(maxNumberOfActions),
      m_oopRange(std::move(oopRange)),
      m_ipRange(std::move(ipRange)),
      m_oop(std::move(oopOptions)),
      m_ip(std::move(ipOptions)) {}

Board toBoard(const std::vector<CardValue>& startingBoard) {
    Board board;
    board.fill(NUM_OF_CARDS);
    // Checked before the copy, because operator[] does not test bounds.
    if (startingBoard.size() > board.size()) throw std::out_of_range("array::at");
    for (std::size_t i = 0; i < startingBoard.size(); ++i) board[i] = startingBoard[i];
    return board;
}

Range handList(const Range& range, const Board& board) {
    Range hands;
    hands.reserve(range.size());
    for (const auto& entry : range) {
        if (!isRealCard(entry.first[0]) || !isRealCard(entry.first[1])) {
            throw std::invalid_argument("Input cards are not valid.");
        }
        if (!isBlocked(entry.first, board.data(), board.size())) hands.push_back(entry);
    }
    return hands;
}

namespace {

ReverseLookUp reverseLookUp(const Range& range, const Board& board) {
    ReverseLookUp lookUp;
    lookUp.fill(-1);
    std::int16_t next = 0;
    for (const auto& entry : range) {
        if (!isRealCard(entry.first[0]) || !isRealCard(entry.first[1])) {
            throw std::invalid_argument("Input cards are not valid.");
        }
        if (!isBlocked(entry.first, board.data(), board.size())) {
            // Blocked entries keep -1 and use up no index: if only the second of three entries
            // hits the board, they get 0, -1 and 1. A combination listed twice keeps the index of
            // its later entry.
            lookUp[canonicalIndex(entry.first[0], entry.first[1])] = next++;
        }
    }
    return lookUp;
}

}  // namespace

std::pair<ReverseLookUp, ReverseLookUp> generateReverseLookUpIndexes(const PostFlopStartingGameState& state) {
    const Board board = toBoard(state.startingBoard());
    return {reverseLookUp(state.oopRange(), board), reverseLookUp(state.ipRange(), board)};
}

double calculateCombinations(const PostFlopStartingGameState& state) {
    double total = 0;
    for (const auto& [oopHand, oopWeight] : state.oopRange()) {
        for (const auto& [ipHand, ipWeight] : state.ipRange()) {
            // Two hands sharing a card cannot be held at once, so such a pair adds nothing. A
            // disjoint pair with weights 0.5 and 0.5 adds 0.25, and an empty range leaves the
            // total at 0.
            if (!handsOverlap(oopHand, ipHand)) total += static_cast<double>(oopWeight * ipWeight);
        }
    }
    return total;
}

}  // namespace Kestrune
