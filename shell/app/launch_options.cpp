/*
 * Turns the argument list into a LaunchOptions in one pass from left to right. Help and version
 * return from inside the loop, so nothing after them is examined, while a bad argument before them
 * still fails. A rule that spans several arguments waits until the loop is done, and only then is
 * the mode settled.
 */
#include "shell/app/launch_options.h"

#include <charconv>

namespace Kestrune::Shell {

std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args, std::string& error) {
    LaunchOptions out;
    bool serve = false;
    bool serverOption = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.mode = LaunchMode::Help;
            return out;
        }
        if (a == "--version") {
            out.mode = LaunchMode::Version;
            return out;
        }
        if (a == "--serve") {
            serve = true;
        } else if (a == "--port" || a == "--bind") {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            const std::string& value = args[++i];
            serverOption = true;
            if (a == "--bind") {
                out.serve.bindAddress = value;
                continue;
            }
            int port = -1;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            // from_chars stops at the first character it cannot use, so the end test is what
            // refuses 80x. 65536 parses and fails the range test; an empty value fails through ec.
            if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                error = "--port '" + value + "' is not a port number (0-65535)";
                return std::nullopt;
            }
            out.serve.port = port;
        } else {
            error = "unknown argument '" + a + "'";
            return std::nullopt;
        }
    }
    // Tested after the loop so that --serve may follow the options that depend on it.
    if (serverOption && !serve) {
        error = "--port and --bind apply to browser mode only (add --serve)";
        return std::nullopt;
    }
    out.mode = serve ? LaunchMode::Serve : LaunchMode::Desktop;
    return out;
}

}  // namespace Kestrune::Shell
