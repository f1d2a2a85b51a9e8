// A leaf of the game tree.
#pragma once

#include "engine/tree/game_node.h"

namespace Kestrune {

// Carries no data: whether the hand ended by a fold or a showdown, and the pot, follow from the
// path that leads to the leaf.
class TerminalNode final : public GameNode {
public:
    static constexpr NodeKind kKind = NodeKind::TERMINAL;
    TerminalNode() noexcept : GameNode(NodeKind::TERMINAL) {}
};

}  // namespace Kestrune
