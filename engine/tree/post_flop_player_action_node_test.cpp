/*
 * Tests the decision node's entry block, its learning buffer in float and 16-bit form, and the
 * byte counts reported to the tracker. Most cases start from the same three-action node, so the
 * expected sizes follow from 3 actions, 13 bytes per action and the chosen number of hands. Cases
 * that need a buffer initialize the manager first, then allocate, since without a block the
 * allocation throws. The last case fills one block from several threads to show that buffers are
 * handed out without overlap.
 */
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

// The framework builds a new fixture for each test, so the byte counts start afresh. Nodes are
// locals of the test bodies and are destroyed before these members, so a node's buffer pointer
// does not outlive the manager.
class PostFlopPlayerActionNodeTest : public ::testing::Test {
protected:
    CFRNodeMemoryTracker m_tracker;
    // Has no block until a test calls initialize.
    CFRNodeBufferMemoryManager m_buffers;
};

// A node with CHECK -> IP decision, BET 50 -> chance node, ALL_IN 100 -> leaf, counted in tracker.
std::unique_ptr<PostFlopPlayerActionNode> threeActionNode(std::uint16_t hands, CFRNodeMemoryTracker* tracker) {
    auto node = std::make_unique<PostFlopPlayerActionNode>(OOP);
    node->addAction(PostFlopActionsEnum::CHECK, 0, IP, tracker);
    node->addChanceNode(PostFlopActionsEnum::BET, 50, BoardCard::TURN, tracker);
    node->addTerminalNode(PostFlopActionsEnum::ALL_IN, 100, tracker);
    // Buffer sizes are computed from this number, so it is set before any test calls
    // allocateBuffer.
    node->setNumberOfHands(hands);
    return node;
}

TEST_F(PostFlopPlayerActionNodeTest, ANewNodeIsEmpty) {
    const PostFlopPlayerActionNode node(IP);
    EXPECT_EQ(node.playerIdx(), IP);
    EXPECT_EQ(node.numberOfActions(), 0u);
    EXPECT_EQ(node.numberOfHands(), 0u);
    // No block has been allocated yet, so the three accessors take their null branch and return
    // empty spans.
    EXPECT_TRUE(node.actions().empty());
    EXPECT_TRUE(node.actionNodes().empty());
    EXPECT_TRUE(node.bets().empty());
    EXPECT_EQ(node.buffer(), nullptr);
    // 2 is the first value outside the player range. Stored unchecked it would read as player 0
    // with the compressed bit set, because the player is bit 0 and the mode is bit 1 of the same
    // byte.
    EXPECT_THROW(PostFlopPlayerActionNode{2}, std::invalid_argument);
}

TEST_F(PostFlopPlayerActionNodeTest, ChildrenActionsAndAmountsStayInStep) {
    // Three unreserved additions take the capacity through 1, 2 and 3, and the amounts move from
    // byte 8 to 16 to 24. The checks below therefore also show that entries survive relocation.
    const auto node = threeActionNode(10, &m_tracker);
    ASSERT_EQ(node->numberOfActions(), 3u);
    EXPECT_EQ(std::vector<PostFlopActionsEnum>(node->actions().begin(), node->actions().end()),
              (std::vector<PostFlopActionsEnum>{PostFlopActionsEnum::CHECK, PostFlopActionsEnum::BET,
                                                PostFlopActionsEnum::ALL_IN}));
    EXPECT_EQ(std::vector<std::uint32_t>(node->bets().begin(), node->bets().end()),
              (std::vector<std::uint32_t>{0, 50, 100}));
    // The children come back as base pointers, so the dynamic type proves that each add function
    // made the right class in the right slot.
    const auto* decision = dynamic_cast<const PostFlopPlayerActionNode*>(node->actionNodes()[0]);
    ASSERT_NE(decision, nullptr);
    EXPECT_EQ(decision->playerIdx(), IP);
    const auto* chance = dynamic_cast<const ChanceNode*>(node->actionNodes()[1]);
    ASSERT_NE(chance, nullptr);
    EXPECT_EQ(chance->boardType(), BoardCard::TURN);
    EXPECT_NE(dynamic_cast<const TerminalNode*>(node->actionNodes()[2]), nullptr);
}

TEST_F(PostFlopPlayerActionNodeTest, EveryNodeCarriesItsKindAndCastsOnlyToIt) {
    const auto node = threeActionNode(10, &m_tracker);
    struct Row {
        GameNode* node;
        NodeKind kind;
    };
    const Row rows[] = {{node.get(), NodeKind::PLAYER_ACTION},
                        {node->actionNodes()[0], NodeKind::PLAYER_ACTION},
                        {node->actionNodes()[1], NodeKind::CHANCE},
                        {node->actionNodes()[2], NodeKind::TERMINAL}};
    // Each node is tried against all three casts, so a cast that accepts a foreign kind fails as
    // surely as one that rejects its own.
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        EXPECT_EQ(r.node->kind(), r.kind);
        EXPECT_EQ(nodeCast<PostFlopPlayerActionNode>(r.node) != nullptr, r.kind == NodeKind::PLAYER_ACTION);
        EXPECT_EQ(nodeCast<ChanceNode>(r.node) != nullptr, r.kind == NodeKind::CHANCE);
        EXPECT_EQ(nodeCast<TerminalNode>(r.node) != nullptr, r.kind == NodeKind::TERMINAL);
    }
    // A null pointer must pass through the cast as null, without its kind being read.
    EXPECT_EQ(nodeCast<ChanceNode>(static_cast<GameNode*>(nullptr)), nullptr);
}

TEST_F(PostFlopPlayerActionNodeTest, SequencesCarryNoSpareCapacity) {
    const auto node = threeActionNode(10, &m_tracker);
    // 8-byte child pointer, 4-byte amount and 1-byte action per action, nothing more.
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeDynamicBytes(), 3u * 13u);
    // Only the child below CHECK is counted here. The root was constructed directly and not
    // through an add function, so no tracker saw it.
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeBytes(), sizeof(PostFlopPlayerActionNode));
    EXPECT_EQ(m_tracker.chanceNodeBytes(), sizeof(ChanceNode));
    EXPECT_EQ(m_tracker.terminalNodeBytes(), sizeof(TerminalNode));
    EXPECT_LE(sizeof(PostFlopPlayerActionNode), 40u);
}

TEST_F(PostFlopPlayerActionNodeTest, AReservedNodeFilledExactlyMatchesOneGrownByOne) {
    const auto grown = threeActionNode(10, &m_tracker);
    // Both nodes report to the same tracker, so the first total is saved and the tracker cleared
    // before the second node is built.
    const std::uint64_t grownBytes = m_tracker.postFlopPlayerActionNodeDynamicBytes();
    m_tracker.resetALl();
    PostFlopPlayerActionNode reserved(OOP);
    // The reservation alone accounts for the full 39 bytes; the three additions that follow must
    // add nothing to the dynamic total.
    reserved.reserveActions(3, &m_tracker);
    EXPECT_EQ(reserved.actionCapacity(), 3u);
    EXPECT_EQ(reserved.numberOfActions(), 0u);
    reserved.addAction(PostFlopActionsEnum::CHECK, 0, IP, &m_tracker);
    reserved.addChanceNode(PostFlopActionsEnum::BET, 50, BoardCard::TURN, &m_tracker);
    reserved.addTerminalNode(PostFlopActionsEnum::ALL_IN, 100, &m_tracker);
    EXPECT_EQ(reserved.actionCapacity(), 3u);
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeDynamicBytes(), grownBytes);
    // This form of std::equal takes its length from the first range only. Both nodes hold three
    // entries, so it does not read past the second.
    EXPECT_TRUE(std::equal(reserved.actions().begin(), reserved.actions().end(), grown->actions().begin()));
    EXPECT_TRUE(std::equal(reserved.bets().begin(), reserved.bets().end(), grown->bets().begin()));
    // Growing past the reservation goes back to one entry at a time, keeping every entry.
    reserved.addTerminalNode(PostFlopActionsEnum::RAISE, 300, &m_tracker);
    EXPECT_EQ(reserved.actionCapacity(), 4u);
    // Going from capacity 3 to 4 moves the amounts from byte 24 to 32 and the actions from 36 to
    // 48. Old entries read correctly only if each array was copied to its new offset.
    EXPECT_EQ(reserved.bets()[1], 50u);
    EXPECT_EQ(reserved.bets()[3], 300u);
    EXPECT_EQ(reserved.actions()[2], PostFlopActionsEnum::ALL_IN);
    // The 39 reserved bytes plus one more entry of 13 give 52.
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeDynamicBytes(), 4u * 13u);
}

TEST_F(PostFlopPlayerActionNodeTest, AnAmountBeyond32BitsIsRefusedAndChangesNothing) {
    PostFlopPlayerActionNode node(OOP);
    node.addTerminalNode(PostFlopActionsEnum::CHECK, 0, &m_tracker);
    // 4294967296 is the smallest amount that is refused; cut to 32 bits it would turn into 0,
    // which is the amount of a check.
    EXPECT_THROW(node.addTerminalNode(PostFlopActionsEnum::BET, std::uint64_t{1} << 32, &m_tracker), std::out_of_range);
    EXPECT_EQ(node.numberOfActions(), 1u);
    // The refused leaf was constructed but must not be counted, so the total still stands at one
    // leaf.
    EXPECT_EQ(m_tracker.terminalNodeBytes(), sizeof(TerminalNode));
    // The largest 32-bit value is still accepted, which pins the limit from the other side.
    node.addTerminalNode(PostFlopActionsEnum::BET, 0xFFFFFFFFu, &m_tracker);
    EXPECT_EQ(node.bets()[1], 0xFFFFFFFFu);
}

TEST_F(PostFlopPlayerActionNodeTest, BufferTakesTwoFloatsPerHandAndActionOnce) {
    m_buffers.initialize(1 << 20);
    const auto node = threeActionNode(500, &m_tracker);
    EXPECT_EQ(node->regretSize(), 1500u);
    node->allocateBuffer(m_buffers, &m_tracker);
    // 2 x 3 actions x 500 hands is 3000 floats, or 12000 bytes.
    EXPECT_EQ(m_buffers.usedBytes(), 12000u);
    EXPECT_EQ(node->bufferLength(), 3000u);
    EXPECT_EQ(node->bufferBytes(), 12000u);
    EXPECT_EQ(node->strategySums(), node->regrets() + 1500);
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeRangeBytes(), 12000u);
    float* first = node->buffer();
    // A second call must keep the pointer and take or count no further bytes; otherwise the
    // learned sums would be lost with the old buffer.
    node->allocateBuffer(m_buffers, &m_tracker);
    EXPECT_EQ(node->buffer(), first);
    EXPECT_EQ(m_buffers.usedBytes(), 12000u);
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeRangeBytes(), 12000u);
}

TEST_F(PostFlopPlayerActionNodeTest, ASixteenBitBufferTakesTwoWordsPerHandAndActionPlusItsScales) {
    m_buffers.initialize(1 << 20);
    const auto node = threeActionNode(500, &m_tracker);
    // Has to come before allocateBuffer, which reads the mode to choose the size.
    node->setCompressedStorage(true);
    node->allocateBuffer(m_buffers, &m_tracker);
    // 3 x 8 regret scales (500 hands in blocks of 64), 3 sum scales, then 1500 int16 regrets and
    // 1500 uint16 sums: 1527 floats.
    EXPECT_EQ(m_buffers.usedBytes(), 6108u);
    EXPECT_EQ(node->bufferLength(), 1527u);
    EXPECT_EQ(node->bufferBytes(), 6108u);
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeRangeBytes(), 6108u);
    EXPECT_TRUE(node->compressed());
    // The player shares a byte with the mode bit and must survive setting it.
    EXPECT_EQ(node->playerIdx(), OOP);
    EXPECT_EQ(node->regrets(), nullptr);
    EXPECT_EQ(node->strategySums(), nullptr);
    EXPECT_EQ(node->regretScales(), node->buffer());
    // 500 hands need (500 + 63) / 64 = 8 scales per action, so the sum scales start after 3 x 8 =
    // 24 floats and the 16-bit regrets three floats later, at 27.
    EXPECT_EQ(node->sumScales(), node->buffer() + 24);
    EXPECT_EQ(static_cast<const void*>(node->regrets16()), static_cast<const void*>(node->buffer() + 27));
    EXPECT_EQ(static_cast<const void*>(node->sums16()), static_cast<const void*>(node->regrets16() + 1500));
    // The 1500 regrets and 1500 sums are 3000 words, the space of 1500 floats. Ending at 27 + 1500
    // = 1527 shows that the last array exactly fills the buffer.
    EXPECT_EQ(static_cast<const void*>(node->sums16() + 1500), static_cast<const void*>(node->buffer() + 1527));
    // Once the buffer exists its mode stays.
    node->setCompressedStorage(false);
    EXPECT_TRUE(node->compressed());
    node->allocateBuffer(m_buffers, &m_tracker);
    EXPECT_EQ(m_buffers.usedBytes(), 6108u);
    EXPECT_EQ(node->regrets(), nullptr);

    // The mode belongs to the node, so a float node can draw from the same block. Its 16-bit
    // accessors return null instead of reinterpreting floats.
    const auto floats = threeActionNode(500, &m_tracker);
    floats->allocateBuffer(m_buffers, &m_tracker);
    EXPECT_FALSE(floats->compressed());
    EXPECT_EQ(floats->regrets16(), nullptr);
    EXPECT_EQ(floats->sumScales(), nullptr);
}

TEST_F(PostFlopPlayerActionNodeTest, NoBufferWithoutABlock) {
    const auto node = threeActionNode(500, &m_tracker);
    // The manager was never initialized. It throws before the node stores a pointer or the tracker
    // is told, so the checks below all see the initial state.
    EXPECT_THROW(node->allocateBuffer(m_buffers, &m_tracker), std::bad_alloc);
    EXPECT_EQ(node->buffer(), nullptr);
    EXPECT_EQ(node->bufferLength(), 0u);
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeRangeBytes(), 0u);
}

TEST_F(PostFlopPlayerActionNodeTest, NoActionAfterTheBufferExists) {
    m_buffers.initialize(1 << 20);
    const auto node = threeActionNode(10, &m_tracker);
    node->allocateBuffer(m_buffers, &m_tracker);
    // Adding a fourth row would no longer match the layout of a buffer sized for three. The check
    // precedes the append, so the count stays at 3.
    EXPECT_THROW(node->addTerminalNode(PostFlopActionsEnum::RAISE, 200), std::logic_error);
    EXPECT_EQ(node->numberOfActions(), 3u);
}

TEST_F(PostFlopPlayerActionNodeTest, DestroyingANodeReleasesTheWholeSubtree) {
    auto root = threeActionNode(10, &m_tracker);
    auto& child = dynamic_cast<PostFlopPlayerActionNode&>(*root->actionNodes()[0]);
    // addAction returns the new child, so the chained call adds the leaf to the grandchild and not
    // to the node below the check.
    child.addAction(PostFlopActionsEnum::BET, 20, OOP, &m_tracker)
        .addTerminalNode(PostFlopActionsEnum::FOLD, 0, &m_tracker);
    const std::uint64_t counted = m_tracker.postFlopPlayerActionNodeDynamicBytes();
    EXPECT_EQ(counted, 5u * 13u);  // the root's three actions, one below the check, one below the bet
    // Every block is released here (the sanitizer build reports a leak otherwise); the statistics
    // are the tree owner's to reset once its tree is gone.
    root.reset();
    EXPECT_EQ(m_tracker.postFlopPlayerActionNodeDynamicBytes(), counted);
}

TEST_F(PostFlopPlayerActionNodeTest, ConcurrentBuffersNeverOverlap) {
    constexpr int kThreads = 4;
    constexpr int kNodesPerThread = 200;
    // In bytes: 800 nodes x 2 x 3 actions x 7 hands x 4 bytes = 134400. The block has no slack, so
    // a single wasted or repeated allocation would be noticed.
    m_buffers.initialize(std::uint64_t{kThreads} * kNodesPerThread * 2 * 3 * 7 * 4);
    std::vector<std::unique_ptr<PostFlopPlayerActionNode>> nodes;
    for (int i = 0; i < kThreads * kNodesPerThread; ++i) nodes.push_back(threeActionNode(7, &m_tracker));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while threads run.
        // Each thread handles its own 200 nodes, so they meet only in the manager and the tracker.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNodesPerThread; ++i)
                nodes[t * kNodesPerThread + i]->allocateBuffer(m_buffers, &m_tracker);
        });
    }
    // Joining first makes the buffer pointers written by the threads visible to the checks below.
    for (auto& t : threads) t.join();
    std::vector<const float*> starts;
    for (const auto& n : nodes) starts.push_back(n->buffer());
    std::sort(starts.begin(), starts.end());
    // Threads receive their buffers in no fixed order, so the starts are compared after sorting. A
    // step of exactly 2 x 3 x 7 = 42 floats rules out both overlaps and gaps.
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 42) << i;
    EXPECT_EQ(m_buffers.usedBytes(), m_buffers.bytes());
}

}  // namespace
}  // namespace Kestrune
