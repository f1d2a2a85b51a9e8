// One session per engine object: the spot it was last built from, what is running on it, its
// commands and the callbacks its engine calls. The only host code that calls the engine's solver
// entry points.
#pragma once

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/protocol/command_result.h"
#include "host/protocol/starting_params.h"
#include "host/session/environment.h"

namespace Kestrune {
class PostFlopGTOSolver;
}
struct SolveProgress_C;

namespace Kestrune::Host {

// The registry entry of a session.
struct Solver {
    IPostFlopStartingParameters startingParams;  // the last successful build's payload (the default spot until then)
    PostFlopGTOSolver* engine = nullptr;         // owned by the session
    bool treeBuilt = false;                      // a tree built from startingParams may be queried
};

// What is running on a session's engine. The engine builds, estimates and solves one at a time and
// answers queries only while no build runs; the session keeps this record beside its entry so
// that a command that would overlap waits or is refused, while its mutex is never held across an
// engine call.
struct SolverActivity {
    bool building = false;
    bool solving = false;        // from the solve's start until its last callback has returned
    bool finishing = false;      // the solve has reported its end; its last callback is on its way out
    bool stopRequested = false;  // a stop was asked of the current solve
    std::uint64_t solveId = 0;   // the id of the running solve (of the last one, once it has ended)
    bool saving = false;         // a solution file is being written from the tree
    int estimations = 0;
    int queries = 0;
    // Node queries take their turns in arrival order: the next ticket to hand out, and the ticket
    // whose turn it is.
    std::uint64_t queryTickets = 0;
    std::uint64_t queryTurn = 0;
    int lockEdits = 0;       // node-lock commands and state resets calling the engine
    bool resetting = false;  // the learning state is being started over: no solve or save meanwhile
};

// The two kinds of solution file: everything to resume solving, or what reading needs.
enum class SolutionKindName { FULL, BROWSE };

// How solve_post_flop runs beyond what the interface asks for (the command-line tool's options).
struct SolveOptions {
    std::uint64_t maxIterations = 0;  // iterations in total on the tree; 0 = no limit
    bool vectorSwitch = true;         // false: the scalar kernels
    // Target exploitability of this solve in % of the pot (0 = none), taken as given: a tree
    // already below it solves no iteration. Unset: the spot's target, under the rule of
    // solve_post_flop.
    std::optional<double> target;
};

// Commands that would overlap on the engine are kept apart: a build stops a running solve and
// cancels running estimations, waits for them and for running node queries, then builds; while it
// builds, solves, estimations, queries and a second build are refused. A solve needs a built tree
// and no other solve; it cancels and waits for running estimations. An estimation is refused while
// a build or a solve runs. All members are thread-safe.
class Session {
public:
    // Makes the engine object with the default spot. Fatal "New solver is null ptr" when it cannot
    // be made. environment must outlive the session.
    explicit Session(SessionEnvironment& environment);
    // Stops a running solve and waits for every engine call of the session (the solve's last
    // callback included) before deleting the engine. No command may be started meanwhile.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Calls f(Solver&, SolverActivity&) with the session's mutex held, then wakes every waiter. f
    // must not call the engine.
    template <typename F>
    void withEntry(F&& f) {
        const std::lock_guard lock(m_mutex);
        f(m_entry, m_activity);
        // Notified with the mutex held: a waiter that wakes may go on to destroy the session.
        m_changed.notify_all();
    }

    // Blocks, with the mutex released meanwhile, until pred(const Solver&, const SolverActivity&).
    template <typename P>
    void waitFor(P&& pred) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return pred(m_entry, m_activity); });
    }

    // As waitFor, giving up after timeout; answers whether pred holds.
    template <typename P, typename Rep, typename Period>
    bool waitFor(P&& pred, std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return pred(m_entry, m_activity); });
    }

    // Bytes the built tree needs. An invalid payload or an engine failure is answered as an error
    // saying what went wrong, and reported as "error_callback" (0, or 5 for out of memory) and
    // "error_detail". Blocks for the whole build.
    CommandResult build_post_flop_tree(const IPostFlopStartingParameters& payload);
    // Estimated bytes, 0 on failure ("post_flop_tree_size_estimated" 0, "error_callback" 1,
    // "error_detail") or when cancelled. Blocks for the whole count.
    CommandResult estimate_post_flop_tree_size(const IPostFlopStartingParameters& payload);
    CommandResult cancel_tree_size_estimation();
    // Starts solving on the engine's solve thread and answers {"solveId": N} at once, N new for
    // this solve; every event of the solve carries it. Target: options.target when set; otherwise
    // the spot's targetExploitability, or 0 (until stopped) once the last measurement is within
    // 0.02 of it.
    CommandResult solve_post_flop(const SolveOptions& options = {});
    // Asks a running solve to stop (it then reports its own end); with none running, does
    // nothing. Answers null.
    CommandResult stop_post_flop();
    CommandResult get_solver_exited();
    CommandResult get_solver_exit_flag();
    // The tree's last measured exploitability (% of the pot), null before any measurement.
    CommandResult get_exploitability();
    // Iterations run on the built tree so far.
    CommandResult get_solver_iterations();
    CommandResult get_starting_params();
    // Node queries computing at once on one session; more wait their turn.
    static constexpr int kConcurrentNodeQueries = 2;
    // One node record per node along actions from the root (length + 1 records), computed once
    // fewer than kConcurrentNodeQueries other queries are and the queries that came before it
    // have started. Errors:
    // "Solver is nullptr" without a built tree, the build's refusal while one runs,
    // "noeType is unsupported", and the engine's account of a step the tree cannot take
    // ("Node query failed: path[2]: ...").
    CommandResult get_hands_from_node(const std::vector<std::uint64_t>& actions);
    // Writes the tree to a solution file at path, atomically; answers {path, kind, bytes}. Refused
    // without a tree and while a build, an opening, a solve or another save runs; a save
    // cancelled by cancel_save_solution fails and leaves the file at path as it was.
    CommandResult save_solution(const std::string& path, SolutionKindName kind);
    // Makes a running save give up at its next write; answers whether one was running.
    CommandResult cancel_save_solution();
    // Replaces the tree with the one in the file at path once the whole file has been read and
    // checked, its spot validated and its spot's tree counted (against the file's own counts of
    // the tree its body was written from, and the memory left); answers {path, kind,
    // applicationVersion, iterations, exploitability, payload}. A file refused by those checks
    // leaves the current tree as it was. A body that does not fit its spot's tree all the same
    // (a file of format version 1, or one altered with a sound checksum) shows only while the
    // body fills the new tree: the session is then left without a tree, since keeping the old
    // one would need the memory of two. Makes the hand table when it is missing, after those
    // checks. Refused while a build, an opening, a solve or a save runs.
    CommandResult open_solution(const std::string& path);
    // The tree's node locks as they were set, in order (the entry's nodeLocks): a list of
    // {"path", "set"}.
    CommandResult get_node_locks();
    // Sets the lock of the decision node lock.path leads to (replacing its earlier one) and
    // answers the locks; a running solve plays it from its next iteration, and the tree's
    // exploitability counts as not measured until the next measurement. Refused without a built
    // tree, while a build or an opening runs, for a tree opened from a browse file, and with the
    // problem named for a lock whose entries are wrong (see nodeLockProblems) or that cannot apply
    // to the tree: "path [0, 7]: path[1]: action 7 is beyond the node's 3 actions".
    CommandResult set_node_lock(const NodeLockSpec& lock);
    // Removes the lock set at exactly path and answers the locks; a path without a lock is refused.
    CommandResult clear_node_lock(const std::vector<std::uint64_t>& path);
    // Starts the tree's learning state over (regrets, strategy sums, iteration count, the
    // measurement); locks are kept. Refused without a built tree, while a build, an opening, a
    // solve or a save runs, and for a tree opened from a browse file. Answers null.
    CommandResult reset_solver_state();
    // Whether a tree built from the entry's payload may be queried.
    bool treeBuilt();

    // The callbacks the session hands to its engine (user = the session), public for the tests
    // that drive them as the engine would.
    //
    // Progress of a solve, on the solve thread; every event carries the solve's id. Reports that
    // are not final become "solver_iteration_complete" at most once a second (LAST_CALLBACK); the
    // final one becomes "solver_exited" then "solver_iteration_complete", always, and ends the
    // solve.
    static void onSolveProgress(void* user, const SolveProgress_C* progress);
    // The solve has failed: runs stop_post_flop, reports the solve's end ("solver_exited" and
    // "solver_iteration_complete" with the tree's last measurement and no remaining time), then
    // "error_callback" 5 for out of memory, else 4 and a crash report; "error_detail" with
    // message and the solve's id. Ends the solve.
    static void onSolveError(void* user, bool outOfMemory, const char* message);
    // "error_callback" 5 for out of memory, else 0 and a crash report; "error_detail".
    static void onBuildError(void* user, bool outOfMemory, const char* message);
    // "post_flop_tree_size_estimated" 0, "error_callback" 1, "error_detail", and a crash report.
    static void onEstimationError(void* user, const char* message);

private:
    // Emits "error_callback" with code, then "error_detail" with code, message and the solve's id
    // when the failure belongs to a solve.
    void emitError(ErrorCode code, std::string_view message, std::optional<std::uint64_t> solveId = std::nullopt);
    // "solver_exited" then "solver_iteration_complete" of solve solveId, unthrottled.
    void reportSolveFinished(std::uint64_t solveId, std::optional<double> exploitability,
                             std::optional<double> remainingSeconds);
    // The engine's last measurement on the tree; empty before the first.
    std::optional<double> measuredExploitability();
    void reportError(std::string_view message);
    // The solve has made its last call into the session.
    void markSolveEnded();
    // Builds once nothing else runs on the engine; on failure answers 0 and sets failure to what
    // went wrong (the events have gone out).
    std::uint64_t buildIdle(const IPostFlopStartingParameters& payload, std::optional<std::string>& failure);
    void cancelEstimationsAndWait();
    // Sets every lock of a payload on the tree just built or opened, keeping the tree's
    // measurement; on the first that cannot apply answers "nodeLocks[i]: path [...]: why".
    std::optional<std::string> applyPayloadLocks(const std::vector<NodeLockSpec>& locks);
    // Claims the engine for a lock command (lockEdits) once nothing refuses it; answers the
    // refusal otherwise.
    std::optional<std::string> claimLockEdit(bool forReset);

    SessionEnvironment& m_environment;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Solver m_entry;
    SolverActivity m_activity;
    // Set to make the running save give up; cleared as a save begins.
    std::atomic<bool> m_saveCancel{false};
    // Held by each lock command across its engine call and its update of the entry's locks, so
    // that the two lists change in the same order.
    std::mutex m_lockCommands;
};

}  // namespace Kestrune::Host
