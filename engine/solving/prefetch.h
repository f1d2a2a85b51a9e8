// Cache hints for the node buffers, which a walk reaches in main memory.
#pragma once

#include <cstddef>

#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// Asks for every cache line of n floats from p (nothing for a null p). A hint only: no value
// changes, and lines already cached cost one instruction each.
inline void prefetchFloats(const float* p, std::size_t n, bool forWriting) noexcept {
    if (p == nullptr) return;
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = first + n * sizeof(float);
    constexpr std::size_t kLine = 64;
    if (forWriting) {
        for (const char* q = first; q < last; q += kLine) __builtin_prefetch(q, 1, 3);
    } else {
        for (const char* q = first; q < last; q += kLine) __builtin_prefetch(q, 0, 3);
    }
}

// Floats at the start of a decision node's buffer that regret matching reads: the regrets, and in
// a compressed buffer the scales before them (the strategy-sum scales included, they sit between).
inline std::size_t regretPartFloats(const PostFlopPlayerActionNode& node) noexcept {
    const std::size_t actions = node.numberOfActions();
    const std::size_t hands = node.numberOfHands();
    if (!node.compressed()) return actions * hands;
    return actions * (PostFlopPlayerActionNode::regretScaleBlocks(hands) + 1) + (actions * hands + 1) / 2;
}

}  // namespace Kestrune
