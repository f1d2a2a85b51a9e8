// kestrune-cli: the command-line bridge to the host.
//
// Standard output carries only each command's JSON answer; diagnostics go to standard error.
// Exit status: 0 success, 1 engine failure, 2 invalid input or usage.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "shell/cli/spot_input.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitInvalid = 2;

constexpr const char* kUsage =
    "usage: kestrune-cli <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  validate [SPOT.json|-]   check a spot payload and print it normalised\n"
    "                           (no argument: the built-in default spot; -: standard input)\n"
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
    return usageError("unknown command '" + command + "'");
}
