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

// Abstract base of PostFlopPlayerActionNode, ChanceNode and TerminalNode. Tree walks tell the
// kinds apart by dynamic type test. A node owns its children exclusively; destroying it destroys
// its whole subtree.
class GameNode {
public:
    virtual ~GameNode() = default;
    GameNode(const GameNode&) = delete;
    GameNode& operator=(const GameNode&) = delete;

protected:
    GameNode() = default;
};

}  // namespace Kestrune
