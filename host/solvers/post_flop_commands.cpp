/*
 * Runs commands against the solver registry in three steps: claim the last entry by setting a flag
 * or counter under the mutex, call the engine with the mutex released, then give the claim back.
 * Scope guards return the claims of builds, estimations and node queries, and each return wakes
 * commands waiting for the engine to become idle. A solve's claim outlives its command, because
 * the solve continues after the answer is sent. Refusals come back as failures, whereas a build or
 * estimation that the engine or validation rejects answers success with 0 and reports through a
 * callback.
 */
#include "host/solvers/post_flop_commands.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>

#include "engine/api/evaluator_c.h"
#include "engine/api/node_results_c.h"
#include "engine/api/solve_c.h"
#include "engine/api/solver_c.h"
#include "host/solvers/engine_callbacks.h"
#include "host/solvers/node_conversion.h"
#include "host/solvers/spot_record.h"
#include "host/utils/validation.h"

namespace Kestrune::Host {
namespace {

constexpr const char* kNoSolver = "No solver is registered";
constexpr const char* kBuildRunning = "A tree build is running; wait for it to finish";
constexpr const char* kSolverIsNullptr = "Solver is nullptr";

// How often a command that waits for estimations to end asks them again to stop: one may have
// started its count just after the previous request.
constexpr std::chrono::milliseconds kCancelRetry{20};

// The last entry's engine; null when the entry holds none or there is no entry.
PostFlopGTOSolver* lastEngine(Host& host, bool& registered) {
    // Two outcomes are kept apart: registered is false when the registry is empty, while a null
    // return with registered true means an entry without an engine.
    PostFlopGTOSolver* engine = nullptr;
    registered = host.solvers().withLast([&](Solver& s, SolverActivity&) { engine = s.engine; });
    return engine;
}

// Cancels every running estimation of the last entry until none is left.
void cancelEstimationsAndWait(Host& host, PostFlopGTOSolver* engine) {
    // Each pass waits up to 20 ms for the count to reach zero and cancels again on timeout. The
    // first wait comes before any cancel, so with nothing running the engine is not called at all.
    const auto noEstimation = [](const Solver&, const SolverActivity& a) { return a.estimations == 0; };
    while (!host.solvers().waitForLastFor(noEstimation, kCancelRetry)) cancelTreeSizeEstimation_C(engine);
}

// Runs f when the scope ends, however it ends: gives back a claim on an entry's activity.
template <typename F>
class OnExit {
public:
    // Construct the guard straight after taking the claim: an exception thrown before the guard
    // exists would leave the claim in place.
    explicit OnExit(F f) : m_f(std::move(f)) {}
    ~OnExit() { m_f(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    F m_f;
};

// Releases an engine result however the conversion ends.
struct EngineResult {
    AllHandsResultsVec_C result;
    ~EngineResult() { deleteAllHandsResultsVec_C(&result); }
};

std::uint64_t totalPhysicalMemory() {
    // sysconf answers -1 for a value it cannot give, so both factors must be positive before the
    // unsigned conversion; otherwise the result is 0. For example, 4194304 pages of 4096 bytes
    // give 17179869184 bytes.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

// Shared body of the plain engine getters. It takes no claim and checks no activity, so a getter
// answers while a solve is running; read is called after the registry mutex is released.
template <typename F>
CommandResult readEngine(Host& host, F&& read) {
    bool registered = false;
    PostFlopGTOSolver* engine = lastEngine(host, registered);
    if (!registered) return CommandResult::failure(kNoSolver);
    return CommandResult::success(read(engine));
}

// Stops a running solve, ends running estimations, waits for them and for running queries, then
// builds. The entry is marked building meanwhile.
std::uint64_t buildIdle(Host& host, PostFlopGTOSolver* engine, const IPostFlopStartingParameters& payload) {
    PostFlopGTOSolver* solving = nullptr;
    // The caller has already marked the entry as building, so no new solve, estimation or query
    // can be claimed from here on. What remains is to drain the work that started earlier.
    host.solvers().withLast([&](Solver& s, SolverActivity& a) {
        if (!a.solving) return;
        a.stopRequested = true;
        solving = s.engine;
    });
    if (solving != nullptr) stopPostFlopSolver_C(solving);
    cancelEstimationsAndWait(host, engine);
    // Queries have no cancel call here and are simply waited for. The solve must also have let go,
    // since a stop request does not mean its thread has ended.
    host.solvers().waitForLast(
        [](const Solver&, const SolverActivity& a) { return !a.solving && a.estimations == 0 && a.queries == 0; });

    // The record points into payload and into its own size lists, so both must stay alive until
    // the build call returns.
    const OwnedSpotRecord record(payload);
    return buildPostFlopTree_C(engine, &record.record(), /*useIsomorphism=*/true, &tree_build_error_callback);
}

}  // namespace

CommandResult build_post_flop_tree(Host& host, const IPostFlopStartingParameters& payload) {
    PostFlopGTOSolver* engine = nullptr;
    bool alreadyBuilding = false;
    // Testing and setting the flag in one locked step lets only one of two simultaneous builds
    // through.
    const bool registered = host.solvers().withLast([&](Solver& s, SolverActivity& a) {
        if (a.building) {
            alreadyBuilding = true;
            return;
        }
        a.building = true;
        // Cleared before the old tree is touched, so queries and solves cannot use it during the
        // build. It becomes true again only after a build that returned a nonzero size.
        s.treeBuilt = false;
        engine = s.engine;
    });
    if (!registered) return CommandResult::failure(kNoSolver);
    if (alreadyBuilding) return CommandResult::failure("A tree build is already running");
    const IPostFlopStartingParameters copy = payload;
    bool built = false;
    {
        // On every way out the guard ends the build, and in the same locked step a successful
        // build publishes its spot together with treeBuilt. After a failure, startingParams keeps
        // the spot of the last success.
        const OnExit endBuild([&] {
            host.solvers().withLast([&](Solver& s, SolverActivity& a) {
                a.building = false;
                if (!built) return;
                s.startingParams = copy;
                s.treeBuilt = true;
            });
        });
        const std::vector<std::string> problems = validationProblems(copy);
        if (problems.empty() && engine != nullptr) {
            const std::uint64_t bytes = buildIdle(host, engine, copy);
            // Zero bytes is the engine's failure answer, so built stays false and the guard leaves
            // the entry without a usable tree.
            built = bytes != 0;
            return CommandResult::success(bytes);
        }
        for (const std::string& p : problems) std::cerr << "Invalid spot payload: " << p << '\n';
    }
    // Reached for an invalid spot or an entry without an engine. The inner scope has closed by
    // now, so the building flag is already cleared when the error goes out.
    tree_build_error_callback(false);
    return CommandResult::success(0);
}

CommandResult estimate_post_flop_tree_size(Host& host, const IPostFlopStartingParameters& payload) {
    PostFlopGTOSolver* engine = nullptr;
    const char* refusal = nullptr;
    const bool registered = host.solvers().withLast([&](Solver& s, SolverActivity& a) {
        if (a.building) {
            refusal = kBuildRunning;
        } else if (a.solving) {
            refusal = "A solve is running; stop it before estimating a tree size";
        } else {
            // A counter rather than a flag, because several estimations may be claimed at once; a
            // build or a solve waits until the last one has been given back.
            ++a.estimations;
            engine = s.engine;
        }
    });
    if (!registered) return CommandResult::failure(kNoSolver);
    if (refusal != nullptr) return CommandResult::failure(refusal);
    // Placed before the copy and the validation, so that an exception in either still lowers the
    // count.
    const OnExit endEstimation([&] { host.solvers().withLast([](Solver&, SolverActivity& a) { --a.estimations; }); });

    const IPostFlopStartingParameters copy = payload;
    const std::vector<std::string> problems = validationProblems(copy);
    if (!problems.empty() || engine == nullptr) {
        for (const std::string& p : problems) std::cerr << "Invalid spot payload: " << p << '\n';
        tree_size_estimation_error_callback();
        return CommandResult::success(0);
    }
    const OwnedSpotRecord record(copy);
    return CommandResult::success(estimateGameTreeSize_C(engine, &record.record(), /*useIsomorphism=*/true,
                                                         &tree_size_estimation_error_callback));
}

CommandResult cancel_tree_size_estimation(Host& host) {
    bool registered = false;
    // Only asks the engine to stop counting. The estimation's own command lowers the counter when
    // its engine call returns.
    if (PostFlopGTOSolver* engine = lastEngine(host, registered)) cancelTreeSizeEstimation_C(engine);
    return registered ? CommandResult::success(nullptr) : CommandResult::failure(kNoSolver);
}

CommandResult solve_post_flop(Host& host) {
    PostFlopGTOSolver* engine = nullptr;
    const char* refusal = nullptr;
    double target = 0;
    bool finishing = false;
    // May run more than once, so it resets finishing and refusal first. It ends in one of four
    // ways: no engine, a refusal, a finishing solve to wait for, or the claim itself, with the
    // target read under the same lock.
    const auto claim = [&](Solver& s, SolverActivity& a) {
        finishing = false;
        refusal = nullptr;
        if (s.engine == nullptr) return;
        if (a.building) {
            refusal = kBuildRunning;
        } else if (!s.treeBuilt) {
            refusal = "No tree has been built; build one before solving";
        } else if (a.solving) {
            finishing = a.finishing;
            if (!finishing) refusal = "A solve is already running";
        } else {
            a.solving = true;
            a.stopRequested = false;
            engine = s.engine;
            target = s.startingParams.targetExploitability;
        }
    };
    if (!host.solvers().withLast(claim)) return CommandResult::failure(kNoSolver);
    // A solve that has reported its end is a moment away from letting go of the solver.
    while (finishing) {
        host.solvers().waitForLast([](const Solver&, const SolverActivity& a) { return !a.finishing; });
        // Another command may claim the entry between the wait and this line, so the whole
        // decision is taken again instead of assuming that the solver is free.
        host.solvers().withLast(claim);
    }
    if (refusal != nullptr) return CommandResult::failure(refusal);
    if (engine == nullptr) return CommandResult::success(nullptr);

    // With solving set, new estimations are refused, so this wait only has to outlast the ones
    // already counted.
    cancelEstimationsAndWait(host, engine);
    // Within 0.02 of the target (or below it) the spot has been solved to it: keep solving, with
    // no target, until stopped.
    if (getExploitability_C(engine) - 0.02 < target) target = 0;
    const SolveLaunchScope launching;
    solvePostFlop_C(engine, &solver_iteration_complete_signal_callback, &solve_post_flop_error_callback, target);
    return CommandResult::success(nullptr);
}

CommandResult stop_post_flop(Host& host) {
    PostFlopGTOSolver* engine = nullptr;
    bool solveToReport = false;
    const bool registered = host.solvers().withLast([&](Solver& s, SolverActivity& a) {
        engine = s.engine;
        // True only for a solve that still has its end to report. A finishing one has already
        // reported, so it is treated like no solve at all.
        solveToReport = a.solving && !a.finishing;
        if (solveToReport) a.stopRequested = true;
    });
    if (!registered) return CommandResult::failure(kNoSolver);
    if (engine == nullptr) return CommandResult::success(nullptr);
    host.info("Stopping PostFlop solver.\n");
    // A solve on its way reports its own end; its thread may not have begun yet, so the engine
    // can still answer that none runs.
    if (stopPostFlopSolver_C(engine) && !solveToReport) reportSolveFinished(host, getExploitability_C(engine), 0);
    return CommandResult::success(nullptr);
}

CommandResult get_solver_exited(Host& host) {
    return readEngine(host, [](PostFlopGTOSolver* e) { return nlohmann::ordered_json(getSolverExited_C(e)); });
}

CommandResult get_solver_exit_flag(Host& host) {
    return readEngine(host, [](PostFlopGTOSolver* e) { return nlohmann::ordered_json(getSolverExitFlag_C(e)); });
}

CommandResult get_exploitability(Host& host) {
    return readEngine(host, [](PostFlopGTOSolver* e) { return nlohmann::ordered_json(getExploitability_C(e)); });
}

CommandResult get_starting_params(Host& host) {
    IPostFlopStartingParameters params;
    if (!host.solvers().withLast([&](Solver& s, SolverActivity&) { params = s.startingParams; })) {
        return CommandResult::failure(kNoSolver);
    }
    return CommandResult::success(toJson(params));
}

CommandResult get_hands_from_node(Host& host, const std::vector<std::uint64_t>& actions) {
    PostFlopGTOSolver* engine = nullptr;
    bool building = false;
    // An empty registry leaves engine null and so gets the same answer as an entry without a built
    // tree. A running solve does not prevent a query.
    host.solvers().withLast([&](Solver& s, SolverActivity& a) {
        building = a.building;
        if (s.engine == nullptr || !s.treeBuilt || a.building) return;
        ++a.queries;
        engine = s.engine;
    });
    if (building) return CommandResult::failure(kBuildRunning);
    if (engine == nullptr) return CommandResult::failure(kSolverIsNullptr);
    const OnExit endQuery([&] { host.solvers().withLast([](Solver&, SolverActivity& a) { --a.queries; }); });

    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    // Asks for each prefix of the path, from length 0 (the root) to the full length. Two actions
    // give three queries, with lengths 0, 1 and 2.
    for (std::size_t i = 0; i <= actions.size(); ++i) {
        // Discards a failure left over from earlier, so that the check after the query speaks for
        // this query alone.
        takeNodeQueryFailure();
        // Held by value within the loop body, so each result is released before the next query and
        // also on the early returns below.
        const EngineResult r{getHandsFromNode_C(engine, actions.data(), i, &get_hands_from_node_error_callback)};
        if (takeNodeQueryFailure()) {
            return CommandResult::failure(std::string("Node query failed: ") + getLastNodeQueryError_C());
        }
        switch (r.result.nodeKind) {
            case 0: nodes.push_back(toJson(JsGameNode{convert_C_all_hands_result_to_Js_node(r.result)})); break;
            case 1: nodes.push_back(toJson(JsGameNode{JsChanceNode{}})); break;
            case 2: nodes.push_back(toJson(JsGameNode{JsTerminalNode{}})); break;
            // An unknown kind drops the nodes gathered so far; the caller gets either the full
            // path or an error.
            default: return CommandResult::failure("noeType is unsupported");
        }
    }
    return CommandResult::success(std::move(nodes));
}

CommandResult generate_hand_look_up_table(Host& host) {
    host.info("Generating Look Up Table...\n");
    // The value the exchange expects to find. Of several simultaneous requests, the one that turns
    // generating from false to true starts the work, and the others answer null as if the table
    // were there.
    bool idle = false;
    if (host.lookUpTableGenerated().load() || !host.lookUpTableGenerating().compare_exchange_strong(idle, true)) {
        host.info("Look Up Table Already Built... Continuing Anyway...\n");
        return CommandResult::success(nullptr);
    }
    generateTableMultiThreaded(host.handEvaluator(), &look_up_table_callback);
    return CommandResult::success(nullptr);
}

CommandResult look_up_table_generated(Host& host) {
    return CommandResult::success(host.lookUpTableGenerated().load());
}

CommandResult get_initial_solver_data(Host& host) {
    bool built = false;
    if (!host.solvers().withFirst([&](Solver& s, SolverActivity&) { built = s.treeBuilt; })) {
        return CommandResult::failure(kNoSolver);
    }
    return CommandResult::success(built);
}

CommandResult get_total_system_memory(Host&) { return CommandResult::success(totalPhysicalMemory()); }

}  // namespace Kestrune::Host
