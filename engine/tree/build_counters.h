// What a tree build (or a count of one) produced, and the memory the tree needs.
#pragma once

#include <cstdint>

namespace Kestrune {

// H is the acting player's number of hands and A the decision's number of actions. Only
// children of decision nodes are counted as nodes: the root and the children of chance nodes are
// not (their actions still add buffer and value bytes).
struct BuildCounters {
    // Sum of 8 x H x A: regret and strategy-sum floats; with 16-bit storage 4 x H x A + 8 x A
    // (the entries and a regret and a sum scale per action).
    std::uint64_t bufferBytes = 0;
    std::uint64_t decisionNodes = 0;  // decision children of decision nodes
    std::uint64_t chanceNodes = 0;    // chance children of decision nodes
    std::uint64_t terminalNodes = 0;  // leaf children of decision nodes
    std::uint64_t actionHandEntries = 0;  // sum of H x A: what a saved body's size follows

    BuildCounters& operator+=(const BuildCounters& o) noexcept {
        bufferBytes += o.bufferBytes;
        decisionNodes += o.decisionNodes;
        chanceNodes += o.chanceNodes;
        terminalNodes += o.terminalNodes;
        actionHandEntries += o.actionHandEntries;
        return *this;
    }
    bool operator==(const BuildCounters&) const = default;
};

// Bytes the tree needs: buffer bytes + 136 per decision node + 440 per chance node + 8 per
// terminal node. Node values are computed when a node is read, so they take no memory here.
constexpr std::uint64_t memoryEstimate(const BuildCounters& c) noexcept {
    return c.bufferBytes + 136 * c.decisionNodes + 440 * c.chanceNodes + 8 * c.terminalNodes;
}

}  // namespace Kestrune
