#include "engine/api/solver_c.h"

#include <new>
#include <stdexcept>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/solving/xoroshiro128_plus.h"
#include "engine/tree/log.h"

using Kestrune::Log;

extern "C" {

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
    try {
        return new Kestrune::PostFlopGTOSolver(*evaluator, *generator);
    } catch (...) {
        Log::error("New PostFlopGTOSolver Error: ");
        return nullptr;
    }
}

void deletePostFlopGTOSolver_C(Kestrune::PostFlopGTOSolver* solver) { delete solver; }

uint64_t buildPostFlopTree_C(Kestrune::PostFlopGTOSolver* solver, const PostFlopSpotRecord_C* record,
                             bool useIsomorphism, void (*errorCallback)(bool outOfMemory)) {
    if (solver == nullptr) return 0;
    constexpr const char* kLine = "Tree Building Error: ";
    Kestrune::PostFlopStartingGameState state;
    try {
        if (record == nullptr) throw std::invalid_argument("spot record is null");
        state = Kestrune::startingStateFromRecord(*record);
    } catch (...) {
        Log::error(kLine);
        return 0;
    }
    try {
        return solver->buildTree(state, useIsomorphism);
    } catch (const std::bad_alloc&) {
        Log::error(kLine);
        if (errorCallback != nullptr) errorCallback(true);
    } catch (...) {
        Log::error(kLine);
        if (errorCallback != nullptr) errorCallback(false);
    }
    return 0;
}

uint64_t estimateGameTreeSize_C(Kestrune::PostFlopGTOSolver* solver, const PostFlopSpotRecord_C* record,
                                bool useIsomorphism, void (*errorCallback)()) {
    if (solver == nullptr) return 0;
    try {
        if (record == nullptr) throw std::invalid_argument("spot record is null");
        return solver->estimateTreeSize(Kestrune::startingStateFromRecord(*record), useIsomorphism);
    } catch (...) {
        Log::error("Tree Size Estimation Error: ");
        if (errorCallback != nullptr) errorCallback();
    }
    return 0;
}

void cancelTreeSizeEstimation_C(Kestrune::PostFlopGTOSolver* solver) {
    if (solver == nullptr) return;
    try {
        solver->cancelTreeSizeEstimation();
    } catch (...) {
        Log::error("Cancel Tree Size Estimation Error: ");
    }
}

}  // extern "C"
