/*
 * Checks the ranking table and the ranges cut from it: how many classes a fraction keeps, which
 * ones, and which fractions are refused. classesKept maps weights back to classes, so the tests
 * can compare counts of classes.
 */
#include "host/protocol/percent_range.h"

#include <gtest/gtest.h>

#include <set>

namespace Kestrune::Host {
namespace {

int classesKept(const RangeWeights& w) {
    std::set<int> classes;
    for (int i = 0; i < kNumCombinations; ++i) {
        // A class counts as soon as one of its combinations has weight 1.0. Any weight other than
        // 0 or 1 fails the test, but the count goes on.
        if (w[i] == 1.0) classes.insert(isoHandFromCanonicalIndex(i));
        else EXPECT_EQ(w[i], 0.0) << i;
    }
    return static_cast<int>(classes.size());
}

TEST(PercentRange, KeepsTheStrongestClassesByCount) {
    struct Case {
        double fraction;
        int classes;
    };
    // 0.55 * 169 = 92.95 must give 92 and 0.005 must give 0, which pins rounding down. 1.0 is the
    // inclusive upper end.
    for (const Case c : {Case{0.45, 76}, Case{0.55, 92}, Case{1.0, 169}, Case{0.005, 0}, Case{1.0 / 169, 1}}) {
        SCOPED_TRACE(c.fraction);
        const auto result = generate_range_from_percent(c.fraction);
        ASSERT_TRUE(std::holds_alternative<RangeWeights>(result));
        EXPECT_EQ(classesKept(std::get<RangeWeights>(result)), c.classes);
    }
}

TEST(PercentRange, TakesClassesInRankingOrderWithAllTheirCombinations) {
    // The added 1e-9 keeps the product from landing just under 5, which would drop the fifth
    // class.
    const auto w = std::get<RangeWeights>(generate_range_from_percent(5.0 / 169 + 1e-9));
    // AA, KK, AKs, QQ, AKo: every combination of each, nothing else.
    for (const IsomorphicHands h : {_AA, _KK, _AKs, _QQ, _AK}) {
        const int first = getPrevNumOfCanonicalHandsFromIsoHand(h);
        for (int i = first; i < first + combinationsInClass(h); ++i) EXPECT_EQ(w[i], 1.0) << i;
    }
    EXPECT_EQ(classesKept(w), 5);
    // _JJ follows _QQ and _AK in the ranking, so it is the first class that must stay out.
    EXPECT_EQ(w[getPrevNumOfCanonicalHandsFromIsoHand(_JJ)], 0.0);
}

TEST(PercentRange, RankingHoldsEveryClassOnce) {
    // The set removes repeats, so 169 distinct numbers with 168 as the largest leave no class out,
    // given that class numbers start at 0.
    std::set<int> seen(kClassRanking.begin(), kClassRanking.end());
    EXPECT_EQ(seen.size(), 169u);
    EXPECT_EQ(*seen.rbegin(), 168);
}

TEST(PercentRange, RefusesFractionsOutsideZeroToOne) {
    for (double bad : {0.0, -0.1, 1.0000001, 2.0}) {
        SCOPED_TRACE(bad);
        const auto result = generate_range_from_percent(bad);
        // ASSERT ends the test here, before std::get would throw on the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), "Percent must be between 0 and 1");
    }
}

}  // namespace
}  // namespace Kestrune::Host
