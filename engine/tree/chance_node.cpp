/*
 * Stores and finds a chance node's children by card. The three add methods share one template,
 * which builds the child, swaps it into its slot under the node's lock and counts it in the given
 * tracker.
 */
#include "engine/tree/chance_node.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

// Maps cards 1..52 to slots 0..51. The check must come before the subtraction, since 0 would wrap
// to a huge index.
std::size_t slotOf(CardValue card) {
    if (!isRealCard(card)) throw std::out_of_range("array::at");
    return static_cast<std::size_t>(card) - 1;
}

// Overloads chosen by the child's static type, so the shared template reaches the right counter
// without a runtime test.
void countNew(const PostFlopPlayerActionNode&, CFRNodeMemoryTracker& t) noexcept { t.newPostFlopPlayerActionNode(); }
void countNew(const ChanceNode&, CFRNodeMemoryTracker& t) noexcept { t.newChanceNode(); }
void countNew(const TerminalNode&, CFRNodeMemoryTracker& t) noexcept { t.newTerminalNode(); }

}  // namespace

GameNode* ChanceNode::child(CardValue card) const { return m_children[slotOf(card)].get(); }

template <typename Node, typename... Args>
Node& ChanceNode::emplaceChild(CardValue card, CFRNodeMemoryTracker* tracker, Args... args) {
    // Runs first so that a bad card throws before anything is built, stored or counted.
    const std::size_t slot = slotOf(card);
    auto fresh = std::make_unique<Node>(args...);
    // Taken before the move below empties fresh; the object itself stays at the same address.
    Node& added = *fresh;
    std::unique_ptr<GameNode> replaced;
    {
        const std::lock_guard guard(m_lock);
        replaced = std::exchange(m_children[slot], std::move(fresh));
        // Only the new child is counted; the size of a replaced one is not subtracted.
        if (tracker != nullptr) countNew(added, *tracker);
    }
    return added;  // a replaced subtree is destroyed here, outside the lock
}

PostFlopPlayerActionNode& ChanceNode::addAction(CardValue card, std::uint8_t playerIdx, CFRNodeMemoryTracker* tracker) {
    return emplaceChild<PostFlopPlayerActionNode>(card, tracker, playerIdx);
}

ChanceNode& ChanceNode::addChanceNode(CardValue card, BoardCard boardCard, CFRNodeMemoryTracker* tracker) {
    return emplaceChild<ChanceNode>(card, tracker, boardCard);
}

TerminalNode& ChanceNode::addTerminalNode(CardValue card, CFRNodeMemoryTracker* tracker) {
    return emplaceChild<TerminalNode>(card, tracker);
}

}  // namespace Kestrune
