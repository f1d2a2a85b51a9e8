/*
 * Keeps five byte totals for a game tree and prints them with their sum. Each total is spread over
 * shards: a thread adds to its own shard, and a read sums them all. Node calls add the fixed
 * object size, while buffer calls add the difference between new and old size. Totals are reliable
 * once the adding threads have finished.
 */
#include "engine/tree/cfr_node_memory_tracker.h"

#include <sstream>
#include <string>

#include "engine/tree/chance_node.h"
#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {

namespace detail {
namespace {

// A thread draws a number on its first call and keeps that shard for life, in every counter. With
// 64 shards the 65th thread draws 64 and shares shard 0 with the first; the atomic add keeps that
// correct.
std::size_t threadShard(std::size_t shards) noexcept {
    static std::atomic<std::size_t> nextThread{0};
    thread_local const std::size_t shard = nextThread.fetch_add(1) % shards;
    return shard;
}

}  // namespace

void ShardedCounter::add(std::uint64_t bytes) noexcept { m_shards[threadShard(kShards)].value.fetch_add(bytes); }

std::uint64_t ShardedCounter::load() const noexcept {
    std::uint64_t sum = 0;
    // A single shard may hold a wrapped negative amount. If one thread adds 1,000,000 and another
    // then shrinks by 750,000, the second shard holds 2^64 - 750,000, yet the sum wraps back to
    // 250,000.
    for (const Shard& s : m_shards) sum += s.value.load();
    return sum;
}

void ShardedCounter::reset() noexcept {
    // Shards are cleared one after another, so the total is zero afterwards only if no thread adds
    // meanwhile.
    for (Shard& s : m_shards) s.value.store(0);
}

}  // namespace detail

namespace {

// Unsigned wrap-around makes old -> new one addition, also when the counter shrinks.
void replace(detail::ShardedCounter& counter, std::uint64_t oldBytes, std::uint64_t newBytes) noexcept {
    counter.add(newBytes - oldBytes);
}

std::string megabytesLine(const char* label, std::uint64_t bytes) {
    std::ostringstream line;
    // Converting to double before dividing keeps the fraction: 750,000 bytes print as 0.75MB,
    // where integer division would give 0.
    line << label << static_cast<double>(bytes) / 1000 / 1000 << "MB";
    return line.str();
}

}  // namespace

void CFRNodeMemoryTracker::newPostFlopPlayerActionNode() noexcept {
    m_postFlopPlayerActionNodeBytes.add(sizeof(PostFlopPlayerActionNode));
}

void CFRNodeMemoryTracker::newChanceNode() noexcept { m_chanceNodeBytes.add(sizeof(ChanceNode)); }

void CFRNodeMemoryTracker::newTerminalNode() noexcept { m_terminalNodeBytes.add(sizeof(TerminalNode)); }

void CFRNodeMemoryTracker::newPostFlopPlayerActionRange(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept {
    replace(m_postFlopPlayerActionNodeRangeBytes, oldBytes, newBytes);
}

void CFRNodeMemoryTracker::newPostFlopPlayerActionDynamic(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept {
    replace(m_postFlopPlayerActionNodeDynamicBytes, oldBytes, newBytes);
}

void CFRNodeMemoryTracker::resetALl() noexcept {
    m_postFlopPlayerActionNodeBytes.reset();
    m_postFlopPlayerActionNodeRangeBytes.reset();
    m_postFlopPlayerActionNodeDynamicBytes.reset();
    m_chanceNodeBytes.reset();
    m_terminalNodeBytes.reset();
}

void CFRNodeMemoryTracker::printAll(const LogSink& log) const {
    // Each counter is read once up front, so the final total is the sum of the very values printed
    // above it, even if counters move during printing.
    const std::uint64_t nodes = m_postFlopPlayerActionNodeBytes.load();
    const std::uint64_t range = m_postFlopPlayerActionNodeRangeBytes.load();
    const std::uint64_t dynamic = m_postFlopPlayerActionNodeDynamicBytes.load();
    const std::uint64_t chance = m_chanceNodeBytes.load();
    const std::uint64_t terminal = m_terminalNodeBytes.load();
    log.info(megabytesLine("PostFlopPlayerActionNode: ", nodes));
    log.info(megabytesLine("PostFlopPlayerActionNode - Range: ", range));
    log.info(megabytesLine("PostFlopPlayerActionNode - Miscelaneous: ", dynamic));
    log.info(megabytesLine("ChanceNode: ", chance));
    log.info(megabytesLine("TerminalNode: ", terminal));
    log.info(megabytesLine("Game Tree Size: ", nodes + range + dynamic + chance + terminal));
}

}  // namespace Kestrune
