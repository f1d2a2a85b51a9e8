// kestrune-cli: the command-line bridge to the host.
//
// Standard output carries only each command's JSON answer; diagnostics go to standard error.
// Exit status: 0 success, 1 engine failure, 2 invalid input or usage.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/dispatch/command_dispatcher.h"
#include "host/dispatch/host.h"
#include "shell/cli/progress_indicator.h"
#include "shell/cli/solve_command.h"
#include "shell/cli/solve_watcher.h"
#include "shell/cli/spot_input.h"

namespace {

// Scripts depend on these values. runSolve and runOpen return the same numbers as literals, and
// main passes them on unchanged, so a change here must be made there too.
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
    "  solve [SPOT.json|-] [--target PCT] [--max-iterations N] [--threads N] [--scalar] [--compressed]\n"
    "        [--quiet] [--node PATH]... [--save FILE [--browse]]\n"
    "                           build and solve the spot; progress on standard error, then\n"
    "                           {\"exploitability\", \"iterations\", \"treeBytes\", \"buildSeconds\",\n"
    "                           \"solveSeconds\", \"peakRssBytes\"} on standard output. --target is in\n"
    "                           percent of the pot (default: the spot's targetExploitability);\n"
    "                           Ctrl-C stops after the current iteration and still reports.\n"
    "                           --scalar solves with the scalar kernels (the vector switch off).\n"
    "                           --compressed keeps regrets and strategy sums in 16 bits (about half\n"
    "                           the memory), as the spot's \"compressedStorage\": true does.\n"
    "                           --node PATH (repeatable; root, or steps like 0,1,37: action indices\n"
    "                           and dealt cards) adds \"nodes\": the records of every node on that\n"
    "                           line.\n"
    "                           --save writes the solved tree to a solution file (a full one, from\n"
    "                           which solving can resume; with --browse a far smaller one for\n"
    "                           reading only) and adds \"saved\": {path, kind, bytes, seconds,\n"
    "                           cpuSeconds}\n"
    "  open FILE [--node PATH]... [--target PCT] [--max-iterations N] [--threads N] [--scalar]\n"
    "        [--quiet] [--save FILE [--browse]]\n"
    "                           open a solution file: print its header (spot, iterations,\n"
    "                           exploitability, kind, payload; openSeconds, openCpuSeconds,\n"
    "                           peakRssBytes) and the records of the nodes asked for.\n"
    "                           --target or --max-iterations resumes solving a full file, with\n"
    "                           solve's progress lines and Ctrl-C, until below PCT or N more\n"
    "                           iterations (each limit given; alone, the only one), and adds\n"
    "                           \"resumed\": {exploitability, iterations, solveSeconds}. --save writes\n"
    "                           the tree to a file again (a browse file only with --browse).\n"
    "  help                     show this text\n";

// For a command line that cannot be understood: the message is followed by the whole usage text.
// Bad spot contents go through reportInvalid instead, which leaves the usage out.
int usageError(const std::string& message) {
    std::cerr << "kestrune-cli: " << message << "\n\n" << kUsage;
    return kExitInvalid;
}

// Optional single positional SPOT argument; anything more is a usage error.
bool spotSource(const std::vector<std::string>& args, std::optional<std::string>& source, std::string& error) {
    for (const auto& a : args) {
        // A lone "-" has length 1, so it passes as a source and stands for standard input, while
        // "-x" is refused as an option.
        if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return false;
        }
        // The scan ends at the first fault, so "a.json b.json -x" reports the second spot and
        // never reaches -x.
        if (source) {
            error = "more than one spot given ('" + *source + "' and '" + a + "')";
            return false;
        }
        source = a;
    }
    // With no arguments source stays empty, which is valid: it selects the built-in default spot.
    return true;
}

// Prints each error on a line of its own, without the program's name, so validate and estimate
// give identical text for the same bad spot.
int reportInvalid(const std::vector<std::string>& errors) {
    for (const auto& e : errors) std::cerr << e << '\n';
    return kExitInvalid;
}

// Needs no host: reading the spot does all the checking.
int runValidate(const std::vector<std::string>& args) {
    std::optional<std::string> source;
    std::string error;
    if (!spotSource(args, source, error)) return usageError(error);
    std::vector<std::string> errors;
    const auto params = Kestrune::Cli::readValidSpot(source, errors);
    if (!params) return reportInvalid(errors);
    // Prints the parsed parameters rather than the input text, which is what makes the output
    // normalised.
    std::cout << Kestrune::Host::toJson(*params).dump() << '\n';
    return kExitOk;
}

// Takes the same steps as runValidate up to a valid spot, so both refuse the same input in the
// same way. It then asks a host for the size through a dispatcher command, and the outcome is
// judged from the answer together with what the watcher collected.
int runEstimate(const std::vector<std::string>& args) {
    std::optional<std::string> source;
    std::string error;
    if (!spotSource(args, source, error)) return usageError(error);
    std::vector<std::string> errors;
    const auto params = Kestrune::Cli::readValidSpot(source, errors);
    if (!params) return reportInvalid(errors);

    // A host of its own: its evaluator's table is never generated, since counting a tree does not
    // evaluate hands. The host's and the engine's lines are held back until the progress line is
    // gone, then go to standard error: standard output carries only the answer.
    Kestrune::Cli::SolveWatcher events;
    // This buffer and events are declared before the host, so they are destroyed after it. The
    // host is given their addresses and must not outlive them.
    std::ostringstream engineLines;
    Kestrune::Host::HostServices services;
    services.events = &events;
    // Both streams share one buffer, so information and error lines keep the order in which they
    // were written.
    services.info = &engineLines;
    services.errors = &engineLines;
    Kestrune::Host::Host host(services);
    Kestrune::Host::CommandDispatcher dispatcher(host, 1);
    Kestrune::Host::CommandResult answer;
    {
        // The inner block ends the indicator's life as soon as the answer is in. Its destructor
        // joins the drawing thread and erases the line, so the buffered text below cannot mix with
        // it. When standard error is not a terminal the indicator is disabled, and a log file gets
        // no control sequences.
        const Kestrune::Cli::ProgressIndicator progress("estimating the game tree", std::cerr,
                                                        isatty(STDERR_FILENO) == 1);
        answer =
            dispatcher.invokeAndWait("estimate_post_flop_tree_size", {{"payload", Kestrune::Host::toJson(*params)}});
    }
    // Printed before the result is judged, so the engine's lines are there to read after a failure
    // as well.
    std::cerr << engineLines.str();
    // A refused call carries no count to read, so it becomes 0. An accepted call that answers 0
    // counts as a failure too, which leaves one test for both.
    const std::uint64_t bytes = answer.ok ? answer.value.get<std::uint64_t>() : 0;
    if (bytes == 0) {
        // A refused call explains itself in its answer. For an accepted call that gave 0, the
        // reason is the message the watcher received; if that is empty, the line simply ends after
        // "failed".
        const std::string reason = answer.ok ? events.errorMessage() : answer.error;
        std::cerr << "kestrune-cli: the tree size estimation failed" << (reason.empty() ? "" : ": " + reason) << '\n';
        return kExitFailure;
    }
    // Written by hand with a space after the colon, unlike the compact dump() of validate. The
    // end-to-end test compares this line exactly.
    std::cout << "{\"treeBytes\": " << bytes << "}\n";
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
    // A kernel target the engine cannot run would otherwise be ignored, and a measurement would
    // time another target than it says.
    if (const std::string problem = Kestrune::Host::kernelTargetProblem(std::getenv("KESTRUNE_TARGET"));
        !problem.empty()) {
        std::cerr << "kestrune-cli: KESTRUNE_TARGET: " << problem << '\n';
        return 2;
    }
    if (command == "estimate") return runEstimate(args);
    if (command == "solve") return Kestrune::Cli::runSolve(args);
    if (command == "open") return Kestrune::Cli::runOpen(args);
    return usageError("unknown command '" + command + "'");
}
