#include "engine/solving/node_locks.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/node_operations.h"

namespace Kestrune {

void NodeLocks::set(const PostFlopPlayerActionNode& node, NodeLock lock) {
    if (lock.actions != node.numberOfActions() || lock.hands != node.numberOfHands() ||
        lock.locked.size() != lock.hands || lock.strategy.size() != lock.actions * lock.hands) {
        throw std::invalid_argument("the lock does not fit the node's actions and hands");
    }
    m_locks.insert_or_assign(&node, std::move(lock));
}

void applyLock(const NodeLock& lock, float* strategy) noexcept {
    const std::size_t hands = lock.hands;
    for (std::size_t a = 0; a < lock.actions; ++a) {
        const float* row = lock.strategy.data() + a * hands;
        float* out = strategy + a * hands;
        for (const std::uint16_t h : lock.lockedHands) out[h] = row[h];
    }
}

void averageStrategyWithLocks(const PostFlopPlayerActionNode& node, const NodeLocks* locks, float* out, std::size_t n,
                              bool vectorSwitch) {
    allAverageStrategies(node, out, n, vectorSwitch);
    if (locks == nullptr) return;
    if (const NodeLock* lock = locks->find(node)) applyLock(*lock, out);
}

void lockedHandValues(const NodeLock& lock, float* result, const float* const* childValues) noexcept {
    const std::size_t hands = lock.hands;
    for (const std::uint16_t h : lock.lockedHands) {
        float value = 0;
        for (std::size_t a = 0; a < lock.actions; ++a) value += lock.strategy[a * hands + h] * childValues[a][h];
        result[h] = value;
    }
}

namespace {

// The regret of entry a x hands + h of a 16-bit buffer.
float regret16(const PostFlopPlayerActionNode& node, std::size_t a, std::size_t h) {
    const std::size_t hands = node.numberOfHands();
    const std::size_t blocks = Kernels::regretScaleBlocks(hands);
    float value = 0;
    Kernels::decodeRegrets(node.regrets16() + a * hands + h,
                           node.regretScales()[a * blocks + h / Kernels::kRegretScaleBlock], &value, 1);
    return value;
}

}  // namespace

LockedRegrets::LockedRegrets(const PostFlopPlayerActionNode& node, const NodeLock& lock) : m_lock(lock) {
    const std::lock_guard guard(node.lock());
    if (node.buffer() == nullptr || lock.actions != node.numberOfActions() || lock.hands != node.numberOfHands()) {
        throw std::logic_error("locked regrets need the node's buffer and its own lock");
    }
    const std::size_t actions = lock.actions;
    const std::size_t hands = lock.hands;
    m_kept.resize(lock.lockedHands.size() * actions);
    for (std::size_t k = 0; k < lock.lockedHands.size(); ++k) {
        const std::size_t h = lock.lockedHands[k];
        for (std::size_t a = 0; a < actions; ++a) {
            m_kept[k * actions + a] = node.compressed() ? regret16(node, a, h) : node.regrets()[a * hands + h];
        }
    }
}

void LockedRegrets::restore(PostFlopPlayerActionNode& node) const {
    const std::lock_guard guard(node.lock());
    const std::size_t actions = m_lock.actions;
    const std::size_t hands = m_lock.hands;
    const auto& lockedHands = m_lock.lockedHands;
    if (!node.compressed()) {
        float* regrets = node.regrets();
        for (std::size_t k = 0; k < lockedHands.size(); ++k) {
            for (std::size_t a = 0; a < actions; ++a) regrets[a * hands + lockedHands[k]] = m_kept[k * actions + a];
        }
        return;
    }
    // Block by block: every block of a row shares one scale, which follows the block's largest
    // regret, so a block is decoded, given its locked hands back and encoded again.
    constexpr std::size_t kBlock = Kernels::kRegretScaleBlock;
    const std::size_t blocks = Kernels::regretScaleBlocks(hands);
    std::array<float, kBlock> values{};
    std::size_t k = 0;
    while (k < lockedHands.size()) {
        const std::size_t block = lockedHands[k] / kBlock;
        const std::size_t first = block * kBlock;
        const std::size_t n = std::min(kBlock, hands - first);
        std::size_t end = k;
        while (end < lockedHands.size() && lockedHands[end] / kBlock == block) ++end;
        for (std::size_t a = 0; a < actions; ++a) {
            std::int16_t* q = node.regrets16() + a * hands + first;
            float* scale = node.regretScales() + a * blocks + block;
            Kernels::decodeRegrets(q, *scale, values.data(), n);
            for (std::size_t i = k; i < end; ++i) values[lockedHands[i] - first] = m_kept[i * actions + a];
            Kernels::encodeRegrets(values.data(), q, scale, n);
        }
        k = end;
    }
}

}  // namespace Kestrune
