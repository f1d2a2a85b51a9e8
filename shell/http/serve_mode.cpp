#include "shell/http/serve_mode.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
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
constexpr int kServeMallocArenas = 4;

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

// How long the first stop signal waits for what still runs before the process ends anyway.
constexpr std::chrono::milliseconds kStopGrace{5000};

// Reads one byte of the stop pipe, waiting at most timeout (forever when negative): the signal
// number, 0 when the serving side is done, -1 when the time passed.
int readStopPipe(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int wait = -1;
        if (timeout.count() >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return -1;
            wait = static_cast<int>(left.count());
        }
        pollfd p{g_stopPipe[0], POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return -1;
        unsigned char received = 0;
        const ssize_t n = read(g_stopPipe[0], &received, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? received : 0;
    }
}

// Ends the process now, without waiting for anything still running; the private directory of
// solution files goes first.
[[noreturn]] void exitAtOnce(int status, const std::filesystem::path& transfers, const char* why) {
    std::cerr << "kestrune: " << why << '\n';
    std::error_code ignored;
    std::filesystem::remove_all(transfers, ignored);
    std::cout.flush();
    std::cerr.flush();
    _exit(status);
}

}  // namespace

int runBrowserMode(const ServeOptions& options, const ShellSettings& settings, std::span<const Asset> assets) {
    // The server answers on about seventy threads. By default the C library gives each thread
    // that allocates its own arena (up to eight per core) and keeps each arena's high-water mark,
    // so a few dozen clients reading large node records grow the process by hundreds of MiB that
    // are free but never returned. A few shared arenas keep that growth to tens of MiB; the
    // solve's hot loops do not allocate, so sharing costs it nothing.
    mallopt(M_ARENA_MAX, kServeMallocArenas);
    if (!installStopSignals()) {
        std::cerr << "kestrune: cannot set up the stop signals\n";
        return 1;
    }

    // What the stopper thread may touch, and only under the mutex: the server while it serves.
    struct Serving {
        std::mutex mutex;
        BrowserServer* server = nullptr;
        Host::CommandDispatcher* commands = nullptr;
        std::filesystem::path transfers;
        bool stopRequested = false;
    } serving;
    const auto transferDirectory = [&serving] {
        const std::lock_guard lock(serving.mutex);
        return serving.transfers;
    };
    // The first signal stops a running solve and the server, then waits a bounded time for what
    // still runs (a build, say) to end; a second signal, or that time passing, ends the process
    // at once.
    std::thread stopper([&] {
        const int first = readStopPipe(std::chrono::milliseconds(-1));
        if (first <= 0) return;  // the server ended by itself
        if (first == SIGINT) std::cout << std::endl;
        {
            const std::lock_guard lock(serving.mutex);
            serving.stopRequested = true;
            if (serving.server != nullptr) {
                const Host::CommandResult exited =
                    serving.commands->invokeAndWait("get_solver_exited", nlohmann::json::object());
                if (exited.ok && exited.value == false) {
                    serving.commands->invokeAndWait("stop_post_flop", nlohmann::json::object());
                }
                serving.server->stop();
            }
        }
        const int next = readStopPipe(kStopGrace);
        if (next > 0) {
            exitAtOnce(128 + next, transferDirectory(), "stopping at once, without waiting for what still runs");
        }
        if (next < 0) {
            exitAtOnce(0, transferDirectory(),
                       ("still busy " + std::to_string(kStopGrace.count() / 1000) +
                        " s after the stop signal: stopping without waiting for what still runs")
                           .c_str());
        }
    });
    const auto stopperDone = [&] {
        const unsigned char none = 0;
        [[maybe_unused]] const ssize_t n = write(g_stopPipe[1], &none, 1);
        stopper.join();
    };

    {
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
            stopperDone();
            return 1;
        }
        // Destroyed on every way out of here, signals included: that removes the private directory
        // of solution files with whatever is left in it.
        BrowserServer& server = *made;
        std::string error;
        if (!server.bind(error)) {
            std::cerr << "kestrune: " << error << '\n';
            made.reset();
            stopperDone();
            return 1;
        }
        if (!isLoopbackAddress(options.bindAddress)) {
            std::cerr << "kestrune: WARNING: listening on " << options.bindAddress
                      << ", not only on this machine: anyone who can reach this address and learns the token can use "
                         "Kestrune. The connection is not encrypted.\n";
        }
        {
            const std::lock_guard lock(serving.mutex);
            serving.server = &server;
            serving.commands = &dispatcher;
            serving.transfers = server.transferDirectory();
            // A signal that came during the start: run() returns at once.
            if (serving.stopRequested) server.stop();
        }
        std::cout << "Kestrune is serving at " << server.url() << std::endl;
        std::cout << "Open that URL in a browser; press Ctrl-C to stop." << std::endl;

        server.run();
        {
            const std::lock_guard lock(serving.mutex);
            serving.server = nullptr;
            serving.commands = nullptr;
        }
        made.reset();
        keepAwake.stop();
    }
    // The host waits for its solve to end as it goes; only then is everything done.
    stopperDone();
    std::cout << "Kestrune stopped." << std::endl;
    return 0;
}

}  // namespace Kestrune::Shell
