#include "host/session/session.h"

#include <string>
#include <utility>

#include "engine/api/evaluator_c.h"
#include "engine/api/node_results_c.h"
#include "engine/api/solution_c.h"
#include "engine/api/solve_c.h"
#include "engine/api/solver_c.h"
#include "host/protocol/js_game_node.h"
#include "host/protocol/validation.h"
#include "host/session/fatal_error.h"
#include "host/session/node_conversion.h"
#include "host/session/spot_record.h"

namespace Kestrune::Host {
namespace {

constexpr const char* kBuildRunning = "A tree build is running; wait for it to finish";
constexpr const char* kSolverIsNullptr = "Solver is nullptr";
constexpr std::int64_t kProgressIntervalMs = 1000;

// How often a command that waits for estimations to end asks them again to stop: one may have
// started its count just after the previous request.
constexpr std::chrono::milliseconds kCancelRetry{20};

// Runs f when the scope ends, however it ends: gives back a claim on the session's activity.
template <typename F>
class OnExit {
public:
    explicit OnExit(F f) : m_f(std::move(f)) {}
    // Runs during stack unwinding too, so f must not throw: an exception leaving a destructor ends
    // the process.
    ~OnExit() { m_f(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    F m_f;
};

// Releases an engine result however the conversion ends.
struct EngineResult {
    AllHandsResultsVec_C result;
    // Keep the object where it was initialised: an implicit copy would hold the same result, and
    // both destructors would release it.
    ~EngineResult() { deleteAllHandsResultsVec_C(&result); }
};

// One node query's failure, filled by the engine's callback on the querying thread.
struct QueryOutcome {
    std::optional<std::string> failure;
};

void onNodeQueryError(void* user, const char* message) {
    auto* outcome = static_cast<QueryOutcome*>(user);
    // The assignment copies the characters, so the text stays valid after the callback has
    // returned.
    outcome->failure = message;
}

// The failure of one build, filled by the engine's callback on the building thread.
struct BuildOutcome {
    Session* session;
    std::optional<std::string> failure;
};

void onBuildFailure(void* user, bool outOfMemory, const char* message) {
    auto& outcome = *static_cast<BuildOutcome*>(user);
    outcome.failure = message;
    // The user pointer here is the BuildOutcome, while onBuildError expects the session, so the
    // session is passed on from the outcome.
    Session::onBuildError(outcome.session, outOfMemory, message);
}

// The number counts only when its flag is set; without it the event carries no estimate instead of
// a meaningless figure.
std::optional<double> remainingOf(const SolveProgress_C& p) {
    return p.remainingEstimated ? std::optional<double>(p.remainingSeconds) : std::nullopt;
}

std::optional<double> exploitabilityOf(const SolveProgress_C& p) {
    return p.exploitabilityMeasured ? std::optional<double>(p.exploitability) : std::nullopt;
}

}  // namespace

Session::Session(SessionEnvironment& environment) : m_environment(environment) {
    PostFlopGTOSolver* engine =
        newPostFlopGTOSolver_C(handEvaluatorFromHandle(environment.handEvaluator()), environment.randomGenerator());
    if (engine == nullptr) fatal("New solver is null ptr");
    setSolverLog_C(engine, &SessionEnvironment::engineLogLine, &environment);
    IPostFlopStartingParameters params;
    try {
        params = defaultStartingParams();
    } catch (const std::exception& e) {
        // The destructor does not run for an object whose constructor has not completed, so the
        // engine is released by hand here.
        deletePostFlopGTOSolver_C(engine);
        fatal(std::string("the default spot cannot be made: ") + e.what());
    }
    // From here on the entry owns the engine, and ~Session deletes it.
    m_entry = {std::move(params), engine, /*treeBuilt=*/false};
}

Session::~Session() {
    bool stop = false;
    withEntry([&](Solver&, SolverActivity& a) {
        stop = a.solving;
        a.stopRequested = a.stopRequested || a.solving;
    });
    if (stop) stopPostFlopSolver_C(m_entry.engine);
    waitFor([](const Solver&, const SolverActivity& a) {
        return !a.solving && !a.building && a.estimations == 0 && a.queries == 0 && a.lockEdits == 0;
    });
    deletePostFlopGTOSolver_C(m_entry.engine);
}

void Session::emitError(ErrorCode code, std::string_view message, std::optional<std::uint64_t> solveId) {
    m_environment.emit(kErrorCallbackEvent, static_cast<int>(code));
    m_environment.emit(kErrorDetailEvent, errorDetailJson(code, message, solveId));
}

std::optional<double> Session::measuredExploitability() {
    double exploitability = 0;
    if (!getMeasuredExploitability_C(m_entry.engine, &exploitability)) return std::nullopt;
    return exploitability;
}

void Session::reportError(std::string_view message) {
    nlohmann::ordered_json spot;
    // Converted under the mutex because a build that ends may replace startingParams; the report
    // itself goes out after the mutex is released.
    withEntry([&](Solver& s, SolverActivity&) { spot = toJson(s.startingParams); });
    m_environment.reportError(message, spot);
}

void Session::markSolveEnded() {
    // The three flags fall in one step. A caller of solve_post_flop that waits for finishing to
    // clear therefore never finds solving still set by the same solve. solveId stays, as the id of
    // the last solve.
    withEntry([](Solver&, SolverActivity& a) {
        a.solving = false;
        a.finishing = false;
        a.stopRequested = false;
    });
}

void Session::reportSolveFinished(std::uint64_t solveId, std::optional<double> exploitability,
                                  std::optional<double> remainingSeconds) {
    m_environment.emit(kSolverExitedEvent, solverExitedJson(solveId, exploitability));
    m_environment.emit(kSolverIterationCompleteEvent,
                       solverIterationCompleteJson(solveId, exploitability, remainingSeconds));
}

void Session::onSolveProgress(void* user, const SolveProgress_C* progress) {
    auto& session = *static_cast<Session*>(user);
    std::uint64_t solveId = 0;
    if (progress->finished) {
        // Finishing before the events go out: whoever they wake sees the solve ending, and a new
        // solve waits until this call has returned.
        session.withEntry([&](Solver&, SolverActivity& a) {
            // Copied from solving, not set to true, so a final report that arrives with no solve
            // claimed does not mark one as finishing.
            a.finishing = a.solving;
            solveId = a.solveId;
        });
        session.reportSolveFinished(solveId, exploitabilityOf(*progress), remainingOf(*progress));
        session.markSolveEnded();  // the solve's last touch of the session
        return;
    }
    // A stop asked for before the solve thread started is lost when the thread clears the
    // engine's stop flag; asking again before each iteration makes it hold.
    bool stop = false;
    session.withEntry([&](Solver&, SolverActivity& a) {
        stop = a.solving && a.stopRequested;
        solveId = a.solveId;
    });
    // Called after withEntry has returned, since the engine must not be called with the mutex
    // held. It comes before the throttle below, so a report that is dropped still passes the stop
    // on.
    if (stop) stopPostFlopSolver_C(session.m_entry.engine);

    SessionEnvironment& environment = session.m_environment;
    const std::int64_t now = environment.nowMilliseconds();
    // With the last event at 5000 ms, a report at 5999 is dropped and one at 6000 goes out and
    // becomes the new mark. The mark lives in the environment, so sessions that share an
    // environment share the limit. Final reports return above and are not throttled.
    if (now < environment.lastCallback().load() + kProgressIntervalMs) return;
    environment.lastCallback() = now;
    environment.emit(kSolverIterationCompleteEvent,
                     solverIterationCompleteJson(solveId, exploitabilityOf(*progress), remainingOf(*progress)));
}

void Session::onSolveError(void* user, bool outOfMemory, const char* message) {
    auto& session = *static_cast<Session*>(user);
    std::uint64_t solveId = 0;
    session.withEntry([&](Solver&, SolverActivity& a) {
        a.finishing = a.solving;
        solveId = a.solveId;
    });
    // finishing is already set, so this call leaves stopRequested alone and only passes the stop
    // to the engine. It does not wait for the solve, which matters because this code runs inside
    // the solve's own callback.
    session.stop_post_flop();
    // The failed solve has no figure of its own: its end carries what the tree last measured.
    session.reportSolveFinished(solveId, session.measuredExploitability(), std::nullopt);
    session.emitError(outOfMemory ? ErrorCode::OUT_OF_MEMORY : ErrorCode::SOLVE, message, solveId);
    if (!outOfMemory) session.reportError("Post Flop Solve Error - Post Flop Solve Error");
    session.markSolveEnded();  // the solve's last touch of the session
}

void Session::onBuildError(void* user, bool outOfMemory, const char* message) {
    auto& session = *static_cast<Session*>(user);
    session.emitError(outOfMemory ? ErrorCode::OUT_OF_MEMORY : ErrorCode::TREE_BUILD, message);
    if (!outOfMemory) session.reportError("Tree Build Error - Tree Build Error");
}

void Session::onEstimationError(void* user, const char* message) {
    auto& session = *static_cast<Session*>(user);
    session.m_environment.emit(kTreeSizeEstimatedEvent, 0);
    session.emitError(ErrorCode::TREE_SIZE_ESTIMATION, message);
    session.reportError("Tree Size Estimation Error");
}

// The caller must already have set building or solving, so that new estimations are refused;
// otherwise the count might not reach zero. The predicate is tested before the first wait, so with
// no estimation running the engine is not called at all. Otherwise each round waits up to 20 ms
// and then cancels again.
void Session::cancelEstimationsAndWait() {
    const auto noEstimation = [](const Solver&, const SolverActivity& a) { return a.estimations == 0; };
    while (!waitFor(noEstimation, kCancelRetry)) cancelTreeSizeEstimation_C(m_entry.engine);
}

std::uint64_t Session::buildIdle(const IPostFlopStartingParameters& payload, std::optional<std::string>& failure) {
    bool stop = false;
    withEntry([&](Solver&, SolverActivity& a) {
        if (!a.solving) return;
        a.stopRequested = true;
        stop = true;
    });
    if (stop) stopPostFlopSolver_C(m_entry.engine);
    cancelEstimationsAndWait();
    waitFor([](const Solver&, const SolverActivity& a) {
        return !a.solving && !a.saving && a.estimations == 0 && a.queries == 0 && a.lockEdits == 0;
    });

    const OwnedSpotRecord record(payload);
    BuildOutcome outcome{this, std::nullopt};
    const std::uint64_t bytes =
        buildPostFlopTree_C(m_entry.engine, &record.record(), /*useIsomorphism=*/true, &onBuildFailure, &outcome);
    if (bytes == 0 && !outcome.failure) {
        // The engine refused the record before building, without a callback: its line is in the log.
        outcome.failure = "the engine could not take the spot (see the error lines)";
        onBuildError(this, false, outcome.failure->c_str());
    }
    failure = std::move(outcome.failure);
    return bytes;
}

CommandResult Session::build_post_flop_tree(const IPostFlopStartingParameters& payload) {
    bool alreadyBuilding = false;
    withEntry([&](Solver& s, SolverActivity& a) {
        if (a.building) {
            alreadyBuilding = true;
            return;
        }
        a.building = true;
        s.treeBuilt = false;
    });
    if (alreadyBuilding) return CommandResult::failure("A tree build is already running");
    const IPostFlopStartingParameters copy = payload;
    std::vector<std::string> problems;
    {
        bool built = false;
        const OnExit endBuild([&] {
            withEntry([&](Solver& s, SolverActivity& a) {
                a.building = false;
                if (!built) return;
                s.startingParams = copy;
                s.treeBuilt = true;
            });
        });
        problems = validationProblems(copy);
        if (problems.empty()) {
            std::optional<std::string> failure;
            const std::uint64_t bytes = buildIdle(copy, failure);
            if (bytes != 0) failure = applyPayloadLocks(copy.nodeLocks);
            built = bytes != 0 && !failure;
            if (built) return CommandResult::success(bytes);
            if (bytes != 0) {
                // A lock that cannot apply to the tree makes the payload invalid, like any other rule.
                const std::string message = "invalid spot payload: " + *failure;
                m_environment.error(message);
                onBuildError(this, false, message.c_str());
                return CommandResult::failure("The game tree could not be built: " + message);
            }
            return CommandResult::failure("The game tree could not be built: " + failure.value_or("unknown failure"));
        }
    }
    const std::string message = "invalid spot payload: " + problemsText(problems);
    m_environment.error(message);
    onBuildError(this, false, message.c_str());
    return CommandResult::failure("The game tree could not be built: " + message);
}

CommandResult Session::estimate_post_flop_tree_size(const IPostFlopStartingParameters& payload) {
    const char* refusal = nullptr;
    withEntry([&](Solver&, SolverActivity& a) {
        if (a.building) {
            refusal = kBuildRunning;
        } else if (a.solving) {
            refusal = "A solve is running; stop it before estimating a tree size";
        } else {
            // A count and not a flag, because a second estimation is not refused: whoever waits
            // for idle needs all of them to end.
            ++a.estimations;
        }
    });
    if (refusal != nullptr) return CommandResult::failure(refusal);
    // Created only after the refusal has returned, so a refused call does not lower a count it
    // never raised.
    const OnExit endEstimation([&] { withEntry([](Solver&, SolverActivity& a) { --a.estimations; }); });

    const IPostFlopStartingParameters copy = payload;
    const std::vector<std::string> problems = validationProblems(copy);
    if (!problems.empty()) {
        const std::string message = "invalid spot payload: " + problemsText(problems);
        m_environment.error(message);
        onEstimationError(this, message.c_str());
        // Unlike an invalid build, this is answered as a success of 0; the reason travels only in
        // the events just sent.
        return CommandResult::success(0);
    }
    const OwnedSpotRecord record(copy);
    return CommandResult::success(estimateGameTreeSize_C(m_entry.engine, &record.record(), /*useIsomorphism=*/true,
                                                         &Session::onEstimationError, this));
}

CommandResult Session::cancel_tree_size_estimation() {
    // Only a request: it takes no claim and waits for nothing. The estimating command gives its
    // own answer when its count ends.
    cancelTreeSizeEstimation_C(m_entry.engine);
    return CommandResult::success(nullptr);
}

CommandResult Session::solve_post_flop(const SolveOptions& options) {
    const char* refusal = nullptr;
    double target = 0;
    bool finishing = false;
    std::uint64_t solveId = 0;
    const bool browseOnly = getSolverBrowseOnly_C(m_entry.engine);
    const auto claim = [&](Solver& s, SolverActivity& a) {
        finishing = false;
        refusal = nullptr;
        if (a.building) {
            refusal = kBuildRunning;
        } else if (!s.treeBuilt) {
            refusal = "No tree has been built; build one before solving";
        } else if (a.saving) {
            refusal = "A save is running; wait for it to finish";
        } else if (a.resetting) {
            refusal = "The solver state is being started over; wait for it to finish";
        } else if (browseOnly) {
            refusal = "This tree was opened from a browse file, which keeps no regrets: it cannot be solved further";
        } else if (a.solving) {
            finishing = a.finishing;
            if (!finishing) refusal = "A solve is already running";
        } else {
            a.solving = true;
            a.stopRequested = false;
            a.solveId = m_environment.nextSolveId();
            solveId = a.solveId;
            target = s.startingParams.targetExploitability;
        }
    };
    withEntry(claim);
    // A solve that has reported its end is a moment away from letting go of the session.
    while (finishing) {
        waitFor([](const Solver&, const SolverActivity& a) { return !a.finishing; });
        withEntry(claim);
    }
    if (refusal != nullptr) return CommandResult::failure(refusal);

    cancelEstimationsAndWait();
    // Within 0.02 of the target (or below it) the spot has been solved to it: keep solving, with
    // no target, until stopped.
    if (options.target) {
        target = *options.target;
    } else if (getExploitability_C(m_entry.engine) - 0.02 < target) {
        target = 0;
    }
    // A solve that cannot start reports its end and its failure, with this id, before the answer.
    solvePostFlopLimited_C(m_entry.engine, &Session::onSolveProgress, &Session::onSolveError, this, target,
                           options.maxIterations, options.vectorSwitch);
    return CommandResult::success(nlohmann::ordered_json{{"solveId", solveId}});
}

CommandResult Session::stop_post_flop() {
    withEntry([&](Solver&, SolverActivity& a) {
        // The flag lets onSolveProgress repeat the stop. A solve that is finishing makes no
        // further iterations and needs none.
        if (a.solving && !a.finishing) a.stopRequested = true;
    });
    m_environment.info("Stopping PostFlop solver.\n");
    // A running solve reports its own end. With none running there is nothing to report: an end
    // announced here could reach the interface after a new solve had begun and end that one.
    stopPostFlopSolver_C(m_entry.engine);
    return CommandResult::success(nullptr);
}

// Asks the engine directly, with no claim taken, so it answers during a build or a solve as well.
CommandResult Session::get_solver_exited() { return CommandResult::success(getSolverExited_C(m_entry.engine)); }

CommandResult Session::get_solver_exit_flag() { return CommandResult::success(getSolverExitFlag_C(m_entry.engine)); }

CommandResult Session::get_exploitability() { return CommandResult::success(numberOrNull(measuredExploitability())); }

CommandResult Session::get_solver_iterations() { return CommandResult::success(getSolverIterations_C(m_entry.engine)); }

CommandResult Session::get_starting_params() {
    IPostFlopStartingParameters params;
    // Only the copy is made under the mutex; the conversion to JSON follows once it is free.
    withEntry([&](Solver& s, SolverActivity&) { params = s.startingParams; });
    return CommandResult::success(toJson(params));
}

// A snapshot that may be out of date on return. Commands that depend on the tree test treeBuilt
// again while taking their claim.
bool Session::treeBuilt() {
    bool built = false;
    withEntry([&](Solver& s, SolverActivity&) { built = s.treeBuilt; });
    return built;
}

CommandResult Session::get_hands_from_node(const std::vector<std::uint64_t>& actions) {
    bool building = false;
    bool queried = false;
    {
        // Each query walks the node's subtree in parallel already; more of them at once only
        // multiply the memory in flight (a few MiB each at a turn root, far more on a flop), so
        // the others wait for a turn.
        // Turns are taken in arrival order, so no client waits behind a stream of later ones; a
        // query refused at its turn (a build began) passes it on at once.
        std::unique_lock lock(m_mutex);
        const std::uint64_t ticket = m_activity.queryTickets++;
        m_changed.wait(lock, [&] {
            if (ticket != m_activity.queryTurn) return false;
            return m_activity.building || !m_entry.treeBuilt || m_activity.queries < kConcurrentNodeQueries;
        });
        ++m_activity.queryTurn;
        building = m_activity.building;
        if (m_entry.treeBuilt && !building) {
            ++m_activity.queries;
            queried = true;
        }
        m_changed.notify_all();
    }
    if (building) return CommandResult::failure(kBuildRunning);
    if (!queried) return CommandResult::failure(kSolverIsNullptr);
    const OnExit endQuery([&] { withEntry([](Solver&, SolverActivity& a) { --a.queries; }); });

    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i <= actions.size(); ++i) {
        QueryOutcome outcome;
        const EngineResult r{getHandsFromNode_C(m_entry.engine, actions.data(), i, &onNodeQueryError, &outcome)};
        if (outcome.failure) {
            reportError("Get Hands From Node Error");
            return CommandResult::failure("Node query failed: " + *outcome.failure);
        }
        switch (r.result.nodeKind) {
            case 0:
                nodes.push_back(toJson(JsGameNode{convert_C_all_hands_result_to_Js_node(r.result)}));
                break;
            case 1:
                nodes.push_back(toJson(JsGameNode{JsChanceNode{}}));
                break;
            case 2:
                nodes.push_back(toJson(JsGameNode{JsTerminalNode{}}));
                break;
            default:
                return CommandResult::failure("noeType is unsupported");
        }
    }
    return CommandResult::success(std::move(nodes));
}

}  // namespace Kestrune::Host
