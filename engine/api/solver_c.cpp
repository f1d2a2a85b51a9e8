#include "engine/api/solver_c.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/solving/vector_kernels.h"
#include "engine/solving/xoroshiro128_plus.h"
#include "engine/base/log.h"

using Kestrune::Log;

extern "C" {

bool checkKernelTarget_C(const char* value, char* error, size_t errorCapacity) {
    std::string problem;
    try {
        problem = Kestrune::kernelTargetProblem(value != nullptr ? value : "");
    } catch (...) {
        problem = "the kernel targets could not be listed";
    }
    if (error != nullptr && errorCapacity > 0) {
        const std::size_t n = std::min(errorCapacity - 1, problem.size());
        std::memcpy(error, problem.data(), n);
        error[n] = '\0';
    }
    return problem.empty();
}

void applyKernelTargetSetting_C() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* value = std::getenv("KESTRUNE_TARGET");
        if (value == nullptr || *value == '\0') return;
        try {
            Kestrune::forceKernelTarget(value);
            Log::info(std::string("Vector kernels forced to ") + value + " (KESTRUNE_TARGET)");
        } catch (const std::exception& e) {
            Log::error(std::string("KESTRUNE_TARGET: ") + e.what() + "; the best target runs instead");
        }
    });
}

Kestrune::PRNGAbstractAdapter* newXoroshiro128Plus_C() {
    try {
        return new Kestrune::Xoroshiro128Plus(Kestrune::Xoroshiro128Plus::fromClocks());
    } catch (...) {
        Log::error("New Xoroshiro128Plus Error: ");
        return nullptr;
    }
}

void deleteXorosiro128Plus_C(Kestrune::PRNGAbstractAdapter* generator) { delete generator; }

Kestrune::PostFlopGTOSolver* newPostFlopGTOSolver_C(const Kestrune::HandEvaluatorAbstractAdapter* evaluator,
                                                    Kestrune::PRNGAbstractAdapter* generator) {
    if (evaluator == nullptr || generator == nullptr) return nullptr;
    applyKernelTargetSetting_C();
    try {
        return new Kestrune::PostFlopGTOSolver(*evaluator, *generator);
    } catch (...) {
        Log::error("New PostFlopGTOSolver Error: ");
        return nullptr;
    }
}

void deletePostFlopGTOSolver_C(Kestrune::PostFlopGTOSolver* solver) { delete solver; }

void setSolverLog_C(Kestrune::PostFlopGTOSolver* solver, LogCallback_C write, void* user) {
    if (solver != nullptr) solver->log().redirect(write, user);
}

void setProcessLog_C(LogCallback_C write, void* user) { Log::process().redirect(write, user); }

uint64_t buildPostFlopTree_C(Kestrune::PostFlopGTOSolver* solver, const PostFlopSpotRecord_C* record,
                             bool useIsomorphism, TreeBuildErrorCallback_C errorCallback, void* user) {
    if (solver == nullptr) return 0;
    const std::string kLine = "Tree Building Error: ";
    Kestrune::PostFlopStartingGameState state;
    // Conversion has a try block of its own so that its failures are logged but never reach
    // errorCallback. A null record is thrown into the same handler and so gets the same line
    // format as any other unusable record.
    try {
        if (record == nullptr) throw std::invalid_argument("spot record is null");
        state = Kestrune::startingStateFromRecord(*record);
    } catch (const std::exception& e) {
        solver->log().error(kLine + e.what());
        return 0;
    }
    try {
        return solver->buildTree(state, useIsomorphism);
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of the next one: std::bad_alloc is itself a std::exception,
        // and caught there it would be reported with outOfMemory false. The handlers log before
        // calling back, then fall through to the final return of 0.
        solver->log().error(kLine + "out of memory");
        if (errorCallback != nullptr) errorCallback(user, true, "out of memory");
    } catch (const std::exception& e) {
        solver->log().error(kLine + e.what());
        if (errorCallback != nullptr) errorCallback(user, false, e.what());
    } catch (...) {
        solver->log().error(kLine + "unknown exception");
        if (errorCallback != nullptr) errorCallback(user, false, "unknown exception");
    }
    return 0;
}

uint64_t estimateGameTreeSize_C(Kestrune::PostFlopGTOSolver* solver, const PostFlopSpotRecord_C* record,
                                bool useIsomorphism, TreeSizeEstimationErrorCallback_C errorCallback, void* user) {
    if (solver == nullptr) return 0;
    try {
        if (record == nullptr) throw std::invalid_argument("spot record is null");
        // Conversion shares this try block, so unlike in the build, a null or unusable record also
        // reaches errorCallback.
        return solver->estimateTreeSize(Kestrune::startingStateFromRecord(*record), useIsomorphism);
    } catch (const std::exception& e) {
        solver->log().error(std::string("Tree Size Estimation Error: ") + e.what());
        if (errorCallback != nullptr) errorCallback(user, e.what());
    } catch (...) {
        solver->log().error("Tree Size Estimation Error: unknown exception");
        if (errorCallback != nullptr) errorCallback(user, "unknown exception");
    }
    return 0;
}

void cancelTreeSizeEstimation_C(Kestrune::PostFlopGTOSolver* solver) {
    if (solver == nullptr) return;
    try {
        solver->cancelTreeSizeEstimation();
    } catch (...) {
        solver->log().error("Cancel Tree Size Estimation Error: ");
    }
}

}  // extern "C"
