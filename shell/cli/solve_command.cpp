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

#include "host/dispatch/command_dispatcher.h"
#include "host/dispatch/event_sink.h"
#include "host/dispatch/host.h"
#include "shell/cli/progress_indicator.h"
#include "shell/cli/solve_watcher.h"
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
    bool compressed = false;  // 16-bit regrets and strategy sums, whatever the spot says
    std::vector<std::string> nodes;  // --node paths as given
    std::optional<std::string> save;  // --save FILE
    bool browse = false;              // --browse: save a browse file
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
        } else if (a == "--compressed") {
            o.compressed = true;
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
        } else if (a == "--save") {
            const auto v = value("--save");
            if (!v || v->empty()) return std::string("--save needs a file name");
            o.save = *v;
        } else if (a == "--browse") {
            o.browse = true;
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

std::uint64_t peakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

int failure(const std::string& message) {
    std::cerr << "kestrune-cli: " << message << '\n';
    return 1;
}

}  // namespace

int runSolve(const std::vector<std::string>& args) {
    // Ctrl-C from the start stops the solve after its current iteration (at once if it has not
    // started yet) and still reports. Installed first: a signal that came before would be lost,
    // or, in a background job whose SIGINT is ignored, never seen at all.
    std::signal(SIGINT, onInterrupt);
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

    // The same commands and events the interface uses; standard output carries only the answer,
    // so the host's and the engine's lines go to standard error. The watcher outlives the host,
    // which delivers the last events of a solve before it goes.
    SolveWatcher watcher;
    std::ostringstream quietLines;
    Host::HostServices services;
    services.events = &watcher;
    services.info = options.quiet ? &quietLines : &std::cerr;
    services.errors = &std::cerr;
    Host::Host host(services);
    Host::CommandDispatcher dispatcher(host, 1);
    const auto call = [&](std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
        return dispatcher.invokeAndWait(command, args);
    };

    {
        const ProgressIndicator indicator("Generating the hand table", std::cerr, !options.quiet && isatty(STDERR_FILENO));
        call("generate_hand_look_up_table");
        while (call("look_up_table_generated").value != true)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    Host::IPostFlopStartingParameters payload = *params;
    payload.targetExploitability = target;
    if (options.compressed) payload.compressedStorage = true;
    const auto buildStart = Clock::now();
    Host::CommandResult built;
    {
        const ProgressIndicator indicator("Building the game tree", std::cerr, !options.quiet && isatty(STDERR_FILENO));
        built = call("build_post_flop_tree", {{"payload", Host::toJson(payload)}});
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - buildStart).count();
    if (!built.ok) return failure("the game tree could not be built: " + built.error);
    const std::uint64_t treeBytes = built.value.get<std::uint64_t>();
    if (treeBytes == 0) return failure("the game tree could not be built: " + watcher.errorMessage());
    watcher.resetSolve();

    const auto solveStart = Clock::now();
    ProgressReporter progress(target, !options.quiet);
    // Progress lines run on the solve thread, under the watcher's lock, until detached below.
    watcher.attach([&](double exploitability, double remaining) {
        progress.report(call("get_solver_iterations").value.get<std::uint64_t>(), exploitability, remaining,
                        std::chrono::duration<double>(Clock::now() - solveStart).count(), false);
    });
    nlohmann::json solveArgs = nlohmann::json::object();
    if (options.maxIterations != 0) solveArgs["maxIterations"] = options.maxIterations;
    if (options.scalar) solveArgs["vectorSwitch"] = false;
    const auto started = call("solve_post_flop", solveArgs);
    if (!started.ok) {
        watcher.detach();
        return failure("the solve could not start: " + started.error);
    }
    bool stopRequested = false;
    while (!watcher.waitForEnd(std::chrono::milliseconds(100))) {
        if (g_interrupted && !stopRequested) {
            stopRequested = true;
            std::cerr << "\nStopping after the current iteration...\n";
            call("stop_post_flop");
        }
    }
    // Every event of the solve is in once its last callback has returned.
    host.waitForSolveToEnd();
    watcher.detach();
    std::signal(SIGINT, SIG_DFL);
    const double solveSeconds = std::chrono::duration<double>(Clock::now() - solveStart).count();
    if (const std::optional<int> code = watcher.errorCode()) {
        const std::string reason = *code == static_cast<int>(Host::ErrorCode::OUT_OF_MEMORY)
                                       ? "the solve ran out of memory"
                                       : "the solve failed";
        const std::string detail = watcher.errorMessage();
        return failure(detail.empty() ? reason : reason + ": " + detail);
    }
    const double exploitability = call("get_exploitability").value.get<double>();
    const std::uint64_t iterations = call("get_solver_iterations").value.get<std::uint64_t>();
    progress.report(iterations, exploitability, 0, solveSeconds, true);

    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto answer = call("get_hands_from_node", {{"actions", paths[i]}});
        if (!answer.ok) {
            // One bad path does not cost the solve: it is answered with its error.
            std::cerr << "kestrune-cli: --node '" << options.nodes[i] << "': " << answer.error << '\n';
            nodes.push_back({{"path", paths[i]}, {"error", answer.error}});
            continue;
        }
        nodes.push_back({{"path", paths[i]}, {"records", answer.value}});
    }

    nlohmann::ordered_json saved;
    if (options.save) {
        const auto answer = call("save_solution", {{"path", *options.save}, {"kind", options.browse ? "browse" : "full"}});
        if (!answer.ok) return failure(answer.error);
        saved = answer.value;
    }

    nlohmann::ordered_json result;
    // Nothing was measured when the solve stopped before its first iteration.
    result["exploitability"] = exploitability > 1e300 ? nlohmann::ordered_json() : nlohmann::ordered_json(exploitability);
    result["iterations"] = iterations;
    result["treeBytes"] = treeBytes;
    result["buildSeconds"] = buildSeconds;
    result["solveSeconds"] = solveSeconds;
    result["peakRssBytes"] = peakRssBytes();
    if (!paths.empty()) result["nodes"] = nodes;
    if (options.save) result["saved"] = saved;
    std::cout << result.dump() << '\n';
    return 0;
}

int runOpen(const std::vector<std::string>& args) {
    std::optional<std::string> file;
    std::vector<std::vector<std::uint64_t>> paths;
    std::vector<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--node") {
            if (i + 1 >= args.size()) {
                std::cerr << "kestrune-cli: --node needs a path: root, or comma-separated steps like 0,1,37\n";
                return 2;
            }
            std::string error;
            auto path = parsePath(args[++i], error);
            if (!path) {
                std::cerr << "kestrune-cli: " << error << '\n';
                return 2;
            }
            given.push_back(args[i]);
            paths.push_back(std::move(*path));
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "kestrune-cli: unknown option '" << a << "'\n";
            return 2;
        } else if (file) {
            std::cerr << "kestrune-cli: more than one file given ('" << *file << "' and '" << a << "')\n";
            return 2;
        } else {
            file = a;
        }
    }
    if (!file) {
        std::cerr << "kestrune-cli: open needs a solution file\n";
        return 2;
    }

    SolveWatcher watcher;
    std::ostringstream engineLines;
    Host::HostServices services;
    services.events = &watcher;
    services.info = &engineLines;
    services.errors = &std::cerr;
    Host::Host host(services);
    Host::CommandDispatcher dispatcher(host, 1);
    const auto call = [&](std::string_view command, const nlohmann::json& a = nlohmann::json::object()) {
        return dispatcher.invokeAndWait(command, a);
    };
    // Rebuilding the file's tree evaluates hands: the table comes first.
    call("generate_hand_look_up_table");
    while (call("look_up_table_generated").value != true) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto opened = call("open_solution", {{"path", *file}});
    if (!opened.ok) {
        std::cerr << "kestrune-cli: " << opened.error << '\n';
        // A file we cannot take is bad input; a tree that does not fit is the machine's limit.
        return opened.error.find("out of memory") != std::string::npos ? 1 : 2;
    }
    nlohmann::ordered_json result = opened.value;
    if (!paths.empty()) {
        nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const auto answer = call("get_hands_from_node", {{"actions", paths[i]}});
            if (!answer.ok) {
                std::cerr << "kestrune-cli: --node '" << given[i] << "': " << answer.error << '\n';
                nodes.push_back({{"path", paths[i]}, {"error", answer.error}});
            } else {
                nodes.push_back({{"path", paths[i]}, {"records", answer.value}});
            }
        }
        result["nodes"] = nodes;
    }
    std::cout << result.dump() << '\n';
    return 0;
}

}  // namespace Kestrune::Cli
