// Flat entry points for node locks: fix the strategy of some or all hands at a decision node and
// solve the rest of the game against it; and starting the learning state over.
//
// As everywhere at this boundary, no exception leaves: failures answer false and write the
// reason, one line, into the caller's error buffer (NUL-terminated, cut to its capacity).
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

namespace Kestrune {
class PostFlopGTOSolver;
}  // namespace Kestrune

extern "C" {

// One node's lock: the node as a node query names it, and for every combination the lock names
// (by canonical index) the frequency of each of the node's actions. Arrays belong to the caller.
typedef struct NodeLock_C {
    const uint64_t* path;
    uint64_t pathLength;
    const uint8_t* lockedCombos;  // 1326 flags
    const double* frequencies;    // 1326 x actionCount, entry c x actionCount + a
    uint64_t actionCount;
} NodeLock_C;

// Sets (or replaces) the lock of the node lock->path leads to; a running solve plays it from its
// next iteration. Unless keepMeasurement, the tree's exploitability counts as not measured until
// the next measurement. False with the reason when there is no tree, the path does not lead to a
// decision node, the frequencies do not fit the node (count, sign, sum), the lock names no hand
// of the acting player's range there, or another locked path names the same decision; nothing
// changes then.
bool setNodeLock_C(Kestrune::PostFlopGTOSolver* solver, const NodeLock_C* lock, bool keepMeasurement, char* error,
                   size_t errorCapacity);

// Removes the lock set with exactly this path; *removed (may be null) tells whether there was one.
// False with the reason only for a null solver.
bool clearNodeLock_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength, bool* removed,
                     char* error, size_t errorCapacity);

// Regrets, strategy sums, iteration count and exploitability of the built tree as right after the
// build; locks are kept. False with the reason without a tree, while a solve runs and for a tree
// opened from a browse file.
bool resetSolverState_C(Kestrune::PostFlopGTOSolver* solver, char* error, size_t errorCapacity);

}  // extern "C"
