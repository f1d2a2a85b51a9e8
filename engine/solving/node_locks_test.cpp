#include "engine/solving/node_locks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/node_memory.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

// A decision of three actions over `hands` hands with its buffer, float or 16-bit.
struct LearningNode {
    LearningNode(std::size_t hands, bool compressed) : node(0) {
        memory.buffers.initialize(1u << 20);
        node.addTerminalNode(PostFlopActionsEnum::CHECK, 0);
        node.addTerminalNode(PostFlopActionsEnum::BET, 10);
        node.addTerminalNode(PostFlopActionsEnum::ALL_IN, 100);
        node.setNumberOfHands(static_cast<std::uint16_t>(hands));
        node.setCompressedStorage(compressed);
        node.allocateBuffer(memory.buffers, &memory.tracker);
    }
    NodeMemory memory;
    PostFlopPlayerActionNode node;
};

NodeLock lockOf(const PostFlopPlayerActionNode& node, const std::vector<std::uint16_t>& hands,
                const std::vector<float>& frequencies) {
    NodeLock lock;
    lock.actions = node.numberOfActions();
    lock.hands = node.numberOfHands();
    lock.locked.assign(lock.hands, 0);
    lock.strategy.assign(lock.actions * lock.hands, 0.0f);
    lock.lockedHands = hands;
    for (const std::uint16_t h : hands) {
        lock.locked[h] = 1;
        for (std::size_t a = 0; a < lock.actions; ++a) lock.strategy[a * lock.hands + h] = frequencies[a];
    }
    return lock;
}

std::vector<float> randomValues(std::size_t n, unsigned seed, float scale) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// The regrets of node as floats, whatever its storage.
std::vector<float> decodedRegrets(const PostFlopPlayerActionNode& node) {
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    std::vector<float> out(actions * hands);
    if (!node.compressed()) {
        std::copy(node.regrets(), node.regrets() + out.size(), out.begin());
        return out;
    }
    const std::size_t blocks = Kernels::regretScaleBlocks(hands);
    for (std::size_t a = 0; a < actions; ++a) {
        for (std::size_t h = 0; h < hands; ++h) {
            Kernels::decodeRegrets(node.regrets16() + a * hands + h,
                                   node.regretScales()[a * blocks + h / Kernels::kRegretScaleBlock],
                                   &out[a * hands + h], 1);
        }
    }
    return out;
}

TEST(NodeLocks, LockedHandsKeepTheirRegretsAcrossAnUpdate) {
    constexpr std::size_t kHands = 150;  // three regret blocks of a 16-bit buffer, the last one short
    const std::vector<std::uint16_t> locked = {3, 64, 65, 149};
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "16-bit" : "float");
        LearningNode withLock(kHands, compressed);
        LearningNode without(kHands, compressed);
        const std::vector<float> start = randomValues(3 * kHands, 1, 50);
        const std::vector<float> sums(3 * kHands, 0.0f);
        storeLearningState(withLock.node, start.data(), sums.data());
        storeLearningState(without.node, start.data(), sums.data());
        const std::vector<float> before = decodedRegrets(withLock.node);
        const std::vector<float> instant = randomValues(3 * kHands, 2, 200);
        const NodeLock lock = lockOf(withLock.node, locked, {1, 0, 0});

        const LockedRegrets kept(withLock.node, lock);
        updateAllRegrets(withLock.node, instant.data(), instant.size(), discountParamsFor(7), true);
        kept.restore(withLock.node);
        updateAllRegrets(without.node, instant.data(), instant.size(), discountParamsFor(7), true);

        const std::vector<float> after = decodedRegrets(withLock.node);
        const std::vector<float> unlocked = decodedRegrets(without.node);
        for (std::size_t a = 0; a < 3; ++a) {
            for (std::size_t h = 0; h < kHands; ++h) {
                const std::size_t i = a * kHands + h;
                const bool isLocked = lock.locked[h] != 0;
                // A 16-bit block is encoded again around its locked hands: each entry may move by
                // half a step of its block (1/32767 of the block's largest regret) once more.
                const std::size_t block = h / Kernels::kRegretScaleBlock;
                float largest = 0;
                for (std::size_t k = block * 64; k < std::min(kHands, block * 64 + 64); ++k) {
                    largest = std::max({largest, std::abs(after[a * kHands + k]), std::abs(unlocked[a * kHands + k])});
                }
                const float step = compressed ? largest / 32767.0f : 0.0f;
                if (isLocked) {
                    EXPECT_NEAR(after[i], before[i], step) << "action " << a << " hand " << h;
                } else {
                    EXPECT_NEAR(after[i], unlocked[i], step) << "action " << a << " hand " << h;
                }
            }
        }
        // In the float form nothing moves but what the lock keeps.
        if (!compressed) {
            for (std::size_t h = 0; h < kHands; ++h) {
                if (lock.locked[h] == 0) {
                    EXPECT_EQ(after[h], unlocked[h]);
                } else {
                    EXPECT_NE(unlocked[h], before[h]) << "the update would have moved it";
                }
            }
        }
    }
}

TEST(NodeLocks, TheAverageAndTheBestResponseKeepLockedHandsOnTheirLock) {
    LearningNode n(4, false);
    const NodeLock lock = lockOf(n.node, {1, 2}, {0.25f, 0.75f, 0.0f});
    NodeLocks locks;
    locks.set(n.node, lock);
    ASSERT_EQ(locks.find(n.node), &*locks.find(n.node));
    EXPECT_EQ(NodeLocks().find(n.node), nullptr);

    // Regrets and sums that play the all-in with every hand.
    std::vector<float> regrets(12, 0.0f), sums(12, 0.0f);
    for (std::size_t h = 0; h < 4; ++h) regrets[2 * 4 + h] = sums[2 * 4 + h] = 5;
    storeLearningState(n.node, regrets.data(), sums.data());
    std::vector<float> average(12, 0.0f);
    averageStrategyWithLocks(n.node, &locks, average.data(), average.size());
    const std::vector<float> expected = {0, 0.25f, 0.25f, 0, 0, 0.75f, 0.75f, 0, 1, 0, 0, 1};
    EXPECT_EQ(average, expected);
    std::vector<float> plain(12, 0.0f);
    averageStrategyWithLocks(n.node, nullptr, plain.data(), plain.size());
    EXPECT_EQ(plain, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));

    // Child values per action; the best response takes the maximum, the locked hands their lock.
    const std::vector<float> check = {1, 2, 3, 4}, bet = {5, 6, 7, 8}, allIn = {9, -10, 11, 12};
    const float* children[] = {check.data(), bet.data(), allIn.data()};
    std::vector<float> result = {9, 6, 11, 12};
    lockedHandValues(lock, result.data(), children);
    EXPECT_EQ(result, (std::vector<float>{9, 0.25f * 2 + 0.75f * 6, 0.25f * 3 + 0.75f * 7, 12}));
}

TEST(NodeLocks, ALockMustFitItsNode) {
    LearningNode n(4, false);
    LearningNode other(5, false);
    NodeLocks locks;
    EXPECT_THROW(locks.set(n.node, lockOf(other.node, {0}, {1, 0, 0})), std::invalid_argument);
    EXPECT_TRUE(locks.empty());
    EXPECT_THROW(LockedRegrets(LearningNode(4, false).node, lockOf(other.node, {0}, {1, 0, 0})), std::logic_error);
}

TEST(NodeLocks, PublishedLocksTellASolveWhetherTheyChanged) {
    PublishedNodeLocks published;
    const auto first = published.current();
    EXPECT_EQ(first.locks, nullptr);
    int changes = 0;
    published.publish(std::make_shared<const NodeLocks>(), [&] { ++changes; });
    EXPECT_EQ(changes, 1);
    const auto second = published.current();
    EXPECT_NE(second.version, first.version);
    int stored = 0;
    EXPECT_FALSE(published.ifCurrent(first.version, [&] { ++stored; }));
    EXPECT_TRUE(published.ifCurrent(second.version, [&] { ++stored; }));
    EXPECT_EQ(stored, 1);
}

}  // namespace
}  // namespace Kestrune
