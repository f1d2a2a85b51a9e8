// Flat entry points for engine objects, tree building and tree-size estimation.
//
// Nothing but plain values, pointers and function pointers crosses here, and no exception ever
// leaves: a failure writes one line to standard error, calls the caller's error callback (where
// there is one) and answers a neutral value. Objects handed out are owned by the caller, who gives
// them back to the matching delete function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/spot_record.h"

namespace Kestrune {
class HandEvaluatorAbstractAdapter;
class PostFlopGTOSolver;
class PRNGAbstractAdapter;
}  // namespace Kestrune

extern "C" {

// Called when a build fails: outOfMemory tells an allocation failure, message says what went
// wrong (valid for the call only), user is the pointer given with the callback.
typedef void (*TreeBuildErrorCallback_C)(void* user, bool outOfMemory, const char* message);
// Called when an estimation fails, with what went wrong and the caller's pointer.
typedef void (*TreeSizeEstimationErrorCallback_C)(void* user, const char* message);
// Receives one log line (no newline, valid for the call only): level 0 information, 1 error.
typedef void (*LogCallback_C)(void* user, int32_t level, const char* line);

// KESTRUNE_TARGET, the vector kernels' instruction set forced for measurements ("avx512", "avx2",
// "sse4", "ssse3", "scalar"; unset or empty: the best the processor runs). checkKernelTarget_C
// answers whether value (null: unset) can be forced here, and if not writes why into error
// (NUL-terminated, cut to errorCapacity). applyKernelTargetSetting_C reads the variable once per
// process and forces its target (a value checkKernelTarget_C refuses is left unapplied, so the
// front ends check it first and refuse to start); newPostFlopGTOSolver_C calls it, so every solve
// runs the forced target.
bool checkKernelTarget_C(const char* value, char* error, size_t errorCapacity);
void applyKernelTargetSetting_C();

// A xoroshiro128+ generator seeded from the clocks; null (after a line on standard error) when
// it cannot be allocated.
Kestrune::PRNGAbstractAdapter* newXoroshiro128Plus_C();
// Destroys a generator from newXoroshiro128Plus_C; null does nothing.
void deleteXorosiro128Plus_C(Kestrune::PRNGAbstractAdapter* generator);

// A solver that keeps evaluator and generator (both must outlive it); null when either is null or
// the solver cannot be allocated. The evaluator's table need not be generated for estimation.
Kestrune::PostFlopGTOSolver* newPostFlopGTOSolver_C(const Kestrune::HandEvaluatorAbstractAdapter* evaluator,
                                                    Kestrune::PRNGAbstractAdapter* generator);
// Destroys a solver and its tree; null does nothing. No operation may be running on it.
void deletePostFlopGTOSolver_C(Kestrune::PostFlopGTOSolver* solver);

// Sends every later line of solver (timings, statistics, the error lines of the entry points) to
// write(user, ...); a null write restores standard output and standard error. Any thread; null
// solver does nothing.
void setSolverLog_C(Kestrune::PostFlopGTOSolver* solver, LogCallback_C write, void* user);

// The same for the lines that belong to no solver (lookup-table generation).
void setProcessLog_C(LogCallback_C write, void* user);

// Builds the tree of the spot record (isomorphism if asked) and answers the bytes it needs.
// On failure: "Tree Building Error: " and what went wrong on the solver's error lines, and 0;
// errorCallback (if set) is called on the calling thread with user, true for an out-of-memory
// failure outside the parallel expansion and false for any other failure of the build, but not
// for a record that cannot be converted. Null solver: 0.
uint64_t buildPostFlopTree_C(Kestrune::PostFlopGTOSolver* solver, const PostFlopSpotRecord_C* record,
                             bool useIsomorphism, TreeBuildErrorCallback_C errorCallback, void* user);

// Estimated bytes of the spot's tree, 0 when cancelled. On any failure: "Tree Size Estimation
// Error: " and what went wrong on the solver's error lines, errorCallback (if set) with user on
// the calling thread, 0. Null solver: 0 without callback.
uint64_t estimateGameTreeSize_C(Kestrune::PostFlopGTOSolver* solver, const PostFlopSpotRecord_C* record,
                                bool useIsomorphism, TreeSizeEstimationErrorCallback_C errorCallback, void* user);

// Makes an estimation running on solver answer 0. Callable from any thread; null does nothing.
void cancelTreeSizeEstimation_C(Kestrune::PostFlopGTOSolver* solver);

}  // extern "C"
