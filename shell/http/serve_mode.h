// `kestrune --serve`: browser mode as a process.
#pragma once

#include <span>
#include <string>

#include "shell/common/assets.h"
#include "shell/common/settings.h"

namespace Kestrune::Shell {

struct ServeOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8765;  // 0: any free port
};

// Starts the crash reporter, the host and the server; prints
// "Kestrune is serving at http://<address>:<port>/?token=<token>" on standard output (with a
// warning on standard error when the address is not a loopback address) and serves until
// SIGINT or SIGTERM, which stops a running solve, closes every connection and ends the process
// cleanly once what the host still runs has returned; if that takes more than 5 s, or a second
// signal comes, the process ends at once (removing its private directory first). Answers the exit
// status: 0 after a signal, 1 when the server cannot start; a second signal exits with 128 + its
// number. Installs handlers for SIGINT (unless it is ignored, as in a background job), SIGTERM
// and SIGPIPE (ignored); call once per process.
int runBrowserMode(const ServeOptions& options, const ShellSettings& settings, std::span<const Asset> assets);

// Whether address is a loopback address literal (127.0.0.0/8 or ::1).
bool isLoopbackAddress(const std::string& address);

}  // namespace Kestrune::Shell
