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
#include <future>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <tbb/global_control.h>

#include "host/dispatch/command_dispatcher.h"
#include "host/dispatch/event_sink.h"
#include "host/dispatch/host.h"
#include "shell/cli/hand_table_cache.h"
#include "shell/cli/progress_indicator.h"
#include "shell/cli/solve_watcher.h"
#include "shell/cli/spot_input.h"

namespace Kestrune::Cli {
namespace {

using Clock = std::chrono::steady_clock;

struct SolveOptions {
    std::optional<std::string> source;  // solve: the spot (a file or -); open: the solution file
    std::optional<double> target;
    std::optional<std::uint64_t> maxIterations;
    std::uint64_t threads = 0;
    bool quiet = false;
    bool scalar = false;  // the vector switch off
    bool compressed = false;         // 16-bit regrets and strategy sums, whatever the spot says
    std::vector<std::string> nodes;  // --node paths as given
    std::optional<std::string> save;  // --save FILE
    bool browse = false;              // --browse: save a browse file
};

bool parseCount(const std::string& text, std::uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
    out = std::stoull(text);
    return true;
}

// Fills options; answers an error text for bad arguments. sourceName names the one positional
// argument ("spot", "file").
std::optional<std::string> parseOptions(const std::vector<std::string>& args, SolveOptions& o,
                                        const std::string& sourceName) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--scalar") {
            o.scalar = true;
        } else if (a == "--compressed") {
            o.compressed = true;
        } else if (a == "--target") {
            const auto v = value();
            char* end = nullptr;
            const double t = v ? std::strtod(v->c_str(), &end) : 0;
            if (!v || v->empty() || *end != '\0' || !std::isfinite(t) || t < 0) {
                return "--target needs a percentage of the pot (a number >= 0), got '" + v.value_or("") + "'";
            }
            o.target = t;
        } else if (a == "--max-iterations") {
            const auto v = value();
            std::uint64_t n = 0;
            if (!v || !parseCount(*v, n)) {
                return "--max-iterations needs a whole number >= 0, got '" + v.value_or("") + "'";
            }
            o.maxIterations = n;
        } else if (a == "--threads") {
            const auto v = value();
            if (!v || !parseCount(*v, o.threads) || o.threads == 0 || o.threads > 4096) {
                return "--threads needs a whole number from 1 to 4096, got '" + v.value_or("") + "'";
            }
        } else if (a == "--save") {
            const auto v = value();
            if (!v || v->empty()) return std::string("--save needs a file name");
            o.save = *v;
        } else if (a == "--browse") {
            o.browse = true;
        } else if (a == "--node") {
            const auto v = value();
            if (!v) return std::string("--node needs a path: root, or comma-separated steps like 0,1,37");
            o.nodes.push_back(*v);
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.source) {
            return "more than one " + sourceName + " given ('" + *o.source + "' and '" + a + "')";
        } else {
            o.source = a;
        }
    }
    if (o.browse && !o.save) return std::string("--browse only goes with --save FILE");
    return std::nullopt;
}

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) { g_interrupted = 1; }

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
// on a terminal. Nothing before the first measurement; the remaining time once there is an
// estimate.
class ProgressReporter {
public:
    ProgressReporter(double target, bool enabled) : m_target(target), m_enabled(enabled), m_tty(isatty(STDERR_FILENO) != 0) {}

    void report(std::uint64_t iterations, std::optional<double> measured, std::optional<double> remaining,
                double elapsed, bool final) {
        if (!m_enabled || !measured || !std::isfinite(*measured)) return;
        const double exploitability = *measured;
        const bool fresh = exploitability != m_lastExploitability;
        if (!fresh && !m_tty) return;
        if (!m_first) m_first = exploitability;
        m_lastExploitability = exploitability;
        std::ostringstream line;
        line << "iteration " << iterations << "  exploitability " << std::fixed << std::setprecision(3)
             << exploitability << "% of pot";
        if (remaining) line << "  remaining " << seconds(*remaining);
        line << "  elapsed " << seconds(elapsed);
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

std::uint64_t peakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Processor seconds of every thread of the process so far, user and system.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall and processor seconds of one step, for the answer: on a shared machine the second
// is the steadier figure.
class StepTimer {
public:
    StepTimer() : m_wall(Clock::now()), m_cpu(cpuSeconds()) {}
    double wallSeconds() const { return std::chrono::duration<double>(Clock::now() - m_wall).count(); }
    double processorSeconds() const { return cpuSeconds() - m_cpu; }

private:
    Clock::time_point m_wall;
    double m_cpu;
};

int failure(const std::string& message) {
    std::cerr << "kestrune-cli: " << message << '\n';
    return 1;
}

int invalid(const std::string& message) {
    std::cerr << "kestrune-cli: " << message << '\n';
    return 2;
}

// The --node paths as steps; false with error naming the first bad one.
bool parsePaths(const std::vector<std::string>& given, std::vector<std::vector<std::uint64_t>>& paths,
                std::string& error) {
    for (const auto& node : given) {
        auto path = parsePath(node, error);
        if (!path) return false;
        paths.push_back(std::move(*path));
    }
    return true;
}

// A host of the command's own, driven by the same commands and events as the interface's.
// Standard output carries only the answer, so the host's and the engine's lines go to standard
// error (with quiet, nowhere).
// Its thread cap (--threads) holds for its life.
class CommandHost {
public:
    explicit CommandHost(const SolveOptions& options)
        : m_threadCap(threadCap(options.threads)),
          m_indicate(!options.quiet && isatty(STDERR_FILENO)),
          m_host(services(options.quiet)),
          m_dispatcher(m_host, 1) {}

    Host::CommandResult call(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
        return m_dispatcher.invokeAndWait(command, args);
    }
    SolveWatcher& watcher() { return m_watcher; }
    Host::Host& host() { return m_host; }

    // A moving indicator on standard error while it lives, when that is a terminal and not quiet.
    ProgressIndicator indicator(const char* what) const { return ProgressIndicator(what, std::cerr, m_indicate); }

    // Solving and rebuilding a tree evaluate hands: the table comes first, read from the cache
    // when it holds a valid one, else generated and then written there for the next process.
    void generateHandTable() {
        const ProgressIndicator shown = indicator("Generating the hand table");
        const std::optional<HandTableCache> cache = handTableCache();
        if (cache && openHandTableCache(m_host, *cache)) return;
        call("generate_hand_look_up_table");
        while (call("look_up_table_generated").value != true)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!cache) return;
        if (const auto error = writeHandTableCache(m_host, *cache)) {
            std::cerr << "kestrune-cli: the hand table cache is not kept (" << *error << ")\n";
        }
    }

private:
    static std::unique_ptr<tbb::global_control> threadCap(std::uint64_t threads) {
        if (threads == 0) return nullptr;
        return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    }

    Host::HostServices services(bool quiet) {
        Host::HostServices s;
        s.events = &m_watcher;
        s.info = quiet ? &m_quietLines : &std::cerr;
        s.errors = &std::cerr;
        return s;
    }

    std::unique_ptr<tbb::global_control> m_threadCap;
    bool m_indicate;
    // The watcher outlives the host, which delivers the last events of a solve before it goes.
    SolveWatcher m_watcher;
    std::ostringstream m_quietLines;
    Host::Host m_host;
    Host::CommandDispatcher m_dispatcher;
};

// A figure the host answers as a number, or null when it has none.
std::optional<double> numberOrNothing(const nlohmann::ordered_json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

struct SolveSummary {
    std::optional<double> exploitability;  // % of the pot; empty when nothing was measured
    std::uint64_t iterations = 0;  // on the tree, in total
    double seconds = 0;
};

// Solves the host's tree with solve_post_flop's solveArgs until the solve ends: progress lines on
// standard error (target only scales the bar), Ctrl-C stops it after the current iteration. Fills
// summary; answers the failure's message when the solve failed.
std::optional<std::string> solveToEnd(CommandHost& h, const SolveOptions& options, double target,
                                      const nlohmann::json& solveArgs, SolveSummary& summary) {
    SolveWatcher& watcher = h.watcher();
    watcher.resetSolve();
    const auto solveStart = Clock::now();
    ProgressReporter progress(target, !options.quiet);
    // Progress lines run on the solve thread, under the watcher's lock, until detached below.
    watcher.attach([&](std::optional<double> exploitability, std::optional<double> remaining) {
        progress.report(h.call("get_solver_iterations").value.get<std::uint64_t>(), exploitability, remaining,
                        std::chrono::duration<double>(Clock::now() - solveStart).count(), false);
    });
    const auto started = h.call("solve_post_flop", solveArgs);
    if (!started.ok) {
        watcher.detach();
        return "the solve could not start: " + started.error;
    }
    const std::uint64_t solveId = started.value.at("solveId").get<std::uint64_t>();
    bool stopRequested = false;
    while (!watcher.waitForEnd(solveId, std::chrono::milliseconds(100))) {
        if (g_interrupted && !stopRequested) {
            stopRequested = true;
            std::cerr << "\nStopping after the current iteration...\n";
            h.call("stop_post_flop");
        }
    }
    // Every event of the solve is in once its last callback has returned.
    h.host().waitForSolveToEnd();
    watcher.detach();
    std::signal(SIGINT, SIG_DFL);
    summary.seconds = std::chrono::duration<double>(Clock::now() - solveStart).count();
    if (const std::optional<int> code = watcher.errorCode()) {
        const std::string reason = *code == static_cast<int>(Host::ErrorCode::OUT_OF_MEMORY)
                                       ? "the solve ran out of memory"
                                       : "the solve failed";
        const std::string detail = watcher.errorMessage();
        return detail.empty() ? reason : reason + ": " + detail;
    }
    summary.exploitability = numberOrNothing(h.call("get_exploitability").value);
    summary.iterations = h.call("get_solver_iterations").value.get<std::uint64_t>();
    progress.report(summary.iterations, summary.exploitability, std::nullopt, summary.seconds, true);
    return std::nullopt;
}

// Nothing was measured when a solve stopped before its first iteration.
nlohmann::ordered_json measured(std::optional<double> exploitability) {
    return exploitability ? nlohmann::ordered_json(*exploitability) : nlohmann::ordered_json();
}

// The records of every node along each path; a bad path is answered with its error (and named on
// standard error) without costing the others.
nlohmann::ordered_json nodeRecords(CommandHost& h, const std::vector<std::vector<std::uint64_t>>& paths,
                                   const std::vector<std::string>& given) {
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto answer = h.call("get_hands_from_node", {{"actions", paths[i]}});
        if (!answer.ok) {
            std::cerr << "kestrune-cli: --node '" << given[i] << "': " << answer.error << '\n';
            nodes.push_back({{"path", paths[i]}, {"error", answer.error}});
        } else {
            nodes.push_back({{"path", paths[i]}, {"records", answer.value}});
        }
    }
    return nodes;
}

// Writes the tree to --save's file; answers save_solution's {path, kind, bytes} with the wall and
// processor seconds it took (seconds, cpuSeconds), or the error. Ctrl-C (or SIGTERM) while it
// writes abandons the save: no temporary file is left, the file at the target stays as it was,
// and interrupted is set.
Host::CommandResult saveTree(CommandHost& h, const SolveOptions& options, bool& interrupted) {
    const StepTimer timer;
    // A Ctrl-C that stopped the solve asked for the save that follows, not against it.
    g_interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::future<Host::CommandResult> saving = std::async(std::launch::async, [&] {
        return h.call("save_solution", {{"path", *options.save}, {"kind", options.browse ? "browse" : "full"}});
    });
    interrupted = false;
    while (saving.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (g_interrupted && !interrupted) {
            interrupted = true;
            h.call("cancel_save_solution");
        }
    }
    Host::CommandResult answer = saving.get();
    if (answer.ok) {
        interrupted = false;  // it was complete before the cancellation could stop it
        answer.value["seconds"] = timer.wallSeconds();
        answer.value["cpuSeconds"] = timer.processorSeconds();
    }
    return answer;
}

// The end of a run whose save Ctrl-C abandoned.
int saveAbandoned(const std::string& path) {
    std::cerr << "kestrune-cli: interrupted: the save was abandoned; '" << path << "' is as it was\n";
    return 130;
}

}  // namespace

int runSolve(const std::vector<std::string>& args) {
    // Ctrl-C from the start stops the solve after its current iteration (at once if it has not
    // started yet) and still reports. Installed first: a signal that came before would be lost,
    // or, in a background job whose SIGINT is ignored, never seen at all.
    std::signal(SIGINT, onInterrupt);
    SolveOptions options;
    if (const auto error = parseOptions(args, options, "spot")) return invalid(*error);
    std::vector<std::string> errors;
    const auto params = readValidSpot(options.source, errors);
    if (!params) {
        for (const auto& e : errors) std::cerr << e << '\n';
        return 2;
    }
    const double target = options.target.value_or(params->targetExploitability);

    std::vector<std::vector<std::uint64_t>> paths;
    std::string pathError;
    if (!parsePaths(options.nodes, paths, pathError)) return invalid(pathError);

    CommandHost h(options);
    h.generateHandTable();

    Host::IPostFlopStartingParameters payload = *params;
    payload.targetExploitability = target;
    if (options.compressed) payload.compressedStorage = true;
    // The locks are set one by one once the tree stands, so that one that cannot apply to it is
    // named as the bad input it is.
    const std::vector<Host::NodeLockSpec> locks = std::move(payload.nodeLocks);
    payload.nodeLocks.clear();
    const auto buildStart = Clock::now();
    Host::CommandResult built;
    {
        const ProgressIndicator shown = h.indicator("Building the game tree");
        built = h.call("build_post_flop_tree", {{"payload", Host::toJson(payload)}});
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - buildStart).count();
    if (!built.ok) return failure(built.error);
    const std::uint64_t treeBytes = built.value.get<std::uint64_t>();
    for (std::size_t i = 0; i < locks.size(); ++i) {
        const nlohmann::ordered_json lock = Host::toJson(locks[i]);
        const auto set = h.call("set_node_lock", {{"path", lock["path"]}, {"set", lock["set"]}});
        if (!set.ok) {
            constexpr std::string_view kPrefix = "Cannot lock the node: ";
            const std::string_view why = std::string_view(set.error).starts_with(kPrefix)
                                             ? std::string_view(set.error).substr(kPrefix.size())
                                             : std::string_view(set.error);
            return invalid("nodeLocks[" + std::to_string(i) + "]: " + std::string(why));
        }
    }

    nlohmann::json solveArgs = nlohmann::json::object();
    if (options.maxIterations.value_or(0) != 0) solveArgs["maxIterations"] = *options.maxIterations;
    if (options.scalar) solveArgs["vectorSwitch"] = false;
    SolveSummary solved;
    if (const auto error = solveToEnd(h, options, target, solveArgs, solved)) return failure(*error);

    const nlohmann::ordered_json nodes = nodeRecords(h, paths, options.nodes);
    nlohmann::ordered_json saved;
    if (options.save) {
        bool interrupted = false;
        const auto answer = saveTree(h, options, interrupted);
        if (interrupted) return saveAbandoned(*options.save);
        if (!answer.ok) return failure(answer.error);
        saved = answer.value;
    }

    nlohmann::ordered_json result;
    result["exploitability"] = measured(solved.exploitability);
    result["iterations"] = solved.iterations;
    result["treeBytes"] = treeBytes;
    result["buildSeconds"] = buildSeconds;
    result["solveSeconds"] = solved.seconds;
    result["peakRssBytes"] = peakRssBytes();
    if (!paths.empty()) result["nodes"] = nodes;
    if (options.save) result["saved"] = saved;
    std::cout << result.dump() << '\n';
    return 0;
}

int runOpen(const std::vector<std::string>& args) {
    SolveOptions options;
    if (const auto error = parseOptions(args, options, "file")) return invalid(*error);
    if (!options.source) return invalid("open needs a solution file");
    const bool resume = options.target || options.maxIterations;
    if (options.scalar && !resume) return invalid("--scalar only goes with --target or --max-iterations");
    // As in solve: from here Ctrl-C stops the resumed solve after its current iteration, or
    // before its first one, and still reports.
    if (resume) std::signal(SIGINT, onInterrupt);

    std::vector<std::vector<std::uint64_t>> paths;
    std::string pathError;
    if (!parsePaths(options.nodes, paths, pathError)) return invalid(pathError);

    // The hand table is made by the open itself, once the file has passed its checks: a file that
    // is not a solution, or whose tree cannot fit, is refused without waiting for it.
    CommandHost h(options);
    const StepTimer openTimer;
    Host::CommandResult opened;
    {
        const ProgressIndicator shown = h.indicator("Opening the solution");
        opened = h.call("open_solution", {{"path", *options.source}});
    }
    const double openSeconds = openTimer.wallSeconds();
    const double openCpuSeconds = openTimer.processorSeconds();
    if (!opened.ok) {
        std::cerr << "kestrune-cli: " << opened.error << '\n';
        // A file we cannot take is bad input; a tree that does not fit is the machine's limit.
        return opened.error.find("out of memory") != std::string::npos ? 1 : 2;
    }
    if (opened.value["kind"] == "browse") {
        // A browse file keeps strategies rounded to 16 bits and no regrets: solving it further,
        // or saving it as a full file, would pass off a different game's state as this one's.
        if (resume) {
            return invalid("'" + *options.source +
                           "' is a browse file, which keeps no regrets: it cannot be solved further "
                           "(resume from a full file)");
        }
        if (options.save && !options.browse) {
            return invalid("'" + *options.source +
                           "' is a browse file, which keeps no regrets: it can only be saved again with --browse");
        }
    }
    nlohmann::ordered_json result = opened.value;
    result["openSeconds"] = openSeconds;
    result["openCpuSeconds"] = openCpuSeconds;

    if (resume) {
        // Each limit given is the only one: --max-iterations alone runs that many more iterations
        // even on a tree that has reached its spot's target. It counts the iterations this run
        // adds; the solve's cap counts them on the tree.
        const std::uint64_t before = opened.value["iterations"].get<std::uint64_t>();
        const double target = options.target.value_or(0);
        nlohmann::json solveArgs = {{"target", target}};
        if (options.maxIterations.value_or(0) != 0) {
            const std::uint64_t more = *options.maxIterations;
            constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
            solveArgs["maxIterations"] = more > most - before ? most : before + more;
        }
        if (options.scalar) solveArgs["vectorSwitch"] = false;
        SolveSummary solved;
        if (const auto error = solveToEnd(h, options, target, solveArgs, solved)) return failure(*error);
        result["resumed"] = {{"exploitability", measured(solved.exploitability)},
                             {"iterations", solved.iterations},
                             {"solveSeconds", solved.seconds}};
    }
    if (!paths.empty()) result["nodes"] = nodeRecords(h, paths, options.nodes);
    if (options.save) {
        bool interrupted = false;
        const auto answer = saveTree(h, options, interrupted);
        if (interrupted) return saveAbandoned(*options.save);
        if (!answer.ok) return failure(answer.error);
        result["saved"] = answer.value;
    }
    result["peakRssBytes"] = peakRssBytes();
    std::cout << result.dump() << '\n';
    return 0;
}

}  // namespace Kestrune::Cli
