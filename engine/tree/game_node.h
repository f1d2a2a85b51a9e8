// The base of every game-tree node, and the action kinds of decision nodes.
#pragma once

#include <cstdint>

namespace Kestrune {

// What a child of a decision node represents. SHORT_ALL_IN is never produced by the tree
// builder; it belongs to the interface's vocabulary.
enum class PostFlopActionsEnum : std::uint8_t {
    FOLD = 0,
    CHECK = 1,
    CALL = 2,
    BET = 3,
    SHORT_ALL_IN = 4,
    RAISE = 5,
    ALL_IN = 6,
};

// Which of the three node classes a GameNode is.
enum class NodeKind : std::uint8_t {
    PLAYER_ACTION = 0,  // PostFlopPlayerActionNode
    CHANCE = 1,         // ChanceNode
    TERMINAL = 2,       // TerminalNode
};

// Abstract base of PostFlopPlayerActionNode, ChanceNode and TerminalNode. Tree walks tell the
// kinds apart by the tag every node carries (one load, where a type test per kind would walk the
// type information at every visit) and then cast statically. A node owns its children
// exclusively; destroying it destroys its whole subtree.
class GameNode {
public:
    virtual ~GameNode() = default;
    GameNode(const GameNode&) = delete;
    GameNode& operator=(const GameNode&) = delete;

    NodeKind kind() const noexcept { return m_kind; }

protected:
    explicit GameNode(NodeKind kind) noexcept : m_kind(kind) {}

private:
    const NodeKind m_kind;
};

// node as the class its tag names (Node::kKind); nullptr for a null node or one of another kind.
template <typename Node>
Node* nodeCast(GameNode* node) noexcept {
    return node != nullptr && node->kind() == Node::kKind ? static_cast<Node*>(node) : nullptr;
}
template <typename Node>
const Node* nodeCast(const GameNode* node) noexcept {
    return node != nullptr && node->kind() == Node::kKind ? static_cast<const Node*>(node) : nullptr;
}

}  // namespace Kestrune
