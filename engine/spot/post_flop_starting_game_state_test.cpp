/*
 * Checks the post-flop starting state and the functions computed from it: the named street
 * accessors, the reverse look-up from a canonical hand index to a position in the hand list, and
 * the sum of weights over compatible hand pairs. Small helpers build cards, range entries and a
 * spot whose pot, stack and bet options are fixed, so a test varies only board and ranges.
 * Expected values come from hand-worked small ranges, and in the last test from a double loop over
 * the canonical hand list.
 */
#include "engine/spot/post_flop_starting_game_state.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <stdexcept>

namespace Kestrune {
namespace {

// Dereferences the parse result unchecked, so the text must name a real card, such as "Ah".
CardValue c(const char* text) { return *cardFromString(text); }
RangeEntry entry(const char* a, const char* b, float w) { return {Hand{c(a), c(b)}, w}; }

PostFlopStartingGameState spot(std::vector<CardValue> board, Range oop, Range ip) {
    return PostFlopStartingGameState(std::move(board), 100, 200, 0.05, 3, 0.67, 0.1, 4, std::move(oop), std::move(ip),
                                     {StreetOptions{{0.5}, {1.0}, true}, StreetOptions{{0.75}, {}, false}, StreetOptions{}},
                                     {StreetOptions{{0.33}, {0.5}, false}, StreetOptions{}, StreetOptions{{1.5}, {2.0}, true}});
}

TEST(StartingState, EveryNamedAccessorReadsItsOwnPlayerAndStreet) {
    // A distinct size in every (player, street, list) slot, so that an accessor reading another
    // player's or street's slot, or bets for raises, answers a wrong number.
    std::array<StreetOptions, 3> oop;
    std::array<StreetOptions, 3> ip;
    // The sizes follow a formula: on the turn (s = 1) OOP bets 2 and raises 12, IP bets 22 and
    // raises 32. All-in is set only for the OOP flop and the IP river, so mixing up players or
    // streets shows there too.
    for (int s = 0; s < 3; ++s) {
        oop[s] = {{1.0 + s}, {11.0 + s}, s == 0};
        ip[s] = {{21.0 + s}, {31.0 + s}, s == 2};
    }
    const PostFlopStartingGameState st({c("Ah"), c("Jh"), c("Td")}, 100, 200, 0.05, 3, 0.67, 0.1, 4,
                                       {entry("Ac", "Kd", 1)}, {}, oop, ip);
    struct Row {
        const char* name;
        // References, not copies: the address checks in the loop below need the very vectors the
        // accessors returned.
        const std::vector<double>& bets;
        const std::vector<double>& raises;
        bool allIn;
        double bet;
        double raise;
        bool expectedAllIn;
    };
    const Row rows[] = {
        {"flop OOP", st.flopOopBet(), st.flopOopRaise(), st.flopOopAllIn(), 1, 11, true},
        {"turn OOP", st.turnOopBet(), st.turnOopRaise(), st.turnOopAllIn(), 2, 12, false},
        {"river OOP", st.riverOopBet(), st.riverOopRaise(), st.riverOopAllIn(), 3, 13, false},
        {"flop IP", st.flopIpBet(), st.flopIpRaise(), st.flopIpAllIn(), 21, 31, false},
        {"turn IP", st.turnIpBet(), st.turnIpRaise(), st.turnIpAllIn(), 22, 32, false},
        {"river IP", st.riverIpBet(), st.riverIpRaise(), st.riverIpAllIn(), 23, 33, true},
    };
    for (int i = 0; i < 6; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.bets, std::vector<double>{r.bet});
        EXPECT_EQ(r.raises, std::vector<double>{r.raise});
        EXPECT_EQ(r.allIn, r.expectedAllIn);
        // Rows run flop, turn, river for OOP and then for IP, so i = 4 gives IP and street 1, the
        // turn. Equal addresses prove that both ways of access reach the same stored list, not
        // just equal ones.
        const StreetOptions& o = st.options(i < 3 ? OOP : IP, static_cast<Street>(i % 3));
        EXPECT_EQ(&o.bets, &r.bets);
        EXPECT_EQ(&o.raises, &r.raises);
    }
}

TEST(StartingState, SelfAssignmentKeepsTheState) {
    auto s = spot({c("Ah"), c("Jh"), c("Td")}, {entry("Ac", "Kd", 1)}, {entry("Ks", "Kd", 0.5f)});
    const auto copy = s;
    auto& alias = s;
    s = alias;
    EXPECT_EQ(s.oopRange(), copy.oopRange());
    EXPECT_EQ(s.ipRange(), copy.ipRange());
    EXPECT_EQ(s.startingBoard(), copy.startingBoard());
}

TEST(ReverseLookUp, BlockedEntriesTakeNoHandIndex) {
    // Entries in canonical order; the second and fourth hold board cards.
    const Range oop = {entry("Ac", "Kd", 1), entry("Ah", "Ks", 1), entry("Qc", "Jc", 0.5f), entry("Td", "9d", 1),
                       entry("9c", "8c", 1)};
    const auto s = spot({c("Ah"), c("Jh"), c("Td"), c("2c"), c("3c")}, oop, {entry("Kc", "Kh", 1)});
    const auto [oopLookUp, ipLookUp] = generateReverseLookUpIndexes(s);
    EXPECT_EQ(oopLookUp[canonicalIndex(c("Ac"), c("Kd"))], 0);
    EXPECT_EQ(oopLookUp[canonicalIndex(c("Ah"), c("Ks"))], -1);
    EXPECT_EQ(oopLookUp[canonicalIndex(c("Qc"), c("Jc"))], 1);
    EXPECT_EQ(oopLookUp[canonicalIndex(c("Td"), c("9d"))], -1);
    EXPECT_EQ(oopLookUp[canonicalIndex(c("9c"), c("8c"))], 2);
    // Counting the slots in use shows that no index was set beyond the three checked above.
    int used = 0;
    for (auto v : oopLookUp) used += v >= 0;
    EXPECT_EQ(used, 3);
    EXPECT_EQ(ipLookUp[canonicalIndex(c("Kc"), c("Kh"))], 0);

    // The look-up must number hands as handList orders them, since an index from one is used to
    // address the other.
    const Range hands = handList(s.oopRange(), toBoard(s.startingBoard()));
    ASSERT_EQ(hands.size(), 3u);
    for (std::size_t h = 0; h < hands.size(); ++h) {
        EXPECT_EQ(oopLookUp[canonicalIndex(hands[h].first[0], hands[h].first[1])], static_cast<int>(h));
    }
}

TEST(ReverseLookUp, ErrorsForBadCardsAndLongBoards) {
    const auto badCard = spot({c("Ah"), c("Jh"), c("Td")}, {{Hand{c("Ac"), NUM_OF_CARDS}, 1.0f}}, {});
    EXPECT_THROW(generateReverseLookUpIndexes(badCard), std::invalid_argument);
    // Both ranges are empty, so the board length alone can cause the error. Building the state
    // accepts six cards; the look-up is what refuses them.
    const auto sixCards = spot({c("Ah"), c("Jh"), c("Td"), c("2c"), c("3c"), c("4c")}, {}, {});
    EXPECT_THROW(generateReverseLookUpIndexes(sixCards), std::out_of_range);
}

TEST(CalculateCombinations, SumsWeightsOfCardDisjointPairsOnly) {
    // AcAh meets AcKd in the ace of clubs, so only the pair with KsKd counts: 1 x 0.5 = 0.5. The
    // ah is also on the board, yet the pair still counts: board cards are not removed here.
    const auto s = spot({c("Ah"), c("Jh"), c("Td")}, {entry("Ac", "Ah", 1)}, {entry("Ac", "Kd", 1), entry("Ks", "Kd", 0.5f)});
    EXPECT_DOUBLE_EQ(calculateCombinations(s), 0.5);
    EXPECT_DOUBLE_EQ(calculateCombinations(spot({c("Ah"), c("Jh"), c("Td")}, {}, {entry("Ac", "Kd", 1)})), 0.0);
}

TEST(CalculateCombinations, MatchesABruteForceOverRandomRanges) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    std::vector<double> oopW(kNumCombinations), ipW(kNumCombinations);
    // The first draw gives about 30 % of hands a weight, the second draw sets it. The fixed seed
    // keeps the ranges the same from run to run.
    for (auto& w : oopW) w = weight(rng) < 0.3f ? weight(rng) : 0.0;
    for (auto& w : ipW) w = weight(rng) < 0.3f ? weight(rng) : 0.0;
    const auto s = spot({c("Ah"), c("Jh"), c("Td")}, canonicalRangeFromWeights(oopW.data()), canonicalRangeFromWeights(ipW.data()));
    double expected = 0;
    for (int i = 0; i < kNumCombinations; ++i) {
        for (int j = 0; j < kNumCombinations; ++j) {
            const Hand& a = g_canonicalList[i];
            const Hand& b = g_canonicalList[j];
            // Hands weighted under 0.01 are left out of the expected sum.
            if (oopW[i] < 0.01 || ipW[j] < 0.01) continue;
            if (a[0] == b[0] || a[0] == b[1] || a[1] == b[0] || a[1] == b[1]) continue;
            // The product is taken in float and only the sum in double, so that rounding stays
            // within the relative tolerance of 1e-9 below.
            expected += static_cast<double>(static_cast<float>(oopW[i]) * static_cast<float>(ipW[j]));
        }
    }
    EXPECT_NEAR(calculateCombinations(s), expected, 1e-9 * expected);
}

}  // namespace
}  // namespace Kestrune
