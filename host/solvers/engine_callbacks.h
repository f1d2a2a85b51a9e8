// The plain functions the host hands to the engine's flat entry points as callbacks. Each finds
// the running Host through Host::current() and may be called from any engine thread.
#pragma once

#include <cstdint>

namespace Kestrune::Host {

class Host;

// Progress of a solve, on the solve thread. Reports that are not final become
// "solver_iteration_complete" at most once a second (LAST_CALLBACK); the final one becomes
// "solver_exited" then "solver_iteration_complete", always. The solve counts as running until
// the thread that reported it has exited: only then has it let go of the solver.
void solver_iteration_complete_signal_callback(double exploitability, double remainingSeconds, bool finished);

// "error_callback" 5 for out of memory, else 0 and a crash report.
void tree_build_error_callback(bool outOfMemory);

// The solve has failed: runs stop_post_flop, reports a finished solve at exploitability 100,
// then "error_callback" 5 for out of memory, else 4 and a crash report.
void solve_post_flop_error_callback(bool outOfMemory);

// "post_flop_tree_size_estimated" 0, "error_callback" 1, and a crash report.
void tree_size_estimation_error_callback();

// A crash report; the command that made the query answers the failure itself.
void get_hands_from_node_error_callback();

// End of the lookup-table generation: code 0 marks the table generated; any other code stops the
// process ("Look Up Table Failed To Build").
void look_up_table_callback(std::int32_t code);

// "solver_exited" then "solver_iteration_complete" with the given figures, unthrottled.
void reportSolveFinished(Host& host, double exploitability, double remainingSeconds);

// Whether get_hands_from_node_error_callback ran on this thread since the last call; clears it.
bool takeNodeQueryFailure() noexcept;

// Held by the thread that starts a solve around its call to the engine: an error reported on that
// thread meanwhile means the solve thread never started.
class SolveLaunchScope {
public:
    SolveLaunchScope() noexcept;
    ~SolveLaunchScope();
    SolveLaunchScope(const SolveLaunchScope&) = delete;
    SolveLaunchScope& operator=(const SolveLaunchScope&) = delete;
};

}  // namespace Kestrune::Host
