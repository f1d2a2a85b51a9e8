#include "host/session/tree_commands.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "engine/api/evaluator_c.h"
#include "engine/api/solver_c.h"
#include "engine/cards/canonical_hands.h"
#include "host/session/spot_record.h"
#include "host/protocol/test_payloads.h"

namespace Kestrune::Host {
namespace {

using testing::workedRiverSpot;

class EstimateTreeBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_evaluator = newTwoPlusTwo_C();
        m_random = newXoroshiro128Plus_C();
        m_solver = newPostFlopGTOSolver_C(handEvaluatorFromHandle(m_evaluator), m_random);
        ASSERT_NE(m_solver, nullptr);
    }
    void TearDown() override {
        deletePostFlopGTOSolver_C(m_solver);
        deleteXorosiro128Plus_C(m_random);
        deleteTwoPlusTwo_C(m_evaluator);
    }
    void* m_evaluator = nullptr;
    PRNGAbstractAdapter* m_random = nullptr;
    PostFlopGTOSolver* m_solver = nullptr;
};

// The worked river spot's memory: 8 bytes per hand and action for 14 actions of 100 hands (regrets
// and strategy sums), 136 per decision child (5) and 8 per leaf (9).
constexpr std::uint64_t kWorkedRiverBytes = 8 * 100 * 14 + 136 * 5 + 8 * 9;

TEST_F(EstimateTreeBytesTest, AnswersTheEstimateOfThePayload) {
    EXPECT_EQ(estimateTreeBytes(m_solver, workedRiverSpot()), std::optional<std::uint64_t>(kWorkedRiverBytes));
}

TEST_F(EstimateTreeBytesTest, FollowsTheStorageModeOfThePayload) {
    auto spot = workedRiverSpot();
    spot.compressedStorage = true;
    // 14 actions of 100 hands: 4 instead of 8 bytes per hand and action, plus 12 bytes of scales
    // per action (regrets in two blocks of hands, sums in one row).
    EXPECT_EQ(estimateTreeBytes(m_solver, spot),
              std::optional<std::uint64_t>(kWorkedRiverBytes - 14 * 100 * 4 + 14 * 12));
}

TEST_F(EstimateTreeBytesTest, AnEngineFailureIsNoAnswer) {
    IPostFlopStartingParameters p = workedRiverSpot();
    p.board.push_back(1);  // six cards: the engine refuses it
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    const auto answer = estimateTreeBytes(m_solver, p);
    std::cerr.rdbuf(old);
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(err.str(), "Tree Size Estimation Error: array::at\n");
    EXPECT_EQ(estimateTreeBytes(m_solver, workedRiverSpot()), std::optional<std::uint64_t>(kWorkedRiverBytes));
}

}  // namespace
}  // namespace Kestrune::Host
