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

// Reads an evaluator's tables from the two files saveTableFiles_C wrote, for a process that
// would otherwise generate them (about a second and a half on two cores; reading, checks
// included, saves most of that). The identifier list is read first, then the hand-rank table;
// each must be complete and pass its checksum. Answers 0 when both did: the evaluator is then generated exactly as
// after generateTableMultiThreaded (a tree build may release its table and it comes back from
// the identifier list). Answers 1 otherwise, with one line on the engine's log naming the file
// and the reason: the evaluator is then still not generated and may be generated as usual. A
// null evaluator or path answers 1. Not while a generation runs on the same evaluator.
int32_t openTableFiles_C(void* evaluator, const char* tablePath, const char* idsPath);

// Writes a generated evaluator's hand-rank table (about 124 MiB) and its Brotli-compressed
// identifier list to the two paths, each created or truncated. Answers 0 on success; 1 when the
// evaluator is not generated or a file cannot be written (one line on the engine's error log; a
// file may then be left partly written, so write to temporary names and rename them).
int32_t saveTableFiles_C(void* evaluator, const char* tablePath, const char* idsPath);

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
