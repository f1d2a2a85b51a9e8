// Whole solves through the façade and the solving entry points, on small spots with real hands.
#include "engine/api/solve_c.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/base/log.h"
#include "engine/solving/node_operations.h"

namespace Kestrune {
namespace {

// Every combination of the given classes (so the range is the same under any suit exchange).
Range classes(std::initializer_list<IsomorphicHands> hands, float weight = 1.0f) {
    Range r;
    for (const IsomorphicHands h : hands) {
        const int first = getPrevNumOfCanonicalHandsFromIsoHand(h);
        for (int i = first; i < first + combinationsInClass(h); ++i) r.push_back({g_canonicalList[i], weight});
    }
    std::sort(r.begin(), r.end(), [](const RangeEntry& a, const RangeEntry& b) {
        return canonicalIndex(a.first[0], a.first[1]) < canonicalIndex(b.first[0], b.first[1]);
    });
    return r;
}

std::vector<CardValue> board(std::initializer_list<const char*> cards) {
    std::vector<CardValue> b;
    for (const char* c : cards) b.push_back(*cardFromString(c));
    return b;
}

PostFlopStartingGameState spot(std::vector<CardValue> b, std::uint64_t pot, std::uint64_t stack, double rake,
                               double rakeCap) {
    const StreetOptions options{{0.75}, {1.0}, true};
    return PostFlopStartingGameState(std::move(b), pot, stack, rake, rakeCap, 0, 0, 2,
                                     classes({_AA, _KK, _QQ, _77, _AKs, _AK, _KQs, _76s, _65s, _JT}),
                                     classes({_JJ, _TT, _99, _AQs, _AQ, _KJs, _KQ, _T9s, _87s, _22}),
                                     {options, options, options}, {options, options, options});
}

class Solving : public ::testing::Test {
protected:
    Xoroshiro128Plus m_random{1, 2};
};

TEST_F(Solving, EverySpotReachesAThirdOfAPercent) {
    struct Case {
        const char* name;
        PostFlopStartingGameState state;
    };
    const Case cases[] = {
        {"river", spot(board({"Ah", "Kh", "7h", "2c", "9d"}), 100, 300, 0, 0)},
        {"river with capped rake", spot(board({"Ah", "Kh", "7h", "2c", "9d"}), 100, 300, 0.05, 3)},
        {"turn", spot(board({"Ah", "Kh", "7h", "2c"}), 100, 200, 0, 0)},
        {"flop", spot(board({"Ah", "Kh", "7c"}), 100, 100, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
        ASSERT_GT(solver.buildTree(c.state, /*useIsomorphism=*/true), 0u);
        std::vector<double> measured;
        solver.solve(0, 0.3f, /*vectorSwitch=*/true, [&](const SolveProgress& p) {
            if (p.exploitability) measured.push_back(*p.exploitability);
        });
        EXPECT_LT(solver.exploitability(), 0.31);
        EXPECT_GT(solver.iterationCount(), 10u);
        EXPECT_TRUE(solver.solverExited());
        ASSERT_GE(measured.size(), 3u);
        EXPECT_GT(measured[0], 5 * solver.exploitability());  // the first measurement, t = 0
    }
}

TEST_F(Solving, IsomorphismChangesNothingButTheWork) {
    // Hearts on the board, clubs, diamonds and spades interchangeable: the isomorphic tree deals
    // fewer turn and river cards and must measure the same exploitability. Copies of the
    // representative's values sum in another order than walks of the cards themselves, so the two
    // agree to rounding; later, regret matching of near-zero regrets lets the runs take slightly
    // different paths, which both end at the equilibrium.
    const auto state = spot(board({"Ah", "Kh", "7h"}), 100, 100, 0, 0);
    double first[2], second[2], late[2];
    std::uint64_t bytes[2];
    for (const bool useIsomorphism : {false, true}) {
        PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
        bytes[useIsomorphism] = solver.buildTree(state, useIsomorphism);
        solver.solve(1, 0, /*vectorSwitch=*/true, {});
        first[useIsomorphism] = solver.exploitability();
        solver.solve(2, 0, /*vectorSwitch=*/true, {});
        second[useIsomorphism] = solver.exploitability();
        solver.solve(0, 1.0f, /*vectorSwitch=*/true, {});
        late[useIsomorphism] = solver.exploitability();
    }
    EXPECT_LT(bytes[1], bytes[0] * 0.6);
    EXPECT_NEAR(first[1], first[0], 1e-5 * first[0]);
    EXPECT_NEAR(second[1], second[0], 1e-5 * second[0]);
    EXPECT_LT(late[0], 1.01);
    EXPECT_LT(late[1], 1.01);
}

TEST_F(Solving, SecondSolveContinuesAndAMetTargetRunsNothing) {
    PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
    solver.buildTree(spot(board({"Ah", "Kh", "7h", "2c", "9d"}), 100, 300, 0, 0), true);
    solver.solve(15, 0, true, {});
    EXPECT_EQ(solver.iterationCount(), 15u);
    solver.solve(31, 0, true, {});
    EXPECT_EQ(solver.iterationCount(), 31u);
    const double reached = solver.exploitability();
    int reports = 0;
    solver.solve(0, static_cast<float>(reached + 1), true, [&](const SolveProgress& p) {
        ++reports;
        EXPECT_TRUE(p.finished);
        EXPECT_EQ(p.exploitability, reached) << "the earlier solve's measurement of this tree";
        EXPECT_EQ(p.remainingSeconds, 0.0) << "the target is reached";
    });
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(solver.iterationCount(), 31u);
}

// 16-bit storage changes every regret by up to half a step of its row each update, so the two
// modes follow different paths to the equilibrium; they must both get there, in about as many
// iterations, and play the root alike.
TEST_F(Solving, CompressedStorageReachesTheSameTargetsAndPlaysTheRootAlike) {
    const StreetOptions options{{0.75}, {}, true};
    const auto narrow = [&](std::vector<CardValue> b, std::uint64_t stack) {
        return PostFlopStartingGameState(std::move(b), 100, stack, 0, 0, 0, 0, 2, classes({_AA, _77, _AKs, _KQs, _76s}),
                                         classes({_JJ, _AQs, _KJs, _T9s, _22}), {options, options, options},
                                         {options, options, options});
    };
    struct Case {
        const char* name;
        PostFlopStartingGameState state;
        float target;
    };
    const Case cases[] = {
        {"river", narrow(board({"Ah", "Kh", "7h", "2c", "9d"}), 300), 0.3f},
        {"turn", narrow(board({"Ah", "Kh", "7h", "2c"}), 200), 0.3f},
        {"flop", narrow(board({"Ah", "Kh", "7c"}), 60), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t iterations[2], estimate[2];
        std::vector<float> root[2];
        for (const bool compressed : {false, true}) {
            PostFlopStartingGameState state = c.state;
            state.setCompressedStorage(compressed);
            PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
            solver.log().discardInfo(true);
            estimate[compressed] = solver.buildTree(state, /*useIsomorphism=*/true);
            solver.solve(/*maxIterations=*/300, c.target, /*vectorSwitch=*/true, {});
            EXPECT_LT(solver.exploitability(), c.target + 0.01) << (compressed ? "compressed" : "default");
            EXPECT_EQ(solver.nodeMemory().buffers.usedBytes(), solver.nodeBufferBytes());
            EXPECT_EQ(solver.rootNode().compressed(), compressed);
            iterations[compressed] = solver.iterationCount();
            root[compressed].resize(solver.rootNode().regretSize());
            allAverageStrategies(solver.rootNode(), root[compressed].data(), root[compressed].size());
        }
        EXPECT_LT(estimate[1], estimate[0]);
        // Exploitability is measured every tenth iteration: allow one measurement more.
        EXPECT_LE(iterations[1], iterations[0] + 10) << iterations[0];
        // Hands whose actions are near indifference may settle on another mix; taken over all
        // hands, the frequencies agree to a few percentage points.
        double total = 0, worst = 0;
        for (std::size_t i = 0; i < root[0].size(); ++i) {
            const double d = std::fabs(static_cast<double>(root[1][i]) - root[0][i]);
            total += d;
            worst = std::max(worst, d);
        }
        const double mean = total / static_cast<double>(root[0].size());
        std::cout << c.name << ": iterations " << iterations[0] << " / " << iterations[1] << ", root mean |diff| "
                  << mean << ", worst " << worst << "\n";
        EXPECT_LT(mean, 0.03);
    }
}

TEST_F(Solving, SolvingWithoutATreeOrWithRangesThatNeverMeetFails) {
    PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
    EXPECT_THROW(solver.solve(1, 0, true, {}), std::runtime_error);
    EXPECT_TRUE(solver.solverExited());
    const StreetOptions options{{0.5}, {}, false};
    const PostFlopStartingGameState blocked(board({"Ah", "Kh", "7h", "2c", "9d"}), 10, 10, 0, 0, 0, 0, 0,
                                            {{Hand{aceClubs, kingDiamonds}, 1.0f}}, {{Hand{aceClubs, kingSpades}, 1.0f}},
                                            {options, options, options}, {options, options, options});
    solver.buildTree(blocked, true);
    EXPECT_THROW(solver.solve(1, 0, true, {}), std::invalid_argument);
    EXPECT_TRUE(solver.solverExited());
}

// The flat entry points run the solve on a thread of its own.
std::atomic<int> g_finished{0};
std::atomic<int> g_errors{0};
std::atomic<bool> g_outOfMemory{false};
std::string g_errorMessage;
// user: the counter of finished reports.
void onProgress(void* user, const SolveProgress_C* progress) {
    *static_cast<std::atomic<int>*>(user) += progress->finished ? 1 : 0;
}
void onError(void*, bool outOfMemory, const char* message) {
    g_outOfMemory = outOfMemory;
    g_errorMessage = message;
    ++g_errors;
}

bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST_F(Solving, EntryPointsSolveInTheBackgroundStopAndResume) {
    PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
    EXPECT_TRUE(stopPostFlopSolver_C(&solver));  // nothing running yet
    solver.buildTree(spot(board({"Ah", "Kh", "7h", "2c"}), 100, 200, 0, 0), true);
    g_finished = 0;
    g_errors = 0;
    solvePostFlop_C(&solver, onProgress, onError, &g_finished, /*target=*/0);
    ASSERT_TRUE(waitFor([&] { return getSolverIterations_C(&solver) >= 3; }));
    EXPECT_FALSE(getSolverExited_C(&solver));
    EXPECT_FALSE(stopPostFlopSolver_C(&solver));  // a solve was running
    EXPECT_TRUE(getSolverExitFlag_C(&solver));
    ASSERT_TRUE(waitFor([&] { return getSolverExited_C(&solver) && g_finished == 1; }));
    const std::uint64_t stoppedAt = getSolverIterations_C(&solver);

    solvePostFlopLimited_C(&solver, onProgress, onError, &g_finished, 0, stoppedAt + 5, /*vectorSwitch=*/true);
    ASSERT_TRUE(waitFor([&] { return g_finished == 2; }));
    ASSERT_TRUE(waitFor([&] { return getSolverExited_C(&solver); }));
    EXPECT_EQ(getSolverIterations_C(&solver), stoppedAt + 5);
    EXPECT_EQ(g_errors, 0);
    EXPECT_LT(getExploitability_C(&solver), 100);
}

// Reports of one solve through the flat entry point, kept for the test thread.
struct ReportLog {
    std::mutex mutex;
    std::vector<SolveProgress_C> reports;
    std::atomic<bool> finished{false};
};
void keepReport(void* user, const SolveProgress_C* progress) {
    auto& log = *static_cast<ReportLog*>(user);
    const std::lock_guard lock(log.mutex);
    log.reports.push_back(*progress);
    if (progress->finished) log.finished = true;
}

TEST_F(Solving, EntryPointsFlagWhatIsNotMeasuredOrEstimatedYet) {
    PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
    solver.log().discardInfo(true);
    double exploitability = -1;
    EXPECT_FALSE(getMeasuredExploitability_C(&solver, &exploitability));
    EXPECT_FALSE(getMeasuredExploitability_C(nullptr, &exploitability));
    EXPECT_EQ(exploitability, -1) << "written only when measured";
    solver.buildTree(spot(board({"Ah", "Kh", "7h", "2c", "9d"}), 100, 300, 0, 0), true);
    EXPECT_FALSE(getMeasuredExploitability_C(&solver, &exploitability));

    // With a target: no measurement before the first iteration, no estimate before the second
    // measurement (t = 10); the last report, at the target, has 0 seconds left.
    ReportLog withTarget;
    solvePostFlopLimited_C(&solver, keepReport, onError, &withTarget, /*target=*/0.3, 0, /*vectorSwitch=*/true);
    ASSERT_TRUE(waitFor([&] { return withTarget.finished.load(); }));
    ASSERT_TRUE(waitFor([&] { return getSolverExited_C(&solver); }));
    {
        const std::lock_guard lock(withTarget.mutex);
        const auto& r = withTarget.reports;
        ASSERT_GT(r.size(), 12u);
        EXPECT_FALSE(r[0].exploitabilityMeasured);
        EXPECT_FALSE(r[0].remainingEstimated);
        for (std::size_t t = 1; t <= 10; ++t) {
            SCOPED_TRACE(t);
            EXPECT_TRUE(r[t].exploitabilityMeasured);
            EXPECT_GT(r[t].exploitability, 0);
            EXPECT_FALSE(r[t].remainingEstimated);
        }
        EXPECT_TRUE(r[11].remainingEstimated);
        EXPECT_GE(r[11].remainingSeconds, 0);
        const SolveProgress_C& last = r.back();
        EXPECT_TRUE(last.finished);
        EXPECT_TRUE(last.exploitabilityMeasured);
        EXPECT_LT(last.exploitability, 0.31);
        EXPECT_TRUE(last.remainingEstimated);
        EXPECT_EQ(last.remainingSeconds, 0);
    }
    ASSERT_TRUE(getMeasuredExploitability_C(&solver, &exploitability));
    EXPECT_EQ(exploitability, solver.exploitability());

    // Without a target nothing is ever estimated; the earlier measurement carries over.
    ReportLog noTarget;
    const std::uint64_t before = getSolverIterations_C(&solver);
    solvePostFlopLimited_C(&solver, keepReport, onError, &noTarget, 0, before + 12, /*vectorSwitch=*/true);
    ASSERT_TRUE(waitFor([&] { return noTarget.finished.load(); }));
    ASSERT_TRUE(waitFor([&] { return getSolverExited_C(&solver); }));
    const std::lock_guard lock(noTarget.mutex);
    ASSERT_EQ(noTarget.reports.size(), 13u);
    EXPECT_EQ(noTarget.reports[0].exploitability, exploitability);
    for (const SolveProgress_C& p : noTarget.reports) {
        EXPECT_TRUE(p.exploitabilityMeasured);
        EXPECT_FALSE(p.remainingEstimated);
    }
}

TEST_F(Solving, EntryPointsReportFailuresAndNullSolvers) {
    PostFlopGTOSolver solver(testing::generatedEvaluator(), m_random);
    g_errors = 0;
    solvePostFlop_C(&solver, onProgress, onError, &g_finished, 0.5);  // no tree
    ASSERT_TRUE(waitFor([] { return g_errors == 1; }));
    EXPECT_FALSE(g_outOfMemory);
    EXPECT_EQ(g_errorMessage, "Root node is nullptr");
    solvePostFlop_C(nullptr, onProgress, onError, &g_finished, 0.5);
    EXPECT_TRUE(stopPostFlopSolver_C(nullptr));
    EXPECT_EQ(getExploitability_C(nullptr), 100.0);
    EXPECT_FALSE(getSolverExitFlag_C(nullptr));
    EXPECT_FALSE(getSolverExited_C(nullptr));
    EXPECT_EQ(getExploitability_C(&solver), std::numeric_limits<double>::max());
}

}  // namespace
}  // namespace Kestrune
