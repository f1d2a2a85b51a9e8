// The flat node-query entry points on built trees: record layout, ownership, failures, and
// queries from several threads at once.
#include "engine/api/node_results_c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kRiverBoard;
using testing::kTurnBoard;
using testing::makeSpot;

// Counts the error callbacks; the tests pass its address as user.
int g_callbacks = 0;
std::string g_message;
// user: the counter to increment, so that a test sees its context arrive.
void countCallback(void* user, const char* message) {
    ++*static_cast<int*>(user);
    // Copied, because the pointer is valid only while the callback runs.
    g_message = message;
}

// Gives each test its own solver with no tree in it. A test calls build when it needs one, and the
// test of queries before any build relies on it being absent.
class NodeResultsC : public ::testing::Test {
protected:
    // The counter is a global and outlives the fixture, so counts from an earlier test would carry
    // over without this.
    void SetUp() override { g_callbacks = 0; }

    // Both players get the same options, with a single bet entry of 0.5. On the turn board this
    // leaves the root with two actions, 0 for check and 1 for the bet, which the paths in the
    // tests below are written against.
    void build(const std::vector<CardValue>& board, int hands) {
        m_solver.buildTree(makeSpot({.board = board, .pot = 100, .stack = 300, .oop = {{0.5}, {}, false},
                                     .ip = {{0.5}, {}, false}, .oopHands = hands, .ipHands = hands}),
                           /*useIsomorphism=*/true);
    }
    // An empty path asks for the root; its data() may be null, which is harmless with a length of
    // 0.
    AllHandsResultsVec_C query(std::vector<std::uint64_t> path) {
        return getHandsFromNode_C(&m_solver, path.data(), path.size(), &countCallback, &g_callbacks);
    }

    // Declared before the solver, since members are constructed in this order and the solver's
    // constructor takes it.
    Xoroshiro128Plus m_random{1, 2};
    PostFlopGTOSolver m_solver{testing::generatedEvaluator(), m_random};
};

// Kind 0 and player 0 also describe a good answer at the first player's decision, so the null
// pointers and zero counts are what tell an empty record from a real one.
bool allZero(const AllHandsResultsVec_C& r) {
    return r.handResults == nullptr && r.handResultCount == 0 && r.actionKinds == nullptr && r.betAmounts == nullptr &&
           r.actionCount == 0 && r.nodeKind == 0 && r.spare == 0 && r.player == 0 && r.path == nullptr &&
           r.pathLength == 0;
}

TEST(NodeResultsCNoSolver, NullSolverAnswersAllZeroWithoutCallback) {
    g_callbacks = 0;
    const std::uint64_t path[] = {0, 1};
    AllHandsResultsVec_C r = getHandsFromNode_C(nullptr, path, 2, &countCallback, &g_callbacks);
    EXPECT_TRUE(allZero(r));
    const NodeActions_C a = getNodeActions_C(nullptr, path, 2, &countCallback, &g_callbacks);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(g_callbacks, 0);
    deleteAllHandsResultsVec_C(&r);
    deleteAllHandsResultsVec_C(nullptr);
}

TEST_F(NodeResultsC, BeforeAnyBuildPlayerZeroNoResultsAndOneCallback) {
    ::testing::internal::CaptureStderr();
    // The hands part goes through without a tree and only reading the actions throws. That failure
    // is caught inside the query, so it is reported once, under the actions prefix and not the
    // hands one.
    AllHandsResultsVec_C r = query({});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(allZero(r));
    EXPECT_EQ(g_callbacks, 1) << "from the actions part";
    EXPECT_STREQ(getLastNodeQueryError_C(), "Root node is nullptr");
    EXPECT_NE(err.find("Get Node Actions Error: Root node is nullptr"), std::string::npos) << err;
    deleteAllHandsResultsVec_C(&r);
}

TEST_F(NodeResultsC, RootRecordHoldsEveryCombinationAndReleasesCleanly) {
    build(kRiverBoard, 40);
    AllHandsResultsVec_C r = query({});
    ASSERT_EQ(g_callbacks, 0) << getLastNodeQueryError_C();
    EXPECT_STREQ(getLastNodeQueryError_C(), "");
    // 52 * 51 / 2 = 1326: each two-card combination has a record, whether or not it is in the
    // range.
    ASSERT_EQ(r.handResultCount, 1326u);
    EXPECT_EQ(r.nodeKind, 0u);
    EXPECT_EQ(r.player, 0);
    EXPECT_EQ(r.pathLength, 0u);
    PostFlopPlayerActionNode& root = m_solver.rootNode();
    ASSERT_EQ(r.actionCount, root.numberOfActions());
    for (std::size_t a = 0; a < r.actionCount; ++a) {
        EXPECT_EQ(r.actionKinds[a], static_cast<std::int64_t>(root.actions()[a]));
        EXPECT_EQ(r.betAmounts[a], static_cast<std::int64_t>(root.bets()[a]));
    }
    const ReverseLookUp& lookUp = m_solver.reverseLookUpIndexes().first;
    int listed = 0;
    for (int c = 0; c < kNumCombinations; ++c) {
        const HandResult_C& h = r.handResults[c];
        // -1 marks a combination outside this player's range; its record stays empty but keeps its
        // place, so that records can be indexed by combination.
        if (lookUp[c] == -1) {
            EXPECT_TRUE(h.strategy == nullptr && h.values == nullptr && h.madeHands == nullptr && h.strategyCount == 0 &&
                        h.valueCount == 0 && h.madeHandCount == 0 && h.weight == 0)
                << c;
            continue;
        }
        ++listed;
        ASSERT_EQ(h.strategyCount, r.actionCount);
        EXPECT_EQ(h.valueCount, 3u);
        EXPECT_EQ(h.madeHandCount, 34u);
        EXPECT_EQ(h.weight, 1.0) << "the range weight at the root";
        double sum = 0;
        for (std::size_t a = 0; a < h.strategyCount; ++a) sum += h.strategy[a];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "uniform before any solve";
        EXPECT_TRUE(std::any_of(h.madeHands, h.madeHands + 34, [](bool f) { return f; })) << "every river hand is something";
    }
    // Equals the number of hands given to build, so no hand of the range was dropped and none was
    // added.
    EXPECT_EQ(listed, 40);
    deleteAllHandsResultsVec_C(&r);
    EXPECT_TRUE(allZero(r));
    deleteAllHandsResultsVec_C(&r);  // a second release does nothing
}

TEST_F(NodeResultsC, PathsIntoChanceAndTerminalNodesAndANullPath) {
    build(kTurnBoard, 10);
    struct Case {
        const char* name;
        std::vector<std::uint64_t> path;
        // 0 is a decision node, 1 a chance node and 2 a terminal node.
        std::uint32_t kind;
        // -1 where nobody acts.
        std::int64_t player;
        bool actions;
    };
    // The three paths extend one another. Check, check (0, 0) ends the turn at the chance node; 2
    // deals that card and the first player acts on the river; check, check again reaches the
    // showdown.
    const Case cases[] = {
        {"chance node", {0, 0}, 1, -1, false},
        {"river dealt", {0, 0, 2}, 0, 0, true},
        {"showdown ends the hand", {0, 0, 2, 0, 0}, 2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllHandsResultsVec_C r = query(c.path);
        EXPECT_EQ(g_callbacks, 0) << getLastNodeQueryError_C();
        EXPECT_EQ(r.nodeKind, c.kind);
        EXPECT_EQ(r.player, c.player);
        EXPECT_EQ(r.actionCount > 0, c.actions);
        EXPECT_EQ(r.handResultCount, c.kind == 0 ? 1326u : 0u);
        // The path is copied back for each kind of node, even where there are no hand records.
        ASSERT_EQ(r.pathLength, c.path.size());
        EXPECT_TRUE(std::equal(c.path.begin(), c.path.end(), r.path));
        NodeActions_C a = getNodeActions_C(&m_solver, c.path.data(), c.path.size(), &countCallback, &g_callbacks);
        EXPECT_EQ(a.count, r.actionCount);
        deleteNodeActions_C(&a);
        EXPECT_EQ(a.actionKinds, nullptr);
        deleteAllHandsResultsVec_C(&r);
    }
    // A null path of length 2 reads as two zeros: check, check.
    AllHandsResultsVec_C r = getHandsFromNode_C(&m_solver, nullptr, 2, &countCallback, &g_callbacks);
    // Kind 1 shows that the missing path was followed as check, check to the chance node, and not
    // taken as the root.
    EXPECT_EQ(r.nodeKind, 1u);
    ASSERT_EQ(r.pathLength, 2u);
    EXPECT_EQ(r.path[0] + r.path[1], 0u);
    deleteAllHandsResultsVec_C(&r);
}

TEST_F(NodeResultsC, AFailedQueryNamesTheStepAndAnswersAllZero) {
    build(kTurnBoard, 10);
    struct Case {
        std::vector<std::uint64_t> path;
        const char* error;
    };
    // The index in each message is the zero-based step that failed. In {0, 0, 60} the two checks
    // are valid and step 2 is not a card, hence path[2]; in the last case steps 0 to 4 reach the
    // showdown, so step 5 has nothing to follow.
    const Case cases[] = {
        {{5}, "path[0]: action 5 is beyond the node's 2 actions"},
        {{0, 0, 60}, "path[2]: 60 is not a card (1-52)"},
        {{0, 0, eightDiamonds}, "path[2]: 8d is already on the board"},
        {{0, 0, 2, 0, 0, 1}, "path[5]: the hand is over; nothing follows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // SetUp runs once per test and not once per case, so the count has to be reset here.
        g_callbacks = 0;
        ::testing::internal::CaptureStderr();
        AllHandsResultsVec_C r = query(c.path);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(allZero(r));
        EXPECT_EQ(g_callbacks, 1);
        EXPECT_EQ(std::string(getLastNodeQueryError_C()), c.error);
        EXPECT_EQ(g_message, c.error);
        EXPECT_NE(err.find(std::string("Get Node Hands Error: ") + c.error), std::string::npos) << err;
        deleteAllHandsResultsVec_C(&r);
    }
}

TEST_F(NodeResultsC, ASuccessfulQueryClearsTheLastError) {
    build(kTurnBoard, 10);
    const std::uint64_t bad[] = {5};
    ::testing::internal::CaptureStderr();
    // The first half covers the actions entry point, the second the hands one; each clears the
    // thread's last error on entry.
    NodeActions_C failed = getNodeActions_C(&m_solver, bad, 1, &countCallback, &g_callbacks);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_callbacks, 1);
    ASSERT_STRNE(getLastNodeQueryError_C(), "");
    // A null path of length 0 is the root.
    NodeActions_C root = getNodeActions_C(&m_solver, nullptr, 0, &countCallback, &g_callbacks);
    EXPECT_EQ(root.count, 2u);
    EXPECT_STREQ(getLastNodeQueryError_C(), "");
    deleteNodeActions_C(&failed);
    deleteNodeActions_C(&root);

    ::testing::internal::CaptureStderr();
    AllHandsResultsVec_C r = query({5});
    ::testing::internal::GetCapturedStderr();
    deleteAllHandsResultsVec_C(&r);
    ASSERT_STRNE(getLastNodeQueryError_C(), "");
    // The failed record was released above, so assigning over it leaks nothing.
    r = query({});
    EXPECT_STREQ(getLastNodeQueryError_C(), "");
    deleteAllHandsResultsVec_C(&r);
}

// queryAgain ignores its arguments and finds the solver, and leaves its result, through these
// globals.
PostFlopGTOSolver* g_requerySolver = nullptr;
std::uint64_t g_requeryCount = 0;
// An error callback that asks the same solver again: it must not find the query lock held.
void queryAgain(void*, const char*) {
    // Passes no callback of its own, so a failure here cannot recurse. If the outer query still
    // held a non-recursive lock, the test would hang on this call.
    AllHandsResultsVec_C again = getHandsFromNode_C(g_requerySolver, nullptr, 0, nullptr, nullptr);
    g_requeryCount = again.handResultCount;
    deleteAllHandsResultsVec_C(&again);
}

TEST_F(NodeResultsC, AnErrorCallbackMayQueryAgain) {
    build(kRiverBoard, 10);
    g_requerySolver = &m_solver;
    g_requeryCount = 0;
    const std::uint64_t bad[] = {7};
    ::testing::internal::CaptureStderr();
    // The outer error is stored before the callback runs, and the successful inner query clears it
    // again, so getLastNodeQueryError_C no longer tells of the outer failure afterwards.
    AllHandsResultsVec_C r = getHandsFromNode_C(&m_solver, bad, 1, &queryAgain, nullptr);
    NodeActions_C a = getNodeActions_C(&m_solver, bad, 1, &queryAgain, nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(allZero(r));
    EXPECT_EQ(g_requeryCount, 1326u);
    deleteAllHandsResultsVec_C(&r);
    deleteNodeActions_C(&a);
}

TEST_F(NodeResultsC, ConcurrentQueriesEachGetTheirOwnFullAnswer) {
    build(kTurnBoard, 30);
    // Acting players in order: 0 at the root, 1 after a check, 0 on the river, 1 facing the bet.
    const std::vector<std::vector<std::uint64_t>> paths = {{}, {0}, {0, 0, 2}, {1}};
    std::vector<std::future<std::pair<std::uint64_t, std::int64_t>>> answers;
    for (int round = 0; round < 3; ++round) {
        for (const auto& path : paths) {
            // std::launch::async forces a separate thread; the default policy could defer the
            // queries and run them one by one in get(). No callback is passed, since countCallback
            // changes plain globals that the threads would race on.
            answers.push_back(std::async(std::launch::async, [this, path] {
                AllHandsResultsVec_C r = getHandsFromNode_C(&m_solver, path.data(), path.size(), nullptr, nullptr);
                const std::pair<std::uint64_t, std::int64_t> got{r.handResultCount, r.player};
                deleteAllHandsResultsVec_C(&r);
                return got;
            }));
        }
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto [count, player] = answers[i].get();
        EXPECT_EQ(count, 1326u) << "query " << i << " was answered with an empty node";
        // Answers were queued in path order, four to a round, so i % 4 gives the path back: i = 5
        // is the second round's {0}, where player 1 acts.
        EXPECT_EQ(player, i % 4 == 1 || i % 4 == 3 ? 1 : 0);
    }
}

}  // namespace
}  // namespace Kestrune
