// The body of a solution file: the learning state of every decision node of a built tree, in a
// fixed walk order, so that a tree rebuilt from the same spot can take it back.
//
// Walk order: depth first from the root; a decision node's record, then its children in action
// order; a chance node's children by card, 1 to 52, skipping empty slots. The tree builder is
// deterministic, so the same spot and isomorphism setting give the same order.
//
// Record of one decision node: u8 flags (1 = learning buffer, 2 = values, written only by format
// version 1, 4 = 16-bit buffer, 8 = regret scales per block of hands, only with 4), u16 A, u16 H,
// then
//   FULL:   with a buffer, A x H regrets and A x H strategy sums as f32; with flags 4 and 8 the
//           node's 16-bit buffer as it is in memory: A x ceil(H / 64) regret scales and A
//           strategy-sum scales (f32), A x H regrets (i16), A x H strategy sums (u16); with flag 4
//           alone (files of the first 16-bit layout) A regret scales instead of A x ceil(H / 64),
//           which the reader converts;
//   BROWSE: with a buffer, a bit per hand (hand h in byte h / 8, bit h % 8: the hand has a
//           strategy), then the average strategy of the first A - 1 actions, (A - 1) x H in units
//           of 1/65535 (u16); the last action takes the rest of 65535;
//   both:   with values (format version 1), H expected values as bfloat16 words, which the reader
//           skips: values are computed when a node is read.
// A and H let the reader refuse a body that does not belong to the rebuilt tree.
#pragma once

#include <cstdint>

#include "engine/storage/solution_file.h"

namespace Kestrune {

class GameNode;
struct NodeMemory;

struct SolutionBodySize {
    std::uint64_t decisionNodes = 0;
    std::uint64_t bytes = 0;
};

// The body size of the tree under root for kind. O(nodes).
SolutionBodySize solutionBodySize(const GameNode& root, SolutionKind kind);

// Streams the body of the tree under root into out. No solve may run on the tree meanwhile.
void writeSolutionBody(const GameNode& root, SolutionKind kind, SolutionFileWriter& out);

// Reads a body into the tree under root. With fill null only checks that the body matches the
// tree's shape (node for node: A, H, flags) and writes nothing; with fill set it allocates each
// decision node's buffers from fill where the record has them (its block must be ready) and
// fills them: FULL exactly (a FULL record in another storage mode than the node's is refused,
// also when only checking), BROWSE as strategy sums equal to the stored average strategy (regrets
// 1 where the hand has a strategy, so the average reads back as stored), which cannot resume.
// With fill null nothing is allocated, so the check can run before the tree is given buffers.
// Throws SolutionFileError when the body does not match the tree; std::bad_alloc when the
// buffers do not fit.
void readSolutionBody(GameNode& root, SolutionKind kind, SolutionFileReader& in, NodeMemory* fill);

}  // namespace Kestrune
