#include "engine/evaluation/hand_value_classes.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <vector>

namespace Kestrune {
namespace {

TEST(HandValueClasses, ClassesMapOntoTheCategoryRanges) {
    struct Range {
        int count = 0;
        std::int32_t smallest = INT32_MAX;
        std::int32_t largest = 0;
    };
    std::array<Range, 10> seen{};
    std::int32_t previous = INT32_MAX;
    for (int v = 1; v <= kNumHandClasses; ++v) {
        const std::int32_t value = handValueFromClass(v);
        ASSERT_LT(value, previous) << "class " << v;  // a weaker class has a smaller value
        previous = value;
        Range& r = seen[handCategory(value)];
        ++r.count;
        r.smallest = std::min(r.smallest, value);
        r.largest = std::max(r.largest, value);
    }
    const std::array<std::array<int, 3>, 10> expected = {{{0, 0, 0},
                                                          {1277, 4097, 5373},
                                                          {2860, 8193, 11052},
                                                          {858, 12289, 13146},
                                                          {858, 16385, 17242},
                                                          {10, 20481, 20490},
                                                          {1277, 24577, 25853},
                                                          {156, 28673, 28828},
                                                          {156, 32769, 32924},
                                                          {10, 36865, 36874}}};
    for (int c = 1; c <= 9; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(seen[c].count, expected[c][0]);
        EXPECT_EQ(seen[c].smallest, expected[c][1]);
        EXPECT_EQ(seen[c].largest, expected[c][2]);
    }
    EXPECT_EQ(handValueFromClass(0), 0);
    EXPECT_EQ(handValueFromClass(7463), 0);
}

TEST(HandValueClasses, KnownTableEntries) {
    const auto& t = detail::handClassTables();
    EXPECT_EQ(t.m_flushes[0x1F00], 1);     // royal flush
    EXPECT_EQ(t.m_flushes[0x100F], 10);    // five-high straight flush
    EXPECT_EQ(t.m_uniqueFive[0x1F00], 1600);  // ace-high straight
    EXPECT_EQ(t.m_uniqueFive[0x100F], 1609);  // the wheel
    EXPECT_EQ(t.m_uniqueFive[0x000F | 0x0020], 7462);  // seven-five-four-three-deuce
    EXPECT_EQ(t.m_uniqueFive[0x1100], 0);  // two ranks: not a five-rank mask
    EXPECT_EQ(t.m_pairedProducts.size(), 4888u);
}

// Every five-card hand once: how many hands each category holds and how many classes occur are
// fixed numbers of the game.
TEST(HandValueClasses, AllFiveCardHandsByCategory) {
    std::array<std::uint32_t, 52> words{};
    for (int c = 0; c < 52; ++c) words[c] = detail::cardWord(c / 4, c % 4 + 1);
    std::array<int, 10> perCategory{};
    std::vector<bool> classSeen(kNumHandClasses + 1);
    for (int a = 0; a < 52; ++a)
        for (int b = a + 1; b < 52; ++b)
            for (int c = b + 1; c < 52; ++c)
                for (int d = c + 1; d < 52; ++d)
                    for (int e = d + 1; e < 52; ++e) {
                        const int cls = detail::fiveCardClass(words[a], words[b], words[c], words[d], words[e]);
                        ASSERT_GE(cls, 1);
                        ASSERT_LE(cls, kNumHandClasses);
                        classSeen[cls] = true;
                        ++perCategory[handCategory(handValueFromClass(cls))];
                    }
    const std::array<int, 10> expected = {0, 1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624, 40};
    EXPECT_EQ(perCategory, expected);
    EXPECT_EQ(std::count(classSeen.begin() + 1, classSeen.end(), true), kNumHandClasses);
}

TEST(HandValueClasses, BestHandValueOfSevenRanks) {
    // Three pairs and a kicker: the two highest pairs and the best remaining card.
    std::uint8_t counts[13] = {};
    counts[12] = 2;  // aces
    counts[11] = 2;  // kings
    counts[10] = 2;  // queens
    counts[0] = 1;   // deuce
    const std::int32_t aceKingQueen = detail::bestHandValue(counts, 0);
    counts[10] = 1;
    counts[9] = 1;  // jack instead of the second queen
    EXPECT_EQ(detail::bestHandValue(counts, 0), aceKingQueen);
    // Two sets make a full house of the higher over the lower.
    std::uint8_t sets[13] = {};
    sets[3] = 3;
    sets[7] = 3;
    sets[12] = 1;
    std::uint8_t fullHouse[13] = {};
    fullHouse[7] = 3;
    fullHouse[3] = 2;
    EXPECT_EQ(detail::bestHandValue(sets, 0), detail::bestHandValue(fullHouse, 0));
    // A flush mask of five or more ranks outranks the plain ranks.
    std::uint8_t flushRanks[13] = {1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0};
    EXPECT_EQ(handCategory(detail::bestHandValue(flushRanks, 0b0110101010011)), FLUSH);
    EXPECT_EQ(handCategory(detail::bestHandValue(flushRanks, 0b0000001010011)), HIGH_CARD);
}

}  // namespace
}  // namespace Kestrune
