// A leaf of the game tree.
#pragma once

#include <cstddef>

#include "engine/tree/game_node.h"

namespace Kestrune {

// Carries no data: whether the hand ended by a fold or a showdown, and the pot, follow from the
// path that leads to the leaf.
class TerminalNode final : public GameNode {
public:
    static constexpr NodeKind kKind = NodeKind::TERMINAL;
    TerminalNode() noexcept : GameNode(NodeKind::TERMINAL) {}

    // Leaves are most of a tree's nodes; from the general heap each would take twice its 16
    // bytes (the allocator's header and rounding). They come from process-wide slabs of exact
    // slots instead, reused by later trees (plain allocations under the address sanitizer, so
    // that a use after free still shows).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

}  // namespace Kestrune
