// Process-wide byte counters of the game tree's nodes and their buffers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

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

// Counters are updated from any thread with atomic read-modify-writes; a reader sees each counter
// exact once the updates have finished, not a snapshot of all of them together.
class CFRNodeMemoryTracker {
public:
    CFRNodeMemoryTracker() = delete;

    // One object of the kind was created: adds its object size.
    static void newPostFlopPlayerActionNode() noexcept;
    static void newChanceNode() noexcept;
    static void newTerminalNode() noexcept;

    // A buffer changed from oldBytes to newBytes: subtracts old, adds new.
    static void newPostFlopPlayerActionRange(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept;
    static void newPostFlopPlayerActionEVs(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept;
    static void newPostFlopPlayerActionDynamic(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept;

    // Zeroes every counter; done at the start of every tree build and every solve.
    static void resetALl() noexcept;

    // One line per counter on the log's informational sink, in decimal megabytes
    // ("ChanceNode: 1.76MB"), then "Game Tree Size: " with the sum of every counter except the
    // value buffers.
    static void printAll();

    static std::uint64_t postFlopPlayerActionNodeBytes() noexcept { return m_postFlopPlayerActionNodeBytes.load(); }
    static std::uint64_t postFlopPlayerActionNodeRangeBytes() noexcept {
        return m_postFlopPlayerActionNodeRangeBytes.load();
    }
    static std::uint64_t postFlopPlayerActionNodeEVBytes() noexcept { return m_postFlopPlayerActionNodeEVBytes.load(); }
    static std::uint64_t postFlopPlayerActionNodeDynamicBytes() noexcept {
        return m_postFlopPlayerActionNodeDynamicBytes.load();
    }
    static std::uint64_t chanceNodeBytes() noexcept { return m_chanceNodeBytes.load(); }
    static std::uint64_t terminalNodeBytes() noexcept { return m_terminalNodeBytes.load(); }

private:
    static detail::ShardedCounter m_postFlopPlayerActionNodeBytes;
    static detail::ShardedCounter m_postFlopPlayerActionNodeRangeBytes;
    static detail::ShardedCounter m_postFlopPlayerActionNodeEVBytes;
    static detail::ShardedCounter m_postFlopPlayerActionNodeDynamicBytes;
    static detail::ShardedCounter m_chanceNodeBytes;
    static detail::ShardedCounter m_terminalNodeBytes;
};

}  // namespace Kestrune
