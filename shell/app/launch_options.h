// The kestrune command line: the desktop application, or browser mode with --serve.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/http/serve_mode.h"

namespace Kestrune::Shell {

enum class LaunchMode { Desktop, Serve, Help, Version };

struct LaunchOptions {
    LaunchMode mode = LaunchMode::Desktop;
    ServeOptions serve;
};

inline constexpr const char* kLaunchUsage =
    "usage: kestrune                                  open the desktop application\n"
    "       kestrune --serve [--port N] [--bind ADDR]  browser mode: serve the interface over HTTP\n"
    "       kestrune --help | --version\n"
    "\n"
    "  --port N     port to listen on (default 8765; 0: any free port)\n"
    "  --bind ADDR  IP address to listen on (default 127.0.0.1; anything else is reachable from\n"
    "               other machines: a warning is printed)\n";

// Parses the arguments after the program name. nullopt with error naming the bad argument on a
// usage error (an unknown option, a missing or bad value, --port/--bind without --serve).
std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace Kestrune::Shell
