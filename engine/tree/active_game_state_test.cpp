/*
 * Checks the offered amounts, the passing of the turn and the chip accounting by replaying short
 * betting histories on small spots. The table-driven tests build a spot per row, feed its history
 * through addBet and compare the outcome; the others step through one path by hand, dealing cards
 * where a street has closed. Expected amounts are worked out from the pot and stack of the spot,
 * and a row that sets neither relies on the defaults of TestSpot, a pot and a stack of 100 chips
 * each.
 */
#include "engine/tree/active_game_state.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::kFlopBoard;
using testing::kRiverBoard;
using testing::makeSpot;
using testing::TestSpot;
using NodeType = ActiveGameState::NodeType;

struct Action {
    // The player's total for the street, not the chips added: {50, OOP}, {150, IP}, {350, OOP} is
    // a bet, a raise to 150 and a re-raise to 350.
    std::uint64_t amount;
    std::uint8_t player;
};

struct SizingCase {
    const char* name;
    // The options of the player who is to act after the history decide the result; the other
    // player's lists have no effect on it.
    TestSpot spot;
    std::vector<Action> history;  // applied with addBet before asking
    std::vector<std::uint64_t> expected;
};

// The helpers leave the list they do not name empty, so a row that reached for the wrong one would
// get no sized amounts.
StreetOptions bets(std::vector<double> sizes, bool allIn = false) { return {std::move(sizes), {}, allIn}; }
StreetOptions raises(std::vector<double> sizes, bool allIn = false) { return {{}, std::move(sizes), allIn}; }
StreetOptions betsAndRaises(std::vector<double> b, std::vector<double> r) { return {std::move(b), std::move(r), false}; }

TEST(ActiveGameStateSizing, AllowedBetsFollowTheSizingRules) {
    // Rows with an empty history ask OOP for opening bets; the rest ask for a raise. Truncation
    // shows at pot 10 and bet 10: 0.99 x 30 + 10 = 39.7 gives 39, while 0.01 gives 10.3 and is
    // lifted to the minimum of 20. Merging at 0.1 over 0.25, 0.3 and 0.5 keeps 0.3, as 150 / 130 =
    // 1.154, then drops 0.25, as 130 / 125 = 1.04. In the uncapped row the last raise is 0.5 x
    // (100 + 2 x 1550) + 1550 = 3150.
    const std::vector<SizingCase> cases = {
        {"plain sizes", {.board = kRiverBoard, .stack = 1000, .oop = bets({0.33, 0.5, 0.75})}, {}, {33, 50, 75}},
        {"all-in flag appends the stack",
         {.board = kRiverBoard, .stack = 1000, .oop = bets({0.75, 0.33, 0.5, 0.5}, true)},
         {},
         {33, 50, 75, 1000}},
        {"close sizes merge into the larger",
         {.board = kRiverBoard, .stack = 1000, .mergingThreshold = 0.1, .oop = bets({0.66, 0.75})},
         {},
         {75}},
        {"merging walks down from the largest kept size",
         {.board = kRiverBoard, .stack = 1000, .mergingThreshold = 0.1, .oop = bets({0.25, 0.3, 0.5})},
         {},
         {30, 50}},
        {"a ratio exactly at the threshold keeps both",
         {.board = kRiverBoard, .stack = 1000, .mergingThreshold = 0.25, .oop = bets({0.2, 0.5})},
         {},
         {20, 50}},
        {"merging off keeps close sizes",
         {.board = kRiverBoard, .stack = 1000, .oop = bets({0.66, 0.75})},
         {},
         {66, 75}},
        {"a tiny bet becomes one chip", {.board = kRiverBoard, .stack = 1000, .oop = bets({0.004})}, {}, {1}},
        {"half a chip rounds away from zero", {.board = kRiverBoard, .stack = 1000, .oop = bets({0.005})}, {}, {1}},
        {"2.5 chips round to 3, not to even", {.board = kRiverBoard, .stack = 1000, .oop = bets({0.025})}, {}, {3}},
        {"a bet at the all-in threshold becomes all-in",
         {.board = kRiverBoard, .stack = 100, .allInThreshold = 0.67, .oop = bets({0.75})},
         {},
         {100}},
        {"exactly the threshold amount is all-in",
         {.board = kRiverBoard, .stack = 100, .allInThreshold = 0.5, .oop = bets({0.49, 0.5})},
         {},
         {49, 100}},
        {"a bet above the stack becomes all-in", {.board = kRiverBoard, .stack = 40, .oop = bets({1.0, 0.2})}, {}, {20, 40}},
        {"raise is a fraction of the pot after calling",
         {.board = kRiverBoard, .stack = 1000, .oop = bets({0.5}), .ip = raises({0.5})},
         {{50, OOP}},
         {150}},
        {"raises truncate and respect the minimum raise",
         {.board = kRiverBoard, .pot = 10, .stack = 1000, .oop = bets({1.0}), .ip = raises({0.01})},
         {{10, OOP}},
         {20}},
        {"raises truncate toward zero",
         {.board = kRiverBoard, .pot = 10, .stack = 1000, .oop = bets({1.0}), .ip = raises({0.99})},
         {{10, OOP}},
         {39}},
        {"the minimum raise counts the player's own bet",
         {.board = kRiverBoard, .stack = 1000, .maxNumberOfActions = 0, .oop = betsAndRaises({0.5}, {0.01}),
          .ip = raises({0.5})},
         {{50, OOP}, {150, IP}},
         {250}},
        {"under the action cap a raise is sized normally",
         {.board = kRiverBoard, .stack = 1000, .maxNumberOfActions = 4, .oop = betsAndRaises({0.5}, {0.5}),
          .ip = raises({0.5})},
         {{50, OOP}, {150, IP}},
         {350}},
        {"checks count towards the cap; past it only all-in is left",
         {.board = kRiverBoard, .stack = 1000, .maxNumberOfActions = 4, .oop = raises({0.5}),
          .ip = betsAndRaises({0.5}, {0.5})},
         {{0, OOP}, {50, IP}, {150, OOP}},
         {1000}},
        {"a cap of 1 to 3 allows one raise",
         {.board = kRiverBoard, .stack = 1000, .maxNumberOfActions = 3, .oop = betsAndRaises({0.5}, {0.5}),
          .ip = raises({0.5})},
         {{50, OOP}, {150, IP}},
         {1000}},
        {"a cap of 0 never limits raises",
         {.board = kRiverBoard, .stack = 100000, .maxNumberOfActions = 0, .oop = betsAndRaises({0.5}, {0.5}),
          .ip = raises({0.5})},
         {{50, OOP}, {150, IP}, {350, OOP}, {750, IP}, {1550, OOP}},
         {3150}},
        {"no raise when calling already puts the player all-in",
         {.board = kRiverBoard, .stack = 100, .oop = bets({1.0}), .ip = raises({0.5}, true)},
         {{100, OOP}},
         {}},
        {"a raise above the stack becomes all-in",
         {.board = kRiverBoard, .stack = 100, .oop = bets({0.5}), .ip = raises({1.0})},
         {{50, OOP}},
         {100}},
    };
    for (const SizingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Needs a name of its own: the state keeps a pointer to the spot, and construction from a
        // temporary is deleted.
        const PostFlopStartingGameState spot = makeSpot(c.spot);
        ActiveGameState state(spot);
        // Amounts are replayed as given; addBet checks them against the chips, not against the
        // offered sizes, so a history may use any affordable amount.
        for (const Action& a : c.history) state.addBet(a.amount, a.player);
        EXPECT_EQ(state.getAllowedBets(), c.expected);
    }
}

TEST(ActiveGameStateSizing, EachStreetUsesItsOwnList) {
    const Range hands = testing::firstHandsAvoiding(kFlopBoard, 2);
    // Each braced group holds one player's options in the order flop, turn, river, OOP's group
    // first. The three OOP sizes differ so that a lookup on the wrong street changes the result.
    const PostFlopStartingGameState spot(kFlopBoard, 100, 1000, 0, 0, 0, 0, 0, hands, hands,
                                         {bets({0.5}), bets({0.25}), bets({1.0})}, {bets({}), bets({}), bets({})});
    ActiveGameState state(spot);
    EXPECT_EQ(state.getAllowedBets(), (std::vector<std::uint64_t>{50}));
    state.addBet(0, OOP);
    state.addBet(0, IP);
    // Allowed only because the two checks closed the flop; at any other node type dealCard throws.
    state.dealCard(twoClubs);
    EXPECT_EQ(state.street(), TURN);
    // The checks added nothing, so the pot is still 100 and 0.25 of it is 25.
    EXPECT_EQ(state.getAllowedBets(), (std::vector<std::uint64_t>{25}));
    state.addBet(25, OOP);
    state.addBet(25, IP);
    state.dealCard(threeClubs);
    // 100 plus the two bets of 25, which then makes the pot-sized river bet 150.
    EXPECT_EQ(state.pot(), 150u);
    EXPECT_EQ(state.getAllowedBets(), (std::vector<std::uint64_t>{150}));
}

// Two checks lead to a chance node, where neither player's options apply.
TEST(ActiveGameStateSizing, OnlyAPlayerToActHasBets) {
    const PostFlopStartingGameState spot = makeSpot({.board = kFlopBoard, .oop = bets({0.5})});
    ActiveGameState state(spot);
    state.addBet(0, OOP);
    state.addBet(0, IP);
    ASSERT_EQ(state.nodeType(), NodeType::CHANCE);
    // Caught by hand because the message is part of what is checked, not just the exception type.
    try {
        state.getAllowedBets();
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Current node type must be for oop player or ip player.");
    }
}

struct StreetCase {
    const char* name;
    std::vector<CardValue> board;
    std::vector<Action> history;
    NodeType expected;
    // Separate from the node type, since the same CHANCE or TERMINAL is reached with and without
    // the flag.
    bool allIn;
};

// The same actions are run on a flop and a river board where the ending differs: a closed street
// leads to a chance node while cards are missing and ends the hand otherwise. The all-in rows
// commit exactly the default 100 chips, so the flag is set only by the second action, when both
// stacks reach 0.
TEST(ActiveGameStateAddBet, TurnPassesOrStreetCloses) {
    const std::vector<StreetCase> cases = {
        {"check passes to IP", kFlopBoard, {{0, OOP}}, NodeType::IP, false},
        {"check-check closes the flop", kFlopBoard, {{0, OOP}, {0, IP}}, NodeType::CHANCE, false},
        {"check-check on the river ends the hand", kRiverBoard, {{0, OOP}, {0, IP}}, NodeType::TERMINAL, false},
        {"a bet passes to IP", kFlopBoard, {{30, OOP}}, NodeType::IP, false},
        {"a call closes the street", kFlopBoard, {{30, OOP}, {30, IP}}, NodeType::CHANCE, false},
        {"a raise passes back to OOP", kFlopBoard, {{30, OOP}, {90, IP}}, NodeType::OOP, false},
        {"OOP calling a raise closes the street", kFlopBoard, {{0, OOP}, {30, IP}, {30, OOP}}, NodeType::CHANCE, false},
        {"OOP re-raising passes to IP", kFlopBoard, {{0, OOP}, {30, IP}, {90, OOP}}, NodeType::IP, false},
        {"both all-in sets the flag", kFlopBoard, {{100, OOP}, {100, IP}}, NodeType::CHANCE, true},
        {"both all-in on the river ends the hand", kRiverBoard, {{100, OOP}, {100, IP}}, NodeType::TERMINAL, true},
    };
    for (const StreetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PostFlopStartingGameState spot = makeSpot({.board = c.board});
        ActiveGameState state(spot);
        for (const Action& a : c.history) state.addBet(a.amount, a.player);
        EXPECT_EQ(state.nodeType(), c.expected);
        EXPECT_EQ(state.allIn(), c.allIn);
    }
}

TEST(ActiveGameStateAddBet, StacksAndPotFollowTheChips) {
    const PostFlopStartingGameState spot = makeSpot({.board = kFlopBoard, .pot = 20, .stack = 100});
    ActiveGameState state(spot);
    state.addBet(30, OOP);
    state.addBet(90, IP);
    // OOP already has 30 in, so calling 90 costs 60 more and takes the stack from 70 to 10.
    state.addBet(90, OOP);
    EXPECT_EQ(state.stack(OOP), 10u);
    EXPECT_EQ(state.stack(IP), 10u);
    EXPECT_EQ(state.pot(), 20u);  // the street's bets join the pot when the next card is dealt
    EXPECT_EQ(state.actionCount(), 3u);
    state.dealCard(twoClubs);
    // The starting 20 plus 90 from each player.
    EXPECT_EQ(state.pot(), 200u);
    EXPECT_EQ(state.bet(OOP), 0u);
    EXPECT_EQ(state.bet(IP), 0u);
    EXPECT_EQ(state.actionCount(), 0u);
    EXPECT_EQ(state.nodeType(), NodeType::OOP);
    EXPECT_EQ(state.board()[3], twoClubs);
}

// With both stacks empty, each deal goes straight to the next chance node or the end and never
// back to OOP.
TEST(ActiveGameStateAddBet, AllInRunsOutWithoutBetting) {
    const PostFlopStartingGameState spot = makeSpot({.board = kFlopBoard});
    ActiveGameState state(spot);
    state.addBet(100, OOP);
    state.addBet(100, IP);
    state.dealCard(twoClubs);
    EXPECT_EQ(state.nodeType(), NodeType::CHANCE);
    EXPECT_EQ(state.nextBoardCard(), BoardCard::RIVER);
    state.dealCard(twoDiamonds);
    EXPECT_EQ(state.nodeType(), NodeType::TERMINAL);
    // 100 + 2 x 100, collected at the turn; the river deal adds nothing, as the bets were cleared
    // by then.
    EXPECT_EQ(state.pot(), 300u);
}

TEST(ActiveGameStateAddBet, FoldEndsTheBettingButNotTheBoard) {
    const PostFlopStartingGameState spot = makeSpot({.board = kFlopBoard});
    ActiveGameState flop(spot);
    flop.fold();
    // Set although no chips have moved: the flag means that betting is over, not that a stack is
    // empty.
    EXPECT_TRUE(flop.allIn());
    EXPECT_EQ(flop.nodeType(), NodeType::CHANCE);
    const PostFlopStartingGameState river = makeSpot({.board = kRiverBoard});
    ActiveGameState onRiver(river);
    onRiver.fold();
    EXPECT_EQ(onRiver.nodeType(), NodeType::TERMINAL);
}

TEST(ActiveGameStateAddBet, RefusesBadPlayersAndAmounts) {
    const PostFlopStartingGameState spot = makeSpot({.board = kFlopBoard});
    ActiveGameState state(spot);
    try {
        // The first value past the two valid players, with a harmless amount so that only the
        // player can be at fault.
        state.addBet(0, 2);
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "player must be OOP Player or IP Player.");
    }
    // One chip more than the stack. The checks below show that neither refused call took chips or
    // counted as an action.
    EXPECT_THROW(state.addBet(101, OOP), std::invalid_argument);
    EXPECT_EQ(state.stack(OOP), 100u);
    EXPECT_EQ(state.actionCount(), 0u);
}

TEST(ActiveGameStateConstruction, RefusesMoreThanFiveBoardCards) {
    TestSpot longBoard{.board = kRiverBoard};
    longBoard.board.push_back(twoClubs);
    // Built outside the expectation, so the throw has to come from the ActiveGameState constructor
    // and not from making the spot.
    const PostFlopStartingGameState spot = makeSpot(longBoard);
    // The braces matter: ActiveGameState(spot) as a statement would declare a new variable called
    // spot.
    EXPECT_THROW(ActiveGameState{spot}, std::out_of_range);
}

}  // namespace
}  // namespace Kestrune
