/*
 * Checks that children land in the slot of their card, that invalid cards are refused without side
 * effects, that an occupied slot is replaced, and that the tracker counts created objects by size.
 * Nodes are built directly, without a tree builder.
 */
#include "engine/tree/chance_node.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/spot/post_flop_starting_game_state.h"
#include "engine/tree/cfr_node_memory_tracker.h"
#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

TEST(ChanceNode, ChildrenGoToTheSlotOfTheirCard) {
    ChanceNode node(BoardCard::TURN);
    EXPECT_EQ(node.boardType(), BoardCard::TURN);
    PostFlopPlayerActionNode& decision = node.addAction(twoClubs, IP);
    ChanceNode& river = node.addChanceNode(aceHearts, BoardCard::RIVER);
    node.addTerminalNode(kingSpades);
    // Slots are card - 1, so twoClubs takes the first slot and aceHearts the last, 51.
    EXPECT_EQ(node.actionPtrs()[0].get(), &decision);
    EXPECT_EQ(decision.playerIdx(), IP);
    EXPECT_EQ(node.actionPtrs()[51].get(), &river);
    EXPECT_EQ(river.boardType(), BoardCard::RIVER);
    EXPECT_NE(dynamic_cast<TerminalNode*>(node.child(kingSpades)), nullptr);
    int filled = 0;
    // Each comparison adds 0 or 1, so this counts the filled slots and catches a child stored in a
    // wrong extra place.
    for (const auto& slot : node.actionPtrs()) filled += slot != nullptr;
    EXPECT_EQ(filled, 3);
}

TEST(ChanceNode, CardsOutsideTheDeckAreRefused) {
    ChanceNode node(BoardCard::RIVER);
    for (const CardValue bad : {NUM_OF_CARDS, static_cast<CardValue>(0)}) {
        SCOPED_TRACE(static_cast<int>(bad));
        // Caught by hand rather than with EXPECT_THROW because the message text is checked too.
        try {
            node.addTerminalNode(bad);
            FAIL() << "expected std::out_of_range";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "array::at");
        }
        EXPECT_THROW(node.addAction(bad, OOP), std::out_of_range);
        EXPECT_THROW(node.child(bad), std::out_of_range);
    }
    // The refused additions must have left all slots empty.
    for (const auto& slot : node.actionPtrs()) EXPECT_EQ(slot, nullptr);
}

TEST(ChanceNode, AddingToAnOccupiedSlotReplacesTheChild) {
    ChanceNode node(BoardCard::TURN);
    PostFlopPlayerActionNode& first = node.addAction(fiveDiamonds, OOP);
    // Gives the first child a child of its own, so the replacement has a whole subtree to destroy.
    first.addTerminalNode(PostFlopActionsEnum::CHECK, 0);
    // From here on first refers to a destroyed node and must not be used.
    TerminalNode& second = node.addTerminalNode(fiveDiamonds);
    EXPECT_EQ(node.child(fiveDiamonds), &second);
}

TEST(ChanceNode, CountsTheObjectsItCreates) {
    CFRNodeMemoryTracker tracker;
    ChanceNode node(BoardCard::TURN);
    node.addAction(twoClubs, OOP, &tracker);
    node.addChanceNode(twoDiamonds, BoardCard::RIVER, &tracker);
    node.addTerminalNode(twoSpades, &tracker);
    node.addTerminalNode(twoHearts);  // no tracker: counted nowhere
    EXPECT_EQ(tracker.postFlopPlayerActionNodeBytes(), sizeof(PostFlopPlayerActionNode));
    EXPECT_EQ(tracker.chanceNodeBytes(), sizeof(ChanceNode));
    // One object's size although two terminal nodes were added, because the second was given no
    // tracker.
    EXPECT_EQ(tracker.terminalNodeBytes(), sizeof(TerminalNode));
}

}  // namespace
}  // namespace Kestrune
