/*
 * Checks how getHandRanks classifies a hand, from the made hand through the draws it held on the
 * flop and turn. valueOf turns the hole cards and the dealt board into one table value, which is
 * split into category and rank and passed back in with the cards. The returned record is compared
 * as an ordered list, so a right set in a wrong order fails. Further tests change the board's own
 * value, feed inputs that must be refused, and call the static helpers for pair type, top two
 * pair, nut flush and flush draws without an adapter object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/evaluation/hand_value_classes.h"
#include "engine/evaluation/test_evaluator.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

using M = MadeHandCategory;
using testing::board;
using testing::generatedEvaluator;
using testing::hand;

// Packs the hole cards and the dealt board cards into one list without gaps, because evaluate
// takes a pointer and a length. A flop gives five cards, a full board seven.
std::int32_t valueOf(const Hand& h, const Board& b) {
    std::vector<CardValue> cards = {h[0], h[1]};
    for (CardValue c : b) {
        // Undealt board slots hold NUM_OF_CARDS and must not reach the evaluator as cards.
        if (c != NUM_OF_CARDS) cards.push_back(c);
    }
    return generatedEvaluator().table().evaluate(cards.data(), cards.size());
}

// The categories listed for hand on board, as a node query asks: the hand's own value passed as
// the board's value too.
std::vector<M> categories(const Hand& h, const Board& b) {
    const std::int32_t v = valueOf(h, b);
    const auto record =
        generatedEvaluator().getHandRanks(handCategory(v), rankInCategory(v), handCategory(v), rankInCategory(v), h, b);
    std::vector<M> out;
    for (int i = 0; i < record.count; ++i) out.push_back(static_cast<M>(record.categories[i]));
    // Slots past count must stay zero. Zero is also the index of a real category, as the coverage
    // loop below shows, so only count tells a listed category from an unused slot.
    for (int i = record.count; i < kNumMadeHandCategories; ++i) EXPECT_EQ(record.categories[i], 0);
    return out;
}

// Turns a category list into readable names for failure messages. The enum value indexes
// kMadeHandCategoryNames, so both must keep the same order.
std::string describe(const std::vector<M>& list) {
    std::string s;
    for (M m : list) s += std::string(kMadeHandCategoryNames[static_cast<int>(m)]) + " ";
    return s;
}

struct Case {
    const char* name;
    Hand hole;
    Board board;
    std::vector<M> expected;
};

// Every category at least once, made hand first and draws in their fixed order.
TEST(MadeHandClassification, EveryCategoryOnItsHand) {
    // Draws are judged per street. With Kc Qd on 2c 5c 9c Ac 3d, the flop gives four clubs, hence
    // flopFlushDraw, while the turn already gives five, so turnFlushDraw is absent. Likewise 9c 8d
    // on 7h 6c 2h Kd 5s lists open-enders for flop and turn although the river completes the
    // straight. Straight names are relative to the board: on 9 8 7, J T is the nut, T 6 the middle
    // and 6 5 the bottom.
    const Case cases[] = {
        {"royal flush, no draws", hand("Ah", "Kh"), board("Qh", "Jh", "Th"), {M::royalFlush}},
        {"straight flush", hand("9h", "8h"), board("7h", "6h", "5h"), {M::straightFlush}},
        {"four of a kind", hand("Ac", "Ad"), board("Ah", "As", "2c"), {M::fourOfAKind}},
        {"full house", hand("Ac", "Ad"), board("Ah", "Kc", "Kd"), {M::fullHouse}},
        {"flush below the nut, gutshot ignored", hand("2h", "3h"), board("Ah", "9h", "5h"), {M::flush}},
        {"nut flush", hand("Kh", "Qh"), board("Ah", "9h", "5h"), {M::flush, M::nutFlush}},
        {"nut flush beside the board's ace", hand("Kc", "Qd"), board("2c", "5c", "9c", "Ac", "3d"),
         {M::flush, M::nutFlush, M::flopFlushDraw}},
        {"nut straight", hand("Tc", "Jd"), board("9s", "8h", "7c"), {M::straight, M::nutStraight}},
        {"middle straight", hand("6d", "Tc"), board("9s", "8h", "7c"), {M::straight, M::middleStraight}},
        {"bottom straight", hand("5d", "6c"), board("9s", "8h", "7c"), {M::straight, M::bottomStraight}},
        {"trips from a board pair", hand("Ac", "Kd"), board("Ah", "As", "2c"), {M::threeOfAKind}},
        {"set", hand("7c", "7d"), board("7h", "Kd", "2s"), {M::threeOfAKind, M::set}},
        {"two pair", hand("Ac", "2d"), board("Ah", "Kd", "2s"), {M::twoPair}},
        {"top two pair", hand("Ac", "Kh"), board("Ad", "Kd", "2s"), {M::twoPair, M::topTwoPair}},
        {"top two pair with the board pair", hand("Ac", "7h"), board("Ad", "Kd", "Ks"), {M::twoPair, M::topTwoPair}},
        {"top pair", hand("Ac", "Kd"), board("Ah", "7s", "2c"), {M::pair, M::topPair}},
        {"over pair", hand("Kc", "Kd"), board("Qh", "7s", "2c"), {M::pair, M::overPair}},
        {"under pair", hand("3c", "3d"), board("Qh", "7s", "4c"), {M::pair, M::underPair}},
        {"pocket pair below the top card", hand("Kc", "Kd"), board("Ah", "7s", "2c"), {M::pair, M::middlePair}},
        {"board pair on top", hand("Ac", "Qd"), board("Kh", "Ks", "2c"), {M::pair, M::topPair}},
        {"board pair at the bottom", hand("Ac", "Qd"), board("Kh", "2s", "2c"), {M::pair, M::bottomPair}},
        {"high card", hand("9c", "8d"), board("Ks", "4h", "2c"), {M::highCard}},
        {"ace high", hand("Ac", "8d"), board("Ks", "4h", "2c"), {M::highCard, M::aceHigh}},
        {"flush draw and open-ender", hand("9h", "8h"), board("7h", "6c", "2h"),
         {M::highCard, M::flopFlushDraw, M::flopOesd}},
        {"open-ender on the turn", hand("9c", "8d"), board("7h", "2c", "Ks", "6s"), {M::highCard, M::turnOesd}},
        {"gutshot", hand("9c", "8d"), board("6h", "5s", "Kd"), {M::highCard, M::flopGutShot}},
        {"gutshot on the turn, ace in both slots", hand("Qc", "Jd"), board("Th", "4s", "2c", "Ah"),
         {M::highCard, M::turnGutShot}},
        {"double gutshot", hand("7c", "3d"), board("5h", "6s", "9d"), {M::highCard, M::flopDoubleGutShot}},
        {"double gutshot on the turn", hand("7c", "3d"), board("5h", "9s", "Kd", "6c"),
         {M::highCard, M::turnDoubleGutShot}},
        {"flush draw", hand("Ah", "2h"), board("Kh", "9h", "5c"), {M::highCard, M::aceHigh, M::flopFlushDraw}},
        {"four board cards of one suit", hand("Ac", "Kd"), board("2h", "7h", "9h", "Jh"),
         {M::highCard, M::aceHigh, M::turnFlushDraw}},
        {"pocket pair with an open-ender", hand("5c", "5d"), board("6h", "7s", "8c"),
         {M::pair, M::underPair, M::flopOesd, M::ppFlopStraightDraw}},
        {"pocket pair with an open-ender on the turn", hand("5c", "5d"), board("6h", "7s", "Kc", "8d"),
         {M::pair, M::underPair, M::turnOesd, M::ppTurnStraightDraw}},
        {"pocket pair with a flush draw", hand("5h", "5d"), board("Kh", "9h", "2h"),
         {M::pair, M::middlePair, M::flopFlushDraw, M::ppFlopFlushDraw}},
        {"pocket pair with a flush draw on the turn", hand("5h", "5d"), board("Kh", "9h", "2c", "3h"),
         {M::pair, M::middlePair, M::turnFlushDraw, M::ppTurnFlushDraw}},
        {"every draw at once, in order", hand("8h", "8d"), board("9h", "7h", "6h", "2c"),
         {M::pair, M::middlePair, M::flopFlushDraw, M::turnFlushDraw, M::flopOesd, M::turnOesd,
          M::ppFlopStraightDraw, M::ppTurnStraightDraw, M::ppFlopFlushDraw, M::ppTurnFlushDraw}},
        {"made straight on the river keeps the earlier draws", hand("9c", "8d"), board("7h", "6c", "2h", "Kd", "5s"),
         {M::straight, M::nutStraight, M::flopOesd, M::turnOesd}},
    };
    // One flag per category, filled from the results over all cases, so that a category added
    // without a hand producing it fails the final loop.
    std::array<bool, kNumMadeHandCategories> covered{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = categories(c.hole, c.board);
        EXPECT_EQ(got, c.expected) << "got " << describe(got) << " expected " << describe(c.expected);
        // Marks what the classifier returned, not what the case expected, so coverage reflects
        // real output.
        for (M m : got) covered[static_cast<int>(m)] = true;
    }
    for (int k = 0; k < kNumMadeHandCategories; ++k) EXPECT_TRUE(covered[k]) << kMadeHandCategoryNames[k];
}

// Each listed category carries a boardPlays flag, and here the board's value is passed separately
// from the hand's. The first half uses a hand that cannot improve the board, the second a hand
// that beats it within the same category.
TEST(MadeHandClassification, BoardPlaysFlagsCompareWithTheBoardsValue) {
    const auto& e = generatedEvaluator();
    const Board royal = board("Ah", "Kh", "Qh", "Jh", "Th");
    const std::int32_t boardValue = e.table().evaluate(royal.data(), royal.size());
    const Hand h = hand("2c", "3d");
    const std::int32_t v = valueOf(h, royal);
    // The flags are meaningful here only if both values agree. 2c 3d adds nothing to a royal flush
    // on the board, and a mismatch ends the test at once.
    ASSERT_EQ(v, boardValue);
    auto record = e.getHandRanks(handCategory(v), rankInCategory(v), handCategory(boardValue),
                                 rankInCategory(boardValue), h, royal);
    // Without at least one category the loop below would pass without checking a flag.
    ASSERT_GE(record.count, 1);
    for (int i = 0; i < record.count; ++i) EXPECT_TRUE(record.boardPlays[i]);
    for (int i = record.count; i < kNumMadeHandCategories; ++i) EXPECT_FALSE(record.boardPlays[i]);

    const Board paired = board("Kc", "Kd", "7s", "4h", "2d");
    const std::int32_t pairedValue = e.table().evaluate(paired.data(), paired.size());
    // Both values are a pair of kings: the board plays K K 7 4 2, the hand K K A Q 7. The category
    // is equal and only the rank within it differs, so a comparison by category alone would
    // wrongly set the flags.
    const Hand better = hand("Ac", "Qd");
    const std::int32_t bv = valueOf(better, paired);
    record = e.getHandRanks(handCategory(bv), rankInCategory(bv), handCategory(pairedValue),
                            rankInCategory(pairedValue), better, paired);
    for (int i = 0; i < record.count; ++i) EXPECT_FALSE(record.boardPlays[i]);
}

// Runs inputs that getHandRanks must reject. The table cases check the exact message text, so
// rewording a message in the adapter breaks them; the checks after the loop look at the exception
// type instead.
TEST(MadeHandClassification, HandRankErrors) {
    const auto& e = generatedEvaluator();
    struct ErrorCase {
        std::int32_t category;
        std::int32_t rank;
        Hand hole;
        Board board;
        const char* message;
    };
    const Board flop = board("9s", "8h", "7c");
    // An empty hole card is reported with the same message as two equal ones. Categories 0 and 10
    // match no hand category. The last row claims category 5, a straight, for 2c 3d on 9 8 7, so
    // the cards contradict the claim and the straight lookup has to report it.
    const ErrorCase cases[] = {
        {1, 5, hand("Ac", "Ac"), flop, "The two cards of hand cannot be the same."},
        {1, 5, {NUM_OF_CARDS, testing::card("Ac")}, flop, "The two cards of hand cannot be the same."},
        {1, 5, hand("Ac", "Kd"), {testing::card("9s"), testing::card("8h"), NUM_OF_CARDS, NUM_OF_CARDS, NUM_OF_CARDS},
         "cardValue cannot be NUM_OF_CARDS."},
        {0, 5, hand("Ac", "Kd"), flop, "Category doesn't match any hank ranks."},
        {10, 5, hand("Ac", "Kd"), flop, "Category doesn't match any hank ranks."},
        // Claims a straight the hand does not make.
        {5, 3, hand("2c", "3d"), flop, "Straight type lookup has encountered an error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            e.getHandRanks(c.category, c.rank, c.category, c.rank, c.hole, c.board);
            // Reached only when the call returned normally; it records a failure without throwing,
            // so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& err) {
            // Any standard exception is accepted here, since the message is what identifies the
            // error.
            EXPECT_STREQ(err.what(), c.message);
        }
    }
    // Inputs no node query produces, refused rather than classified.
    EXPECT_THROW(e.getHandRanks(1, 5, 1, 5, hand("9s", "Kd"), flop), std::invalid_argument);
    // The river slot is filled while the turn slot is empty. Board cards have to be dealt from the
    // front without a gap. The check before this one repeats the board's 9s in the hand.
    EXPECT_THROW(e.getHandRanks(1, 5, 1, 5, hand("Ac", "Kd"), {flop[0], flop[1], flop[2], NUM_OF_CARDS, testing::card("2c")}),
                 std::invalid_argument);
    // A newly constructed adapter has had no tables generated, so even valid input must end in a
    // runtime_error.
    const TwoPlusTwoAdapter fresh;
    EXPECT_THROW(fresh.getHandRanks(1, 5, 1, 5, hand("Ac", "Kd"), flop), std::runtime_error);
}

TEST(MadeHandClassification, PairTypesTopTwoPairAndNutFlushDirectly) {
    // The nine on the turn makes a set with the pocket nines, yet getPairType still answers
    // middlePair: it ranks the pair against the board and does not check which made hand the cards
    // form.
    EXPECT_EQ(TwoPlusTwoAdapter::getPairType(hand("9c", "9d"), board("Kh", "7s", "2c", "9h")), M::middlePair);
    EXPECT_EQ(TwoPlusTwoAdapter::getPairType(hand("Qc", "7d"), board("Kh", "7s", "2c")), M::middlePair);
    EXPECT_EQ(TwoPlusTwoAdapter::getPairType(hand("Qc", "2d"), board("Kh", "7s", "2c")), M::bottomPair);
    // The last repeated board rank decides: the sevens pair after the kings.
    EXPECT_EQ(TwoPlusTwoAdapter::getPairType(hand("Ac", "Qd"), board("Kh", "Ks", "7c", "7d", "2s")), M::middlePair);
    // The same cards as in the check before, dealt in another order, give the other answer.
    // Sorting the board before the call would therefore change results.
    EXPECT_EQ(TwoPlusTwoAdapter::getPairType(hand("Ac", "Qd"), board("7c", "7d", "Kh", "Ks", "2s")), M::topPair);

    // K 7 on A K 7 pairs the second and third board ranks, so the ace, the highest rank, is left
    // unpaired.
    EXPECT_FALSE(TwoPlusTwoAdapter::isTopTwoPair(hand("Kc", "7d"), board("Ah", "Ks", "7c")));
    // Both pairs lie on the board, and the hand need not contribute. In the next check one pair
    // comes from the board and the other is completed by the hole king.
    EXPECT_TRUE(TwoPlusTwoAdapter::isTopTwoPair(hand("2c", "3d"), board("Ah", "As", "Kc", "Kd")));
    EXPECT_TRUE(TwoPlusTwoAdapter::isTopTwoPair(hand("Kc", "3d"), board("Ah", "As", "Kd")));

    EXPECT_FALSE(TwoPlusTwoAdapter::isNutFlush(hand("Kc", "Qd"), board("2h", "5h", "9s")));  // no flush suit
    // Only four hearts are in play, so a true result does not mean a flush exists. It says that
    // the hand holds the highest heart missing from the board, here the queen below A K; callers
    // must establish the flush themselves. With Qc Jh the queen of hearts is still out, so the
    // jack is not enough.
    EXPECT_TRUE(TwoPlusTwoAdapter::isNutFlush(hand("Qh", "2c"), board("Ah", "Kh", "9h", "5s")));
    EXPECT_FALSE(TwoPlusTwoAdapter::isNutFlush(hand("Qc", "Jh"), board("Ah", "Kh", "9h", "5s")));
}

TEST(MadeHandClassification, FlushDrawBits) {
    // Bit 0x1 reports four cards of a suit on the flop and bit 0x100 exactly four on the turn, so
    // 0x101 is a draw that missed the turn. In the fourth row Ah joins Kh 9h for three hearts, and
    // 3h brings the fourth on the turn only. The fifth row holds no heart, which shows that four
    // on the board alone count too.
    const std::tuple<Hand, Board, std::int32_t> cases[] = {
        {hand("Ah", "2h"), board("Kh", "9h", "5c"), 0x1},
        {hand("Ah", "2h"), board("Kh", "9h", "5c", "3d"), 0x101},
        {hand("Ah", "2h"), board("Kh", "9h", "5c", "3h"), 0x1},  // five hearts: a flush, no draw
        {hand("Ah", "2c"), board("Kh", "9h", "5c", "3h"), 0x100},
        {hand("Ac", "2c"), board("Kh", "9h", "5h", "3h"), 0x100},
        {hand("Ac", "2d"), board("Kh", "9h", "5s"), 0x0},
    };
    for (const auto& [h, b, bits] : cases) {
        SCOPED_TRACE(cardToString(h[0]) + cardToString(h[1]));
        EXPECT_EQ(TwoPlusTwoAdapter::flopTurnHasFlushDraw(h, b), bits);
    }
}

}  // namespace
}  // namespace Kestrune
