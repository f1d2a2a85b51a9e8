/*
 * Checks generateHandStrengths on whole boards. The helpers build reverse lookups from a predicate
 * and recompute what a cell should hold, taking the strengths from the evaluator's table, whereas
 * the generator uses handValueOfCards, so both routes must agree. The tests then cover ordinary
 * flops, ties, empty players, turn spots, reuse of the same tables for another flop, and refused
 * input. Each test gets its own tables from the fixture but shares the generated evaluator.
 */
#include "engine/evaluation/hand_strengths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>
#include <vector>

#include "engine/evaluation/test_evaluator.h"

namespace Kestrune {
namespace {

using testing::board;
using testing::card;
using testing::generatedEvaluator;

// Hand index = position among the canonical indices kept by keep(j).
template <typename Keep>
ReverseLookUp lookUpOf(Keep keep) {
    ReverseLookUp r;
    // -1 marks a hand outside the player's list; only kept combinations get an index, counting up
    // from 0.
    r.fill(-1);
    std::int16_t next = 0;
    for (int j = 0; j < kNumCombinations; ++j) {
        if (keep(j)) r[j] = next++;
    }
    return r;
}

bool touches(const Hand& h, std::initializer_list<CardValue> cards) {
    for (CardValue c : cards) {
        if (h[0] == c || h[1] == c) return true;
    }
    return false;
}

// Everything a consumer may rely on, for one cell of one player.
void expectCellHolds(const HandStrengthCell& cell, const ReverseLookUp& lookUp, const Board& flop, CardValue t,
                     CardValue r) {
    // A null pointer passes this check too, so an empty cell does not fail here.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(cell.hands.data()) % 128, 0u);
    std::size_t expectedCount = 0;
    for (int j = 0; j < kNumCombinations; ++j) {
        // Adds 1 for each listed hand that shares no card with the flop, turn or river.
        expectedCount += lookUp[j] >= 0 && !touches(g_canonicalList[j], {flop[0], flop[1], flop[2], t, r});
    }
    ASSERT_EQ(cell.count, expectedCount);
    // Lists are sized to what they hold.
    ASSERT_EQ(cell.hands.size(), cell.count);
    std::array<bool, kNumCombinations> listed{};
    for (std::size_t i = 0; i < cell.count; ++i) {
        const HandStrengthStruct& e = cell.hands[i];
        const Hand& h = g_canonicalList[e.canonicalIndex];
        // Together with the count check, this keeps a repeated hand from hiding a missing one.
        ASSERT_FALSE(listed[e.canonicalIndex]);
        listed[e.canonicalIndex] = true;
        // Both sides are compared as int, so a hand whose lookup is -1 can never match the
        // unsigned handIndex.
        ASSERT_EQ(e.handIndex, lookUp[e.canonicalIndex]);
        const CardValue seven[7] = {h[0], h[1], flop[0], flop[1], flop[2], t, r};
        ASSERT_EQ(e.strength, static_cast<std::uint32_t>(generatedEvaluator().table().evaluate(seven, 7) - 4096));
        if (i > 0) {
            const HandStrengthStruct& prev = cell.hands[i - 1];
            // The order is strict: equal strengths must still have rising canonical indices, which
            // makes the list unique for a given board.
            ASSERT_TRUE(prev.strength < e.strength ||
                        (prev.strength == e.strength && prev.canonicalIndex < e.canonicalIndex));
        }
    }
}

class HandStrengths : public ::testing::Test {
protected:
    // Allocated on the heap because the tables hold 2 * 52 * 52 = 5408 cells.
    AlignedUniquePtr<HandStrengthTables> m_tables = makeAlignedUnique<HandStrengthTables>();
};

TEST_F(HandStrengths, FlopSpotFillsEveryCellAvoidingTheFlopWithOrderedLists) {
    // OOP gets a sparse list, the 14 indices 3, 100, up to 1264 plus the red aces, so its indices
    // differ widely from the canonical ones; IP gets a dense list.
    const Board flop = board("As", "Kd", "7c");
    // OOP: a few hands, some touching the flop; IP: every hand avoiding the flop.
    const auto oop = lookUpOf([](int j) { return j % 97 == 3 || j == canonicalIndex(card("Ah"), card("Ad")); });
    const auto ip = lookUpOf([&](int j) { return !touches(g_canonicalList[j], {flop[0], flop[1], flop[2]}); });
    generateHandStrengths(generatedEvaluator(), flop, {oop, ip}, *m_tables);

    int filled[2] = {};
    for (int t = 1; t <= 52; ++t) {
        for (int r = 1; r <= 52; ++r) {
            const auto turn = static_cast<CardValue>(t);
            const auto river = static_cast<CardValue>(r);
            // The turn and river are passed as if they were a hand, so touches reports whether
            // either of them lies on the flop.
            const bool valid = t != r && !touches({turn, river}, {flop[0], flop[1], flop[2]});
            for (Player p : {OOP, IP}) {
                const HandStrengthCell& cell = m_tables->cell(p, turn, river);
                if (!valid) {
                    EXPECT_EQ(cell.hands.data(), nullptr);
                    EXPECT_EQ(cell.count, 0u);
                    continue;
                }
                ++filled[p];
                // Every OOP cell; a spread of the IP cells (they are large).
                if (p == OOP || (t * 52 + r) % 17 == 0) {
                    SCOPED_TRACE(cardToString(turn) + " " + cardToString(river));
                    // The ASSERT macros in the helper return only from the helper, so the loop
                    // goes on to the other cells after a failure.
                    expectCellHolds(cell, p == OOP ? oop : ip, flop, turn, river);
                }
            }
        }
    }
    // 49 cards remain after the flop, giving 49 * 48 = 2352 ordered turn and river pairs.
    EXPECT_EQ(filled[OOP], 2352);
    EXPECT_EQ(filled[IP], 2352);
}

TEST_F(HandStrengths, HandsPlayingTheBoardTieInCanonicalOrder) {
    const Board flop = board("As", "Ks", "Qs");
    const auto all = lookUpOf([](int) { return true; });
    generateHandStrengths(generatedEvaluator(), flop, {all, all}, *m_tables);
    // A royal flush on the board: every hand plays it.
    const HandStrengthCell& cell = m_tables->cell(IP, card("Js"), card("Ts"));
    // Five board cards leave 47, so 47 * 46 / 2 = 1081 hands remain.
    ASSERT_EQ(cell.count, static_cast<std::size_t>(47 * 46 / 2));
    for (std::size_t i = 1; i < cell.count; ++i) {
        ASSERT_EQ(cell.hands[i].strength, cell.hands[0].strength);
        ASSERT_LT(cell.hands[i - 1].canonicalIndex, cell.hands[i].canonicalIndex);
    }
    // Both orders of a turn and river describe the same board.
    const HandStrengthCell& swapped = m_tables->cell(IP, card("Ts"), card("Js"));
    ASSERT_EQ(swapped.count, cell.count);
    // Comparing bytes is valid because the struct's 4 + 2 + 2 bytes fill its 8 bytes without
    // padding.
    EXPECT_EQ(std::memcmp(swapped.hands.data(), cell.hands.data(), cell.count * sizeof(HandStrengthStruct)), 0);
    // One list serves both orders.
    EXPECT_TRUE(swapped.hands.isView() != cell.hands.isView());
}

TEST_F(HandStrengths, PlayerWithoutHandsGetsEmptyListsWithoutMemory) {
    const Board flop = board("9h", "8h", "2c");
    const auto none = lookUpOf([](int) { return false; });
    // The other player has hands on the same board, which shows that one player's empty list does
    // not stop the other's from being filled.
    const auto some = lookUpOf([](int j) { return j < 40; });
    generateHandStrengths(generatedEvaluator(), flop, {none, some}, *m_tables);
    const HandStrengthCell& cell = m_tables->cell(OOP, card("Ah"), card("3d"));
    EXPECT_EQ(cell.count, 0u);
    EXPECT_EQ(cell.hands.data(), nullptr);
    EXPECT_GT(m_tables->cell(IP, card("Ah"), card("3d")).count, 0u);
}

TEST_F(HandStrengths, TurnSpotListsNoHandHoldingTheTurn) {
    const std::vector<CardValue> start = {card("Qd"), card("Jd"), card("4s"), card("9c")};
    Range everyHand;
    for (const Hand& h : g_canonicalList) everyHand.push_back({h, 1.0f});
    // Both players get all 1326 combinations with weight 1, so any hand absent from the lookups
    // was left out by generateReverseLookUpIndexes because of the start cards.
    const PostFlopStartingGameState spot(start, 100, 100, 0, 0, 0.67, 0.1, 3, everyHand, everyHand, {}, {});
    const auto lookUps = generateReverseLookUpIndexes(spot);
    generateHandStrengths(generatedEvaluator(), toBoard(start), lookUps, *m_tables);
    // The loop also passes rivers that are on the flop or equal to the 9c; their cells are empty,
    // so the inner loop does nothing.
    for (int r = 1; r <= 52; ++r) {
        const HandStrengthCell& cell = m_tables->cell(OOP, card("9c"), static_cast<CardValue>(r));
        for (std::size_t i = 0; i < cell.count; ++i) {
            ASSERT_FALSE(touches(g_canonicalList[cell.hands[i].canonicalIndex], {card("9c")}));
        }
    }
    // Other turns are still built from the flop alone.
    const HandStrengthCell& other = m_tables->cell(OOP, card("2h"), card("3h"));
    EXPECT_EQ(other.count, static_cast<std::size_t>(46 * 45 / 2));  // neither the 9c nor the five board cards
}

TEST_F(HandStrengths, ANewFlopEmptiesTheCellsItTouches) {
    const auto all = lookUpOf([](int) { return true; });
    generateHandStrengths(generatedEvaluator(), board("2c", "3c", "4c"), {all, all}, *m_tables);
    ASSERT_GT(m_tables->cell(OOP, card("Ah"), card("Kh")).count, 0u);
    // The same tables are filled again, now with the Ah on the flop. Both orders of the Ah and Kh
    // must be emptied, since one cell owned the old list and the other only viewed it.
    generateHandStrengths(generatedEvaluator(), board("Ah", "3c", "4c"), {all, all}, *m_tables);
    EXPECT_EQ(m_tables->cell(OOP, card("Ah"), card("Kh")).count, 0u);
    EXPECT_EQ(m_tables->cell(OOP, card("Ah"), card("Kh")).hands.data(), nullptr);
    EXPECT_EQ(m_tables->cell(IP, card("Kh"), card("Ah")).hands.data(), nullptr);
    // The 2c was on the first flop and is free now, so a cell that was empty must be filled.
    EXPECT_GT(m_tables->cell(OOP, card("2c"), card("Kh")).count, 0u);
}

// Only its type matters: the downcast to TwoPlusTwoAdapter fails before any of these methods could
// be called.
class NotTheTableEvaluator final : public HandEvaluatorAbstractAdapter {
public:
    WinnersAndHandRanks getWinnersAndOptionalHandRanks(const ShowdownHands&, const Board&, bool) const override {
        return {};
    }
    void saveTable(const std::string&) const override {}
    void saveIDsTable(const std::string&) const override {}
    void openTable(const std::string&) override {}
    void openIDsTable(const std::string&) override {}
};

TEST_F(HandStrengths, Errors) {
    const auto all = lookUpOf([](int) { return true; });
    const Board flop = board("2c", "3c", "4c");
    EXPECT_THROW(generateHandStrengths(NotTheTableEvaluator(), flop, {all, all}, *m_tables), std::bad_cast);
    // A default-constructed adapter passes the downcast but has no generated table, so the second
    // check is the one that throws.
    const TwoPlusTwoAdapter fresh;
    EXPECT_THROW(generateHandStrengths(fresh, flop, {all, all}, *m_tables), std::runtime_error);
    const auto& e = generatedEvaluator();
    EXPECT_THROW(generateHandStrengths(e, {flop[0], flop[1], NUM_OF_CARDS, NUM_OF_CARDS, NUM_OF_CARDS}, {all, all},
                                       *m_tables),
                 std::invalid_argument);
    EXPECT_THROW(generateHandStrengths(e, board("2c", "3c", "2c"), {all, all}, *m_tables), std::invalid_argument);
    auto bad = all;
    // -1 is a legal entry, so -2 is the nearest value that must be refused; it is passed as the IP
    // lookup.
    bad[17] = -2;
    EXPECT_THROW(generateHandStrengths(e, flop, {all, bad}, *m_tables), std::invalid_argument);
}

}  // namespace
}  // namespace Kestrune
