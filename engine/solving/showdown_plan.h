// The card-independent half of every showdown sweep, worked out once per board.
//
// A showdown sweep interleaves two strength-sorted lists: where each of the traverser's hands
// falls among the opponent's, and which earlier opponent entry last touched each of its cards.
// Both depend only on the board, yet a merge driven by strength comparisons spends most of its
// time on branches it cannot predict. A plan records, for each traverser entry, those positions
// in the opponent's ascending list; the sweep then builds the opponent's running sums in one
// straight pass and reads every hand's sums by index. The reach of the stronger opponent hands
// is the whole reach less that of the hands not stronger, so one ascending pass serves both the
// won and the lost part (see calculateShowdownTerminalNodeTwoPassPlanned for the rounding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"

namespace Kestrune {

class ShowdownPlans {
public:
    // Per traverser entry, in list order, six positions in the opponent's ascending list:
    //   [0] opponent entries weaker than it (a prefix of the running sums),
    //   [1], [2] the card-sum slot of the last such entry holding its first / second card
    //            (0 = none: a slot that reads 0),
    //   [3] opponent entries not stronger than it (weaker or tied, a longer prefix),
    //   [4], [5] the same for that prefix.
    // The reach of the opponent hands sharing a card with it comes from each card's final sum,
    // found by the card itself (below).
    static constexpr std::size_t kStride = 6;
    // After the rows, three entries per traverser entry in list order: its hand index, the
    // opponent's hand index of the same combination (kNoHand when the opponent's list lacks it)
    // and its two cards (the first in the low byte); then two per opponent entry in list order:
    // its hand index and its two cards. The sweep reads these arrays in order instead of looking
    // each combination up.
    static constexpr std::size_t kTraverserStride = 3;
    static constexpr std::size_t kOpponentStride = 2;
    static constexpr std::uint16_t kNoHand = 0xFFFF;

    // Plans for every (turn, river) cell where both players have hands; both orders of a turn and
    // river share one plan where they share their lists (as generated hand strengths do). Cost: one merge of the two lists per
    // board and traverser; 18 bytes per traverser hand and 4 per opponent hand, per board.
    // With a turn (and a river) given, only the cells of that turn (and river): the showdowns
    // below one node of the tree.
    explicit ShowdownPlans(const HandStrengthTables& strengths, CardValue turn = NUM_OF_CARDS,
                           CardValue river = NUM_OF_CARDS);
    // Plans for the cells a walk from a root on board (a flop or a turn) deals: with suit
    // isomorphism only the representative turns and, after each, the representative rivers (the
    // other cards' values are copies); without it every cell.
    ShowdownPlans(const HandStrengthTables& strengths, const Isomorphism& isomorphism, const Board& board);

    // The plan for the traverser on (turn, river), or null when that cell has no plan.
    const std::uint16_t* find(Player traverser, CardValue turn, CardValue river) const noexcept;

    // The plan of one traverser list against one opponent list (appended to out).
    static void build(std::span<const HandStrengthStruct> traverserList,
                      std::span<const HandStrengthStruct> opponentList, std::vector<std::uint16_t>& out);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // Plans for the cells c with wanted[c] (kCellsPerPlayer entries).
    void buildCells(const HandStrengthTables& strengths, const std::vector<bool>& wanted);
    std::vector<std::uint16_t> m_pool;
    std::vector<std::uint32_t> m_offsets[2];  // per cell index; kNone when there is no plan
};

}  // namespace Kestrune
