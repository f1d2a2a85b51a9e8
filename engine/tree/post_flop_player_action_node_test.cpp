#include "engine/tree/post_flop_player_action_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/tree/cfr_node_buffer_memory_manager.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "engine/tree/cfr_node_memory_tracker.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

class PostFlopPlayerActionNodeTest : public ::testing::Test {
protected:
    void SetUp() override { CFRNodeMemoryTracker::resetALl(); }
    void TearDown() override { CFRNodeBufferMemoryManager::shutdown(); }
};

// A node with CHECK -> IP decision, BET 50 -> chance node, ALL_IN 100 -> leaf.
std::unique_ptr<PostFlopPlayerActionNode> threeActionNode(std::uint16_t hands) {
    auto node = std::make_unique<PostFlopPlayerActionNode>(OOP);
    node->addAction(PostFlopActionsEnum::CHECK, 0, IP);
    node->addChanceNode(PostFlopActionsEnum::BET, 50, BoardCard::TURN);
    node->addTerminalNode(PostFlopActionsEnum::ALL_IN, 100);
    node->setNumberOfHands(hands);
    return node;
}

TEST_F(PostFlopPlayerActionNodeTest, ANewNodeIsEmpty) {
    const PostFlopPlayerActionNode node(IP);
    EXPECT_EQ(node.playerIdx(), IP);
    EXPECT_EQ(node.numberOfActions(), 0u);
    EXPECT_EQ(node.numberOfHands(), 0u);
    EXPECT_TRUE(node.actions().empty());
    EXPECT_TRUE(node.actionNodes().empty());
    EXPECT_TRUE(node.bets().empty());
    EXPECT_EQ(node.buffer(), nullptr);
    EXPECT_EQ(node.values(), nullptr);
    EXPECT_THROW(PostFlopPlayerActionNode{2}, std::invalid_argument);
}

TEST_F(PostFlopPlayerActionNodeTest, ChildrenActionsAndAmountsStayInStep) {
    const auto node = threeActionNode(10);
    ASSERT_EQ(node->numberOfActions(), 3u);
    EXPECT_EQ(std::vector<PostFlopActionsEnum>(node->actions().begin(), node->actions().end()),
              (std::vector<PostFlopActionsEnum>{PostFlopActionsEnum::CHECK, PostFlopActionsEnum::BET,
                                                PostFlopActionsEnum::ALL_IN}));
    EXPECT_EQ(std::vector<std::uint32_t>(node->bets().begin(), node->bets().end()),
              (std::vector<std::uint32_t>{0, 50, 100}));
    const auto* decision = dynamic_cast<const PostFlopPlayerActionNode*>(node->actionNodes()[0]);
    ASSERT_NE(decision, nullptr);
    EXPECT_EQ(decision->playerIdx(), IP);
    const auto* chance = dynamic_cast<const ChanceNode*>(node->actionNodes()[1]);
    ASSERT_NE(chance, nullptr);
    EXPECT_EQ(chance->boardType(), BoardCard::TURN);
    EXPECT_NE(dynamic_cast<const TerminalNode*>(node->actionNodes()[2]), nullptr);
}

TEST_F(PostFlopPlayerActionNodeTest, SequencesCarryNoSpareCapacity) {
    const auto node = threeActionNode(10);
    // 8-byte child pointer, 4-byte amount and 1-byte action per action, nothing more.
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeDynamicBytes(), 3u * 13u);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeBytes(), sizeof(PostFlopPlayerActionNode));
    EXPECT_EQ(CFRNodeMemoryTracker::chanceNodeBytes(), sizeof(ChanceNode));
    EXPECT_EQ(CFRNodeMemoryTracker::terminalNodeBytes(), sizeof(TerminalNode));
    EXPECT_LE(sizeof(PostFlopPlayerActionNode), 48u);
}

TEST_F(PostFlopPlayerActionNodeTest, AReservedNodeFilledExactlyMatchesOneGrownByOne) {
    const auto grown = threeActionNode(10);
    const std::uint64_t grownBytes = CFRNodeMemoryTracker::postFlopPlayerActionNodeDynamicBytes();
    CFRNodeMemoryTracker::resetALl();
    PostFlopPlayerActionNode reserved(OOP);
    reserved.reserveActions(3);
    EXPECT_EQ(reserved.actionCapacity(), 3u);
    EXPECT_EQ(reserved.numberOfActions(), 0u);
    reserved.addAction(PostFlopActionsEnum::CHECK, 0, IP);
    reserved.addChanceNode(PostFlopActionsEnum::BET, 50, BoardCard::TURN);
    reserved.addTerminalNode(PostFlopActionsEnum::ALL_IN, 100);
    EXPECT_EQ(reserved.actionCapacity(), 3u);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeDynamicBytes(), grownBytes);
    EXPECT_TRUE(std::equal(reserved.actions().begin(), reserved.actions().end(), grown->actions().begin()));
    EXPECT_TRUE(std::equal(reserved.bets().begin(), reserved.bets().end(), grown->bets().begin()));
    // Growing past the reservation goes back to one entry at a time, keeping every entry.
    reserved.addTerminalNode(PostFlopActionsEnum::RAISE, 300);
    EXPECT_EQ(reserved.actionCapacity(), 4u);
    EXPECT_EQ(reserved.bets()[1], 50u);
    EXPECT_EQ(reserved.bets()[3], 300u);
    EXPECT_EQ(reserved.actions()[2], PostFlopActionsEnum::ALL_IN);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeDynamicBytes(), 4u * 13u);
}

TEST_F(PostFlopPlayerActionNodeTest, AnAmountBeyond32BitsIsRefusedAndChangesNothing) {
    PostFlopPlayerActionNode node(OOP);
    node.addTerminalNode(PostFlopActionsEnum::CHECK, 0);
    EXPECT_THROW(node.addTerminalNode(PostFlopActionsEnum::BET, std::uint64_t{1} << 32), std::out_of_range);
    EXPECT_EQ(node.numberOfActions(), 1u);
    EXPECT_EQ(CFRNodeMemoryTracker::terminalNodeBytes(), sizeof(TerminalNode));
    node.addTerminalNode(PostFlopActionsEnum::BET, 0xFFFFFFFFu);
    EXPECT_EQ(node.bets()[1], 0xFFFFFFFFu);
}

TEST_F(PostFlopPlayerActionNodeTest, BufferTakesTwoFloatsPerHandAndActionOnce) {
    CFRNodeBufferMemoryManager::initialize(1 << 20);
    const auto node = threeActionNode(500);
    EXPECT_EQ(node->regretSize(), 1500u);
    node->allocateBuffer();
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 12000u);
    EXPECT_EQ(node->bufferLength(), 3000u);
    EXPECT_EQ(node->bufferBytes(), 12000u);
    EXPECT_EQ(node->strategySums(), node->regrets() + 1500);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeRangeBytes(), 12000u);
    float* first = node->buffer();
    node->allocateBuffer();
    EXPECT_EQ(node->buffer(), first);
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), 12000u);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeRangeBytes(), 12000u);
}

TEST_F(PostFlopPlayerActionNodeTest, NoBufferWithoutABlock) {
    const auto node = threeActionNode(500);
    EXPECT_THROW(node->allocateBuffer(), std::bad_alloc);
    EXPECT_EQ(node->buffer(), nullptr);
    EXPECT_EQ(node->bufferLength(), 0u);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeRangeBytes(), 0u);
}

TEST_F(PostFlopPlayerActionNodeTest, NoActionAfterTheBufferExists) {
    CFRNodeBufferMemoryManager::initialize(1 << 20);
    const auto node = threeActionNode(10);
    node->allocateBuffer();
    EXPECT_THROW(node->addTerminalNode(PostFlopActionsEnum::RAISE, 200), std::logic_error);
    EXPECT_EQ(node->numberOfActions(), 3u);
}

TEST_F(PostFlopPlayerActionNodeTest, ValueBufferIsAlignedZeroedAndCounted) {
    const auto node = threeActionNode(300);
    std::uint16_t* values = node->valueBuffer();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values) % 128, 0u);
    EXPECT_TRUE(std::all_of(values, values + 300, [](std::uint16_t v) { return v == 0; }));
    EXPECT_EQ(node->valueBufferLength(), 300u);
    EXPECT_EQ(node->valueBuffer(), values);
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeEVBytes(), 600u);
}

TEST_F(PostFlopPlayerActionNodeTest, DestroyingANodeReleasesTheWholeSubtree) {
    auto root = threeActionNode(10);
    auto& child = dynamic_cast<PostFlopPlayerActionNode&>(*root->actionNodes()[0]);
    auto& grandChild = child.addAction(PostFlopActionsEnum::BET, 20, OOP);
    child.setNumberOfHands(7);
    grandChild.setNumberOfHands(5);
    root->valueBuffer();
    child.valueBuffer();
    grandChild.valueBuffer();
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeEVBytes(), 2u * (10 + 7 + 5));
    root.reset();
    EXPECT_EQ(CFRNodeMemoryTracker::postFlopPlayerActionNodeEVBytes(), 0u);
}

TEST_F(PostFlopPlayerActionNodeTest, ConcurrentBuffersNeverOverlap) {
    constexpr int kThreads = 4;
    constexpr int kNodesPerThread = 200;
    CFRNodeBufferMemoryManager::initialize(std::uint64_t{kThreads} * kNodesPerThread * 2 * 3 * 7 * 4);
    std::vector<std::unique_ptr<PostFlopPlayerActionNode>> nodes;
    for (int i = 0; i < kThreads * kNodesPerThread; ++i) nodes.push_back(threeActionNode(7));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNodesPerThread; ++i) nodes[t * kNodesPerThread + i]->allocateBuffer();
        });
    }
    for (auto& t : threads) t.join();
    std::vector<const float*> starts;
    for (const auto& n : nodes) starts.push_back(n->buffer());
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 42) << i;
    EXPECT_EQ(CFRNodeBufferMemoryManager::usedBytes(), CFRNodeBufferMemoryManager::bytes());
}

}  // namespace
}  // namespace Kestrune
