/*
 * Builds, for one flop, the sorted strength lists of both players for every turn and river. The
 * input checks run first, and then one parallel task per card t handles the pairs (t, r) with r >=
 * t. Each pair is evaluated once for all hands that avoid the board, sorted once, and then
 * filtered through each player's reverse lookup. The adapter is only asked whether its table is
 * generated; the values come from handValueOfCards.
 */
#include "engine/evaluation/hand_strengths.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/evaluation/hand_value_classes.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

constexpr std::int32_t kStrengthOffset = 4096;

// Only the three flop slots are checked, so the turn and river slots may hold anything. Each card
// is compared with the ones before it, which is enough to find a repeat.
void checkFlop(const Board& board) {
    for (int i = 0; i < 3; ++i) {
        if (!isRealCard(board[i])) {
            throw std::invalid_argument("flop card " + std::to_string(static_cast<int>(board[i])) +
                                        " is not a card (1-52)");
        }
        for (int j = 0; j < i; ++j) {
            if (board[i] == board[j]) throw std::invalid_argument("flop repeats card " + cardToString(board[i]));
        }
    }
}

void checkReverseLookUp(const ReverseLookUp& lookUp, const char* player) {
    for (std::size_t j = 0; j < lookUp.size(); ++j) {
        if (lookUp[j] < -1) {
            throw std::invalid_argument(std::string(player) + " reverse lookup entry " + std::to_string(j) + " is " +
                                        std::to_string(lookUp[j]) + " (a hand index or -1)");
        }
    }
}

// Both fields must change together: list() builds its span from the pointer and the count, so a
// stale count would span an array that is gone.
void clearCell(HandStrengthCell& cell) {
    cell.hands = AlignedDynamicFixedArray<HandStrengthStruct>();
    cell.count = 0;
}

}  // namespace

void generateHandStrengths(const HandEvaluatorAbstractAdapter& evaluator, const Board& board,
                           const std::pair<ReverseLookUp, ReverseLookUp>& reverseLookUps, HandStrengthTables& out) {
    const auto& table = dynamic_cast<const TwoPlusTwoAdapter&>(evaluator);
    if (!table.tableGenerated()) throw std::runtime_error("The hand rank table has not been generated.");
    checkFlop(board);
    // All checks come before the first write to out, so a call refused here leaves the earlier
    // lists as they were.
    checkReverseLookUp(reverseLookUps.first, "OOP");
    checkReverseLookUp(reverseLookUps.second, "IP");
    const std::array<const ReverseLookUp*, 2> lookUps = {&reverseLookUps.first, &reverseLookUps.second};

    // Indexed directly by card number 1 to 52; entry 0 stays unused.
    bool onFlop[kDeckSize + 1] = {};
    for (int i = 0; i < 3; ++i) onFlop[board[i]] = true;

    // Task t owns the cells (t, r) and (r, t) for every r >= t, so tasks never share a cell; the
    // two orders of one pair describe the same board and get the same lists.
    tbb::parallel_for(1, kDeckSize + 1, [&](int t) {
        const auto turn = static_cast<CardValue>(t);
        std::vector<std::uint64_t> keys;
        keys.reserve(kNumCombinations);
        for (int r = t; r <= kDeckSize; ++r) {
            const auto river = static_cast<CardValue>(r);
            for (int p = 0; p < 2; ++p) {
                // Both orders are emptied before the skip below, so cells that touch the new flop
                // lose the lists of an earlier call. For r == t the two calls clear the same cell.
                clearCell(out.cell(static_cast<Player>(p), turn, river));
                clearCell(out.cell(static_cast<Player>(p), river, turn));
            }
            if (r == t || onFlop[turn] || onFlop[river]) continue;

            // Sorting (strength, canonical index) is the stable sort by strength of the lists
            // in canonical order.
            keys.clear();
            for (int j = 0; j < kNumCombinations; ++j) {
                const Hand& h = g_canonicalList[j];
                if (onFlop[h[0]] || onFlop[h[1]] || h[0] == turn || h[1] == turn || h[0] == river || h[1] == river) {
                    continue;
                }
                const std::array<CardValue, 7> cards{h[0], h[1], board[0], board[1], board[2], turn, river};
                const auto strength =
                    static_cast<std::uint32_t>(handValueOfCards(cards.data(), cards.size()) - kStrengthOffset);
                // Strength sits above the low 16 bits and the canonical index, at most 1325, fits
                // within them. Strength 5 with index 3 gives 5 * 65536 + 3 = 327683, which sorts
                // before strength 5 with index 4.
                keys.push_back(static_cast<std::uint64_t>(strength) << 16 | static_cast<std::uint64_t>(j));
            }
            std::sort(keys.begin(), keys.end());

            // Each list holds exactly its hands; the (river, turn) cell describes the same board
            // and views the (turn, river) list instead of copying it.
            for (int p = 0; p < 2; ++p) {
                HandStrengthCell& cell = out.cell(static_cast<Player>(p), turn, river);
                const ReverseLookUp& lookUp = *lookUps[p];
                std::size_t n = 0;
                // Counting first lets the array be allocated at its exact size; a player with no
                // hand here keeps the empty cell.
                for (std::uint64_t key : keys) n += lookUp[key & 0xFFFF] >= 0 ? 1 : 0;
                if (n == 0) continue;
                cell.hands.allocate(n);
                n = 0;
                for (std::uint64_t key : keys) {
                    const auto j = static_cast<std::uint16_t>(key & 0xFFFF);
                    if (lookUp[j] < 0) continue;
                    cell.hands[n++] = {static_cast<std::uint32_t>(key >> 16), j, static_cast<std::uint16_t>(lookUp[j])};
                }
                cell.count = n;
                HandStrengthCell& mirror = out.cell(static_cast<Player>(p), river, turn);
                // The view does not own its memory: the cell with the lower card as turn holds the
                // list, and the mirrored cell is valid only as long as that list lives.
                mirror.hands = AlignedDynamicFixedArray<HandStrengthStruct>::view(cell.hands.data(), n);
                mirror.count = n;
            }
        }
    });
}

}  // namespace Kestrune
