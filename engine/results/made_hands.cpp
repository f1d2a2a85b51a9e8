/*
 * Classifies each listed combination of one player on the current board and records the outcome in
 * one flat table of flags. The hole cards and the dealt board cards give a hand value, which is
 * split into category and rank. The evaluator turns these into a list of category numbers, and
 * each number sets one flag in the combination's row. Draws that belong to an earlier street are
 * removed afterwards.
 */
#include "engine/results/made_hands.h"

#include <algorithm>
#include <stdexcept>

#include "engine/evaluation/hand_value_classes.h"

namespace Kestrune {
namespace {

constexpr MadeHandCategory kFlopDraws[] = {MadeHandCategory::flopOesd,          MadeHandCategory::flopGutShot,
                                           MadeHandCategory::flopDoubleGutShot, MadeHandCategory::flopFlushDraw,
                                           MadeHandCategory::ppFlopStraightDraw, MadeHandCategory::ppFlopFlushDraw};
constexpr MadeHandCategory kTurnDraws[] = {MadeHandCategory::turnOesd,          MadeHandCategory::turnGutShot,
                                           MadeHandCategory::turnDoubleGutShot, MadeHandCategory::turnFlushDraw,
                                           MadeHandCategory::ppTurnStraightDraw, MadeHandCategory::ppTurnFlushDraw};

}  // namespace

AlignedDynamicFixedArray<bool> getMadeHandsFromNode(const TwoPlusTwoAdapter& evaluator, const ReverseLookUp& lookUp,
                                                    const Board& actualBoard) {
    const bool turnDealt = actualBoard[3] != NUM_OF_CARDS;
    const bool riverDealt = actualBoard[4] != NUM_OF_CARDS;
    const std::size_t dealt = riverDealt ? 5 : (turnDealt ? 4 : 3);
    // Rows of skipped combinations are never written below, so their false flags come from the
    // array's initial state.
    AlignedDynamicFixedArray<bool> flags(static_cast<std::size_t>(kNumCombinations) * kNumMadeHandCategories);

    for (int c = 0; c < kNumCombinations; ++c) {
        if (lookUp[c] == -1) continue;
        const Hand& hand = g_canonicalList[c];
        if (isBlocked(hand, actualBoard.data(), actualBoard.size())) continue;
        std::array<CardValue, 7> cards{hand[0], hand[1]};
        // Only dealt cards are copied, which keeps the undealt marker out of the evaluation. On
        // the turn, dealt is 4, so six cards are passed on.
        std::copy_n(actualBoard.begin(), dealt, cards.begin() + 2);
        const std::int32_t value = handValueOfCards(cards.data(), dealt + 2);
        const std::int32_t category = handCategory(value);
        const std::int32_t rank = rankInCategory(value);
        const HandRankRecord record = evaluator.getHandRanks(category, rank, category, rank, hand, actualBoard);
        bool* row = flags.data() + static_cast<std::size_t>(c) * kNumMadeHandCategories;
        for (std::uint8_t i = 0; i < record.count; ++i) {
            const std::uint8_t k = record.categories[i];
            // A column of 34 would land on the first flag of the next combination's row, or past
            // the table for the last one, so it is refused before the write.
            if (k >= kNumMadeHandCategories) {
                throw std::out_of_range("made-hand category " + std::to_string(k) + " is beyond the 34 categories");
            }
            row[k] = true;
        }
        // With the river out the turn slot is filled too, so both blocks run and neither street's
        // draws remain.
        if (turnDealt) {
            for (const MadeHandCategory k : kFlopDraws) row[static_cast<int>(k)] = false;
        }
        if (riverDealt) {
            for (const MadeHandCategory k : kTurnDraws) row[static_cast<int>(k)] = false;
        }
    }
    return flags;
}

}  // namespace Kestrune
