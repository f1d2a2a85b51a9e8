// Browser mode: the interface's files, the host's commands (HTTP POST, JSON) and its events
// (server-sent events) over HTTP, for a machine without a display or a remote user.
//
// Safe by default: it binds the loopback address only; a random per-run token is required on
// every command and event stream; the Host header must name an IP address or localhost with this
// server's port (no DNS rebinding) and an Origin header, when sent, must be this server (no
// cross-site requests); bodies are bounded in size and read by the host's depth-limited reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "host/dispatch/command_dispatcher.h"
#include "shell/common/assets.h"
#include "shell/common/keep_awake.h"
#include "shell/http/event_broadcaster.h"

namespace httplib {
class Server;
}

namespace Kestrune::Shell {

struct BrowserServerOptions {
    std::string bindAddress = "127.0.0.1";  // an IPv4 or IPv6 address literal
    int port = 0;                           // 0: any free port
    std::string token;                      // empty: a fresh random token (256 bits, base64url)
    std::size_t maxBodyBytes = 4u << 20;    // larger command bodies answer 413
    // Connection threads. Each open event stream holds one for its life; maxEventStreams stays
    // below threads so that streams can never take every thread from commands.
    std::size_t threads = 64;
    std::size_t maxEventStreams = 48;
    std::chrono::milliseconds keepAliveInterval{15000};  // ": keep-alive" comment on idle streams
    std::span<const Asset> assets;                       // served at "/" and below
};

class BrowserServer {
public:
    // dispatcher, events and keepAwake (which may be null: keep-awake is then "not available")
    // must outlive the server.
    BrowserServer(Host::CommandDispatcher& dispatcher, EventBroadcaster& events, KeepAwake* keepAwake,
                  BrowserServerOptions options);
    ~BrowserServer();
    BrowserServer(const BrowserServer&) = delete;
    BrowserServer& operator=(const BrowserServer&) = delete;

    // Binds the listening socket. False with a message in error when the address is not an IP
    // literal or the port cannot be bound.
    bool bind(std::string& error);
    // Serves until stop(); call after a successful bind(), on one thread.
    void run();
    // Ends every event stream and makes run() return once open requests finish. Any thread.
    void stop();

    int port() const noexcept { return m_port; }
    const std::string& token() const noexcept { return m_options.token; }
    // "http://<address>:<port>/?token=<token>" (an IPv6 address in brackets).
    std::string url() const;
    // Event streams open now.
    std::size_t openEventStreams() const { return m_events.subscriptions(); }

private:
    void installRoutes();

    Host::CommandDispatcher& m_dispatcher;
    EventBroadcaster& m_events;
    KeepAwake* m_keepAwake;
    BrowserServerOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
};

// A random token of 256 bits, base64url without padding (43 characters).
std::string randomToken();

// Whether a Host header names this server: "localhost", an IPv4 address or a bracketed IPv6
// address, followed by ":<port>" equal to port. Host names other than localhost are refused (a
// DNS-rebinding page would send its own host name).
bool acceptableHostHeader(std::string_view host, int port);

}  // namespace Kestrune::Shell
