// One spot solved twice at one thread count must give the same bits: the walks may split work
// across threads, but every sum must be taken in an order that does not depend on scheduling.
#include <gtest/gtest.h>

#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_node_snapshot.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kFlopBoard;
using testing::makeSpot;

struct SolveRecord {
    std::vector<double> exploitabilities;  // every progress report, in order
    std::vector<testing::NodeState> nodes;
};

SolveRecord solveOnce(const PostFlopStartingGameState& spot, std::uint64_t iterations) {
    Xoroshiro128Plus random{1, 2};
    PostFlopGTOSolver solver{testing::generatedEvaluator(), random};
    solver.log().discardInfo(true);
    solver.buildTree(spot, /*useIsomorphism=*/true);
    SolveRecord run;
    solver.solve(iterations, 0, /*vectorSwitch=*/true,
                 [&](double exploitability, double, bool) { run.exploitabilities.push_back(exploitability); });
    run.nodes = testing::snapshot(solver);
    return run;
}

TEST(DeterminismTest, TwoSolvesOfOneSpotGiveIdenticalExploitabilitiesAndBuffers) {
    // A flop with chance nodes, isomorphic turns and enough hands for the walks to split their
    // work; 11 iterations measure the exploitability twice (0 and 10).
    const PostFlopStartingGameState spot = makeSpot(testing::smallBetRaiseSpot(kFlopBoard, 16, 16));
    const SolveRecord first = solveOnce(spot, 11);
    const SolveRecord second = solveOnce(spot, 11);

    ASSERT_EQ(first.exploitabilities.size(), 12u);
    EXPECT_EQ(second.exploitabilities, first.exploitabilities);
    ASSERT_EQ(second.nodes.size(), first.nodes.size());
    for (std::size_t i = 0; i < first.nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.nodes[i].buffer, first.nodes[i].buffer);
    }
}

}  // namespace
}  // namespace Kestrune
