// Node locks: at a locked decision node, the hands a lock names play a fixed strategy. The walks
// consult the tree's lock set where they form the node's strategy, update its regrets and pick
// the best response; everything else learns as before. A walk without locks (a null set) does
// exactly what it did before locks existed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// One decision node's lock, in the node's own hand order (the solver's orientation, which below a
// suit-isomorphic card is that of the representative card).
struct NodeLock {
    std::size_t actions = 0;
    std::size_t hands = 0;
    std::vector<std::uint16_t> lockedHands;  // ascending hand indices
    std::vector<std::uint8_t> locked;        // hands entries: 1 for a locked hand
    // actions x hands, entry a * hands + h: the locked hands' frequencies (each hand's sum is 1);
    // 0 for hands not locked.
    std::vector<float> strategy;
};

// The locks of one tree, by node. Never changed once handed to a walk: walks read it unguarded.
class NodeLocks {
public:
    // The lock of node, or null.
    const NodeLock* find(const PostFlopPlayerActionNode& node) const noexcept {
        const auto it = m_locks.find(&node);
        return it == m_locks.end() ? nullptr : &it->second;
    }
    bool empty() const noexcept { return m_locks.empty(); }
    std::size_t size() const noexcept { return m_locks.size(); }

    // Adds or replaces node's lock. lock must have node's action and hand counts
    // (std::invalid_argument otherwise).
    void set(const PostFlopPlayerActionNode& node, NodeLock lock);
    void erase(const PostFlopPlayerActionNode& node) { m_locks.erase(&node); }

private:
    std::unordered_map<const PostFlopPlayerActionNode*, NodeLock> m_locks;
};

// Overwrites the locked hands' entries of an actions x hands strategy with the lock.
void applyLock(const NodeLock& lock, float* strategy) noexcept;

// The average strategy as every reader sees it: allAverageStrategies, with the locked hands of
// node (if locks holds a lock for it) on their lock. Same errors as allAverageStrategies.
void averageStrategyWithLocks(const PostFlopPlayerActionNode& node, const NodeLocks* locks, float* out, std::size_t n,
                              bool vectorSwitch = true);

// A locked hand cannot deviate: result[h] = sum over actions of lock[a][h] x childValues[a][h] for
// every locked hand h; other entries are left as they are.
void lockedHandValues(const NodeLock& lock, float* result, const float* const* childValues) noexcept;

// The locked hands' regrets, taken before an update and put back after it, so that a lock leaves
// them as they were. Float buffers get them back exactly; a 16-bit buffer re-encodes each block of
// hands that holds a locked one, so a locked hand's regret moves at most by the encoding's step.
class LockedRegrets {
public:
    // node's buffer must exist and lock must be node's (std::logic_error otherwise).
    LockedRegrets(const PostFlopPlayerActionNode& node, const NodeLock& lock);
    void restore(PostFlopPlayerActionNode& node) const;

private:
    const NodeLock& m_lock;
    std::vector<float> m_kept;  // lockedHands.size() x actions, hand-major
};

// The lock set a solver's commands change and its solve reads. A solve takes a snapshot before
// every iteration, so a change takes effect at the next iteration; the version tells a solve
// whether the set has changed since.
class PublishedNodeLocks {
public:
    struct Snapshot {
        std::shared_ptr<const NodeLocks> locks;  // null or empty: nothing is locked
        std::uint64_t version = 0;
    };

    Snapshot current() const {
        const std::lock_guard guard(m_mutex);
        return {m_locks, m_version};
    }

    // Replaces the set and runs whileHeld() before anyone can see the new version.
    template <typename F>
    void publish(std::shared_ptr<const NodeLocks> locks, F&& whileHeld) {
        const std::lock_guard guard(m_mutex);
        m_locks = std::move(locks);
        ++m_version;
        whileHeld();
    }

    // Runs f() if version is still the current one, with no change possible meanwhile; answers
    // whether it ran.
    template <typename F>
    bool ifCurrent(std::uint64_t version, F&& f) const {
        const std::lock_guard guard(m_mutex);
        if (version != m_version) return false;
        f();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const NodeLocks> m_locks;
    std::uint64_t m_version = 0;
};

}  // namespace Kestrune
