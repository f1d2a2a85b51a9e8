// Flat entry points for solving: start a solve on its own thread, stop it, read its state.
//
// Every one of them may be called from any thread at any time (they touch atomic state only,
// except the start). No exception ever leaves.
#pragma once

#include <cstdint>

namespace Kestrune {
class PostFlopGTOSolver;
}  // namespace Kestrune

extern "C" {

// One progress report of a solve. A figure not known yet is flagged as such, never given a
// stand-in value.
typedef struct SolveProgress_C {
    // The tree's last measured exploitability (% of the starting pot), when exploitabilityMeasured;
    // a measurement of an earlier solve on the same tree counts. Otherwise 0.
    double exploitability;
    bool exploitabilityMeasured;
    // Seconds the solve still needs to reach its target, when remainingEstimated (the solve has
    // made an estimate, or has reached its target: 0). Otherwise 0.
    double remainingSeconds;
    bool remainingEstimated;
    // The solve's last report.
    bool finished;
} SolveProgress_C;

// (user, the report, valid for the call only), on the solve thread.
typedef void (*SolveProgressCallback_C)(void* user, const SolveProgress_C* progress);
// Called when the solve fails; outOfMemory tells an allocation failure, message says what went
// wrong (valid for the call only).
typedef void (*SolveErrorCallback_C)(void* user, bool outOfMemory, const char* message);

// Starts solving the built tree on a new detached thread, with the vector kernels, until the
// exploitability is within 0.01 of target (% of the pot; 0 = until stopped) or a stop request.
// Returns once the thread has started. Both callbacks receive user. Exactly one of the final
// progress report (finished = true) and errorCallback ends every started solve, and it is the
// solve's last call: once it returns, the solve touches neither the solver nor user again.
// Failures: "Solve Post Flop Error: ..." on the solver's error lines and errorCallback on the solve
// thread; a solve that cannot start ("Solver Post Flop Error: ...") calls errorCallback on the
// calling thread before returning. Null solver: returns at once.
void solvePostFlop_C(Kestrune::PostFlopGTOSolver* solver, SolveProgressCallback_C progressCallback,
                     SolveErrorCallback_C errorCallback, void* user, double target);

// solvePostFlop_C that also stops after maxIterations iterations in total on the tree (0 = no limit)
// and takes the vector switch (false: the scalar kernels, for comparisons).
void solvePostFlopLimited_C(Kestrune::PostFlopGTOSolver* solver, SolveProgressCallback_C progressCallback,
                            SolveErrorCallback_C errorCallback, void* user, double target, uint64_t maxIterations,
                            bool vectorSwitch);

// Asks a running solve to stop after its current iteration. Answers whether no solve was running
// (the exited flag before the request). Null solver: true.
bool stopPostFlopSolver_C(Kestrune::PostFlopGTOSolver* solver);

// Last measured exploitability (% of the starting pot); the largest finite double before any
// measurement. Null solver: 100.
double getExploitability_C(Kestrune::PostFlopGTOSolver* solver);

// Whether anything has been measured on the solver's tree; if so, writes the last measurement
// (% of the starting pot) to *exploitability. One atomic read. Null solver or null exploitability:
// false.
bool getMeasuredExploitability_C(Kestrune::PostFlopGTOSolver* solver, double* exploitability);

// The stop flag: a stop was requested or no solve has started. Null solver: false.
bool getSolverExitFlag_C(Kestrune::PostFlopGTOSolver* solver);

// No solve is running. Null solver: false.
bool getSolverExited_C(Kestrune::PostFlopGTOSolver* solver);

// Iterations run on the built tree so far. Null solver: 0.
uint64_t getSolverIterations_C(Kestrune::PostFlopGTOSolver* solver);

}  // extern "C"
