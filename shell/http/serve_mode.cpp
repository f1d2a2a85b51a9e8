#include "shell/http/serve_mode.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <iostream>
#include <thread>

#include "host/dispatch/command_dispatcher.h"
#include "host/dispatch/host.h"
#include "shell/common/crash_reporting.h"
#include "shell/common/keep_awake.h"
#include "shell/http/browser_server.h"

namespace Kestrune::Shell {

bool isLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

namespace {

// SIGINT and SIGTERM write their number here; the stopper thread reads it. Whichever thread the
// signal lands on, only this async-signal-safe write runs in the handler.
int g_stopPipe[2] = {-1, -1};

void onStopSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(g_stopPipe[1], &byte, 1);
}

// Routes SIGINT (unless the process was started with it ignored, as background jobs are) and
// SIGTERM to the stop pipe.
bool installStopSignals() {
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A client that goes away mid-answer must not end the process.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

}  // namespace

int runBrowserMode(const ServeOptions& options, const ShellSettings& settings, std::span<const Asset> assets) {
    if (!installStopSignals()) {
        std::cerr << "kestrune: cannot set up the stop signals\n";
        return 1;
    }

    const std::unique_ptr<Host::CrashReporter> reporter = makeCrashReporter(settings.crashEndpoint);
    EventBroadcaster events;
    LogindKeepAwake keepAwake;
    Host::Host host(Host::HostServices{.events = &events, .reporter = reporter.get()});
    Host::CommandDispatcher dispatcher(host);

    BrowserServerOptions serverOptions;
    serverOptions.bindAddress = options.bindAddress;
    serverOptions.port = options.port;
    serverOptions.assets = assets;
    std::unique_ptr<BrowserServer> made;
    try {
        made = std::make_unique<BrowserServer>(dispatcher, events, &keepAwake, serverOptions);
    } catch (const std::exception& e) {
        std::cerr << "kestrune: " << e.what() << '\n';
        return 1;
    }
    // Destroyed on every way out of here, signals included: that removes the private directory
    // of solution files with whatever is left in it.
    BrowserServer& server = *made;
    std::string error;
    if (!server.bind(error)) {
        std::cerr << "kestrune: " << error << '\n';
        return 1;
    }
    if (!isLoopbackAddress(options.bindAddress)) {
        std::cerr << "kestrune: WARNING: listening on " << options.bindAddress
                  << ", not only on this machine: anyone who can reach this address and learns the token can use "
                     "Kestrune. The connection is not encrypted.\n";
    }
    std::cout << "Kestrune is serving at " << server.url() << std::endl;
    std::cout << "Open that URL in a browser; press Ctrl-C to stop." << std::endl;

    std::thread stopper([&] {
        unsigned char received = 0;
        while (read(g_stopPipe[0], &received, 1) < 0 && errno == EINTR) {
        }
        if (received == 0) return;  // the server ended by itself
        if (received == SIGINT) std::cout << std::endl;
        const Host::CommandResult exited = dispatcher.invokeAndWait("get_solver_exited", nlohmann::json::object());
        if (exited.ok && exited.value == false) dispatcher.invokeAndWait("stop_post_flop", nlohmann::json::object());
        server.stop();
    });
    server.run();
    // run() also returns when the listening socket fails: wake the stopper then.
    const unsigned char none = 0;
    [[maybe_unused]] const ssize_t n = write(g_stopPipe[1], &none, 1);
    stopper.join();
    keepAwake.stop();
    std::cout << "Kestrune stopped." << std::endl;
    return 0;
}

}  // namespace Kestrune::Shell
