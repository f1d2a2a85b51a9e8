#include "shell/cli/solve_command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <tbb/global_control.h>

#include "engine/api/evaluator_c.h"
#include "engine/api/solve_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/solver_c.h"
#include "engine/base/log.h"
#include "host/solvers/command_dispatcher.h"
#include "host/solvers/engine_callbacks.h"
#include "host/solvers/event_sink.h"
#include "host/solvers/host.h"
#include "host/solvers/spot_record.h"
#include "shell/cli/progress_indicator.h"
#include "shell/cli/spot_input.h"

namespace Kestrune::Cli {
namespace {

using Clock = std::chrono::steady_clock;

struct SolveOptions {
    std::optional<std::string> spot;
    std::optional<double> target;
    std::uint64_t maxIterations = 0;
    std::uint64_t threads = 0;
    bool quiet = false;
    bool scalar = false;  // the vector switch off
    std::vector<std::string> nodes;  // --node paths as given
};

bool parseCount(const std::string& text, std::uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
    out = std::stoull(text);
    return true;
}

// Fills options; answers an error text for bad arguments.
std::optional<std::string> parseOptions(const std::vector<std::string>& args, SolveOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)name;
            return args[++i];
        };
        if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--scalar") {
            o.scalar = true;
        } else if (a == "--target") {
            const auto v = value("--target");
            char* end = nullptr;
            const double t = v ? std::strtod(v->c_str(), &end) : 0;
            if (!v || v->empty() || *end != '\0' || !std::isfinite(t) || t < 0) {
                return "--target needs a percentage of the pot (a number >= 0), got '" + v.value_or("") + "'";
            }
            o.target = t;
        } else if (a == "--max-iterations") {
            const auto v = value("--max-iterations");
            if (!v || !parseCount(*v, o.maxIterations)) {
                return "--max-iterations needs a whole number >= 0, got '" + v.value_or("") + "'";
            }
        } else if (a == "--threads") {
            const auto v = value("--threads");
            if (!v || !parseCount(*v, o.threads) || o.threads == 0 || o.threads > 4096) {
                return "--threads needs a whole number from 1 to 4096, got '" + v.value_or("") + "'";
            }
        } else if (a == "--node") {
            const auto v = value("--node");
            if (!v) return std::string("--node needs a path: root, or comma-separated steps like 0,1,37");
            o.nodes.push_back(*v);
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.spot) {
            return "more than one spot given ('" + *o.spot + "' and '" + a + "')";
        } else {
            o.spot = a;
        }
    }
    return std::nullopt;
}

// What the evaluator's callback and the host's events report, read by the main thread.
struct SolveState {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::optional<int> errorCode;
    int tableCode = -1;
};

class ProgressReporter;

SolveState g_state;
volatile std::sig_atomic_t g_interrupted = 0;
// Set while a solve runs: a progress line per progress event.
ProgressReporter* g_reporter = nullptr;
PostFlopGTOSolver* g_solver = nullptr;
Clock::time_point g_solveStart;

void onInterrupt(int) { g_interrupted = 1; }

void onTableGenerated(std::int32_t code) {
    std::lock_guard lock(g_state.mutex);
    g_state.tableCode = code;
    g_state.changed.notify_all();
}

void reportProgress(double exploitability, double remaining);

// The host's events, as the interface would receive them.
class CliEvents final : public Host::EventSink {
public:
    bool emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        if (event == Host::kSolverIterationCompleteEvent) {
            reportProgress(payload.value("exploitability", 0.0), payload.value("remainingTime", 0.0));
            return true;
        }
        std::lock_guard lock(g_state.mutex);
        if (event == Host::kSolverExitedEvent) g_state.finished = true;
        if (event == Host::kErrorCallbackEvent && payload.is_number_integer()) {
            g_state.errorCode = payload.get<int>();
            g_state.finished = true;
        }
        g_state.changed.notify_all();
        return true;
    }
};

// "root" or "" is the root; otherwise comma-separated whole numbers (action indices and cards).
std::optional<std::vector<std::uint64_t>> parsePath(const std::string& text, std::string& error) {
    std::vector<std::uint64_t> steps;
    if (text.empty() || text == "root") return steps;
    std::stringstream in(text);
    std::string step;
    while (std::getline(in, step, ',')) {
        std::uint64_t v = 0;
        if (!parseCount(step, v)) {
            error = "--node '" + text + "': step '" + step + "' is not a whole number";
            return std::nullopt;
        }
        steps.push_back(v);
    }
    if (!text.empty() && text.back() == ',') {
        error = "--node '" + text + "': empty step at the end";
        return std::nullopt;
    }
    return steps;
}

std::string seconds(double s) {
    std::ostringstream out;
    if (s >= 3600) out << static_cast<long>(s / 3600) << "h" << std::setw(2) << std::setfill('0') << static_cast<long>(s / 60) % 60 << "m";
    else if (s >= 60) out << static_cast<long>(s / 60) << "m" << std::setw(2) << std::setfill('0') << static_cast<long>(s) % 60 << "s";
    else out << std::fixed << std::setprecision(1) << s << "s";
    return out.str();
}

// Progress lines on standard error: one per exploitability measurement, or a bar redrawn in place
// on a terminal.
class ProgressReporter {
public:
    ProgressReporter(double target, bool enabled) : m_target(target), m_enabled(enabled), m_tty(isatty(STDERR_FILENO) != 0) {}

    void report(std::uint64_t iterations, double exploitability, double remaining, double elapsed, bool final) {
        if (!m_enabled || !std::isfinite(exploitability) || exploitability > 1e300) return;
        const bool measured = exploitability != m_lastExploitability;
        if (!measured && !m_tty) return;
        if (!m_first) m_first = exploitability;
        m_lastExploitability = exploitability;
        std::ostringstream line;
        line << "iteration " << iterations << "  exploitability " << std::fixed << std::setprecision(3) << exploitability
             << "% of pot  remaining " << seconds(remaining) << "  elapsed " << seconds(elapsed);
        if (m_tty) {
            std::cerr << "\r\033[2K" << bar(exploitability) << ' ' << line.str() << (final ? "\n" : "") << std::flush;
        } else {
            std::cerr << line.str() << '\n';
        }
    }

private:
    // Progress on a log scale from the first measurement down to the target.
    std::string bar(double exploitability) const {
        double fraction = 0;
        if (m_target > 0 && m_first && *m_first > m_target) {
            fraction = std::log(*m_first / exploitability) / std::log(*m_first / m_target);
        }
        fraction = std::clamp(fraction, 0.0, 1.0);
        constexpr int width = 24;
        const int filled = static_cast<int>(fraction * width + 0.5);
        std::string text(width + 2, '.');
        text.front() = '[';
        text.back() = ']';
        std::fill_n(text.begin() + 1, filled, '#');
        return text;
    }

    double m_target;
    bool m_enabled;
    bool m_tty;
    std::optional<double> m_first;
    double m_lastExploitability = -1;
};

void reportProgress(double exploitability, double remaining) {
    if (g_reporter == nullptr) return;
    g_reporter->report(getSolverIterations_C(g_solver), exploitability, remaining,
                       std::chrono::duration<double>(Clock::now() - g_solveStart).count(), false);
}

std::uint64_t peakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// The evaluator, generated before the host starts so that builds can follow at once.
struct Evaluator {
    void* handle = newTwoPlusTwo_C();
    ~Evaluator() { deleteTwoPlusTwo_C(handle); }
};

void toStandardError(void*, std::int32_t, const char* line) { std::cerr << line << '\n'; }

int failure(const std::string& message) {
    std::cerr << "kestrune-cli: " << message << '\n';
    return 1;
}

}  // namespace

int runSolve(const std::vector<std::string>& args) {
    SolveOptions options;
    if (const auto error = parseOptions(args, options)) {
        std::cerr << "kestrune-cli: " << *error << '\n';
        return 2;
    }
    std::vector<std::string> errors;
    const auto params = readValidSpot(options.spot, errors);
    if (!params) {
        for (const auto& e : errors) std::cerr << e << '\n';
        return 2;
    }
    const double target = options.target.value_or(params->targetExploitability);

    // Standard output carries only the answer: the engine's lines go to standard error.
    Log::process().redirect(&toStandardError, nullptr);
    Log::process().discardInfo(options.quiet);
    std::unique_ptr<tbb::global_control> threadCap;
    if (options.threads > 0) {
        threadCap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, options.threads);
    }

    std::vector<std::vector<std::uint64_t>> paths;
    for (const auto& node : options.nodes) {
        std::string error;
        auto path = parsePath(node, error);
        if (!path) {
            std::cerr << "kestrune-cli: " << error << '\n';
            return 2;
        }
        paths.push_back(std::move(*path));
    }

    // Ctrl-C from here on stops the solve after its current iteration (at once if it has not
    // started yet) and still reports.
    std::signal(SIGINT, onInterrupt);
    Evaluator evaluator;
    if (evaluator.handle == nullptr) return failure("out of memory creating the hand evaluator");
    {
        const ProgressIndicator indicator("Generating the hand table", std::cerr, !options.quiet && isatty(STDERR_FILENO));
        generateTableMultiThreaded(evaluator.handle, onTableGenerated);
        std::unique_lock lock(g_state.mutex);
        g_state.changed.wait(lock, [] { return g_state.tableCode >= 0; });
        if (g_state.tableCode != 0) return failure("the hand table could not be generated");
    }

    // The same commands and events the interface uses.
    CliEvents events;
    std::ostringstream quietLines;
    Host::HostServices services;
    services.events = &events;
    services.info = options.quiet ? &quietLines : &std::cerr;
    services.generatedHandEvaluator = evaluator.handle;
    Host::Host host(services);
    Host::CommandDispatcher dispatcher(host, 1);
    host.solvers().withLast([&](Host::Solver& solver, Host::SolverActivity&) {
        solver.engine->log().redirect(&toStandardError, nullptr);
        solver.engine->log().discardInfo(options.quiet);
    });

    Host::IPostFlopStartingParameters payload = *params;
    payload.targetExploitability = target;
    const auto buildStart = Clock::now();
    Host::CommandResult built;
    {
        const ProgressIndicator indicator("Building the game tree", std::cerr, !options.quiet && isatty(STDERR_FILENO));
        built = dispatcher.invokeAndWait("build_post_flop_tree", {{"payload", Host::toJson(payload)}});
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - buildStart).count();
    if (!built.ok) return failure("the game tree could not be built: " + built.error);
    const std::uint64_t treeBytes = built.value.get<std::uint64_t>();
    if (treeBytes == 0) return failure("the game tree could not be built (see the lines above)");
    PostFlopGTOSolver* engine = nullptr;
    host.solvers().withLast([&](Host::Solver& solver, Host::SolverActivity&) { engine = solver.engine; });
    {
        std::lock_guard lock(g_state.mutex);
        g_state.finished = false;
        g_state.errorCode.reset();
    }

    const auto solveStart = Clock::now();
    ProgressReporter progress(target, !options.quiet);
    g_solver = engine;
    g_solveStart = solveStart;
    g_reporter = &progress;
    if (options.maxIterations == 0 && !options.scalar) {
        const auto started = dispatcher.invokeAndWait("solve_post_flop", nlohmann::json::object());
        if (!started.ok) return failure("the solve could not start: " + started.error);
    } else {
        // The interface has neither an iteration limit nor a scalar solve; the tool starts the engine
        // with them and the host's own callbacks, so the same events follow.
        solvePostFlopLimited_C(engine, Host::solver_iteration_complete_signal_callback,
                               Host::solve_post_flop_error_callback, target, options.maxIterations, !options.scalar);
    }
    {
        std::unique_lock lock(g_state.mutex);
        bool stopRequested = false;
        while (!g_state.finished) {
            g_state.changed.wait_for(lock, std::chrono::milliseconds(100));
            if (g_interrupted && !stopRequested) {
                stopRequested = true;
                lock.unlock();
                std::cerr << "\nStopping after the current iteration...\n";
                dispatcher.invokeAndWait("stop_post_flop", nlohmann::json::object());
                lock.lock();
            }
        }
    }
    std::signal(SIGINT, SIG_DFL);
    while (!getSolverExited_C(engine)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_reporter = nullptr;
    const double solveSeconds = std::chrono::duration<double>(Clock::now() - solveStart).count();
    if (g_state.errorCode) {
        return failure(*g_state.errorCode == static_cast<int>(Host::ErrorCode::OUT_OF_MEMORY)
                           ? "the solve ran out of memory"
                           : "the solve failed (see the lines above)");
    }
    const double exploitability = getExploitability_C(engine);
    progress.report(getSolverIterations_C(engine), exploitability, 0, solveSeconds, true);

    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto answer = dispatcher.invokeAndWait("get_hands_from_node", {{"actions", paths[i]}});
        if (!answer.ok) {
            // One bad path does not cost the solve: it is answered with its error.
            std::cerr << "kestrune-cli: --node '" << options.nodes[i] << "': " << answer.error << '\n';
            nodes.push_back({{"path", paths[i]}, {"error", answer.error}});
            continue;
        }
        nodes.push_back({{"path", paths[i]}, {"records", answer.value}});
    }

    nlohmann::ordered_json result;
    // Nothing was measured when the solve stopped before its first iteration.
    result["exploitability"] = exploitability > 1e300 ? nlohmann::ordered_json() : nlohmann::ordered_json(exploitability);
    result["iterations"] = getSolverIterations_C(engine);
    result["treeBytes"] = treeBytes;
    result["buildSeconds"] = buildSeconds;
    result["solveSeconds"] = solveSeconds;
    result["peakRssBytes"] = peakRssBytes();
    if (!paths.empty()) result["nodes"] = nodes;
    std::cout << result.dump() << '\n';
    return 0;
}

}  // namespace Kestrune::Cli
