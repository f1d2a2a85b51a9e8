// Several solvers in one process: each owns its node memory, so building, solving, querying or
// deleting one leaves the others intact.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kFlopBoard;
using testing::kRiverBoard;
using testing::makeSpot;

PostFlopStartingGameState riverSpot() {
    return makeSpot({.board = kRiverBoard,
                     .pot = 100,
                     .stack = 100,
                     .oop = {{0.5}, {1.0}, false},
                     .ip = {{0.5}, {1.0}, false},
                     .oopHands = 40,
                     .ipHands = 40});
}

PostFlopStartingGameState flopSpot() { return makeSpot(testing::smallBetRaiseSpot(kFlopBoard, 12, 9)); }

// The root's average strategy: every hand's action probabilities must sum to one.
void expectRootStrategyIsADistribution(PostFlopGTOSolver& solver) {
    PostFlopPlayerActionNode& root = solver.rootNode();
    const std::size_t actions = root.numberOfActions();
    const std::size_t hands = root.numberOfHands();
    std::vector<float> strategy(actions * hands);
    allAverageStrategies(root, strategy.data(), strategy.size());
    for (std::size_t h = 0; h < hands; ++h) {
        float sum = 0;
        for (std::size_t a = 0; a < actions; ++a) sum += strategy[a * hands + h];
        ASSERT_NEAR(sum, 1.0f, 1e-4f) << "hand " << h;
    }
}

class TwoSolvers : public ::testing::TestWithParam<bool> {
protected:
    Xoroshiro128Plus m_random{1, 2};
};

// Param: whether the second solver is solved before the first is queried again.
TEST_P(TwoSolvers, EachKeepsItsOwnTreeAndBuffers) {
    auto a = std::make_unique<PostFlopGTOSolver>(testing::generatedEvaluator(), m_random);
    auto b = std::make_unique<PostFlopGTOSolver>(testing::generatedEvaluator(), m_random);
    ASSERT_GT(a->buildTree(riverSpot(), true), 0u);
    a->solve(5, 0, true, {});
    const double aExploitability = a->exploitability();
    ASSERT_TRUE(std::isfinite(aExploitability));

    ASSERT_GT(b->buildTree(flopSpot(), true), 0u);
    if (GetParam()) b->solve(12, 0, true, {});
    expectRootStrategyIsADistribution(*a);
    a->solve(10, 0, true, {});  // continues on its own buffers
    EXPECT_EQ(a->iterationCount(), 10u);
    if (!GetParam()) b->solve(12, 0, true, {});
    EXPECT_EQ(b->iterationCount(), 12u);
    expectRootStrategyIsADistribution(*b);

    // Deleting one leaves the other usable, whichever goes first.
    if (GetParam()) {
        a.reset();
        b->solve(20, 0, true, {});
        expectRootStrategyIsADistribution(*b);
    } else {
        b.reset();
        a->solve(20, 0, true, {});
        expectRootStrategyIsADistribution(*a);
    }
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, TwoSolvers, ::testing::Bool());

}  // namespace
}  // namespace Kestrune
