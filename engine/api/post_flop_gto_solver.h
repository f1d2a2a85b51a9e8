// The engine façade: one spot, the game tree built for it and the per-spot tables derived from it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "engine/base/log.h"
#include "engine/evaluation/hand_evaluator_abstract_adapter.h"
#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/solving/node_locks.h"
#include "engine/solving/train.h"
#include "engine/solving/xoroshiro128_plus.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "engine/base/aligned_array.h"
#include "engine/storage/solution_file.h"
#include "engine/tree/build_counters.h"
#include "engine/tree/node_memory.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// Reached from outside only through the flat entry points of solver_c.h.
//
// Everything a solve touches belongs to the solver: its tree, its node buffer block and memory
// statistics, its log and the lock its node queries take, so that any number of solvers live side
// by side in one process.
//
// Thread-safety: building and estimating must not overlap with each other or with a solve on one
// solver, except that cancelTreeSizeEstimation may be called at any time from any thread, and a
// new estimation cancels one still running. The flag read-outs are single atomic loads.
class PostFlopGTOSolver {
public:
    // Keeps both adapters by reference: they must outlive the solver. No tree yet; the reverse
    // lookups are all -1 and the hand-strength tables empty.
    PostFlopGTOSolver(const HandEvaluatorAbstractAdapter& evaluator, PRNGAbstractAdapter& random);
    ~PostFlopGTOSolver();
    PostFlopGTOSolver(const PostFlopGTOSolver&) = delete;
    PostFlopGTOSolver& operator=(const PostFlopGTOSolver&) = delete;

    // Builds the whole game tree of startingState, replacing the previous tree and every per-spot
    // table (isomorphism when useIsomorphism, reverse lookups, hand strengths), on one worker per
    // hardware thread. Needs a generated TwoPlusTwoAdapter. Answers the tree's memory estimate in
    // bytes (memoryEstimate of the build counters); the node buffers themselves are created by the
    // next solve. Cannot be cancelled.
    // Errors: std::out_of_range "array::at" for more than five board cards; std::invalid_argument
    // for a spot the tree cannot hold (fewer than three or repeated board cards, a stack above
    // 2^32 - 1 chips, a player without hands); the errors of isomorphism and hand strengths;
    // std::runtime_error "PostFlopGTOSolver::buildTree - An uncaught exception has been thrown: "
    // and the first failure's text when the parallel expansion fails (out of memory included).
    // After an error the solver holds no tree.
    std::uint64_t buildTree(const PostFlopStartingGameState& startingState, bool useIsomorphism);

    // Counts the tree of startingState without building it (no hand strengths, no nodes) and
    // answers its memory estimate in bytes, or 0 when cancelled. Leaves the built tree and its
    // spot untouched. Starting an estimation cancels any estimation still running on this solver.
    // Errors as buildTree, minus those of hand strengths.
    std::uint64_t estimateTreeSize(const PostFlopStartingGameState& startingState, bool useIsomorphism);

    // Makes the running estimation (if any) return 0 at its next check.
    void cancelTreeSizeEstimation();

    // Solves the built tree on the calling thread, the walks running on this solver's workers,
    // until the exploitability is within 0.01 of target (% of the starting pot; 0 = none), the
    // tree has run maxIterations iterations in total (0 = no limit) or stopSolver is called; the
    // first solve after a build creates the node buffer block. Continues the regrets, sums and
    // iteration count of earlier solves on the same tree. callback (may be empty) gets
    // a SolveProgress before every iteration and once at the end.
    // Errors: std::runtime_error "Root node is nullptr" without a tree; std::invalid_argument when
    // the ranges have no pair of hands without a shared card; std::runtime_error when a solve is
    // already running on this solver; std::bad_alloc when the buffers do not fit; otherwise
    // std::runtime_error "Solver has thrown an error: " and what failed. Every error leaves the
    // exited flag set.
    void solve(std::uint64_t maxIterations, float target, bool vectorSwitch, const ProgressCallback& callback);

    // solve in two steps, for a solve run on another thread: beginSolve claims the solver and
    // clears the stop and exited flags on the calling thread (so a stop requested right after it
    // is never lost; std::runtime_error when a solve is already running); continueSolve (or
    // abandonSolve, when the solve cannot start) must follow exactly once. The final progress
    // report, or the end of abandonSolve, is the solve's last access to the solver.
    void beginSolve();
    void continueSolve(std::uint64_t maxIterations, float target, bool vectorSwitch, const ProgressCallback& callback);
    void abandonSolve() noexcept;

    // Asks a running solve to stop after its current iteration; answers whether no solve was
    // running. Any thread, any time.
    bool stopSolver() noexcept;

    // Writes the built tree's learning state to path (see solution_file.h), atomically: the file
    // at path is either the complete new one or untouched. FULL keeps everything a later solve
    // needs to continue exactly; BROWSE keeps what reading every node needs, far smaller.
    // spotPayload is stored as given (the JSON text the tree was built from). cancel (may be null):
    // once set, the save gives up at its next write (SolutionFileError "the save was cancelled").
    // Errors: std::runtime_error "Root node is nullptr" without a tree, std::runtime_error while a
    // solve runs, std::invalid_argument for FULL of a tree opened from a browse file (it has no
    // regrets to keep), SolutionFileError on any file failure or a cancellation.
    void saveSolution(const std::string& path, SolutionKind kind, const std::string& spotPayload,
                      const std::string& applicationVersion, const std::atomic<bool>* cancel = nullptr);

    struct OpenSolutionOptions {
        // Called once the file has passed every check that needs no tree, just before the tree is
        // replaced (the build needs a generated hand table: the caller can make it here). An
        // exception from it abandons the open with the tree kept.
        std::function<void()> ready;
        // Memory the process can still take; unset: availableMemoryBytes().
        std::optional<std::uint64_t> availableBytes;
    };

    // Replaces the tree with the one in the file (the reader has already checked the whole file;
    // startingState is the spot of its header, converted by the caller). First, without touching
    // the tree: counts startingState's tree as estimateTreeSize does, refuses a file whose header
    // fingerprint differs from that count (its body belongs to another tree) and a tree whose
    // memory estimate exceeds what the process can still take (the current tree's estimate
    // counted as free). Then options.ready, then builds the tree and fills it from the body, with
    // the header's iteration count and exploitability.
    // Errors that leave the tree as it was: std::runtime_error while a solve runs, SolutionFileError
    // for a body of another tree, std::runtime_error "out of memory: ..." for a tree that cannot
    // fit, those of the count (as estimateTreeSize) and of options.ready. Later errors (those of
    // buildTree, SolutionFileError when the body does not match the built tree: a file without a
    // fingerprint, or altered) leave the solver with no tree.
    void openSolution(SolutionFileReader& reader, const PostFlopStartingGameState& startingState,
                      const OpenSolutionOptions& options);
    void openSolution(SolutionFileReader& reader, const PostFlopStartingGameState& startingState) {
        openSolution(reader, startingState, OpenSolutionOptions{});
    }

    // A tree is built (or opened) and may be queried.
    bool hasTree() const noexcept { return m_root != nullptr; }

    // A node lock as callers give it: for the combinations it names (by canonical index), the
    // frequency of each of the node's actions.
    struct NodeLockRequest {
        std::vector<std::uint64_t> path;   // as a node query names the node
        std::vector<std::uint8_t> locked;  // 1326 flags by canonical index
        std::vector<double> frequencies;   // 1326 x actions, entry c x actions + a
        std::size_t actions = 0;
    };

    // Locks the named hands of the acting player at the decision node path leads to (those in
    // the player's hand list; a hand holding a card dealt on the way stays locked but plays no
    // part), replacing the lock that node had. Below a suit-isomorphic card the lock holds for
    // the representative's subtree, which the path's subtree mirrors. Takes effect at a running
    // solve's next iteration. Unless keepMeasurement, the tree's exploitability counts as not
    // measured from here on (it measured another game) until the next measurement.
    // Errors: std::runtime_error "Root node is nullptr" without a tree; std::invalid_argument for
    // a path the tree does not have (naming the step), one that ends at a chance or terminal node,
    // a frequency list of another length than the node's actions, frequencies that are negative,
    // not finite or do not sum to 1 within 1e-6, a lock that names no hand of the player's range
    // at the node, and a path that names the same decision as another locked path (isomorphic
    // cards). An error changes nothing.
    void setNodeLock(const NodeLockRequest& request, bool keepMeasurement = false);
    // Removes the lock set with exactly this path; answers whether there was one. Takes effect
    // as setNodeLock does; the exploitability then counts as not measured.
    bool clearNodeLock(std::span<const std::uint64_t> path);
    // The tree's current locks.
    PublishedNodeLocks::Snapshot nodeLocks() const { return m_nodeLocks.current(); }
    // Starts the learning state over: regrets and strategy sums as before the first iteration,
    // iteration count 0, nothing measured. Locks stay. Errors: std::runtime_error "Root node is
    // nullptr" without a tree, std::runtime_error while a solve runs, std::invalid_argument for a
    // tree opened from a browse file.
    void resetLearningState();

    // The tree came from a BROWSE file: it can be read but not solved further.
    bool browseOnly() const noexcept { return m_browseOnly; }

    // Discards the tree and every per-spot table, releases the node buffer block, zeroes the memory
    // statistics (after the tree is gone) and returns every member to its state before the first
    // build (except the stop flag, cleared).
    void reset();

    // This solver's lines (timings, statistics, errors of its entry points); the standard streams
    // until redirected. Thread-safe.
    LogSink& log() noexcept { return m_log; }
    // The node buffer block and memory statistics of this solver's tree.
    const NodeMemory& nodeMemory() const noexcept { return *m_memory; }
    // Held by each node query for its whole run: queries on one solver are served one at a time,
    // queries on different solvers run side by side.
    std::mutex& queryMutex() noexcept { return m_queryMutex; }

    // The spot of the built tree (an empty state before the first build).
    const PostFlopStartingGameState& postFlopGameState() const noexcept { return m_startingState; }
    // Throws std::runtime_error "Root node is nullptr" when no tree is built.
    PostFlopPlayerActionNode& rootNode();
    std::unique_ptr<PostFlopPlayerActionNode>& rootNodeUniquePtr() noexcept { return m_root; }
    // OOP first, IP second.
    const std::pair<ReverseLookUp, ReverseLookUp>& reverseLookUpIndexes() const noexcept { return *m_reverseLookUps; }
    const HandStrengthTables& handStrengths() const noexcept { return *m_handStrengths; }
    const Isomorphism& isomorphism() const noexcept { return m_isomorphism; }
    const HandEvaluatorAbstractAdapter& handEvaluator() const noexcept { return m_evaluator; }
    PRNGAbstractAdapter& randomGenerator() noexcept { return m_random; }

    // Counters of the last build; all zero before it.
    BuildCounters buildCounters() const noexcept;
    // Bytes the built tree's regret and strategy-sum buffers need.
    std::uint64_t nodeBufferBytes() const noexcept { return m_nodeBufferBytes.load(); }
    // A build has finished and the next solve must create the node buffer block.
    bool nodeBuffersPending() const noexcept { return m_nodeBuffersPending; }
    // Iterations run on this tree.
    std::uint64_t iterationCount() const noexcept { return m_iterationCount.load(); }

    // Last measured exploitability (percent of the starting pot); kExploitabilityNotMeasured (the
    // largest finite double) before any measurement.
    double exploitability() const noexcept { return m_exploitability.load(); }
    // The same, empty before the tree's first measurement (one atomic read).
    std::optional<double> measuredExploitability() const noexcept {
        return Kestrune::measuredExploitability(m_exploitability.load());
    }
    // The stop flag: a stop has been requested, or no solve has started.
    bool solverExitFlag() const noexcept { return m_stopFlag.load(); }
    // No solve is running.
    bool solverExited() const noexcept { return m_exitedFlag.load(); }

private:
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    std::uint64_t buildAfterReset(const PostFlopStartingGameState& startingState, bool useIsomorphism);
    // Counts startingState's tree without building anything; the counters are zero when cancel
    // is set before the count ends.
    BuildCounters countTree(const PostFlopStartingGameState& startingState, bool useIsomorphism,
                            const std::atomic<bool>& cancel);
    // Maps the regret/strategy-sum block of the built tree.
    void createNodeBlocks();
    // Cancels the running estimation and hands out a fresh flag for a new one.
    CancelFlag beginEstimation();

    // The log and the node memory are declared first so that they outlive the tree.
    LogSink m_log;
    std::unique_ptr<NodeMemory> m_memory;
    PostFlopStartingGameState m_startingState;
    std::unique_ptr<PostFlopPlayerActionNode> m_root;
    std::atomic<std::uint64_t> m_iterationCount{0};
    std::atomic<bool> m_solving{false};
    std::unique_ptr<tbb::task_arena> m_arena;
    std::atomic<double> m_exploitability{kExploitabilityNotMeasured};
    std::atomic<bool> m_stopFlag{true};
    std::atomic<bool> m_exitedFlag{true};
    AlignedUniquePtr<HandStrengthTables> m_handStrengths;
    AlignedUniquePtr<std::pair<ReverseLookUp, ReverseLookUp>> m_reverseLookUps;
    Isomorphism m_isomorphism;
    std::array<std::atomic<std::uint64_t>, 5> m_buildCounters{};
    std::atomic<std::uint64_t> m_nodeBufferBytes{0};
    bool m_nodeBuffersPending = false;
    bool m_browseOnly = false;
    const HandEvaluatorAbstractAdapter& m_evaluator;
    PRNGAbstractAdapter& m_random;
    // Each estimation gets its own flag, so that one starting never revives one it cancelled.
    std::mutex m_estimationMutex;
    CancelFlag m_estimationCancel;
    std::mutex m_queryMutex;
    // The locks as they were set, by path, and the set the walks read.
    struct HeldLock {
        std::vector<std::uint64_t> path;
        const PostFlopPlayerActionNode* node;
        NodeLock lock;
    };
    std::mutex m_lockMutex;
    std::vector<HeldLock> m_heldLocks;
    PublishedNodeLocks m_nodeLocks;
    // Publishes m_heldLocks (m_lockMutex held); forgets the measurement unless keepMeasurement.
    void publishLocks(bool keepMeasurement);
};

}  // namespace Kestrune
