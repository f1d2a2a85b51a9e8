// A node that deals the turn or the river.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/cards/card.h"
#include "engine/spot/board_card.h"
#include "engine/tree/cfr_node_memory_tracker.h"
#include "engine/tree/game_node.h"
#include "engine/base/spin_lock.h"

namespace Kestrune {

class PostFlopPlayerActionNode;
class TerminalNode;

// One child slot per card (slot card - 1), empty for cards this node does not deal: cards on the
// board, and with isomorphism every card that is not its own representative.
class ChanceNode final : public GameNode {
public:
    using BoardCard = Kestrune::BoardCard;
    using Children = std::array<std::unique_ptr<GameNode>, kDeckSize>;
    static constexpr NodeKind kKind = NodeKind::CHANCE;

    explicit ChanceNode(BoardCard boardCard) noexcept : GameNode(NodeKind::CHANCE), m_boardCard(boardCard) {}

    // Which street this node deals.
    BoardCard boardType() const noexcept { return m_boardCard; }

    // The 52 child slots. Stable once the builder has filled the node.
    const Children& actionPtrs() const noexcept { return m_children; }

    // The child for card (1..52), or nullptr when the slot is empty. Throws std::out_of_range
    // "array::at" for any other card value.
    GameNode* child(CardValue card) const;

    // Each puts a new child into the slot of card (1..52), destroying any child already there, and
    // adds the child's object size to tracker (the tree's statistics; null counts nothing); it
    // holds this node's lock meanwhile. Throws std::out_of_range "array::at" for any other card
    // value (the slot is then unchanged).
    PostFlopPlayerActionNode& addAction(CardValue card, std::uint8_t playerIdx,
                                        CFRNodeMemoryTracker* tracker = nullptr);
    ChanceNode& addChanceNode(CardValue card, BoardCard boardCard, CFRNodeMemoryTracker* tracker = nullptr);
    TerminalNode& addTerminalNode(CardValue card, CFRNodeMemoryTracker* tracker = nullptr);

    // Guards the child slots.
    SpinLock& lock() const noexcept { return m_lock; }

private:
    template <typename Node, typename... Args>
    Node& emplaceChild(CardValue card, CFRNodeMemoryTracker* tracker, Args... args);

    Children m_children;
    BoardCard m_boardCard;
    mutable SpinLock m_lock;
};

}  // namespace Kestrune
