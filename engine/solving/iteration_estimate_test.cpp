#include "engine/solving/iteration_estimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrune {
namespace {

TEST(IterationEstimate, UsesTheInitialGuessBelowThreePoints) {
    // 100 * e^-0.5 = 60.65 -> 60, times (1 + 2/10) = 72.
    EXPECT_EQ(estimatedIterations(0.5f, {3.0}, {10.0}), 72u);
    EXPECT_EQ(estimatedIterations(0.5f, {3.0, 2.0}, {10.0, 20.0}), 66u);
}

TEST(IterationEstimate, FitsPointsDrawnFromTheModel) {
    // Points on y = 400 * exp(-(x / 2)^0.5): the fit recovers the curve, so the estimate for a
    // target is close to the curve's value (times the 1 + 2 / t_last inflation).
    std::vector<double> x, y;
    for (double e : {4.0, 2.5, 1.6, 1.1, 0.8, 0.6}) {
        x.push_back(e);
        y.push_back(400 * std::exp(-std::sqrt(e / 2)));
    }
    const double expected = 400 * std::exp(-std::sqrt(0.3 / 2)) * (1 + 2 / y.back());
    const auto est = estimatedIterations(0.3f, x, y);
    EXPECT_NEAR(static_cast<double>(est), expected, 0.02 * expected);
}

TEST(IterationEstimate, RemainingTimeNeverWrapsAround) {
    EXPECT_DOUBLE_EQ(remainingSeconds(0.5, 72, 10), 0.5 * 64);
    EXPECT_DOUBLE_EQ(remainingSeconds(0.5, 40, 100), 0.0);
    EXPECT_DOUBLE_EQ(remainingSeconds(0.5, 0, 10), 0.0);
}

}  // namespace
}  // namespace Kestrune
