/*
 * Starts a solve on a detached thread, passes its progress and failures to C callbacks, and
 * answers questions about the solver's state. The starting call claims the solver first and then
 * launches the thread, which runs the solve to its end. Failures go to the solver's log and then
 * to the error callback, on the calling thread if the start fails and on the solve thread
 * afterwards. The thread keeps using solver and user after the starting call has returned, so both
 * must outlive the solve.
 */
#include "engine/api/solve_c.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/base/log.h"

namespace {

void runSolve(Kestrune::PostFlopGTOSolver* solver, SolveProgressCallback_C progressCallback,
              SolveErrorCallback_C errorCallback, void* user, double target, uint64_t maxIterations,
              bool vectorSwitch) {
    // Stays empty when the caller gave no callback.
    Kestrune::ProgressCallback progress;
    if (progressCallback != nullptr) {
        progress = [progressCallback, user](const Kestrune::SolveProgress& p) {
            // A missing figure becomes 0 with its flag false, while a measured 0 has the flag
            // true, so readers must look at the flag before the number.
            const SolveProgress_C flat{p.exploitability.value_or(0), p.exploitability.has_value(),
                                       p.remainingSeconds.value_or(0), p.remainingSeconds.has_value(), p.finished};
            progressCallback(user, &flat);
        };
    }
    // An exception that left a thread's function would end the whole process through
    // std::terminate, so this catches everything, including types not derived from std::exception.
    try {
        solver->continueSolve(maxIterations, static_cast<float>(target), vectorSwitch, progress);
    } catch (const std::bad_alloc&) {
        // Logged before the callback, because the caller may destroy the solver once that callback
        // has been made. The handlers below keep the same order.
        solver->log().error("Solve Post Flop Error: out of memory");
        if (errorCallback != nullptr) errorCallback(user, true, "out of memory");
    } catch (const std::exception& e) {
        solver->log().error(std::string("Solve Post Flop Error: ") + e.what());
        if (errorCallback != nullptr) errorCallback(user, false, e.what());
    } catch (...) {
        solver->log().error("Solve Post Flop Error: unknown exception");
        if (errorCallback != nullptr) errorCallback(user, false, "unknown exception");
    }
}

}  // namespace

extern "C" void solvePostFlopLimited_C(Kestrune::PostFlopGTOSolver* solver, SolveProgressCallback_C progressCallback,
                                       SolveErrorCallback_C errorCallback, void* user, double target,
                                       uint64_t maxIterations, bool vectorSwitch) {
    // Without a solver there is no log to write to, and errorCallback isn't called either.
    if (solver == nullptr) return;
    try {
        // Claimed here, not on the new thread, so that a stop requested after this call returns
        // is never lost.
        solver->beginSolve();
    } catch (const std::exception& e) {
        // The claim itself failed, so there is nothing to give back and no thread is started.
        solver->log().error(std::string("Solve Post Flop Error: ") + e.what());
        if (errorCallback != nullptr) errorCallback(user, false, e.what());
        return;
    }
    try {
        std::thread thread(runSolve, solver, progressCallback, errorCallback, user, target, maxIterations,
                           vectorSwitch);
        if (!thread.joinable()) throw std::runtime_error("Thread not joinable.");
        // Destroying a std::thread that is still joinable calls std::terminate, so it has to be
        // detached before it leaves this scope.
        thread.detach();
    } catch (const std::exception& e) {
        // Gives back the claim made by beginSolve, since no thread will run to finish the solve.
        solver->abandonSolve();
        solver->log().error(std::string("Solver Post Flop Error: ") + e.what());
        if (errorCallback != nullptr) errorCallback(user, false, e.what());
    }
}

extern "C" void solvePostFlop_C(Kestrune::PostFlopGTOSolver* solver, SolveProgressCallback_C progressCallback,
                                SolveErrorCallback_C errorCallback, void* user, double target) {
    solvePostFlopLimited_C(solver, progressCallback, errorCallback, user, target, 0, /*vectorSwitch=*/true);
}

extern "C" bool stopPostFlopSolver_C(Kestrune::PostFlopGTOSolver* solver) {
    return solver == nullptr ? true : solver->stopSolver();
}

extern "C" double getExploitability_C(Kestrune::PostFlopGTOSolver* solver) {
    return solver == nullptr ? 100.0 : solver->exploitability();
}

extern "C" bool getMeasuredExploitability_C(Kestrune::PostFlopGTOSolver* solver, double* exploitability) {
    if (solver == nullptr || exploitability == nullptr) return false;
    // Read once into a local, so the value written and the answer returned belong to the same
    // measurement.
    const std::optional<double> measured = solver->measuredExploitability();
    // With nothing measured the caller's variable keeps its old value, so the result must be
    // checked first.
    if (measured) *exploitability = *measured;
    return measured.has_value();
}

extern "C" bool getSolverExitFlag_C(Kestrune::PostFlopGTOSolver* solver) {
    return solver != nullptr && solver->solverExitFlag();
}

extern "C" bool getSolverExited_C(Kestrune::PostFlopGTOSolver* solver) {
    // Null answers false here but true in stopPostFlopSolver_C, so a loop waiting for this to turn
    // true would not end on a null solver.
    return solver != nullptr && solver->solverExited();
}

extern "C" uint64_t getSolverIterations_C(Kestrune::PostFlopGTOSolver* solver) {
    return solver == nullptr ? 0 : solver->iterationCount();
}
