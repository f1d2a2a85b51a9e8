/*
 * Checks the flat entry points from the caller's side: the number answered, the callback made and
 * the exact text on standard error. The fixture owns one generator and one solver whose evaluator
 * has no generated table, enough for estimates and for failing builds. The error callbacks count
 * through their user pointer, which shows that the context arrives, and leave the other arguments
 * in globals that the tests read afterwards.
 */
#include "engine/api/solver_c.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_spot_record.h"

namespace Kestrune {
namespace {

using testing::SpotRecord;

const std::vector<std::uint8_t> kRiver = {52, 40, 34, 26, 44};

// Captures standard error for the life of the object.
class CapturedStderr {
public:
    // The stream must be declared before the saved pointer: members are initialised in declaration
    // order, and m_out has to exist when its buffer is handed to std::cerr. The destructor body
    // restores the old buffer before m_out is destroyed.
    CapturedStderr() : m_old(std::cerr.rdbuf(m_out.rdbuf())) {}
    ~CapturedStderr() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    std::streambuf* m_old;
};

int g_buildCallbacks = 0;
bool g_lastOutOfMemory = true;
int g_estimateCallbacks = 0;
std::string g_lastMessage;

// user: the counter to increment, so that a test sees its context arrive.
void onBuildError(void* user, bool outOfMemory, const char* message) {
    ++*static_cast<int*>(user);
    g_lastOutOfMemory = outOfMemory;
    g_lastMessage = message;
}
void onEstimateError(void* user, const char* message) {
    ++*static_cast<int*>(user);
    g_lastMessage = message;
}

class SolverCTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_buildCallbacks = 0;
        // Starts as true so that a later false can only have been written by the build callback.
        g_lastOutOfMemory = true;
        g_estimateCallbacks = 0;
        m_random = newXoroshiro128Plus_C();
        m_solver = newPostFlopGTOSolver_C(&testing::plainEvaluator(), m_random);
        // One check covers both objects, because a null generator also makes the solver null.
        ASSERT_NE(m_solver, nullptr);
    }
    void TearDown() override {
        // The solver goes first because it refers to the generator. This also runs after a failed
        // SetUp, where null pointers do no harm.
        deletePostFlopGTOSolver_C(m_solver);
        deleteXorosiro128Plus_C(m_random);
    }
    PRNGAbstractAdapter* m_random = nullptr;
    PostFlopGTOSolver* m_solver = nullptr;
};

// The worked river spot's memory: 8 bytes per hand and action for 14 actions of 100 hands (regrets
// and strategy sums), 136 per decision child (5) and 8 per leaf (9).
constexpr std::uint64_t kWorkedRiverBytes = 8 * 100 * 14 + 136 * 5 + 8 * 9;

TEST_F(SolverCTest, NewSolverNeedsBothAdapters) {
    EXPECT_EQ(newPostFlopGTOSolver_C(nullptr, m_random), nullptr);
    EXPECT_EQ(newPostFlopGTOSolver_C(&testing::plainEvaluator(), nullptr), nullptr);
}

TEST_F(SolverCTest, BuildAndEstimateAnswerTheMemoryEstimate) {
    // A successful build needs a generated hand rank table, which the fixture's evaluator lacks.
    PostFlopGTOSolver* building = newPostFlopGTOSolver_C(&testing::generatedEvaluator(), m_random);
    SpotRecord spot(kRiver);
    // The expected size is 11200 + 680 + 72 = 11952 bytes, and the build below must answer the
    // same number as the estimate.
    EXPECT_EQ(estimateGameTreeSize_C(building, &spot.record(), true, onEstimateError, &g_estimateCallbacks),
              kWorkedRiverBytes);
    EXPECT_EQ(buildPostFlopTree_C(building, &spot.record(), true, onBuildError, &g_buildCallbacks), kWorkedRiverBytes);
    // The counters only go up, so a sum of zero shows that neither callback ran.
    EXPECT_EQ(g_buildCallbacks + g_estimateCallbacks, 0);
    deletePostFlopGTOSolver_C(building);
}

TEST_F(SolverCTest, AnUngeneratedEvaluatorCanEstimateButNotBuild) {
    SpotRecord spot(kRiver);
    EXPECT_EQ(estimateGameTreeSize_C(m_solver, &spot.record(), true, onEstimateError, &g_estimateCallbacks),
              kWorkedRiverBytes);
    CapturedStderr err;
    EXPECT_EQ(buildPostFlopTree_C(m_solver, &spot.record(), true, onBuildError, &g_buildCallbacks), 0u);
    EXPECT_EQ(g_buildCallbacks, 1);
    EXPECT_FALSE(g_lastOutOfMemory);
    EXPECT_EQ(err.text(), "Tree Building Error: The hand rank table has not been generated.\n");
}

TEST_F(SolverCTest, ABuildFailureIsALineACallbackAndZero) {
    // Six cards pass the record conversion, which does not limit the board's length, and fail
    // inside the build. That is why the callback is expected here, unlike for a record that cannot
    // be converted.
    SpotRecord spot({52, 40, 34, 26, 44, 1});
    CapturedStderr err;
    EXPECT_EQ(buildPostFlopTree_C(m_solver, &spot.record(), true, onBuildError, &g_buildCallbacks), 0u);
    EXPECT_EQ(g_buildCallbacks, 1);
    EXPECT_FALSE(g_lastOutOfMemory);
    EXPECT_EQ(g_lastMessage, "array::at");
    EXPECT_EQ(err.text(), "Tree Building Error: array::at\n");
}

TEST_F(SolverCTest, ARecordThatCannotBeConvertedGetsNoBuildCallback) {
    SpotRecord spot(kRiver);
    spot.record().oopWeights = nullptr;
    CapturedStderr err;
    EXPECT_EQ(buildPostFlopTree_C(m_solver, &spot.record(), true, onBuildError, &g_buildCallbacks), 0u);
    // The null record adds a second line to the same capture, so the text below also checks the
    // order of the two failures.
    EXPECT_EQ(buildPostFlopTree_C(m_solver, nullptr, true, onBuildError, &g_buildCallbacks), 0u);
    EXPECT_EQ(g_buildCallbacks, 0);
    EXPECT_EQ(err.text(), "Tree Building Error: range weights are null\nTree Building Error: spot record is null\n");
}

TEST_F(SolverCTest, AnEstimationFailureIsALineACallbackAndZero) {
    SpotRecord spot(kRiver);
    spot.record().ipWeights = nullptr;
    CapturedStderr err;
    EXPECT_EQ(estimateGameTreeSize_C(m_solver, &spot.record(), true, onEstimateError, &g_estimateCallbacks), 0u);
    // Without a callback the failure is still logged: two lines are expected, but the count stays
    // at 1.
    EXPECT_EQ(estimateGameTreeSize_C(m_solver, &spot.record(), true, nullptr, nullptr), 0u);
    EXPECT_EQ(g_estimateCallbacks, 1);
    EXPECT_EQ(err.text(),
              "Tree Size Estimation Error: range weights are null\n"
              "Tree Size Estimation Error: range weights are null\n");
}

TEST_F(SolverCTest, ANullSolverAnswersZeroWithoutCallbacks) {
    SpotRecord spot(kRiver);
    CapturedStderr err;
    EXPECT_EQ(buildPostFlopTree_C(nullptr, &spot.record(), true, onBuildError, &g_buildCallbacks), 0u);
    EXPECT_EQ(estimateGameTreeSize_C(nullptr, &spot.record(), true, onEstimateError, &g_estimateCallbacks), 0u);
    cancelTreeSizeEstimation_C(nullptr);
    deletePostFlopGTOSolver_C(nullptr);
    deleteXorosiro128Plus_C(nullptr);
    EXPECT_EQ(g_buildCallbacks + g_estimateCallbacks, 0);
    // With no solver there is no solver log to write to, so even the refused build and estimate
    // leave no line.
    EXPECT_EQ(err.text(), "");
}

TEST_F(SolverCTest, GeneratorsFromTheClockDiffer) {
    PRNGAbstractAdapter* other = newXoroshiro128Plus_C();
    ASSERT_NE(other, nullptr);
    // Compares a single draw from each generator, which is enough to tell the two seeds apart.
    EXPECT_NE((*other)(), (*m_random)());
    deleteXorosiro128Plus_C(other);
}

}  // namespace
}  // namespace Kestrune
