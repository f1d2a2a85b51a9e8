/*
 * Checks the made-hand table from two sides: which flags a hand gets as the streets advance, and
 * which rows may hold flags at all. The first test lists all combinations and looks at chosen
 * flags of one hand per case. The second lists just two combinations, one of them in conflict with
 * the board, and scans the whole table.
 */
#include "engine/results/made_hands.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/evaluation/test_evaluator.h"

namespace Kestrune {
namespace {

using testing::board;
using testing::generatedEvaluator;
using testing::hand;
using C = MadeHandCategory;

bool flag(const AlignedDynamicFixedArray<bool>& flags, const Hand& h, C category) {
    return flags[static_cast<std::size_t>(canonicalIndex(h[0], h[1])) * kNumMadeHandCategories +
                 static_cast<std::size_t>(category)];
}

TEST(GetMadeHandsFromNode, FlagsFollowTheStreetDealt) {
    struct Case {
        const char* name;
        Board board;
        Hand hand;
        std::vector<C> set;
        std::vector<C> clear;
    };
    // 9c Tc on 7c 8c 2d has four cards in a row and four clubs but no pair. As and 3h complete
    // neither draw, so the first three cases differ only in the street whose draw flags may stand.
    // In the last case kings full of nines must not also count as the trips or two pair it
    // contains.
    const Case cases[] = {
        {"flop draws on the flop", board("7c", "8c", "2d"), hand("9c", "Tc"),
         {C::highCard, C::flopOesd, C::flopFlushDraw}, {C::turnOesd, C::turnFlushDraw, C::straight}},
        {"flop draws cleared once the turn is dealt", board("7c", "8c", "2d", "As"), hand("9c", "Tc"),
         {C::highCard, C::turnOesd, C::turnFlushDraw}, {C::flopOesd, C::flopFlushDraw}},
        {"turn draws cleared on the river", board("7c", "8c", "2d", "As", "3h"), hand("9c", "Tc"),
         {C::highCard}, {C::flopOesd, C::turnOesd, C::flopFlushDraw, C::turnFlushDraw}},
        {"made hand on the river", board("9c", "9d", "4s", "Kh", "2c"), hand("Kc", "Kd"),
         {C::fullHouse}, {C::threeOfAKind, C::twoPair}},
    };
    // Hand index equals canonical index here. The function under test only compares the entries
    // with -1, so this simply lists everybody.
    ReverseLookUp all{};
    for (int c = 0; c < kNumCombinations; ++c) all[c] = static_cast<std::int16_t>(c);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto flags = getMadeHandsFromNode(generatedEvaluator(), all, c.board);
        for (const C k : c.set) EXPECT_TRUE(flag(flags, c.hand, k)) << static_cast<int>(k);
        for (const C k : c.clear) EXPECT_FALSE(flag(flags, c.hand, k)) << static_cast<int>(k);
    }
}

TEST(GetMadeHandsFromNode, NoFlagsOutsideTheHandListOrOnTheBoard) {
    const Board b = board("7c", "8c", "2d", "As");
    ReverseLookUp lookUp;
    // A zero-filled lookup would list every combination as hand 0, so the unlisted ones need an
    // explicit -1.
    lookUp.fill(-1);
    const Hand listed = hand("Ah", "Ad");
    const Hand onBoard = hand("As", "Kd");
    lookUp[canonicalIndex(listed[0], listed[1])] = 0;
    // As Kd is in the hand list but holds the turn card, so its row must stay empty just like an
    // unlisted one.
    lookUp[canonicalIndex(onBoard[0], onBoard[1])] = 1;
    const auto flags = getMadeHandsFromNode(generatedEvaluator(), lookUp, b);
    for (int c = 0; c < kNumCombinations; ++c) {
        const bool any = std::any_of(flags.data() + c * kNumMadeHandCategories,
                                     flags.data() + (c + 1) * kNumMadeHandCategories, [](bool f) { return f; });
        EXPECT_EQ(any, c == canonicalIndex(listed[0], listed[1])) << c;
    }
    // The pocket aces meet the As on the board, so both the general category and the narrower set
    // flag are expected.
    EXPECT_TRUE(flag(flags, listed, C::threeOfAKind));
    EXPECT_TRUE(flag(flags, listed, C::set));
}

}  // namespace
}  // namespace Kestrune
