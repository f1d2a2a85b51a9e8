/*
 * Pins the canonical order of the two-card combinations and the conversions between hand, index
 * and hand class. Fixed cases check the block boundaries, while full loops check that the list has
 * no duplicates, that the reverse table agrees with it and that each class covers one contiguous
 * run of indices. The last test covers the cut-off and order of ranges built from weights.
 */
#include "engine/cards/canonical_hands.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace Kestrune {
namespace {

Hand hand(const char* a, const char* b) { return {*cardFromString(a), *cardFromString(b)}; }

TEST(CanonicalList, BoundaryIndicesHoldTheFixedHands) {
    struct Case {
        int index;
        Hand expected;
    };
    // Includes both ends of the three blocks: pairs 0-77, suited 78-389, offsuit 390-1325.
    const std::vector<Case> cases = {
        {0, hand("Ac", "Ah")},   {1, hand("Ac", "As")},   {5, hand("As", "Ad")},   {6, hand("Kc", "Kh")},
        {72, hand("2c", "2h")},  {77, hand("2s", "2d")},  {78, hand("Ac", "Kc")},  {81, hand("Ah", "Kh")},
        {389, hand("3h", "2h")}, {390, hand("Ac", "Kd")}, {396, hand("As", "Kh")}, {398, hand("As", "Kc")},
        {401, hand("Ah", "Ks")}, {1325, hand("3h", "2s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(g_canonicalList[c.index], c.expected);
    }
}

TEST(CanonicalList, HoldsEveryCombinationOnceHighCardFirst) {
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < kNumCombinations; ++i) {
        const Hand& h = g_canonicalList[i];
        ASSERT_TRUE(isRealCard(h[0]) && isRealCard(h[1])) << i;
        ASSERT_NE(h[0], h[1]) << i;
        // Past the pairs the higher rank must come first, and the suits match only until the
        // offsuit block begins.
        if (i >= kFirstSuitedCombination) {
            EXPECT_GT(rankOf(h[0]), rankOf(h[1])) << i;
            EXPECT_EQ(suitOf(h[0]) == suitOf(h[1]), i < kFirstOffsuitCombination) << i;
        } else {
            EXPECT_EQ(rankOf(h[0]), rankOf(h[1])) << i;
        }
        // Stored with the lower code first, so the same two cards in reverse order would count as
        // a duplicate and leave the set too small.
        seen.insert({std::min(h[0], h[1]), std::max(h[0], h[1])});
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kNumCombinations));
}

TEST(CanonicalFromHand, IsTheInverseOfTheListInEitherCardOrder) {
    for (int i = 0; i < kNumCombinations; ++i) {
        const Hand& h = g_canonicalList[i];
        // Card codes start at 1, the table's rows and columns at 0.
        ASSERT_EQ(g_canonicalFromHand[h[0] - 1][h[1] - 1], i);
        ASSERT_EQ(g_canonicalFromHand[h[1] - 1][h[0] - 1], i);
    }
    // The list holds this hand as Ac, Ah; the swapped order must give the same index.
    EXPECT_EQ(canonicalIndex(*cardFromString("Ah"), *cardFromString("Ac")), 0);
}

TEST(IsoHands, FirstIndexSuitednessAndClassOfIndexAgree) {
    struct Case {
        IsomorphicHands h;
        int first;
        bool suited;
    };
    const std::vector<Case> cases = {{_AA, 0, false},    {_22, 72, false},  {_AKs, 78, true}, {_32s, 386, true},
                                     {_AK, 390, false},  {_32, 1314, false}, {_KQs, 126, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.h));
        EXPECT_EQ(getPrevNumOfCanonicalHandsFromIsoHand(c.h), c.first);
        EXPECT_EQ(isIsoHandSuited(c.h), c.suited);
    }
    for (int h = 0; h < kNumIsomorphicHands; ++h) {
        const auto iso = static_cast<IsomorphicHands>(h);
        const int first = getPrevNumOfCanonicalHandsFromIsoHand(iso);
        // Walks the whole run of the class: _AKs, for example, must own 78, 79, 80 and 81.
        for (int i = first; i < first + combinationsInClass(iso); ++i) ASSERT_EQ(isoHandFromCanonicalIndex(i), iso) << i;
    }
    // The last class must end where the list ends: 1314 + 12 = 1326.
    EXPECT_EQ(getPrevNumOfCanonicalHandsFromIsoHand(_32) + combinationsInClass(_32), kNumCombinations);
}

TEST(IsoHands, NumOfHandsIsRefused) {
    // Caught by hand because the exact message is checked as well as the type.
    try {
        getPrevNumOfCanonicalHandsFromIsoHand(_NUM_OF_HANDS);
        FAIL() << "expected an exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "isoHand cannot be _NUM_OF_HANDS.");
    }
    // A value beyond the sentinel takes the separate out_of_range branch.
    EXPECT_THROW(getPrevNumOfCanonicalHandsFromIsoHand(static_cast<IsomorphicHands>(200)), std::out_of_range);
}

TEST(CanonicalRangeFromWeights, KeepsWeightsFromOneHundredthInCanonicalOrder) {
    // Just under the threshold, so every combination is dropped.
    std::vector<double> weights(kNumCombinations, 0.009);
    EXPECT_TRUE(canonicalRangeFromWeights(weights.data()).empty());

    weights.assign(kNumCombinations, 0.0);
    // Set out of index order on purpose: the result must list 5 before 1325, and 7 falls just
    // short of the threshold.
    weights[1325] = 1.0;
    weights[5] = 0.01;
    weights[7] = 0.0099999;
    const Range range = canonicalRangeFromWeights(weights.data());
    ASSERT_EQ(range.size(), 2u);
    EXPECT_EQ(range[0].first, hand("As", "Ad"));
    // The weight is narrowed from double to float, hence the comparison with a float literal.
    EXPECT_EQ(range[0].second, 0.01f);
    EXPECT_EQ(range[1].first, hand("3h", "2s"));
    EXPECT_EQ(range[1].second, 1.0f);
}

}  // namespace
}  // namespace Kestrune
