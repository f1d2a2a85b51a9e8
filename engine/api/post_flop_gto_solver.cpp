#include "engine/api/post_flop_gto_solver.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tbb/task_arena.h>

#include "engine/base/first_error.h"
#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/solving/train.h"
#include "engine/solving/vector_kernels.h"
#include "engine/tree/post_flop_tree_builder.h"

namespace Kestrune {
namespace detail {
namespace {

// Shared by buildTree and estimateTreeSize, so a failed estimation reports under the buildTree
// name too.
constexpr const char* kBuildFailed = "PostFlopGTOSolver::buildTree - An uncaught exception has been thrown: ";

// Refuses spots the tree cannot represent: node amounts are 32-bit, pots 64-bit, and a street
// needs its flop.
void checkTreeCanHold(const PostFlopStartingGameState& state) {
    const std::vector<CardValue>& board = state.startingBoard();
    if (board.size() > 5) throw std::out_of_range("array::at");
    if (board.size() < 3) throw std::invalid_argument("the starting board needs at least the three flop cards");
    for (std::size_t i = 0; i < board.size(); ++i) {
        // Tested before the duplicate search, so cardToString below is reached only with a real
        // card.
        if (!isRealCard(board[i])) {
            throw std::invalid_argument("board card " + std::to_string(board[i]) + " is not a card (1-52)");
        }
        // Searches only the cards before position i, so a card cannot match itself. For the board
        // 5, 9, 5 the pass with i = 2 searches 5, 9 and stops at position 0 instead of 2, so the
        // card is reported; with i = 0 the searched range is empty and nothing is found.
        if (std::find(board.begin(), board.begin() + static_cast<std::ptrdiff_t>(i), board[i]) !=
            board.begin() + static_cast<std::ptrdiff_t>(i)) {
            throw std::invalid_argument("board card " + cardToString(board[i]) + " is dealt twice");
        }
    }
    if (state.effectiveStack() > kMaxChips) {
        throw std::invalid_argument("effective stack " + std::to_string(state.effectiveStack()) +
                                    " exceeds the largest supported amount (" + std::to_string(kMaxChips) + " chips)");
    }
    // Pot and stack share one limit, 2^32 - 1 chips. With both at the limit, the pot after two
    // full stacks go in reaches 3 * (2^32 - 1), which no longer fits 32 bits but does fit 64.
    if (state.startingPot() > kMaxChips) {
        throw std::invalid_argument("starting pot " + std::to_string(state.startingPot()) +
                                    " exceeds the largest supported amount (" + std::to_string(kMaxChips) + " chips)");
    }
}

// Counts the entries that carry a hand index; -1 marks a combination without one. The player name
// serves only the error text.
std::uint16_t handCount(const ReverseLookUp& lookUp, const char* player) {
    const auto n = std::count_if(lookUp.begin(), lookUp.end(), [](std::int16_t h) { return h != -1; });
    if (n == 0) throw std::invalid_argument(std::string(player) + " has no hand that avoids the board");
    return static_cast<std::uint16_t>(n);
}

// One worker per hardware thread (the calling thread counts as one).
tbb::task_arena hardwareArena() {
    const unsigned threads = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0 when the number is unknown; the default arena then leaves
    // the choice to TBB.
    return threads == 0 ? tbb::task_arena() : tbb::task_arena(static_cast<int>(threads));
}

// std::fixed without a precision prints six decimals: the value 1.5 with the unit " GB" ends the
// line in "1.500000 GB".
std::string numberLine(const char* label, double value, const char* unit) {
    std::ostringstream line;
    line << label << std::fixed << value << unit;
    return line.str();
}

}  // namespace
}  // namespace detail

PostFlopGTOSolver::PostFlopGTOSolver(const HandEvaluatorAbstractAdapter& evaluator, PRNGAbstractAdapter& random)
    : m_memory(std::make_unique<NodeMemory>(&m_log)),
      m_handStrengths(makeAlignedUnique<HandStrengthTables>()),
      m_reverseLookUps(makeAlignedUnique<std::pair<ReverseLookUp, ReverseLookUp>>()),
      m_evaluator(evaluator),
      m_random(random),
      m_estimationCancel(std::make_shared<std::atomic<bool>>(false)) {
    // Kept for the solver's lifetime and used by the solves; builds and estimations each set up a
    // temporary arena of their own.
    m_arena = std::make_unique<tbb::task_arena>(detail::hardwareArena());
    m_reverseLookUps->first.fill(-1);
    m_reverseLookUps->second.fill(-1);
}

PostFlopGTOSolver::~PostFlopGTOSolver() {
    // Runs before the members are destroyed. Left to declaration order, the isomorphism, the
    // lookups and the strength tables would go before the tree.
    m_root.reset();  // the nodes before the block their buffers live in
}

PostFlopPlayerActionNode& PostFlopGTOSolver::rootNode() {
    if (m_root == nullptr) throw std::runtime_error("Root node is nullptr");
    return *m_root;
}

BuildCounters PostFlopGTOSolver::buildCounters() const noexcept {
    return {m_buildCounters[0].load(), m_buildCounters[1].load(), m_buildCounters[2].load(), m_buildCounters[3].load(),
            m_buildCounters[4].load()};
}

void PostFlopGTOSolver::reset() {
    m_startingState = PostFlopStartingGameState();
    m_root.reset();
    m_iterationCount = 0;
    m_exploitability = kExploitabilityNotMeasured;
    m_stopFlag = false;
    m_exitedFlag = true;
    // -1, not 0: until the next build regenerates them no combination has a hand index.
    m_reverseLookUps->first.fill(-1);
    m_reverseLookUps->second.fill(-1);
    m_handStrengths = makeAlignedUnique<HandStrengthTables>();
    // A fresh object: a build without isomorphism must not inherit the maps of an earlier spot.
    m_isomorphism = Isomorphism();
    for (auto& counter : m_buildCounters) counter = 0;
    m_nodeBufferBytes = 0;
    m_nodeBuffersPending = false;
    m_browseOnly = false;
    {
        const std::lock_guard guard(m_lockMutex);
        m_heldLocks.clear();
        publishLocks(/*keepMeasurement=*/true);
    }
    m_memory->buffers.shutdown();
    // Only now that the old tree is gone: its nodes counted into these.
    m_memory->tracker.resetALl();
}

// Resetting first frees the old tree before the new one takes memory. It also means that a refused
// spot costs the previous tree, and that startingState must not be the reference
// postFlopGameState() hands out, since reset empties that object before it is read.
std::uint64_t PostFlopGTOSolver::buildTree(const PostFlopStartingGameState& startingState, bool useIsomorphism) {
    reset();
    try {
        return buildAfterReset(startingState, useIsomorphism);
    } catch (...) {
        reset();  // never leave half a tree, or the spot of one, behind
        throw;
    }
}

std::uint64_t PostFlopGTOSolver::buildAfterReset(const PostFlopStartingGameState& startingState,
                                                 bool useIsomorphism) {
    detail::checkTreeCanHold(startingState);
    const Board board = toBoard(startingState.startingBoard());
    m_startingState = startingState;
    m_root = std::make_unique<PostFlopPlayerActionNode>(OOP);
    if (useIsomorphism) m_isomorphism.initialize(m_startingState);
    *m_reverseLookUps = generateReverseLookUpIndexes(m_startingState);
    const std::uint16_t oopHands = detail::handCount(m_reverseLookUps->first, "OOP");
    const std::uint16_t ipHands = detail::handCount(m_reverseLookUps->second, "IP");
    generateHandStrengths(m_evaluator, board, *m_reverseLookUps, *m_handStrengths);
    // From here on nothing of this solver walks the lookup table: its memory goes to the tree
    // (the evaluator brings it back if someone walks or saves it later).
    if (const auto* table = dynamic_cast<const TwoPlusTwoAdapter*>(&m_evaluator)) table->releaseTable();

    FirstError errors;
    const std::atomic<bool> neverCancelled{false};
    const TreeBuildOptions options{&errors,
                                   &neverCancelled,
                                   oopHands,
                                   ipHands,
                                   /*countOnly=*/false,
                                   useIsomorphism ? &m_isomorphism : nullptr,
                                   &m_memory->tracker,
                                   m_startingState.compressedStorage()};
    BuildCounters counters;
    detail::hardwareArena().execute([&] {
        counters = PostFlopTreeBuilder::buildTree(options, m_root.get(), ActiveGameState(m_startingState));
    });
    if (errors.failed()) throw std::runtime_error(detail::kBuildFailed + errors.message());
    m_buildCounters[0] = counters.bufferBytes;
    m_buildCounters[1] = counters.decisionNodes;
    m_buildCounters[2] = counters.chanceNodes;
    m_buildCounters[3] = counters.terminalNodes;
    m_buildCounters[4] = counters.actionHandEntries;
    m_nodeBufferBytes = counters.bufferBytes;
    m_nodeBuffersPending = true;
    return memoryEstimate(counters);
}

// The block is sized exactly: every decision node takes its buffer from it once, and a locked
// block is resident in full, slack included.
void PostFlopGTOSolver::createNodeBlocks() {
    m_memory->buffers.initialize(m_nodeBufferBytes.load());
    // Cleared only after the allocation succeeded: if initialize throws, the flag stays set and
    // the next solve tries again.
    m_nodeBuffersPending = false;
}

PostFlopGTOSolver::CancelFlag PostFlopGTOSolver::beginEstimation() {
    auto fresh = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard guard(m_estimationMutex);
    // The older estimation still polls this flag through a raw pointer; its own shared_ptr keeps
    // the flag alive after the member is replaced below.
    m_estimationCancel->store(true);
    m_estimationCancel = fresh;
    return fresh;
}

void PostFlopGTOSolver::cancelTreeSizeEstimation() {
    const std::lock_guard guard(m_estimationMutex);
    // Reaches only the latest flag. With no estimation running this has no lasting effect, because
    // the next one installs a fresh flag.
    m_estimationCancel->store(true);
}

BuildCounters PostFlopGTOSolver::countTree(const PostFlopStartingGameState& startingState, bool useIsomorphism,
                                           const std::atomic<bool>& cancel) {
    detail::checkTreeCanHold(startingState);
    Isomorphism isomorphism;
    if (useIsomorphism) isomorphism.initialize(startingState);
    const auto reverseLookUps = generateReverseLookUpIndexes(startingState);

    FirstError errors;
    const TreeBuildOptions options{&errors,
                                   &cancel,
                                   detail::handCount(reverseLookUps.first, "OOP"),
                                   detail::handCount(reverseLookUps.second, "IP"),
                                   /*countOnly=*/true,
                                   useIsomorphism ? &isomorphism : nullptr,
                                   /*tracker=*/nullptr,
                                   startingState.compressedStorage()};
    BuildCounters counters;
    detail::hardwareArena().execute([&] {
        const auto start = std::chrono::steady_clock::now();
        counters = PostFlopTreeBuilder::buildTree(options, nullptr, ActiveGameState(startingState));
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        m_log.info(detail::numberLine("[Timing] PostFlopTreeBuilder::buildTree(): ", elapsed.count(), " ms"));
    });
    if (errors.failed()) throw std::runtime_error(detail::kBuildFailed + errors.message());
    if (cancel.load()) return {};
    return counters;
}

std::uint64_t PostFlopGTOSolver::estimateTreeSize(const PostFlopStartingGameState& startingState, bool useIsomorphism) {
    const CancelFlag cancel = beginEstimation();
    const BuildCounters counters = countTree(startingState, useIsomorphism, *cancel);
    if (cancel->load()) return 0;
    const std::uint64_t bytes = memoryEstimate(counters);
    m_log.info(detail::numberLine("Game Tree Size: ", static_cast<double>(bytes) / (1ull << 30), " GB"));
    m_log.info("Number Of PostFlopActionNodes: " + std::to_string(counters.decisionNodes));
    return bytes;
}

}  // namespace Kestrune

namespace Kestrune {

void PostFlopGTOSolver::solve(std::uint64_t maxIterations, float target, bool vectorSwitch,
                              const ProgressCallback& callback) {
    // Stays outside the try block of continueSolve: when the claim fails, the cleanup there would
    // release the claim of the solve already running.
    beginSolve();
    continueSolve(maxIterations, target, vectorSwitch, callback);
}

void PostFlopGTOSolver::beginSolve() {
    // exchange sets the flag and answers its old value in one step, so of two racing threads only
    // one reads false. The loser throws before touching the stop and exited flags, which belong to
    // the winner.
    if (m_solving.exchange(true)) throw std::runtime_error("a solve is already running on this solver");
    m_stopFlag = false;
    m_exitedFlag = false;
}

void PostFlopGTOSolver::abandonSolve() noexcept {
    // Must come before m_solving is released. In the other order a new solve could claim the
    // solver and clear the exited flag, only for this line to set it again while that solve runs.
    m_exitedFlag = true;
    m_solving = false;
}

void PostFlopGTOSolver::continueSolve(std::uint64_t maxIterations, float target, bool vectorSwitch,
                                      const ProgressCallback& callback) {
    // Until the final report the solve owns the solver; the report releases it first, so that
    // whoever it wakes may start the next solve or delete the solver at once.
    bool released = false;
    const ProgressCallback report = [&](const SolveProgress& progress) {
        if (progress.finished) {
            released = true;
            abandonSolve();
        }
        if (callback) callback(progress);
    };
    try {
        PostFlopPlayerActionNode& root = rootNode();
        const double totalMatchupWeight = calculateCombinations(m_startingState);
        if (!(totalMatchupWeight > 0)) {
            throw std::invalid_argument(
                "the two ranges have no pair of hands without a shared card; there is nothing to solve");
        }
        if (m_browseOnly) {
            throw std::invalid_argument(
                "this tree was opened from a browse file, which keeps no regrets: it cannot be solved further");
        }
        if (m_nodeBuffersPending) {
            const auto start = std::chrono::steady_clock::now();
            createNodeBlocks();
            m_log.info(
                "Buffer allocation took: " +
                std::to_string(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()) +
                " ms");
        }
        m_log.info(std::string("Kernels: ") + (vectorSwitch ? detail::vectorTargetName() : "scalar forms"));
        TrainInputs in;
        in.arena = m_arena.get();
        in.root = &root;
        in.memory = m_memory.get();
        in.log = &m_log;
        in.maxIterations = maxIterations;
        in.target = target;
        in.startingState = &m_startingState;
        in.oopLookUp = &m_reverseLookUps->first;
        in.ipLookUp = &m_reverseLookUps->second;
        in.strengths = m_handStrengths.get();
        in.isomorphism = &m_isomorphism;
        in.totalMatchupWeight = totalMatchupWeight;
        in.exploitability = &m_exploitability;
        in.exited = &m_exitedFlag;
        in.stop = &m_stopFlag;
        in.iteration = &m_iterationCount;
        in.vectorSwitch = vectorSwitch;
        in.callback = report;
        in.locks = &m_nodeLocks;
        train(in);
    } catch (...) {
        if (!released) abandonSolve();
        throw;
    }
    if (!released) abandonSolve();
}

bool PostFlopGTOSolver::stopSolver() noexcept {
    // Read before the stop is requested; read afterwards, a solve that ended because of this very
    // request could be answered as not running. Without a running solve the flag stays set until
    // beginSolve or reset clears it.
    const bool exited = m_exitedFlag.load();
    m_stopFlag = true;
    return exited;
}

}  // namespace Kestrune
