// Byte counters of one game tree's nodes and their buffers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/base/log.h"

namespace Kestrune {

namespace detail {

// An atomic counter split over cache-line-sized shards, one chosen per thread: the tree builder
// counts every node it creates from every worker, and a single shared line would bounce between
// cores on each node. Updates are atomic; a read sums the shards (exact once updates have
// stopped, since unsigned sums wrap consistently).
class ShardedCounter {
public:
    void add(std::uint64_t bytes) noexcept;
    std::uint64_t load() const noexcept;
    void reset() noexcept;

private:
    static constexpr std::size_t kShards = 64;
    struct alignas(64) Shard {
        std::atomic<std::uint64_t> value{0};
    };
    std::array<Shard, kShards> m_shards;
};

}  // namespace detail

// The statistics of one tree: each solver owns a tracker, and the nodes of its tree count into it
// as they are created and as their buffers appear. Counters only grow between resets; the owner
// resets them after destroying the tree and at the start of every build and solve. Counters are
// updated from any thread with atomic read-modify-writes; a reader sees each counter exact once
// the updates have finished, not a snapshot of all of them together.
class CFRNodeMemoryTracker {
public:
    CFRNodeMemoryTracker() = default;
    CFRNodeMemoryTracker(const CFRNodeMemoryTracker&) = delete;
    CFRNodeMemoryTracker& operator=(const CFRNodeMemoryTracker&) = delete;

    // One object of the kind was created: adds its object size.
    void newPostFlopPlayerActionNode() noexcept;
    void newChanceNode() noexcept;
    void newTerminalNode() noexcept;

    // A buffer changed from oldBytes to newBytes: subtracts old, adds new.
    void newPostFlopPlayerActionRange(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept;
    void newPostFlopPlayerActionDynamic(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept;

    // Zeroes every counter.
    void resetALl() noexcept;

    // One line per counter on log's informational lines, in decimal megabytes
    // ("ChanceNode: 1.76MB"), then "Game Tree Size: " with the sum of every counter.
    void printAll(const LogSink& log) const;

    std::uint64_t postFlopPlayerActionNodeBytes() const noexcept { return m_postFlopPlayerActionNodeBytes.load(); }
    std::uint64_t postFlopPlayerActionNodeRangeBytes() const noexcept {
        return m_postFlopPlayerActionNodeRangeBytes.load();
    }
    std::uint64_t postFlopPlayerActionNodeDynamicBytes() const noexcept {
        return m_postFlopPlayerActionNodeDynamicBytes.load();
    }
    std::uint64_t chanceNodeBytes() const noexcept { return m_chanceNodeBytes.load(); }
    std::uint64_t terminalNodeBytes() const noexcept { return m_terminalNodeBytes.load(); }

private:
    detail::ShardedCounter m_postFlopPlayerActionNodeBytes;
    detail::ShardedCounter m_postFlopPlayerActionNodeRangeBytes;
    detail::ShardedCounter m_postFlopPlayerActionNodeDynamicBytes;
    detail::ShardedCounter m_chanceNodeBytes;
    detail::ShardedCounter m_terminalNodeBytes;
};

}  // namespace Kestrune
