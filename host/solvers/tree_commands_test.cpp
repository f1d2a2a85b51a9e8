/*
 * Checks estimateTreeBytes against a real engine: a known spot must give its exact size, and a
 * spot the engine refuses must give no value. Each test gets a fresh solver, evaluator and
 * generator from the fixture.
 */
#include "host/solvers/tree_commands.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "engine/api/evaluator_c.h"
#include "engine/api/solver_c.h"
#include "engine/cards/canonical_hands.h"
#include "host/solvers/spot_record.h"

namespace Kestrune::Host {
namespace {

// The river spot of the tree's worked example: pot 100, stack 100, half-pot bets and pot raises
// for both players, 100 hands each; its tree needs 14 752 bytes.
IPostFlopStartingParameters workedRiverSpot() {
    IPostFlopStartingParameters p = defaultStartingParams();
    p.startingPot = 100;
    p.effectiveStack = 100;
    p.allInThreshold = 0;
    p.mergingThreshold = 0;
    p.maxNumberOfActions = 0;
    p.board = {52, 40, 34, 26, 44};
    p.oopRange.assign(kNumCombinations, 0.0);
    // Takes the first 100 hands that share no card with the board; n counts only those, while i
    // keeps the position in the canonical list. Five board cards leave 47 others, hence 1081
    // possible hands, so the loop reaches 100.
    for (int i = 0, n = 0; n < 100; ++i) {
        const Hand& h = g_canonicalList[i];
        bool blocked = false;
        for (const std::uint8_t c : p.board) blocked = blocked || h[0] == c || h[1] == c;
        if (!blocked) {
            p.oopRange[i] = 1.0;
            ++n;
        }
    }
    p.ipRange = p.oopRange;
    for (const StreetGroup& g : kStreetGroups) p.*g.member = {{{0.5, 0}}, {{1.0, 0}}, false};
    return p;
}

class EstimateTreeBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_evaluator = newTwoPlusTwo_C();
        m_random = newXoroshiro128Plus_C();
        m_solver = newPostFlopGTOSolver_C(handEvaluatorFromHandle(m_evaluator), m_random);
        ASSERT_NE(m_solver, nullptr);
    }
    void TearDown() override {
        // The solver holds the generator and the evaluator it was made with, so it is deleted
        // first.
        deletePostFlopGTOSolver_C(m_solver);
        deleteXorosiro128Plus_C(m_random);
        deleteTwoPlusTwo_C(m_evaluator);
    }
    void* m_evaluator = nullptr;
    PRNGAbstractAdapter* m_random = nullptr;
    PostFlopGTOSolver* m_solver = nullptr;
};

TEST_F(EstimateTreeBytesTest, AnswersTheEstimateOfThePayload) {
    EXPECT_EQ(estimateTreeBytes(m_solver, workedRiverSpot()), std::optional<std::uint64_t>(14752));
}

TEST_F(EstimateTreeBytesTest, AnEngineFailureIsNoAnswer) {
    IPostFlopStartingParameters p = workedRiverSpot();
    p.board.push_back(1);  // six cards: the engine refuses it
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    const auto answer = estimateTreeBytes(m_solver, p);
    // Restored before the checks, since err is local and std::cerr must not keep a buffer that is
    // about to be destroyed.
    std::cerr.rdbuf(old);
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(err.str(), "Tree Size Estimation Error: \n");
    // A valid spot on the same solver and thread must succeed again, which shows that the failure
    // flag is reset for each call.
    EXPECT_EQ(estimateTreeBytes(m_solver, workedRiverSpot()), std::optional<std::uint64_t>(14752));
}

}  // namespace
}  // namespace Kestrune::Host
