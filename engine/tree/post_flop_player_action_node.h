// A decision of one player: its actions, the amounts they commit, the children they lead to, and
// the player's learning state (regret and strategy sums).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/tree/cfr_node_buffer_memory_manager.h"
#include "engine/tree/cfr_node_memory_tracker.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/game_node.h"
#include "engine/base/spin_lock.h"

namespace Kestrune {

class TerminalNode;

// Memory is what limits the size of a solvable spot, so the node is 40 bytes and its actions,
// amounts and children share one heap block of 13 bytes per action with no spare capacity: an
// added action regrows the block by exactly one entry, unless the builder reserved the exact
// number of actions beforehand (one allocation instead of one per action).
//
// Thread-safety: every mutating operation holds the node's lock. The read accessors take no lock;
// they are meant for after the builder has finished the node (the builder adds all children of a
// node before it starts any work below it). Buffer contents are read and written under lock().
class PostFlopPlayerActionNode final : public GameNode {
public:
    static constexpr NodeKind kKind = NodeKind::PLAYER_ACTION;

    // playerIdx: 0 = OOP, 1 = IP; anything else throws std::invalid_argument
    // "player must be OOP Player or IP Player.".
    explicit PostFlopPlayerActionNode(std::uint8_t playerIdx);
    ~PostFlopPlayerActionNode() override;

    std::uint8_t playerIdx() const noexcept { return m_flags & kPlayerBit; }
    // H: the acting player's number of hands.
    std::uint16_t numberOfHands() const noexcept { return m_numberOfHands; }
    // A: the number of actions (and children).
    std::size_t numberOfActions() const noexcept { return m_numberOfActions; }
    // The actions in child order.
    std::span<const PostFlopActionsEnum> actions() const noexcept;
    // The children, owned by this node, in the order of actions().
    std::span<GameNode* const> actionNodes() const noexcept;
    // Per action, the acting player's total commitment on the street after it (0 for FOLD, CHECK).
    std::span<const std::uint32_t> bets() const noexcept;

    // Makes room for numberOfActions actions in total, so that adding them allocates nothing;
    // the caller then adds exactly that many, or the node keeps spare capacity. Never shrinks.
    // The growth is counted in tracker (may be null). Throws std::length_error beyond 65535 and
    // std::bad_alloc.
    void reserveActions(std::size_t numberOfActions, CFRNodeMemoryTracker* tracker = nullptr);
    // Actions the node has room for; equals numberOfActions() once its actions are all added.
    std::size_t actionCapacity() const noexcept { return m_actionCapacity; }

    // Sets H; called once by the builder after adding every action, before any buffer exists.
    void setNumberOfHands(std::uint16_t numberOfHands) noexcept { m_numberOfHands = numberOfHands; }

    // Each appends action, amount and a new child, and adds the child's object size and the
    // block's growth to tracker (the tree's statistics; null counts nothing). amount must fit in
    // 32 bits (std::out_of_range otherwise); after allocateBuffer no action may be added
    // (std::logic_error). Strong guarantee.
    PostFlopPlayerActionNode& addAction(PostFlopActionsEnum action, std::uint64_t amount, std::uint8_t childPlayerIdx,
                                        CFRNodeMemoryTracker* tracker = nullptr);
    ChanceNode& addChanceNode(PostFlopActionsEnum action, std::uint64_t amount, ChanceNode::BoardCard boardCard,
                              CFRNodeMemoryTracker* tracker = nullptr);
    TerminalNode& addTerminalNode(PostFlopActionsEnum action, std::uint64_t amount,
                                  CFRNodeMemoryTracker* tracker = nullptr);

    // A x H: the number of regrets (and of strategy sums).
    std::uint64_t regretSize() const noexcept { return std::uint64_t{m_numberOfActions} * m_numberOfHands; }

    // Hands per regret scale of a compressed buffer (the 16-bit kernels' block length).
    static constexpr std::uint64_t kRegretScaleBlock = 64;
    // Regret scales per action row of a compressed buffer.
    static constexpr std::uint64_t regretScaleBlocks(std::uint64_t hands) noexcept {
        return (hands + kRegretScaleBlock - 1) / kRegretScaleBlock;
    }

    // Floats of the learning buffer: 2 x A x H as floats; compressed, A x H (two 16-bit words per
    // entry pair) plus A x regretScaleBlocks(H) regret scales and A strategy-sum scales.
    static std::uint64_t bufferFloats(std::uint64_t actions, std::uint64_t hands, bool compressed) noexcept {
        return compressed ? actions * hands + actions * (regretScaleBlocks(hands) + 1) : 2 * actions * hands;
    }

    // Chooses 16-bit learning state for this node. Called by the builder with setNumberOfHands,
    // before the node is shared; ignored once the buffer exists.
    void setCompressedStorage(bool compressed) noexcept {
        if (m_buffer == nullptr) {
            m_flags = static_cast<std::uint8_t>(compressed ? m_flags | kCompressedBit : m_flags & ~kCompressedBit);
        }
    }
    // The learning buffer is (or will be) 16-bit.
    bool compressed() const noexcept { return (m_flags & kCompressedBit) != 0; }

    // Takes bufferFloats(A, H, compressed()) floats from buffers (the tree's block) the first time
    // and counts them in tracker (may be null); later calls do nothing. Throws std::bad_alloc when
    // the block has no room (see CFRNodeBufferMemoryManager).
    void allocateBuffer(CFRNodeBufferMemoryManager& buffers, CFRNodeMemoryTracker* tracker = nullptr);

    // The learning buffer; null before allocateBuffer. As floats: A x H regrets, then A x H
    // strategy sums, each laid out [action x H + hand]. Compressed (see cfr_kernels.h for the
    // encoding): A x regretScaleBlocks(H) regret scales [action x blocks + hand / kRegretScaleBlock],
    // A strategy-sum row scales, A x H int16 regrets, A x H uint16 strategy sums, the same layout.
    float* buffer() noexcept { return m_buffer; }
    const float* buffer() const noexcept { return m_buffer; }
    // Float entries; null before allocateBuffer and for a compressed buffer.
    float* regrets() noexcept { return floatBuffer(); }
    const float* regrets() const noexcept { return floatBuffer(); }
    float* strategySums() noexcept { return floatBuffer() == nullptr ? nullptr : m_buffer + regretSize(); }
    const float* strategySums() const noexcept { return floatBuffer() == nullptr ? nullptr : m_buffer + regretSize(); }
    // 16-bit entries and their scales; null before allocateBuffer and for a float buffer.
    float* regretScales() noexcept { return compressedAt(0); }
    const float* regretScales() const noexcept { return compressedAt(0); }
    float* sumScales() noexcept { return compressedAt(regretScaleCount()); }
    const float* sumScales() const noexcept { return compressedAt(regretScaleCount()); }
    std::int16_t* regrets16() noexcept {
        return reinterpret_cast<std::int16_t*>(compressedAt(regretScaleCount() + numberOfActions()));
    }
    const std::int16_t* regrets16() const noexcept {
        return reinterpret_cast<const std::int16_t*>(compressedAt(regretScaleCount() + numberOfActions()));
    }
    std::uint16_t* sums16() noexcept { return const_cast<std::uint16_t*>(std::as_const(*this).sums16()); }
    const std::uint16_t* sums16() const noexcept {
        const std::int16_t* r = regrets16();
        return r == nullptr ? nullptr : reinterpret_cast<const std::uint16_t*>(r + regretSize());
    }
    // bufferFloats of the node's mode once allocated, else 0.
    std::uint64_t bufferLength() const noexcept {
        return m_buffer == nullptr ? 0 : bufferFloats(m_numberOfActions, m_numberOfHands, compressed());
    }
    std::uint64_t bufferBytes() const noexcept { return bufferLength() * sizeof(float); }

    // Guards every member; held by all mutating operations and by buffer reads and updates.
    SpinLock& lock() const noexcept { return m_lock; }

private:
    static constexpr std::uint8_t kPlayerBit = 1;
    static constexpr std::uint8_t kCompressedBit = 2;

    float* floatBuffer() const noexcept { return compressed() ? nullptr : m_buffer; }
    std::size_t regretScaleCount() const noexcept {
        return std::size_t{m_numberOfActions} * regretScaleBlocks(m_numberOfHands);
    }
    // offset floats into a compressed buffer; null for a float buffer or none.
    float* compressedAt(std::size_t offset) const noexcept {
        return compressed() && m_buffer != nullptr ? m_buffer + offset : nullptr;
    }

    // Makes a Node(args...), appends it under the lock and counts it in tracker.
    template <typename Node, typename... Args>
    Node& addChild(PostFlopActionsEnum action, std::uint64_t amount, CFRNodeMemoryTracker* tracker, Args... args);

    // Appends one (action, amount, child) entry, taking ownership of child.
    void append(PostFlopActionsEnum action, std::uint64_t amount, GameNode* child, CFRNodeMemoryTracker* tracker);
    // Moves the entries into a block of exactly capacity entries.
    void relocate(std::size_t capacity, CFRNodeMemoryTracker* tracker);

    float* m_buffer = nullptr;
    // [GameNode* x capacity][std::uint32_t x capacity][PostFlopActionsEnum x capacity]
    std::byte* m_block = nullptr;
    std::uint16_t m_numberOfActions = 0;
    std::uint16_t m_actionCapacity = 0;
    std::uint16_t m_numberOfHands = 0;
    // The acting player (kPlayerBit) and the buffer's mode (kCompressedBit), in one byte: the node
    // has no room for another member.
    std::uint8_t m_flags;
    mutable SpinLock m_lock;
};

}  // namespace Kestrune
