/*
 * Holds the process-wide host that engine callbacks and commands share. Construction claims the
 * single slot behind current(), settles the services, then makes the random generator and the
 * evaluator before the solver that is built on both. Events, error reports, clock readings and
 * console lines then pass through the host, and refused events or impossible clock values end in
 * fatal. Destruction runs the other way: it stops work, waits for it to drain, and only then frees
 * engine objects, the solvers first.
 */
#include "host/solvers/host.h"

#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/api/evaluator_c.h"
#include "engine/api/solve_c.h"
#include "engine/api/solver_c.h"
#include "host/solvers/spot_record.h"

namespace Kestrune::Host {
namespace {

std::atomic<Host*> g_current{nullptr};
std::mutex g_infoMutex;

// How long shutdown sleeps between looks at the table generation it waits for.
constexpr std::chrono::milliseconds kShutdownPoll{5};

}  // namespace

Host::Host(HostServices services)
    : m_events(services.events),
      m_reporter(services.reporter),
      m_clock(std::move(services.wallClockMilliseconds)),
      m_info(services.info != nullptr ? services.info : &std::cout),
      m_ownsEvaluator(services.generatedHandEvaluator == nullptr) {
    Host* none = nullptr;
    // The exchange succeeds only while the slot is null, so of two hosts built at once exactly one
    // wins. The loser throws before it owns anything, and since its destructor does not run, the
    // winner's slot stays untouched.
    if (!g_current.compare_exchange_strong(none, this)) {
        throw std::logic_error("a Host is already running in this process");
    }
    if (m_events == nullptr) fatal("APP_HANDLE is not set");
    if (m_reporter == nullptr) {
        m_ownReporter = std::make_unique<StreamCrashReporter>();
        m_reporter = m_ownReporter.get();
    }
    m_random = newXoroshiro128Plus_C();
    if (m_random == nullptr) fatal("New random generator is null ptr");
    if (m_ownsEvaluator) {
        m_handEvaluator = newTwoPlusTwo_C();
        if (m_handEvaluator == nullptr) fatal("New hand evaluator is null ptr");
    } else {
        m_handEvaluator = services.generatedHandEvaluator;
        // A borrowed evaluator counts as generated from the start, so a later request to generate
        // the table returns without touching it.
        m_lookUpTableGenerated = true;
    }
    newPostFlopSolver();
}

Host::~Host() {
    PostFlopGTOSolver* solving = nullptr;
    // The engine pointer leaves the lambda so that the stop call happens with the registry mutex
    // released.
    m_solvers.withLast([&](Solver& s, SolverActivity& a) {
        if (!a.solving) return;
        a.stopRequested = true;
        solving = s.engine;
    });
    if (solving != nullptr) stopPostFlopSolver_C(solving);
    m_solvers.waitForLast([](const Solver&, const SolverActivity& a) {
        return !a.solving && !a.building && a.estimations == 0 && a.queries == 0;
    });
    // Table generation runs on a thread of its own that writes into the evaluator.
    while (m_lookUpTableGenerating.load()) std::this_thread::sleep_for(kShutdownPoll);
    // Solvers were created with pointers to the generator and the evaluator, so they go before
    // both. A borrowed evaluator is left to its owner.
    for (PostFlopGTOSolver* engine : m_solvers.engines()) deletePostFlopGTOSolver_C(engine);
    deleteXorosiro128Plus_C(m_random);
    if (m_ownsEvaluator) deleteTwoPlusTwo_C(m_handEvaluator);
    g_current = nullptr;
}

Host& Host::current() {
    Host* host = g_current.load();
    if (host == nullptr) fatal("the host is not running (its process-wide slots are not set)");
    return *host;
}

void Host::newPostFlopSolver() {
    PostFlopGTOSolver* engine = newPostFlopGTOSolver_C(handEvaluatorFromHandle(m_handEvaluator), m_random);
    if (engine == nullptr) fatal("New solver is null ptr");
    IPostFlopStartingParameters params;
    try {
        params = defaultStartingParams();
    } catch (const std::exception& e) {
        fatal(std::string("the default spot cannot be made: ") + e.what());
    }
    m_solvers.append({std::move(params), engine, /*treeBuilt=*/false});
}

void Host::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    if (!m_events->emit(event, payload)) fatal("the event \"" + std::string(event) + "\" could not be emitted");
}

void Host::reportError(std::string_view message) {
    nlohmann::ordered_json spot;
    // The spot is copied to JSON under the registry mutex, and the report is sent after its
    // release. With no entry registered, the spot stays JSON null.
    m_solvers.withLast([&](Solver& s, SolverActivity&) { spot = toJson(s.startingParams); });
    m_reporter->report(ReportLevel::ERROR, message, spot);
}

std::int64_t Host::nowMilliseconds() const {
    const std::int64_t now =
        m_clock ? m_clock()
                : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                      .count();
    if (now < 0) fatal("Time went backwards");
    return now;
}

void Host::info(std::string_view text) {
    // Serialises console lines from different threads, so that one text and its flush finish
    // before the next begins.
    const std::lock_guard lock(g_infoMutex);
    *m_info << text << std::flush;
}

}  // namespace Kestrune::Host
