// One spot solved twice at one thread count must give the same bits: the walks may split work
// across threads, but every sum must be taken in an order that does not depend on scheduling, and
// node queries running beside a solve must not touch what it computes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "engine/api/node_results_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_node_snapshot.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kFlopBoard;
using testing::makeSpot;

struct SolveRecord {
    std::vector<std::optional<double>> exploitabilities;  // every progress report, in order
    std::vector<testing::NodeState> nodes;
};

// beside, when given, runs over and over on another thread for as long as the solve runs;
// beforeIteration, when given, on the solving thread before every iteration.
SolveRecord solveOnce(const PostFlopStartingGameState& spot, std::uint64_t iterations,
                      const std::function<void(PostFlopGTOSolver&)>& beside = {},
                      const std::function<void()>& beforeIteration = {}) {
    Xoroshiro128Plus random{1, 2};
    PostFlopGTOSolver solver{testing::generatedEvaluator(), random};
    solver.log().discardInfo(true);
    solver.buildTree(spot, /*useIsomorphism=*/true);
    std::atomic<bool> solving{true};
    std::thread besideSolve;
    if (beside) {
        besideSolve = std::thread([&] {
            while (solving.load()) beside(solver);
        });
    }
    SolveRecord run;
    solver.solve(iterations, 0, /*vectorSwitch=*/true, [&](const SolveProgress& p) {
        run.exploitabilities.push_back(p.exploitability);
        if (!p.finished && beforeIteration) beforeIteration();
    });
    solving = false;
    if (besideSolve.joinable()) besideSolve.join();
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

// A query walks the tree below its node with both average strategies while the solve updates it;
// it only reads, so the solve's exploitabilities and learning state are those of a solve without
// queries, bit for bit.
TEST(DeterminismTest, NodeQueriesDuringASolveLeaveItsResultsUntouched) {
    const PostFlopStartingGameState spot = makeSpot(testing::smallBetRaiseSpot(kFlopBoard, 16, 16));
    const SolveRecord quiet = solveOnce(spot, 21);

    // The root, a decision after a turn card (check, check, 2c) and one below a bet.
    const std::vector<std::vector<std::uint64_t>> paths = {{}, {0, 0, 1}, {1}};
    std::atomic<int> answered{0};
    const auto query = [&](PostFlopGTOSolver& solver) {
        for (const auto& path : paths) {
            AllHandsResultsVec_C r = getHandsFromNode_C(&solver, path.data(), path.size(), nullptr, nullptr);
            if (r.handResultCount == static_cast<std::uint64_t>(kNumCombinations)) ++answered;
            deleteAllHandsResultsVec_C(&r);
        }
    };
    // Each iteration waits for one more answer, so queries are under way all through the solve.
    int seen = 0;
    const auto waitForAnAnswer = [&] {
        while (answered.load() <= seen) std::this_thread::yield();
        seen = answered.load();
    };
    const SolveRecord queried = solveOnce(spot, 21, query, waitForAnAnswer);

    EXPECT_GE(seen, 21);
    EXPECT_EQ(queried.exploitabilities, quiet.exploitabilities);
    ASSERT_EQ(queried.nodes.size(), quiet.nodes.size());
    for (std::size_t i = 0; i < quiet.nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queried.nodes[i].buffer, quiet.nodes[i].buffer);
    }
}

}  // namespace
}  // namespace Kestrune
