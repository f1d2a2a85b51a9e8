// Everything a tree's nodes take their memory from and count it into.
#pragma once

#include "engine/base/log.h"
#include "engine/tree/cfr_node_buffer_memory_manager.h"
#include "engine/tree/cfr_node_memory_tracker.h"

namespace Kestrune {

// One per solver: its node blocks and its statistics. Nodes hold no pointer to it; the builder
// and the walks pass it to the node operations that allocate or count.
struct NodeMemory {
    // log: where the blocks' lines go (must outlive this); null: the process sink.
    explicit NodeMemory(const LogSink* log = nullptr) noexcept : buffers(log) {}

    // Regrets and strategy sums (bufferFloats per decision node).
    CFRNodeBufferMemoryManager buffers;
    CFRNodeMemoryTracker tracker;
};

}  // namespace Kestrune
