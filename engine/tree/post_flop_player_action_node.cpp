/*
 * Stores a decision node's entries as three parallel arrays cut from one heap block, and takes its
 * learning buffer from a shared manager. An add call builds the child first, then locks the node,
 * checks the limits and appends, with relocate growing the block when it is full. The second and
 * third arrays start at offsets that depend on the capacity, not on the count, so code that
 * reaches them passes the capacity the block was made with. allocateBuffer sizes the buffer from
 * the action and hand counts, so both must be final before it runs.
 */
#include "engine/tree/post_flop_player_action_node.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/base/aligned_array.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

constexpr std::size_t kBytesPerAction = sizeof(GameNode*) + sizeof(std::uint32_t) + sizeof(PostFlopActionsEnum);

GameNode** childrenOf(std::byte* block) noexcept { return reinterpret_cast<GameNode**>(block); }
// The arrays run from the widest element to the narrowest, so none needs padding. With 8-byte
// pointers and capacity 3, children start at byte 0, amounts at 24, actions at 36, and the block
// ends at 39.
std::uint32_t* betsOf(std::byte* block, std::size_t n) noexcept {
    return reinterpret_cast<std::uint32_t*>(block + n * sizeof(GameNode*));
}
PostFlopActionsEnum* actionsOf(std::byte* block, std::size_t n) noexcept {
    return reinterpret_cast<PostFlopActionsEnum*>(block + n * (sizeof(GameNode*) + sizeof(std::uint32_t)));
}

// Runs in the member initializer, so a bad index throws before the node exists. The result becomes
// the whole flag byte, which leaves the compressed bit clear.
std::uint8_t checkedPlayer(std::uint8_t playerIdx) {
    if (playerIdx > 1) throw std::invalid_argument("player must be OOP Player or IP Player.");
    return playerIdx;
}

}  // namespace

PostFlopPlayerActionNode::PostFlopPlayerActionNode(std::uint8_t playerIdx)
    : GameNode(NodeKind::PLAYER_ACTION), m_flags(checkedPlayer(playerIdx)) {}

// The statistics are not touched here: the tree's owner resets them once the tree is gone.
PostFlopPlayerActionNode::~PostFlopPlayerActionNode() {
    GameNode** children = childrenOf(m_block);
    // Deleting a child runs its own destructor, so the subtree is released recursively. m_buffer
    // is left alone because its memory belongs to the buffer manager.
    for (std::size_t k = 0; k < m_numberOfActions; ++k) delete children[k];
    ::operator delete(m_block);
}

std::span<const PostFlopActionsEnum> PostFlopPlayerActionNode::actions() const noexcept {
    if (m_block == nullptr) return {};
    return {actionsOf(m_block, m_actionCapacity), m_numberOfActions};
}

std::span<GameNode* const> PostFlopPlayerActionNode::actionNodes() const noexcept {
    if (m_block == nullptr) return {};
    return {childrenOf(m_block), m_numberOfActions};
}

std::span<const std::uint32_t> PostFlopPlayerActionNode::bets() const noexcept {
    if (m_block == nullptr) return {};
    return {betsOf(m_block, m_actionCapacity), m_numberOfActions};
}

// The caller holds the lock and passes a capacity no smaller than the current count. The new block
// is obtained before anything changes, so a failed allocation leaves the node as it was.
void PostFlopPlayerActionNode::relocate(std::size_t capacity, CFRNodeMemoryTracker* tracker) {
    const std::size_t n = m_numberOfActions;
    auto* block = static_cast<std::byte*>(::operator new(capacity * kBytesPerAction));
    // A first allocation has a null m_block, which must not reach memcpy.
    if (n > 0) {
        std::memcpy(childrenOf(block), childrenOf(m_block), n * sizeof(GameNode*));
        std::memcpy(betsOf(block, capacity), betsOf(m_block, m_actionCapacity), n * sizeof(std::uint32_t));
        std::memcpy(actionsOf(block, capacity), actionsOf(m_block, m_actionCapacity), n * sizeof(PostFlopActionsEnum));
    }
    ::operator delete(m_block);
    // Both sizes are reported while m_actionCapacity still holds the old value; growing from 2 to
    // 3 actions passes 26 and 39 bytes.
    if (tracker != nullptr) {
        tracker->newPostFlopPlayerActionDynamic(m_actionCapacity * kBytesPerAction, capacity * kBytesPerAction);
    }
    m_block = block;
    m_actionCapacity = static_cast<std::uint16_t>(capacity);
}

void PostFlopPlayerActionNode::reserveActions(std::size_t numberOfActions, CFRNodeMemoryTracker* tracker) {
    if (numberOfActions > std::numeric_limits<std::uint16_t>::max()) {
        throw std::length_error("a decision node holds at most 65535 actions");
    }
    const std::lock_guard guard(m_lock);
    if (numberOfActions > m_actionCapacity) relocate(numberOfActions, tracker);
}

void PostFlopPlayerActionNode::append(PostFlopActionsEnum action, std::uint64_t amount, GameNode* child,
                                      CFRNodeMemoryTracker* tracker) {
    const std::size_t n = m_numberOfActions;
    // Growing comes before any write, and the count rises last, so a failed allocation leaves the
    // visible entries untouched.
    if (n == m_actionCapacity) relocate(n + 1, tracker);
    childrenOf(m_block)[n] = child;
    betsOf(m_block, m_actionCapacity)[n] = static_cast<std::uint32_t>(amount);
    actionsOf(m_block, m_actionCapacity)[n] = action;
    m_numberOfActions = static_cast<std::uint16_t>(n + 1);
}

namespace {

// Must run under the node's lock and before append, whose cast to 32 bits relies on it: 4294967295
// passes, 4294967296 throws. A new action after allocation would also shift the rows of a buffer
// already sized for fewer.
void checkAddable(std::uint64_t amount, std::size_t numberOfActions, const float* buffer) {
    if (amount > std::numeric_limits<std::uint32_t>::max()) {
        throw std::out_of_range("bet amount " + std::to_string(amount) + " does not fit in 32 bits");
    }
    if (numberOfActions == std::numeric_limits<std::uint16_t>::max()) {
        throw std::length_error("a decision node holds at most 65535 actions");
    }
    if (buffer != nullptr) throw std::logic_error("actions cannot be added once the node's buffer exists");
}

// The overloads select the tracker's counter from the child's static type, which lets addChild
// stay generic.
void countNew(const PostFlopPlayerActionNode&, CFRNodeMemoryTracker& t) noexcept { t.newPostFlopPlayerActionNode(); }
void countNew(const ChanceNode&, CFRNodeMemoryTracker& t) noexcept { t.newChanceNode(); }
void countNew(const TerminalNode&, CFRNodeMemoryTracker& t) noexcept { t.newTerminalNode(); }

}  // namespace

template <typename Node, typename... Args>
Node& PostFlopPlayerActionNode::addChild(PostFlopActionsEnum action, std::uint64_t amount,
                                         CFRNodeMemoryTracker* tracker, Args... args) {
    // The child is constructed outside the spin lock to keep the locked section short. Until
    // release, the unique_ptr frees it if a check or the block's growth throws.
    auto child = std::make_unique<Node>(args...);
    const std::lock_guard guard(m_lock);
    checkAddable(amount, m_numberOfActions, m_buffer);
    append(action, amount, child.get(), tracker);
    // Counted only after append has succeeded, so a refused child never shows in the statistics.
    if (tracker != nullptr) countNew(*child, *tracker);
    return *child.release();
}

PostFlopPlayerActionNode& PostFlopPlayerActionNode::addAction(PostFlopActionsEnum action, std::uint64_t amount,
                                                              std::uint8_t childPlayerIdx,
                                                              CFRNodeMemoryTracker* tracker) {
    return addChild<PostFlopPlayerActionNode>(action, amount, tracker, childPlayerIdx);
}

ChanceNode& PostFlopPlayerActionNode::addChanceNode(PostFlopActionsEnum action, std::uint64_t amount,
                                                    ChanceNode::BoardCard boardCard, CFRNodeMemoryTracker* tracker) {
    return addChild<ChanceNode>(action, amount, tracker, boardCard);
}

TerminalNode& PostFlopPlayerActionNode::addTerminalNode(PostFlopActionsEnum action, std::uint64_t amount,
                                                        CFRNodeMemoryTracker* tracker) {
    return addChild<TerminalNode>(action, amount, tracker);
}

void PostFlopPlayerActionNode::allocateBuffer(CFRNodeBufferMemoryManager& buffers, CFRNodeMemoryTracker* tracker) {
    const std::lock_guard guard(m_lock);
    if (m_buffer != nullptr) return;
    const std::uint64_t floats = bufferFloats(m_numberOfActions, m_numberOfHands, compressed());
    // If the manager throws, m_buffer stays null and the tracker is not reached, so the call can
    // be repeated.
    m_buffer = buffers.allocate(floats);
    if (tracker != nullptr) tracker->newPostFlopPlayerActionRange(0, floats * sizeof(float));
}

}  // namespace Kestrune
