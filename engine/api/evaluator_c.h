// Flat entry points for the hand evaluator: create and release it, and generate its lookup table
// in the background.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called once when a background generation ends: 0 on success, 1 on any failure; user is the
// pointer given with it.
typedef void (*LookUpTableCallback_C)(void* user, int32_t code);

// A new evaluator with nothing generated, owned by the caller (release with deleteTwoPlusTwo_C);
// null if it cannot be allocated (about 138 MB). The handle points to the evaluator's
// HandEvaluatorAbstractAdapter, the type the other entry points take it as.
void* newTwoPlusTwo_C(void);

// Destroys an evaluator from newTwoPlusTwo_C; null does nothing. No generation may be running.
void deleteTwoPlusTwo_C(void* evaluator);

// Starts generating the evaluator's table on a detached thread and returns at once. The worker
// uses one thread per hardware thread and calls callback(0) on success or callback(1) on failure
// on the worker thread (one thread when the platform reports no count), with user. A null
// evaluator does nothing and never calls back; a null callback is not called. The evaluator must
// outlive the generation, and nothing may walk its table before the callback reported 0.
void generateTableMultiThreaded(void* evaluator, LookUpTableCallback_C callback, void* user);

#ifdef __cplusplus
}  // extern "C"

#include <cstddef>

namespace Kestrune {

class HandEvaluatorAbstractAdapter;

// The evaluator behind a handle from newTwoPlusTwo_C (null for null).
HandEvaluatorAbstractAdapter* handEvaluatorFromHandle(void* evaluator) noexcept;

namespace detail {
// generateTableMultiThreaded with the worker's thread count given instead of read from the
// hardware.
void startTableGeneration(void* evaluator, LookUpTableCallback_C callback, void* user, std::size_t threadCount);
}  // namespace detail

}  // namespace Kestrune
#endif
