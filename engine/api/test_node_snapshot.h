// Test helper: everything a built tree's decision nodes hold, copied out in walk order, so two
// trees can be compared value by value.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune::testing {

// What one decision node holds.
struct NodeState {
    // The learning buffer's bit patterns (a 16-bit buffer is no array of floats, and equal bits is
    // what a comparison means); empty before the first solve.
    std::vector<std::uint32_t> buffer;
    std::vector<float> average;         // average strategy, action-major
};

inline void collectNodeStates(const GameNode& node, std::vector<NodeState>& out) {
    if (const auto* d = dynamic_cast<const PostFlopPlayerActionNode*>(&node)) {
        NodeState s;
        if (d->buffer() != nullptr) {
            s.buffer.resize(d->bufferLength());
            std::memcpy(s.buffer.data(), d->buffer(), d->bufferBytes());
            s.average.assign(d->regretSize(), 0.0f);
            allAverageStrategies(*d, s.average.data(), s.average.size());
        }
        out.push_back(std::move(s));
        for (const GameNode* child : d->actionNodes()) collectNodeStates(*child, out);
    } else if (const auto* c = dynamic_cast<const ChanceNode*>(&node)) {
        for (const auto& child : c->actionPtrs()) {
            if (child) collectNodeStates(*child, out);
        }
    }
}

// The solver must hold a tree.
inline std::vector<NodeState> snapshot(PostFlopGTOSolver& solver) {
    std::vector<NodeState> out;
    collectNodeStates(solver.rootNode(), out);
    return out;
}

}  // namespace Kestrune::testing
