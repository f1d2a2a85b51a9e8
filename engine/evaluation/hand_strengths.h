// Per-board hand-strength lists: for every turn and river that can follow a flop, each player's
// hands ordered by seven-card strength, so that no hand is evaluated while solving.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/evaluation/hand_evaluator_abstract_adapter.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "engine/base/aligned_array.h"

namespace Kestrune {

// One list entry in one 64-bit word, strength in the low 32 bits.
struct HandStrengthStruct {
    std::uint32_t strength;        // seven-card hand value - 4096: greater wins, equal splits
    std::uint16_t canonicalIndex;  // the combination, 0..1325
    std::uint16_t handIndex;       // its index in the player's hand list
};
static_assert(sizeof(HandStrengthStruct) == 8);

// One player's list for one (turn, river): the first count entries of hands are meaningful.
// A filled cell holds exactly count entries (128-byte aligned); the cells (turn, river) and
// (river, turn) share one list, owned by the first. A cell whose turn and river are equal or touch
// the flop, or where the player has no hand, has no array and count 0.
struct HandStrengthCell {
    AlignedDynamicFixedArray<HandStrengthStruct> hands;
    std::size_t count = 0;

    std::span<const HandStrengthStruct> list() const noexcept { return {hands.data(), count}; }
};

struct HandStrengthTables {
    static constexpr std::size_t kCellsPerPlayer = static_cast<std::size_t>(kDeckSize) * kDeckSize;

    // [player][(turn - 1) * 52 + (river - 1)]
    std::array<std::array<HandStrengthCell, kCellsPerPlayer>, 2> players;

    static constexpr std::size_t cellIndex(CardValue turn, CardValue river) noexcept {
        return static_cast<std::size_t>(turn - 1) * kDeckSize + (river - 1);
    }
    // turn and river must be real cards (unchecked: read on every showdown).
    const HandStrengthCell& cell(Player p, CardValue turn, CardValue river) const noexcept {
        return players[p][cellIndex(turn, river)];
    }
    HandStrengthCell& cell(Player p, CardValue turn, CardValue river) noexcept {
        return players[p][cellIndex(turn, river)];
    }
};

// Fills out for the flop board[0..2] (the turn and river slots are not read): for every turn t
// and river r (t != r, neither on the flop) and each player, the hands of the player's hand list
// (reverseLookUps: OOP first, IP second; -1 = not in the list) that avoid the flop, t and r, in
// ascending strength, equal strengths in ascending canonical index. Every other cell is emptied.
// Needs a generated TwoPlusTwoAdapter: any other evaluator is std::bad_cast, an ungenerated one
// std::runtime_error; a flop that is not three distinct real cards or a reverse lookup entry
// below -1 is std::invalid_argument.
// Cost: 1326 five-card walks, then one read per hand, turn and river, spread over the TBB worker
// threads; 8 bytes per listed hand and board (1176 boards per player, each list shared by its two
// card orders).
void generateHandStrengths(const HandEvaluatorAbstractAdapter& evaluator, const Board& board,
                           const std::pair<ReverseLookUp, ReverseLookUp>& reverseLookUps, HandStrengthTables& out);

}  // namespace Kestrune
