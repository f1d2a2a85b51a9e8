#include "engine/tree/post_flop_tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/tree/chance_node.h"
#include "engine/tree/terminal_node.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kFlopBoard;
using testing::kRiverBoard;
using testing::kTurnBoard;
using testing::makeSpot;
using testing::TestSpot;

// Refers to the spot without copying it, so the spot must outlive the run. The hand counts go to
// the builder without a check against the spot; the defaults equal those of TestSpot.
struct BuilderRun {
    const PostFlopStartingGameState& spot;
    std::uint16_t oopHands = 3;
    std::uint16_t ipHands = 3;
    const Isomorphism* isomorphism = nullptr;
};

struct Outcome {
    BuildCounters counters;
    bool error = false;
};

Outcome runBuilder(const BuilderRun& run, GameNode* root, bool countOnly, bool cancelled = false) {
    FirstError error;
    const std::atomic<bool> cancel{cancelled};
    const TreeBuildOptions options{&error, &cancel, run.oopHands, run.ipHands, countOnly, run.isomorphism};
    const BuildCounters counters = PostFlopTreeBuilder::buildTree(options, root, ActiveGameState(run.spot));
    return {counters, error.failed()};
}

// The counters read back from a built tree, and whether any chance node holds a child for a card
// that is already on the board.
struct Walked {
    BuildCounters counters;
    bool childOnBoardCard = false;
    // Set when a decision's hand count differs from that of the player who acts there.
    bool wrongHandCount = false;
    // Set when a decision's action storage has room for more actions than it holds.
    bool spareCapacity = false;
};

void walk(const GameNode& node, Board board, const BuilderRun& run, Walked& out) {
    if (const auto* decision = dynamic_cast<const PostFlopPlayerActionNode*>(&node)) {
        const std::uint64_t h = decision->numberOfHands();
        const std::uint64_t a = decision->numberOfActions();
        out.wrongHandCount |= h != (decision->playerIdx() == OOP ? run.oopHands : run.ipHands);
        out.spareCapacity |= decision->actionCapacity() != a;
        out.counters.bufferBytes += 8 * h * a;
        out.counters.actionHandEntries += h * a;
        for (const GameNode* child : decision->actionNodes()) {
            if (dynamic_cast<const PostFlopPlayerActionNode*>(child)) ++out.counters.decisionNodes;
            if (dynamic_cast<const ChanceNode*>(child)) ++out.counters.chanceNodes;
            if (dynamic_cast<const TerminalNode*>(child)) ++out.counters.terminalNodes;
            walk(*child, board, run, out);
        }
    } else if (const auto* chance = dynamic_cast<const ChanceNode*>(&node)) {
        const std::size_t slot = board[3] == NUM_OF_CARDS ? 3 : 4;
        for (int c = 1; c <= kDeckSize; ++c) {
            const GameNode* child = chance->actionPtrs()[c - 1].get();
            if (child == nullptr) continue;
            out.childOnBoardCard |= std::find(board.begin(), board.end(), c) != board.end();
            Board next = board;
            next[slot] = static_cast<CardValue>(c);
            walk(*child, next, run, out);
        }
    }
}

template <typename Node>
const Node& childAs(const PostFlopPlayerActionNode& node, std::size_t k) {
    // The cast to a reference throws std::bad_cast when the child is of another kind, which fails
    // the test, so each use also asserts the node kind.
    return dynamic_cast<const Node&>(*node.actionNodes()[k]);
}

std::vector<PostFlopActionsEnum> actionsOf(const PostFlopPlayerActionNode& node) {
    return {node.actions().begin(), node.actions().end()};
}

std::vector<std::uint32_t> betsOf(const PostFlopPlayerActionNode& node) {
    return {node.bets().begin(), node.bets().end()};
}

using A = PostFlopActionsEnum;

TestSpot workedRiverSpot() {
    return {.board = kRiverBoard, .pot = 100, .stack = 100, .oop = {{0.5}, {1.0}, false},
            .ip = {{0.5}, {1.0}, false}, .oopHands = 100, .ipHands = 100};
}

TEST(PostFlopTreeBuilder, WorkedRiverExampleCountsExactly) {
    const PostFlopStartingGameState spot = makeSpot(workedRiverSpot());
    const BuilderRun run{spot, 100, 100};
    // 14 actions of 100 hands, 5 decision children and 9 leaves.
    const BuildCounters expected{8 * 100 * 14, 5, 0, 9, 100 * 14};
    const Outcome counted = runBuilder(run, nullptr, /*countOnly=*/true);
    EXPECT_FALSE(counted.error);
    EXPECT_EQ(counted.counters, expected);
    // Regret and strategy-sum floats, node objects and leaves; node values are computed when read
    // and take no memory in the tree.
    EXPECT_EQ(memoryEstimate(counted.counters), 8u * 100 * 14 + 136 * 5 + 8 * 9);

    PostFlopPlayerActionNode root(OOP);
    const Outcome built = runBuilder(run, &root, /*countOnly=*/false);
    EXPECT_FALSE(built.error);
    EXPECT_EQ(built.counters, expected);
}

TEST(PostFlopTreeBuilder, WorkedRiverExampleHasTheExpectedShape) {
    const PostFlopStartingGameState spot = makeSpot(workedRiverSpot());
    PostFlopPlayerActionNode root(OOP);
    runBuilder({spot, 100, 100}, &root, false);

    EXPECT_EQ(actionsOf(root), (std::vector{A::CHECK, A::BET}));
    EXPECT_EQ(betsOf(root), (std::vector<std::uint32_t>{0, 50}));
    const auto& ipAfterCheck = childAs<PostFlopPlayerActionNode>(root, 0);
    EXPECT_EQ(ipAfterCheck.playerIdx(), IP);
    EXPECT_EQ(actionsOf(ipAfterCheck), (std::vector{A::CHECK, A::BET}));
    // Check-check on the river is a leaf right below IP's decision: no chance node.
    EXPECT_NO_THROW(childAs<TerminalNode>(ipAfterCheck, 0));
    const auto& oopFacingBet = childAs<PostFlopPlayerActionNode>(ipAfterCheck, 1);
    // A pot-sized raise over the bet of 50 does not fit in the stack of 100, so it appears as an
    // all-in.
    EXPECT_EQ(actionsOf(oopFacingBet), (std::vector{A::FOLD, A::CALL, A::ALL_IN}));
    EXPECT_EQ(betsOf(oopFacingBet), (std::vector<std::uint32_t>{0, 50, 100}));
    const auto& ipFacingAllIn = childAs<PostFlopPlayerActionNode>(oopFacingBet, 2);
    EXPECT_EQ(actionsOf(ipFacingAllIn), (std::vector{A::FOLD, A::ALL_IN}));
    // Amounts are street totals, not increments: IP already has 50 in, and calling the all-in is
    // listed as 100. Such a call also carries ALL_IN instead of CALL.
    EXPECT_EQ(betsOf(ipFacingAllIn), (std::vector<std::uint32_t>{0, 100}));
    EXPECT_EQ(root.numberOfHands(), 100u);
}

// OOP only checks or calls; IP may bet half pot on the flop and never later.
PostFlopStartingGameState foldFollowedByChanceSpot(int oopHands, int ipHands) {
    // This is OOP's setting on each street: without raise sizes or an all-in, the flop bet of 50
    // can only be folded to or called.
    const StreetOptions none{{}, {}, false};
    const StreetOptions halfPotBet{{0.5}, {}, false};
    return PostFlopStartingGameState(kFlopBoard, 100, 1000, 0, 0, 0, 0, 0,
                                     testing::firstHandsAvoiding(kFlopBoard, oopHands),
                                     testing::firstHandsAvoiding(kFlopBoard, ipHands), {none, none, none},
                                     {halfPotBet, none, none});
}

TEST(PostFlopTreeBuilder, AFlopFoldIsFollowedByChanceNodesAndLeavesOnly) {
    const PostFlopStartingGameState spot = foldFollowedByChanceSpot(3, 4);
    const BuilderRun run{spot, 3, 4};
    // Two lines reach the turn (check-check, check-bet-call), each with 49 turns and 48 rivers,
    // where OOP checks and IP checks. The fold's run-out hangs below chance nodes: not counted.
    const std::uint64_t lines = 2, turns = 49, rivers = turns * 48;
    const std::uint64_t oopActions = 1 + 2 + lines * (turns + rivers);
    const std::uint64_t ipActions = 2 + lines * (turns + rivers);
    const BuildCounters expected{8 * (3 * oopActions + 4 * ipActions), 2 + lines * (turns + rivers), 3 + lines * turns,
                                 lines * rivers, 3 * oopActions + 4 * ipActions};
    EXPECT_EQ(runBuilder(run, nullptr, true).counters, expected);

    PostFlopPlayerActionNode root(OOP);
    EXPECT_EQ(runBuilder(run, &root, false).counters, expected);
    const auto& oopFacingBet = childAs<PostFlopPlayerActionNode>(childAs<PostFlopPlayerActionNode>(root, 0), 1);
    ASSERT_EQ(actionsOf(oopFacingBet), (std::vector{A::FOLD, A::CALL}));
    const auto& afterFold = childAs<ChanceNode>(oopFacingBet, 0);
    EXPECT_EQ(afterFold.boardType(), BoardCard::TURN);
    int turnChildren = 0;
    for (const auto& turn : afterFold.actionPtrs()) {
        if (turn == nullptr) continue;
        ++turnChildren;
        const auto& river = dynamic_cast<const ChanceNode&>(*turn);
        EXPECT_EQ(river.boardType(), BoardCard::RIVER);
        int leaves = 0;
        for (const auto& leaf : river.actionPtrs()) {
            if (leaf == nullptr) continue;
            EXPECT_NE(dynamic_cast<const TerminalNode*>(leaf.get()), nullptr);
            ++leaves;
        }
        EXPECT_EQ(leaves, 48);
    }
    EXPECT_EQ(turnChildren, 49);
}

TEST(PostFlopTreeBuilder, BothAllInOnTheFlopRunsOutWithoutDecisions) {
    const PostFlopStartingGameState spot =
        makeSpot({.board = kFlopBoard, .pot = 100, .stack = 100, .oop = {{1.0}, {}, false}, .ip = {{}, {}, false}});
    PostFlopPlayerActionNode root(OOP);
    runBuilder({spot}, &root, false);
    // The pot-sized bet of 100 equals the stack, so it is listed as ALL_IN.
    ASSERT_EQ(actionsOf(root), (std::vector{A::CHECK, A::ALL_IN}));
    const auto& ipFacingAllIn = childAs<PostFlopPlayerActionNode>(root, 1);
    ASSERT_EQ(actionsOf(ipFacingAllIn), (std::vector{A::FOLD, A::ALL_IN}));
    const auto& runOut = childAs<ChanceNode>(ipFacingAllIn, 1);
    for (const auto& turn : runOut.actionPtrs()) {
        if (turn == nullptr) continue;
        for (const auto& river : dynamic_cast<const ChanceNode&>(*turn).actionPtrs()) {
            if (river != nullptr) {
                EXPECT_NE(dynamic_cast<const TerminalNode*>(river.get()), nullptr);
            }
        }
    }
}

struct AgreementCase {
    const char* name;
    TestSpot spot;
    bool isomorphism;
};

// Aces only: symmetric in all four suits, so a monotone flop leaves three suits interchangeable.
Range allAces() {
    Range aces;
    for (int i = 0; i < 6; ++i) aces.push_back({g_canonicalList[i], 1.0f});
    return aces;
}

TEST(PostFlopTreeBuilder, BuildingAndCountingAgreeOnEveryCounter) {
    const std::vector<CardValue> monotoneFlop = {twoClubs, sevenClubs, kingClubs};
    const std::vector<AgreementCase> cases = {
        {"river with raises and all-ins",
         {.board = kRiverBoard, .stack = 400, .oop = {{0.33, 0.75}, {0.6}, true}, .ip = {{0.5}, {1.0}, true}},
         false},
        {"turn, capped raises, threshold",
         {.board = kTurnBoard, .stack = 300, .allInThreshold = 0.6, .maxNumberOfActions = 3,
          .oop = {{0.5}, {0.5}, false}, .ip = {{0.75}, {0.5}, true}, .oopHands = 5, .ipHands = 2},
         true},
        {"flop, one size each street",
         {.board = kFlopBoard, .stack = 150, .oop = {{0.5}, {}, false}, .ip = {{0.5}, {}, false}},
         false},
        {"monotone flop with isomorphism",
         {.board = monotoneFlop, .stack = 150, .oop = {{0.5}, {}, false}, .ip = {{0.5}, {}, false},
          .oopHands = 6, .ipHands = 6},
         true},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.name);
        PostFlopStartingGameState spot = makeSpot(c.spot);
        if (c.spot.board == monotoneFlop) {
            // Swaps in ranges of all six ace pairs, matching the 6 hands per player of the case.
            // This has to happen before initialize below, which must see the same spot the trees
            // are built from.
            spot = PostFlopStartingGameState(monotoneFlop, 100, 150, 0, 0, 0, 0, 0, allAces(), allAces(),
                                             {c.spot.oop, c.spot.oop, c.spot.oop}, {c.spot.ip, c.spot.ip, c.spot.ip});
        }
        Isomorphism isomorphism;
        if (c.isomorphism) isomorphism.initialize(spot);
        const BuilderRun run{spot, static_cast<std::uint16_t>(c.spot.oopHands), static_cast<std::uint16_t>(c.spot.ipHands),
                      c.isomorphism ? &isomorphism : nullptr};
        const Outcome counted = runBuilder(run, nullptr, true);
        PostFlopPlayerActionNode root(OOP);
        const Outcome built = runBuilder(run, &root, false);
        ASSERT_FALSE(counted.error);
        ASSERT_FALSE(built.error);
        EXPECT_EQ(counted.counters, built.counters);
        Walked walked;
        // A third count, read from the tree itself, catches errors that building and counting
        // could share.
        walk(root, toBoard(spot.startingBoard()), run, walked);
        EXPECT_EQ(walked.counters, built.counters);
        EXPECT_FALSE(walked.childOnBoardCard);
        EXPECT_FALSE(walked.wrongHandCount);
        EXPECT_FALSE(walked.spareCapacity);
        EXPECT_GT(built.counters.decisionNodes, 0u);
    }
}

TEST(PostFlopTreeBuilder, IsomorphismDealsOnlyRepresentativeCards) {
    const std::vector<CardValue> monotoneFlop = {twoClubs, sevenClubs, kingClubs};
    const StreetOptions checkOnly{{}, {}, false};
    const PostFlopStartingGameState spot(monotoneFlop, 100, 100, 0, 0, 0, 0, 0, allAces(), allAces(),
                                         {checkOnly, checkOnly, checkOnly}, {checkOnly, checkOnly, checkOnly});
    Isomorphism isomorphism;
    isomorphism.initialize(spot);
    PostFlopPlayerActionNode root(OOP);
    const Outcome built = runBuilder({spot, 6, 6, &isomorphism}, &root, false);
    ASSERT_FALSE(built.error);
    const auto& flopClose = childAs<ChanceNode>(childAs<PostFlopPlayerActionNode>(root, 0), 0);
    std::vector<CardValue> dealt;
    for (int c = 1; c <= kDeckSize; ++c) {
        if (flopClose.actionPtrs()[c - 1] != nullptr) dealt.push_back(static_cast<CardValue>(c));
    }
    EXPECT_EQ(dealt, isomorphism.getIsomorphicCards(BoardCard::TURN, NUM_OF_CARDS));
    // The flop leaves 10 clubs, and the 13 diamonds also stand in for hearts and spades: 10 + 13 =
    // 23 of the 49 cards left.
    EXPECT_EQ(dealt.size(), 23u);  // clubs and diamonds only: three suits are interchangeable
}

TEST(PostFlopTreeBuilder, ACancelledRunReturnsNothingAndAddsNothing) {
    const PostFlopStartingGameState spot = makeSpot(workedRiverSpot());
    PostFlopPlayerActionNode root(OOP);
    // The flag is set before the run starts, so the first call already returns. Cancelling is not
    // an error, and the root gets no actions.
    const Outcome outcome = runBuilder({spot}, &root, false, /*cancelled=*/true);
    EXPECT_EQ(outcome.counters, BuildCounters{});
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(root.numberOfActions(), 0u);
}

TEST(PostFlopTreeBuilder, ANodeOfTheWrongKindSetsTheErrorFlag) {
    const PostFlopStartingGameState spot = makeSpot(workedRiverSpot());
    // OOP is to act in the river spot, so the builder needs a decision node; the failed cast is
    // recorded, not thrown.
    ChanceNode wrong(BoardCard::TURN);
    const Outcome outcome = runBuilder({spot}, &wrong, false);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(outcome.counters, BuildCounters{});
    // A null root is allowed only when counting; with countOnly false it is reported as an error
    // too.
    const Outcome missing = runBuilder({spot}, nullptr, false);
    EXPECT_TRUE(missing.error);
}

TEST(PostFlopTreeBuilder, AnAmountBeyond32BitsFailsTheBuildNotTheCount) {
    // Half of the pot of 2^33 is a bet of 2^32 = 4294967296, one more than 32 bits can hold. A
    // node's bets are 32-bit, while counting creates no node and so never meets the limit.
    const std::uint64_t huge = std::uint64_t{1} << 33;
    const PostFlopStartingGameState spot = makeSpot(
        {.board = kRiverBoard, .pot = huge, .stack = huge, .oop = {{0.5}, {}, false}, .ip = {{}, {}, false}});
    PostFlopPlayerActionNode root(OOP);
    EXPECT_TRUE(runBuilder({spot}, &root, false).error);
    EXPECT_FALSE(runBuilder({spot}, nullptr, true).error);
}

}  // namespace
}  // namespace Kestrune
