// The solve loop: CFR iterations until a target exploitability, an iteration limit or a stop
// request, with exploitability measured every tenth iteration and a remaining-time estimate.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include <tbb/task_arena.h>

#include "engine/base/log.h"
#include "engine/evaluation/hand_strengths.h"
#include "engine/isomorphism/isomorphism.h"
#include "engine/solving/node_locks.h"
#include "engine/tree/game_node.h"
#include "engine/tree/node_memory.h"

namespace Kestrune {

// The exploitability a tree holds before its first measurement: the largest finite double, so
// that every target test passes until something has been measured.
inline constexpr double kExploitabilityNotMeasured = std::numeric_limits<double>::max();

// The tree's last measured exploitability, or nothing while it holds kExploitabilityNotMeasured.
inline std::optional<double> measuredExploitability(double stored) noexcept {
    if (stored == kExploitabilityNotMeasured) return std::nullopt;
    return stored;
}

// One progress report of a solve.
struct SolveProgress {
    // The tree's last measured exploitability (% of the starting pot), also one measured by an
    // earlier solve on the same tree; empty until the tree's first measurement.
    std::optional<double> exploitability;
    // Seconds this solve still needs to reach its target; empty until this solve has made an
    // estimate (never, without a target). 0 in the final report once the target is reached.
    std::optional<double> remainingSeconds;
    bool finished = false;
};

// Called on the solving thread before every iteration and once with finished = true at the end.
using ProgressCallback = std::function<void(const SolveProgress&)>;

struct TrainInputs {
    tbb::task_arena* arena = nullptr;  // the solver's workers
    GameNode* root = nullptr;
    NodeMemory* memory = nullptr;     // the tree's node buffer block (initialised) and statistics
    const LogSink* log = nullptr;     // timing and statistics lines; null: the process sink
    std::uint64_t maxIterations = 0;  // 0 = unlimited
    float target = 0;                 // % of the starting pot; 0 = none
    const PostFlopStartingGameState* startingState = nullptr;
    const ReverseLookUp* oopLookUp = nullptr;
    const ReverseLookUp* ipLookUp = nullptr;
    const HandStrengthTables* strengths = nullptr;
    const Isomorphism* isomorphism = nullptr;
    double totalMatchupWeight = 0;  // calculateCombinations of the spot
    std::atomic<double>* exploitability = nullptr;
    std::atomic<bool>* exited = nullptr;
    std::atomic<bool>* stop = nullptr;  // looked at between iterations only
    std::atomic<std::uint64_t>* iteration = nullptr;  // iterations completed on this tree
    bool vectorSwitch = true;
    ProgressCallback callback;
    // The tree's locks, read before every iteration (null: nothing is ever locked). A measurement
    // is stored only while the locks it was made under are still the current ones; a change of
    // locks starts the remaining-time estimate afresh.
    const PublishedNodeLocks* locks = nullptr;
};

// Runs the loop on the calling thread; the walks run in in.arena. Sets *in.exited at the end, just
// before the final report, which is the loop's last access to anything in `in`.
// Errors: std::bad_alloc propagates; any other failure (a walk that failed included) becomes
// std::runtime_error "Solver has thrown an error: " followed by what went wrong first. Both leave
// *in.exited set.
void train(const TrainInputs& in);

}  // namespace Kestrune
