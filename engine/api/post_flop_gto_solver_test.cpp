#include "engine/api/post_flop_gto_solver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/api/test_evaluator.h"
#include "engine/tree/cfr_node_memory_tracker.h"
#include "engine/base/log.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kFlopBoard;
using testing::kRiverBoard;
using testing::kTurnBoard;
using testing::makeSpot;
using testing::TestSpot;

// Routes a solver's informational lines into a string for the life of the object.
class CapturedLog {
public:
    // The sink receives a plain function pointer, so the callback cannot capture anything and gets
    // the string through the user pointer. Each line is stored with a newline, which lets tests
    // search for complete lines.
    explicit CapturedLog(LogSink& log) : m_log(log) {
        m_log.redirect(
            [](void* user, std::int32_t level, const char* line) {
                if (level == LOG_INFO) *static_cast<std::string*>(user) += std::string(line) + "\n";
            },
            &m_out);
    }
    // Detaches the callback before m_out is destroyed, so the sink is not left with a pointer to a
    // dead string.
    ~CapturedLog() { m_log.redirect(nullptr, nullptr); }
    std::string text() const { return m_out; }

private:
    // Only a reference, so the solver that owns the sink must outlive this object. In the tests it
    // is a fixture member and the capture a local.
    LogSink& m_log;
    std::string m_out;
};

// A solver whose evaluator is never generated: it can estimate but not build.
class PostFlopGTOSolverTest : public ::testing::Test {
protected:
    Xoroshiro128Plus m_random{1, 2};
    PostFlopGTOSolver m_solver{testing::plainEvaluator(), m_random};
};

// A solver that can build.
class BuildingSolverTest : public ::testing::Test {
protected:
    Xoroshiro128Plus m_random{1, 2};
    PostFlopGTOSolver m_solver{testing::generatedEvaluator(), m_random};
};

// Each of the 14 actions leads to one child: 5 decision nodes and 9 leaves. The root is nobody's
// child and is not among the 5.
TestSpot workedRiverSpot() {
    return {.board = kRiverBoard, .pot = 100, .stack = 100, .oop = {{0.5}, {1.0}, false},
            .ip = {{0.5}, {1.0}, false}, .oopHands = 100, .ipHands = 100};
}

// The worked river example's memory: 8 bytes per hand and action for its 14 actions of 100 hands
// (regrets and strategy sums), 136 per decision child (5) and 8 per leaf (9).
constexpr std::uint64_t kWorkedRiverBytes = 8 * 100 * 14 + 136 * 5 + 8 * 9;

TestSpot smallFlopSpot() { return testing::smallBetRaiseSpot(kFlopBoard, 12, 9); }

// Wide enough that counting it takes far longer than a cancel takes to arrive.
PostFlopStartingGameState largeFlopSpot() {
    return makeSpot({.board = kFlopBoard, .pot = 100, .stack = 1000, .oop = {{0.33, 0.75}, {0.5, 1.0}, true},
                     .ip = {{0.33, 0.75}, {0.5, 1.0}, true}, .oopHands = 40, .ipHands = 40});
}

TEST_F(PostFlopGTOSolverTest, AFreshSolverHasNoTree) {
    EXPECT_EQ(m_solver.exploitability(), std::numeric_limits<double>::max());
    EXPECT_TRUE(m_solver.solverExitFlag());
    EXPECT_TRUE(m_solver.solverExited());
    try {
        m_solver.rootNode();
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Root node is nullptr");
    }
    // -1 marks a hand that is not in the player's hand list; without a tree that holds for all of
    // them.
    for (const std::int16_t h : m_solver.reverseLookUpIndexes().first) EXPECT_EQ(h, -1);
    EXPECT_EQ(m_solver.buildCounters(), BuildCounters{});
    EXPECT_FALSE(m_solver.nodeBuffersPending());
}

TEST_F(BuildingSolverTest, BuildsTheWorkedRiverExample) {
    const PostFlopStartingGameState spot = makeSpot(workedRiverSpot());
    EXPECT_EQ(m_solver.buildTree(spot, /*useIsomorphism=*/true), kWorkedRiverBytes);
    EXPECT_EQ(m_solver.buildCounters(), (BuildCounters{11200, 5, 0, 9, 100 * 14}));
    EXPECT_EQ(m_solver.nodeBufferBytes(), 11200u);
    EXPECT_TRUE(m_solver.nodeBuffersPending());
    EXPECT_FALSE(m_solver.solverExitFlag());  // a build clears the stop flag
    EXPECT_EQ(m_solver.rootNode().numberOfActions(), 2u);
    EXPECT_EQ(m_solver.rootNode().numberOfHands(), 100u);
    EXPECT_EQ(m_solver.postFlopGameState().startingPot(), 100u);
    // The hand lists and their strength lists for the actual river are in place.
    EXPECT_EQ(m_solver.reverseLookUpIndexes().first[canonicalIndex(spot.oopRange()[99].first[0],
                                                                   spot.oopRange()[99].first[1])],
              99);
    EXPECT_EQ(m_solver.handStrengths().cell(OOP, eightDiamonds, queenHearts).count, 100u);
    EXPECT_EQ(m_solver.handStrengths().cell(OOP, aceHearts, queenHearts).count, 0u);  // a flop card
}

TEST_F(BuildingSolverTest, SixteenBitStorageHalvesTheBuffersOfTheWorkedRiverExample) {
    PostFlopStartingGameState spot = makeSpot(workedRiverSpot());
    spot.setCompressedStorage(true);
    // 14 actions of 100 hands: 4 bytes per entry pair instead of 8, plus three 4-byte scales per
    // action (regrets in two blocks of hands, sums in one row).
    constexpr std::uint64_t kBuffers = 4 * 100 * 14 + 12 * 14;
    static_assert(kBuffers == 5768);
    EXPECT_EQ(m_solver.estimateTreeSize(spot, true), kWorkedRiverBytes - 11200u + kBuffers);
    EXPECT_EQ(m_solver.buildTree(spot, true), kWorkedRiverBytes - 11200u + kBuffers);
    EXPECT_EQ(m_solver.buildCounters(), (BuildCounters{kBuffers, 5, 0, 9, 100 * 14}));
    m_solver.solve(1, 0, true, {});
    // Every node took exactly what the build counted.
    EXPECT_EQ(m_solver.nodeMemory().buffers.usedBytes(), kBuffers);
    EXPECT_EQ(m_solver.nodeMemory().tracker.postFlopPlayerActionNodeRangeBytes(), kBuffers);
    EXPECT_TRUE(m_solver.rootNode().compressed());
    // A float build of the same spot afterwards is a float tree again.
    spot.setCompressedStorage(false);
    EXPECT_EQ(m_solver.buildTree(spot, true), kWorkedRiverBytes);
    m_solver.solve(1, 0, true, {});
    EXPECT_FALSE(m_solver.rootNode().compressed());
    EXPECT_EQ(m_solver.nodeMemory().buffers.usedBytes(), 11200u);
}

TEST_F(BuildingSolverTest, EstimateMatchesTheBuild) {
    const std::vector<TestSpot> spots = {
        workedRiverSpot(),
        {.board = kTurnBoard, .stack = 300, .oop = {{0.5}, {0.5}, true}, .ip = {{0.75}, {0.5}, true}, .oopHands = 20,
         .ipHands = 30},
        smallFlopSpot(),
    };
    // The three spots have five, four and three board cards, so trees without chance nodes and
    // trees with them are both compared, each in both storage modes.
    for (const TestSpot& s : spots) {
        for (const bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(s.board.size()) + (compressed ? " cards, 16-bit" : " cards"));
            PostFlopStartingGameState spot = makeSpot(s);
            spot.setCompressedStorage(compressed);
            // From the second round on, the solver still holds the previous spot's tree, which
            // must not influence the estimate.
            const std::uint64_t estimated = m_solver.estimateTreeSize(spot, true);
            // A cancelled estimate answers 0, so a plain zero must not count as a result.
            EXPECT_GT(estimated, 0u);
            EXPECT_EQ(m_solver.buildTree(spot, true), estimated);
        }
    }
}

TEST_F(BuildingSolverTest, EstimationLogsItsLinesAndLeavesTheTreeAlone) {
    m_solver.buildTree(makeSpot(smallFlopSpot()), true);
    const BuildCounters built = m_solver.buildCounters();
    // The address is kept to show that the tree is still the same object and was not rebuilt with
    // equal content.
    const PostFlopPlayerActionNode* root = &m_solver.rootNode();
    CapturedLog log(m_solver.log());
    EXPECT_EQ(m_solver.estimateTreeSize(makeSpot(workedRiverSpot()), true), kWorkedRiverBytes);
    EXPECT_EQ(&m_solver.rootNode(), root);
    EXPECT_EQ(m_solver.buildCounters(), built);
    EXPECT_EQ(m_solver.postFlopGameState().startingPot(), 60u);  // still the built spot
    const std::string text = log.text();
    // rfind with position 0 can only match at the very start, so the timing line must be the first
    // one logged.
    EXPECT_EQ(text.rfind("[Timing] PostFlopTreeBuilder::buildTree(): ", 0), 0u) << text;
    EXPECT_NE(text.find(" ms\nGame Tree Size: 0.000011 GB\n"), std::string::npos) << text;  // 11952 / 2^30
    EXPECT_NE(text.find("\nNumber Of PostFlopActionNodes: 5\n"), std::string::npos) << text;
}

TEST_F(BuildingSolverTest, BuildingTwiceReplacesTheFirstTree) {
    m_solver.buildTree(makeSpot(smallFlopSpot()), true);
    ASSERT_GT(m_solver.buildCounters().decisionNodes, 100u);
    EXPECT_EQ(m_solver.buildTree(makeSpot(workedRiverSpot()), true), kWorkedRiverBytes);
    EXPECT_EQ(m_solver.buildCounters(), (BuildCounters{11200, 5, 0, 9, 100 * 14}));
    // The memory statistics describe the second tree only: its 5 decision children.
    EXPECT_EQ(m_solver.nodeMemory().tracker.postFlopPlayerActionNodeBytes(), 5 * sizeof(PostFlopPlayerActionNode));
    EXPECT_EQ(m_solver.nodeMemory().tracker.chanceNodeBytes(), 0u);
}

TEST_F(BuildingSolverTest, RebuildingASolvedTreeStartsItsStatisticsFromZero) {
    m_solver.log().discardInfo(true);
    m_solver.buildTree(makeSpot(workedRiverSpot()), true);
    m_solver.solve(1, 0, true, {});  // the first iteration takes every node's buffer
    // The reference is read again after the rebuild and the reset, so the test relies on the
    // solver keeping the same tracker object.
    const CFRNodeMemoryTracker& tracker = m_solver.nodeMemory().tracker;
    ASSERT_GT(tracker.postFlopPlayerActionNodeRangeBytes(), 0u);
    m_solver.buildTree(makeSpot(workedRiverSpot()), true);
    // The old tree's buffers are gone with it, not subtracted from the new tree's zero.
    EXPECT_EQ(tracker.postFlopPlayerActionNodeRangeBytes(), 0u);
    EXPECT_EQ(tracker.postFlopPlayerActionNodeBytes(), 5 * sizeof(PostFlopPlayerActionNode));
    m_solver.reset();
    EXPECT_EQ(tracker.postFlopPlayerActionNodeBytes(), 0u);
}

TEST_F(PostFlopGTOSolverTest, ACancelledEstimationAnswersZeroAndPrintsOnlyTheTiming) {
    const PostFlopStartingGameState spot = largeFlopSpot();
    CapturedLog log(m_solver.log());
    std::atomic<bool> done{false};
    // Cancels again and again, because a single request could arrive before the estimation has
    // started and have no effect on it.
    std::thread canceller([&] {
        while (!done.load()) m_solver.cancelTreeSizeEstimation();
    });
    const std::uint64_t result = m_solver.estimateTreeSize(spot, true);
    done = true;
    // The canceller must have ended before the next estimation, or it would cancel that one too.
    canceller.join();
    EXPECT_EQ(result, 0u);
    const std::string text = log.text();
    EXPECT_NE(text.find("[Timing] PostFlopTreeBuilder::buildTree(): "), std::string::npos);
    EXPECT_EQ(text.find("Game Tree Size"), std::string::npos) << text;
    EXPECT_EQ(text.find("Number Of PostFlopActionNodes"), std::string::npos) << text;
    // The next estimation is not affected by the cancelled one.
    EXPECT_EQ(m_solver.estimateTreeSize(makeSpot(workedRiverSpot()), true), kWorkedRiverBytes);
}

TEST_F(PostFlopGTOSolverTest, StartingAnEstimationCancelsTheRunningOne) {
    const PostFlopStartingGameState large = largeFlopSpot();
    const PostFlopStartingGameState small = makeSpot(workedRiverSpot());
    CapturedLog log(m_solver.log());
    std::atomic<bool> done{false};
    // Starts at 1, so the 0 expected below can only come from the estimation. It is read only
    // after the thread has been joined and needs no atomic.
    std::uint64_t largeResult = 1;
    std::thread running([&] {
        largeResult = m_solver.estimateTreeSize(large, true);
        done = true;
    });
    // The small estimate is repeated until the large one has returned, since the first small one
    // may run before the other thread has begun.
    std::uint64_t smallResult = 0;
    while (!done.load()) smallResult = m_solver.estimateTreeSize(small, true);
    running.join();
    EXPECT_EQ(largeResult, 0u);
    // Each small estimation ran alone after the large one was cancelled, unless the large one
    // started after it: then that small one answered 0 instead.
    EXPECT_TRUE(smallResult == kWorkedRiverBytes || smallResult == 0u) << smallResult;
    // With the other thread joined nothing competes any more, so this estimate has to give the
    // full answer.
    EXPECT_EQ(m_solver.estimateTreeSize(small, true), kWorkedRiverBytes);
}

TEST_F(BuildingSolverTest, AFailedBuildLeavesNoTree) {
    // A valid tree comes first, so the checks below show that the failed build removed it and did
    // not just leave an empty solver empty.
    m_solver.buildTree(makeSpot(workedRiverSpot()), true);
    TestSpot sixCards = workedRiverSpot();
    sixCards.board.push_back(twoClubs);
    EXPECT_THROW(m_solver.buildTree(makeSpot(sixCards), true), std::out_of_range);
    EXPECT_THROW(m_solver.rootNode(), std::runtime_error);
    EXPECT_EQ(m_solver.buildCounters(), BuildCounters{});
    EXPECT_FALSE(m_solver.nodeBuffersPending());
}

struct RefusedCase {
    const char* name;
    TestSpot spot;
};

TEST_F(PostFlopGTOSolverTest, RefusesSpotsTheTreeCannotHold) {
    // Each case sets only what it needs and leaves the other fields at their defaults. The chip
    // limits are tested with the first value above them.
    const std::vector<RefusedCase> cases = {
        {"two board cards", {.board = {aceHearts, jackHearts}}},
        {"a repeated board card", {.board = {aceHearts, jackHearts, aceHearts}}},
        {"a board card that is no card", {.board = {aceHearts, jackHearts, NUM_OF_CARDS}}},
        {"a stack beyond the chip limit", {.board = kRiverBoard, .stack = kMaxChips + 1, .oop = {{0.5}, {}, false}}},
        {"a pot beyond the chip limit", {.board = kRiverBoard, .pot = kMaxChips + 1, .oop = {{0.5}, {}, false}}},
        {"a player without hands", {.board = kRiverBoard, .oopHands = 0}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PostFlopStartingGameState spot = makeSpot(c.spot);
        // Both entry points have to refuse, so that an estimate is not given for a spot the build
        // would reject.
        EXPECT_THROW(m_solver.estimateTreeSize(spot, false), std::invalid_argument);
        EXPECT_THROW(m_solver.buildTree(spot, false), std::invalid_argument);
    }
}

TEST_F(BuildingSolverTest, ABuildWithoutIsomorphismDropsTheEarlierMaps) {
    // On a board of three clubs the other three suits are interchangeable, so the first build has
    // isomorphisms to record.
    const std::vector<CardValue> monotone = {twoClubs, sevenClubs, kingClubs};
    m_solver.buildTree(makeSpot({.board = monotone, .oopHands = 6, .ipHands = 6}), true);
    EXPECT_TRUE(m_solver.isomorphism().isomorphismsInitialized());
    m_solver.buildTree(makeSpot(smallFlopSpot()), false);
    // A stale answer here would reach further than this build: saveSolution writes it into the
    // header, and opening the file builds the tree by it.
    EXPECT_FALSE(m_solver.isomorphism().isomorphismsInitialized());
}

}  // namespace
}  // namespace Kestrune
