/*
 * Checks how a decision node's children are visited: the position each child gets, the opponent
 * reach passed down, the slice each child fills, and what happens when one throws. The tests share
 * one small node where OOP acts, and change the walker to switch between the walker's and the
 * opponent's side of the code. The callbacks stand in for a real walk and record what they were
 * given.
 */
#include "engine/solving/decision_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

// OOP to act: FOLD, CALL (commitment 40), RAISE to 120, each to a leaf.
PostFlopPlayerActionNode& facingABet(PostFlopPlayerActionNode& root) {
    // The order of these calls fixes the action indices 0, 1 and 2 that the tests use. The fold
    // carries a bet of 0, which positionAfterAction takes as no change of commitment.
    root.addTerminalNode(PostFlopActionsEnum::FOLD, 0);
    root.addTerminalNode(PostFlopActionsEnum::CALL, 40);
    root.addTerminalNode(PostFlopActionsEnum::RAISE, 120);
    // Sets the row length of the strategy table: walkDecisionChildren finds action a at a * 2.
    root.setNumberOfHands(2);
    return root;
}

TEST(DecisionStep, PositionsBelowEachActionForEitherWalker) {
    PostFlopPlayerActionNode node(OOP);
    facingABet(node);
    WalkPosition start;
    start.ipBet = 40;
    struct Row {
        Player walker;
        std::size_t action;
        bool traverserFolded;
        bool opponentFolded;
        std::uint64_t oopBet;
    };
    // Changing the walker swaps which fold flag is set, but the bet belongs to the actor, so both
    // walkers see the same oopBet.
    const Row rows[] = {
        {OOP, 0, true, false, 0},    {IP, 0, false, true, 0},     // a fold marks who folded
        {OOP, 1, false, false, 40},  {IP, 1, false, false, 40},   // a call matches the bet
        {OOP, 2, false, false, 120}, {IP, 2, false, false, 120},  // a raise sets the commitment
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "walker " << r.walker << " action " << r.action);
        const WalkPosition p = positionAfterAction(start, node, r.action, r.walker);
        EXPECT_EQ(p.traverserFolded, r.traverserFolded);
        EXPECT_EQ(p.opponentFolded, r.opponentFolded);
        EXPECT_EQ(p.oopBet, r.oopBet);
        // OOP acts, so IP's commitment must come through unchanged, even below a raise.
        EXPECT_EQ(p.ipBet, 40u);
    }
}

TEST(DecisionStep, TheOpponentsActionsScaleItsReachByItsStrategy) {
    PostFlopPlayerActionNode node(OOP);
    facingABet(node);
    // A x H = 3 x 2, laid out [action x H + hand].
    const std::vector<float> strategy = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.4f};
    const std::vector<float> reach = {1.0f, 0.5f};
    for (const Player walker : {OOP, IP}) {
        SCOPED_TRACE(walker);
        FirstError errors;
        // One walker hand gives each action a slice of one float, so block needs three entries;
        // the two opponent hands match the rows of strategy.
        const DecisionStep step{walker, 1, 2, /*vectorSwitch=*/false, &errors};
        std::vector<float> block(3, 0.0f);
        std::vector<std::vector<float>> seen(3);
        walkDecisionChildren(step, node, WalkPosition{}, reach.data(), strategy.data(), block.data(),
                             [&](float* values, GameNode* child, const WalkPosition&, const float* childReach) {
                                 // The callback is not told the action index, so it is recovered
                                 // by comparing child pointers.
                                 std::size_t a = 0;
                                 while (node.actionNodes()[a] != child) ++a;
                                 // Copies the values, because for IP's walk childReach points into
                                 // a scratch array that ends with the child's step.
                                 seen[a].assign(childReach, childReach + 2);
                                 values[0] = static_cast<float>(a + 1);
                             });
        EXPECT_FALSE(errors.failed());
        EXPECT_EQ(block, (std::vector<float>{1, 2, 3}));
        // For IP's walk, action 1 has the row (0.3, 0.4), so the reach (1, 0.5) becomes (0.3,
        // 0.2).
        for (std::size_t a = 0; a < 3; ++a) {
            // The walker's own actions keep the opponent's reach; OOP acts here, so for IP's walk
            // each action scales OOP's reach by OOP's strategy for it.
            const std::vector<float> expected =
                walker == OOP ? reach : std::vector<float>{reach[0] * strategy[2 * a], reach[1] * strategy[2 * a + 1]};
            EXPECT_EQ(seen[a], expected) << "action " << a;
        }
    }
}

TEST(DecisionStep, AFailingChildIsRecordedAndTheOthersStillRun) {
    PostFlopPlayerActionNode node(OOP);
    facingABet(node);
    FirstError errors;
    const DecisionStep step{OOP, 1, 2, false, &errors};
    // Atomic because walkDecisionChildren may run callbacks on several threads.
    std::atomic<int> ran{0};
    std::vector<float> block(3, 0.0f);
    const std::vector<float> reach = {1.0f, 1.0f};
    // The strategy may be null here: OOP walks its own node, so the reach is passed on unscaled
    // and the strategy is not read.
    walkDecisionChildren(step, node, WalkPosition{}, reach.data(), nullptr, block.data(),
                         [&](float*, GameNode* child, const WalkPosition&, const float*) {
                             ++ran;
                             // The count goes up before the throw, so the failing child is
                             // included in the three. Failing in the middle leaves action 2 to
                             // show that later children still run.
                             if (child == node.actionNodes()[1]) throw std::out_of_range("Index is out of range.");
                         });
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(errors.failed());
    EXPECT_EQ(errors.message(), "Index is out of range.");
}

}  // namespace
}  // namespace Kestrune
