#include "host/solvers/engine_callbacks.h"

#include <utility>

#include "engine/api/solve_c.h"
#include "host/solvers/host.h"
#include "host/solvers/js_game_node.h"
#include "host/solvers/post_flop_commands.h"

namespace Kestrune::Host {
namespace {

constexpr std::int64_t kProgressIntervalMs = 1000;

thread_local bool t_nodeQueryFailed = false;
thread_local bool t_launchingSolve = false;

void emitErrorCode(Host& host, ErrorCode code) { host.emit(kErrorCallbackEvent, static_cast<int>(code)); }

void markSolveEnded(Host& host) {
    host.solvers().withLast([](Solver&, SolverActivity& a) {
        a.solving = false;
        a.finishing = false;
        a.stopRequested = false;
    });
}

// The engine's solve thread still touches the solver after its last report; it lets go only when
// it exits. A thread-local object's destructor runs exactly then.
struct SolveThreadExit {
    Host* host = nullptr;
    ~SolveThreadExit() {
        if (host != nullptr) markSolveEnded(*host);
    }
};
thread_local SolveThreadExit t_solveThreadExit;

// Called by the last report of a solve, on the thread that made it.
void endSolveWhenThreadExits(Host& host) {
    bool inFlight = false;
    host.solvers().withLast([&](Solver&, SolverActivity& a) {
        inFlight = a.solving;
        a.finishing = a.solving;
    });
    if (inFlight && !t_launchingSolve) {
        t_solveThreadExit.host = &host;
    } else {
        markSolveEnded(host);
    }
}

}  // namespace

SolveLaunchScope::SolveLaunchScope() noexcept { t_launchingSolve = true; }
SolveLaunchScope::~SolveLaunchScope() { t_launchingSolve = false; }

void reportSolveFinished(Host& host, double exploitability, double remainingSeconds) {
    host.emit(kSolverExitedEvent, true);
    host.emit(kSolverIterationCompleteEvent, toJson(JsUpdateHand{exploitability, remainingSeconds}));
}

void solver_iteration_complete_signal_callback(double exploitability, double remainingSeconds, bool finished) {
    Host& host = Host::current();
    if (finished) {
        // Finishing before the events go out: whoever they wake sees the solve ending.
        endSolveWhenThreadExits(host);
        reportSolveFinished(host, exploitability, remainingSeconds);
        return;
    }
    // A stop asked for before the solve thread started is lost when the thread clears the
    // engine's stop flag; asking again before each iteration makes it hold.
    PostFlopGTOSolver* engine = nullptr;
    host.solvers().withLast([&](Solver& s, SolverActivity& a) {
        if (a.solving && a.stopRequested) engine = s.engine;
    });
    if (engine != nullptr) stopPostFlopSolver_C(engine);

    const std::int64_t now = host.nowMilliseconds();
    if (now < host.lastCallback().load() + kProgressIntervalMs) return;
    host.lastCallback() = now;
    host.emit(kSolverIterationCompleteEvent, toJson(JsUpdateHand{exploitability, remainingSeconds}));
}

void tree_build_error_callback(bool outOfMemory) {
    Host& host = Host::current();
    emitErrorCode(host, outOfMemory ? ErrorCode::OUT_OF_MEMORY : ErrorCode::TREE_BUILD);
    if (!outOfMemory) host.reportError("Tree Build Error - Tree Build Error");
}

void solve_post_flop_error_callback(bool outOfMemory) {
    Host& host = Host::current();
    endSolveWhenThreadExits(host);
    stop_post_flop(host);
    reportSolveFinished(host, 100, 0);
    emitErrorCode(host, outOfMemory ? ErrorCode::OUT_OF_MEMORY : ErrorCode::SOLVE);
    if (!outOfMemory) host.reportError("Post Flop Solve Error - Post Flop Solve Error");
}

void tree_size_estimation_error_callback() {
    Host& host = Host::current();
    host.emit(kTreeSizeEstimatedEvent, 0);
    emitErrorCode(host, ErrorCode::TREE_SIZE_ESTIMATION);
    host.reportError("Tree Size Estimation Error");
}

void get_hands_from_node_error_callback() {
    t_nodeQueryFailed = true;
    Host::current().reportError("Get Hands From Node Error");
}

void look_up_table_callback(std::int32_t code) {
    Host& host = Host::current();
    if (code == 1) {
        host.lookUpTableGenerated() = false;
        host.lookUpTableGenerating() = false;
        fatal("Look Up Table Failed To Build");
    }
    host.info("Look Up Table Built!\n");
    // Generated before no longer generating, so that a request in between cannot start a second
    // generation over the table solvers now read.
    host.lookUpTableGenerated() = true;
    host.lookUpTableGenerating() = false;
}

bool takeNodeQueryFailure() noexcept { return std::exchange(t_nodeQueryFailed, false); }

}  // namespace Kestrune::Host
