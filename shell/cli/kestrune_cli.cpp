// kestrune-cli: the command-line bridge to the host.
//
// Standard output carries only each command's JSON answer; diagnostics go to standard error.
// Exit status: 0 success, 1 engine failure, 2 invalid input or usage.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/evaluator_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/solver_c.h"
#include "engine/base/log.h"
#include "host/solvers/tree_commands.h"
#include "shell/cli/progress_indicator.h"
#include "shell/cli/solve_command.h"
#include "shell/cli/spot_input.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitInvalid = 2;

constexpr const char* kUsage =
    "usage: kestrune-cli <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  validate [SPOT.json|-]   check a spot payload and print it normalised\n"
    "                           (no argument: the built-in default spot; -: standard input)\n"
    "  estimate [SPOT.json|-]   print the memory the spot's game tree needs: {\"treeBytes\": N}\n"
    "  solve [SPOT.json|-] [--target PCT] [--max-iterations N] [--threads N] [--scalar] [--quiet]\n"
    "        [--node PATH]...\n"
    "                           build and solve the spot; progress on standard error, then\n"
    "                           {\"exploitability\", \"iterations\", \"treeBytes\", \"buildSeconds\",\n"
    "                           \"solveSeconds\", \"peakRssBytes\"} on standard output. --target is in\n"
    "                           percent of the pot (default: the spot's targetExploitability);\n"
    "                           Ctrl-C stops after the current iteration and still reports.\n"
    "                           --scalar solves with the scalar kernels (the vector switch off).\n"
    "                           --node PATH (repeatable; root, or steps like 0,1,37: action indices\n"
    "                           and dealt cards) adds \"nodes\": the records of every node on that line\n"
    "  help                     show this text\n";

int usageError(const std::string& message) {
    std::cerr << "kestrune-cli: " << message << "\n\n" << kUsage;
    return kExitInvalid;
}

// Optional single positional SPOT argument; anything more is a usage error.
bool spotSource(const std::vector<std::string>& args, std::optional<std::string>& source, std::string& error) {
    for (const auto& a : args) {
        if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return false;
        }
        if (source) {
            error = "more than one spot given ('" + *source + "' and '" + a + "')";
            return false;
        }
        source = a;
    }
    return true;
}

int reportInvalid(const std::vector<std::string>& errors) {
    for (const auto& e : errors) std::cerr << e << '\n';
    return kExitInvalid;
}

int runValidate(const std::vector<std::string>& args) {
    std::optional<std::string> source;
    std::string error;
    if (!spotSource(args, source, error)) return usageError(error);
    std::vector<std::string> errors;
    const auto params = Kestrune::Cli::readValidSpot(source, errors);
    if (!params) return reportInvalid(errors);
    std::cout << Kestrune::Host::toJson(*params).dump() << '\n';
    return kExitOk;
}

// The engine objects an estimation needs. The evaluator's table is never generated: counting a
// tree does not evaluate hands.
class EstimationEngine {
public:
    EstimationEngine()
        : m_evaluator(newTwoPlusTwo_C()),
          m_random(newXoroshiro128Plus_C()),
          m_solver(newPostFlopGTOSolver_C(Kestrune::handEvaluatorFromHandle(m_evaluator), m_random)) {}
    ~EstimationEngine() {
        deletePostFlopGTOSolver_C(m_solver);
        deleteXorosiro128Plus_C(m_random);
        deleteTwoPlusTwo_C(m_evaluator);
    }
    EstimationEngine(const EstimationEngine&) = delete;
    EstimationEngine& operator=(const EstimationEngine&) = delete;

    Kestrune::PostFlopGTOSolver* solver() const noexcept { return m_solver; }

private:
    void* m_evaluator;
    Kestrune::PRNGAbstractAdapter* m_random;
    Kestrune::PostFlopGTOSolver* m_solver;
};

int runEstimate(const std::vector<std::string>& args) {
    std::optional<std::string> source;
    std::string error;
    if (!spotSource(args, source, error)) return usageError(error);
    std::vector<std::string> errors;
    const auto params = Kestrune::Cli::readValidSpot(source, errors);
    if (!params) return reportInvalid(errors);

    EstimationEngine engine;
    if (engine.solver() == nullptr) {
        std::cerr << "kestrune-cli: the engine could not be created\n";
        return kExitFailure;
    }
    // The engine's own lines are held back until the progress line is gone, then go to standard
    // error: standard output carries only the answer.
    std::ostringstream engineLines;
    engine.solver()->log().redirect(
        [](void* user, std::int32_t, const char* line) { *static_cast<std::ostringstream*>(user) << line << '\n'; },
        &engineLines);
    std::optional<std::uint64_t> bytes;
    {
        const Kestrune::Cli::ProgressIndicator progress("estimating the game tree", std::cerr,
                                                        isatty(STDERR_FILENO) == 1);
        bytes = Kestrune::Host::estimateTreeBytes(engine.solver(), *params);
    }
    engine.solver()->log().redirect(nullptr, nullptr);
    std::cerr << engineLines.str();
    if (!bytes) {
        std::cerr << "kestrune-cli: the tree size estimation failed\n";
        return kExitFailure;
    }
    std::cout << "{\"treeBytes\": " << *bytes << "}\n";
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usageError("no command given");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "validate") return runValidate(args);
    if (command == "estimate") return runEstimate(args);
    if (command == "solve") return Kestrune::Cli::runSolve(args);
    return usageError("unknown command '" + command + "'");
}
