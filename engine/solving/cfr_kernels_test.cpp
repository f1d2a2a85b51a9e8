/*
 * Checks the discount schedule and the scalar kernels on inputs small enough to work out by hand.
 * Tables are flat vectors in action-major order, so with two hands entry 2 is action 1 of hand 0.
 * The update tests take their factors from discountParamsFor, so they cover the schedule and the
 * kernel together, and the node-value test feeds the result of one kernel into the next.
 */
#include "engine/solving/cfr_kernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/solving/discount_params.h"

namespace Kestrune::Kernels {
namespace {

TEST(DiscountParams, FollowTheScheduleAtKnownIterations) {
    struct Case {
        std::uint64_t t;
        float alpha;
        float gamma;
    };
    // At t = 10, a = 9 and a^1.5 = 27, so alpha = 27/28; the last power of four is 4, so u = 6 and
    // gamma = (6/7)^3. At 4 and 16 u is 0, which makes gamma 0.
    const std::vector<Case> cases = {{0, 0.0f, 0.0f},           {1, 0.0f, 0.0f},          {2, 0.5f, 0.125f},
                                     {3, 0.738796f, 0.296296f}, {4, 0.838610f, 0.0f},      {10, 0.964286f, 0.629738f},
                                     {16, 0.983078f, 0.0f},     {100, 0.998986f, 0.921091f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto d = discountParamsFor(c.t);
        EXPECT_NEAR(d.alpha, c.alpha, 1e-6);
        EXPECT_EQ(d.beta, 0.5f);
        EXPECT_NEAR(d.gamma, c.gamma, 1e-6);
    }
}

TEST(RegretMatching, PositiveRegretsShareOthersPlayUniform) {
    // Three actions, two hands: hand 0 regrets (3, -1, 1), hand 1 regrets (-2, 0, -1).
    const std::vector<float> regrets = {3, -2, -1, 0, 1, -1};
    std::vector<float> out(6, 0);
    allStrategies(regrets.data(), out.data(), 3, 2);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[4], 0.25f);
    // Hand 1 has a regret of exactly 0, which does not count as positive, so its sum is 0 and it
    // falls back to 1/3.
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(out[a * 2 + 1], 1.0f / 3);
}

TEST(RegretUpdate, DiscountsBySignThenAdds) {
    struct Case {
        std::uint64_t t;
        std::vector<float> expected;
    };
    // At t = 2 both factors are 0.5: 4 becomes 2 + 1 and -4 becomes -2 + 1. At t = 0 and 1 alpha
    // is 0, so the positive regret is dropped while the negative one is still halved.
    for (const Case& c : {Case{2, {3, -1, 1}}, Case{0, {1, -1, 1}}, Case{1, {1, -1, 1}}}) {
        SCOPED_TRACE(c.t);
        std::vector<float> regrets = {4, -4, 0};
        const std::vector<float> instant = {1, 1, 1};
        updateAllRegrets(regrets.data(), instant.data(), 3, discountParamsFor(c.t));
        EXPECT_EQ(regrets, c.expected);
    }
}

TEST(StrategySums, RestartWhenGammaIsZero) {
    std::vector<float> sums = {5, 5};
    const std::vector<float> strategy = {0.25f, 0.75f};
    updateAllStrategySums(sums.data(), strategy.data(), 2, discountParamsFor(4));
    EXPECT_EQ(sums, strategy);
    // Starts from the sums the first call left, so the old 0.75 is weighted by 1/8 before the new
    // 0.75 is added.
    updateAllStrategySums(sums.data(), strategy.data(), 2, discountParamsFor(2));
    EXPECT_FLOAT_EQ(sums[1], 0.75f * 0.125f + 0.75f);
}

TEST(AverageStrategy, NormalisesSumsSkipsBlockedHandsAndFallsBackToUniform) {
    // Two actions, three hands. Hand 1 has all-zero regrets (blocked): untouched.
    // Hand 2 has sums totalling 0: untouched.
    const std::vector<float> regrets = {1, 0, 2, -1, 0, 0};
    const std::vector<float> sums = {3, 9, 0, 1, 9, 0};
    // The zero fill matters: a skipped hand keeps what out already held.
    std::vector<float> out(6, 0);
    allAverageStrategies(regrets.data(), sums.data(), out.data(), 2, 3);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[3], 0.25f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[5], 0.0f);

    // With no sums at all no entry becomes positive, so the fallback covers the blocked hand 1 as
    // well.
    const std::vector<float> noSums(6, 0);
    std::vector<float> uniform(6, 0);
    allAverageStrategies(regrets.data(), noSums.data(), uniform.data(), 2, 3);
    for (float v : uniform) EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(NodeValues, TraverserWeightsByStrategyOpponentSumsAndRegretsAreDifferences) {
    const std::vector<float> strategy = {0.25f, 1.0f, 0.75f, 0.0f};  // 2 actions x 2 hands
    const std::vector<float> a0 = {4, 2}, a1 = {8, 6};
    const float* children[] = {a0.data(), a1.data()};
    std::vector<float> traverser(2, 0), opponent(2, 0), regrets(4, 0), best(2, 0);
    generateTraverserPayOff(traverser.data(), strategy.data(), children, 2, 2);
    EXPECT_FLOAT_EQ(traverser[0], 0.25f * 4 + 0.75f * 8);
    EXPECT_FLOAT_EQ(traverser[1], 2.0f);
    generateOpponentPayOff(opponent.data(), children, 2, 2);
    EXPECT_FLOAT_EQ(opponent[0], 12.0f);
    // Needs the finished traverser values, here 7 and 2: action 0 of hand 0 gives 4 - 7 = -3,
    // action 1 of hand 1 gives 6 - 2 = 4.
    generateRegrets(regrets.data(), children, traverser.data(), 2, 2);
    EXPECT_FLOAT_EQ(regrets[0], 4 - traverser[0]);
    EXPECT_FLOAT_EQ(regrets[3], 6 - traverser[1]);
    maxOverActions(best.data(), children, 2, 2);
    EXPECT_EQ(best, (std::vector<float>{8, 6}));
}

}  // namespace
}  // namespace Kestrune::Kernels
