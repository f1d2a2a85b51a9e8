// Browser mode: the interface's files, the host's commands (HTTP POST, JSON) and its events
// (server-sent events) over HTTP, for a machine without a display or a remote user.
//
// Safe by default: it binds the loopback address only; a random per-run token is required on
// every command and event stream; the Host header must name an IP address or localhost with this
// server's port (no DNS rebinding) and an Origin header, when sent, must be this server (no
// cross-site requests); bodies are bounded in size and read by the host's depth-limited reader.
// Nothing of a body is read before the request has shown the token, a method this server takes
// (GET, HEAD, POST) and no Content-Encoding (415: the interface never compresses, and an inflated
// body would escape the size limits). Heads and bodies arrive within deadlines, and requests
// without the token never take a thread kept for those with it (http_connections.h).
//
// Solution files: the commands that take a path on the server (save_solution, open_solution) are
// not served here. Instead POST /api/solution/save {kind} saves into the server's private
// directory and answers a download id; GET /api/solution/download/<id>?token=... hands that file
// over once; POST /api/solution/upload (application/octet-stream) receives a file there, opens it
// and removes it. POST /api/report/upload likewise receives a batch's results file, reads it and
// removes it, instead of open_report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/dispatch/command_dispatcher.h"
#include "shell/common/assets.h"
#include "shell/common/keep_awake.h"
#include "shell/http/event_broadcaster.h"
#include "shell/http/http_connections.h"
#include "shell/http/solution_transfers.h"

namespace Kestrune::Shell {

struct BrowserServerOptions {
    std::string bindAddress = "127.0.0.1";  // an IPv4 or IPv6 address literal
    int port = 0;                           // 0: any free port
    std::string token;                      // empty: a fresh random token (256 bits, base64url)
    std::size_t maxBodyBytes = 4u << 20;    // larger command bodies answer 413
    std::uint64_t maxUploadBytes = std::uint64_t{16} << 30;  // larger uploaded solution files answer 413
    std::uint64_t maxReportUploadBytes = std::uint64_t{256} << 20;  // larger uploaded results files answer 413
    std::filesystem::path
        transferParent;  // where the private directory for solution files goes (empty: $TMPDIR or /tmp)
    // Threads serving requests that carry the access token. Each open event stream holds one for
    // its life; maxEventStreams stays below threads so that streams can never take every thread
    // from commands. Requests without the token (the interface's files, refusals) have
    // openThreads of their own and never take one of these.
    std::size_t threads = 64;
    std::size_t openThreads = 8;
    std::size_t maxEventStreams = 48;
    // Deadlines: a request head must arrive whole within headTimeout (counted from the connection
    // or the previous answer on it; an idle connection is closed then); a command body within
    // bodyTimeout of its head; an upload may take as long as it keeps arriving, at least
    // uploadProgressBytes every uploadStallTimeout; the answer to a request without the token
    // must be sent within openAnswerTimeout; any single read or write fails after ioTimeout.
    std::chrono::milliseconds headTimeout{10000};
    std::chrono::milliseconds bodyTimeout{60000};
    std::chrono::milliseconds uploadStallTimeout{30000};
    std::size_t uploadProgressBytes = 64u << 10;
    std::chrono::milliseconds openAnswerTimeout{30000};
    std::chrono::milliseconds ioTimeout{5000};
    std::chrono::milliseconds keepAliveInterval{15000};  // ": keep-alive" comment on idle streams
    std::span<const Asset> assets;                       // served at "/" and below
};

class BrowserServer {
public:
    // dispatcher, events and keepAwake (which may be null: keep-awake is then "not available")
    // must outlive the server. Creates the private directory for solution files (removed with the
    // server); throws std::runtime_error when it cannot.
    BrowserServer(Host::CommandDispatcher& dispatcher, EventBroadcaster& events, KeepAwake* keepAwake,
                  BrowserServerOptions options);
    ~BrowserServer();
    BrowserServer(const BrowserServer&) = delete;
    BrowserServer& operator=(const BrowserServer&) = delete;

    // Binds the listening socket. False with a message in error when the address is not an IP
    // literal or the port cannot be bound.
    bool bind(std::string& error);
    // Serves until stop(); call after a successful bind(), on one thread. Returns once every
    // request being served has ended.
    void run();
    // Ends every event stream, closes every connection waiting for a request and cuts the ones
    // being served, so that run() returns as soon as the handlers still running (a command the
    // host is busy with) return. Any thread.
    void stop();

    int port() const noexcept { return m_port; }
    const std::string& token() const noexcept { return m_options.token; }
    // "http://<address>:<port>/?token=<token>" (an IPv6 address in brackets).
    std::string url() const;
    // Event streams open now.
    std::size_t openEventStreams() const { return m_events.subscriptions(); }
    // The private directory that saved and uploaded solution files pass through.
    const std::filesystem::path& transferDirectory() const noexcept { return m_transfers.directory(); }

private:
    void installRoutes();
    void installSolutionRoutes();
    // POST path: the body (application/octet-stream, at most uploadLimit(path) bytes) is received
    // into a file of the private directory, which open answers for and which is removed however
    // the request ends.
    void installUpload(const char* path, std::function<Host::CommandResult(const std::filesystem::path&)> open);
    // The size limit of an upload path; 0 for any other path.
    std::uint64_t uploadLimit(std::string_view path) const;

    Host::CommandDispatcher& m_dispatcher;
    EventBroadcaster& m_events;
    KeepAwake* m_keepAwake;
    BrowserServerOptions m_options;
    SolutionTransfers m_transfers;  // outlives the server's threads: declared before m_server
    std::unique_ptr<httplib::Server> m_server;
    // Serve requests through m_server: declared after it, so that its threads end first.
    std::unique_ptr<HttpConnections> m_connections;
    int m_port = -1;
};

// A random token of 256 bits, base64url without padding (43 characters).
std::string randomToken();

// Whether a Host header names this server: "localhost", an IPv4 address or a bracketed IPv6
// address, followed by ":<port>" equal to port. Host names other than localhost are refused (a
// DNS-rebinding page would send its own host name).
bool acceptableHostHeader(std::string_view host, int port);

}  // namespace Kestrune::Shell
