#include "engine/tree/chance_node.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/tree/cfr_node_memory_tracker.h"
#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

std::size_t slotOf(CardValue card) {
    if (!isRealCard(card)) throw std::out_of_range("array::at");
    return static_cast<std::size_t>(card) - 1;
}

void countNew(const PostFlopPlayerActionNode&) noexcept { CFRNodeMemoryTracker::newPostFlopPlayerActionNode(); }
void countNew(const ChanceNode&) noexcept { CFRNodeMemoryTracker::newChanceNode(); }
void countNew(const TerminalNode&) noexcept { CFRNodeMemoryTracker::newTerminalNode(); }

}  // namespace

GameNode* ChanceNode::child(CardValue card) const { return m_children[slotOf(card)].get(); }

template <typename Node, typename... Args>
Node& ChanceNode::emplaceChild(CardValue card, Args... args) {
    const std::size_t slot = slotOf(card);
    auto fresh = std::make_unique<Node>(args...);
    Node& added = *fresh;
    std::unique_ptr<GameNode> replaced;
    {
        const std::lock_guard guard(m_lock);
        replaced = std::exchange(m_children[slot], std::move(fresh));
        countNew(added);
    }
    return added;  // a replaced subtree is destroyed here, outside the lock
}

PostFlopPlayerActionNode& ChanceNode::addAction(CardValue card, std::uint8_t playerIdx) {
    return emplaceChild<PostFlopPlayerActionNode>(card, playerIdx);
}

ChanceNode& ChanceNode::addChanceNode(CardValue card, BoardCard boardCard) {
    return emplaceChild<ChanceNode>(card, boardCard);
}

TerminalNode& ChanceNode::addTerminalNode(CardValue card) { return emplaceChild<TerminalNode>(card); }

}  // namespace Kestrune
