#include "engine/api/node_locks_c.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/api/error_buffer.h"
#include "engine/api/post_flop_gto_solver.h"

using Kestrune::detail::guardedWithError;

extern "C" {

bool setNodeLock_C(Kestrune::PostFlopGTOSolver* solver, const NodeLock_C* lock, bool keepMeasurement, char* error,
                   size_t errorCapacity) {
    return guardedWithError(error, errorCapacity, [&] {
        if (solver == nullptr) throw std::invalid_argument("no solver");
        if (lock == nullptr || lock->lockedCombos == nullptr || (lock->path == nullptr && lock->pathLength != 0) ||
            (lock->frequencies == nullptr && lock->actionCount != 0)) {
            throw std::invalid_argument("the lock is incomplete");
        }
        if (lock->actionCount > 65535) throw std::invalid_argument("a decision node has at most 65535 actions");
        Kestrune::PostFlopGTOSolver::NodeLockRequest request;
        request.path.assign(lock->path, lock->path + lock->pathLength);
        request.locked.assign(lock->lockedCombos, lock->lockedCombos + Kestrune::kNumCombinations);
        request.actions = lock->actionCount;
        request.frequencies.assign(lock->frequencies,
                                   lock->frequencies + Kestrune::kNumCombinations * lock->actionCount);
        solver->setNodeLock(request, keepMeasurement);
    });
}

bool clearNodeLock_C(Kestrune::PostFlopGTOSolver* solver, const uint64_t* path, uint64_t pathLength, bool* removed,
                     char* error, size_t errorCapacity) {
    if (removed != nullptr) *removed = false;
    return guardedWithError(error, errorCapacity, [&] {
        if (solver == nullptr) throw std::invalid_argument("no solver");
        if (path == nullptr && pathLength != 0) throw std::invalid_argument("the path is missing");
        const bool was = solver->clearNodeLock({path, static_cast<std::size_t>(pathLength)});
        if (removed != nullptr) *removed = was;
    });
}

bool resetSolverState_C(Kestrune::PostFlopGTOSolver* solver, char* error, size_t errorCapacity) {
    return guardedWithError(error, errorCapacity, [&] {
        if (solver == nullptr) throw std::invalid_argument("no solver");
        solver->resetLearningState();
    });
}

}  // extern "C"
