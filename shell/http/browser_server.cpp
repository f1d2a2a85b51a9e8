#include "shell/http/browser_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>
#include <stdexcept>

#include <httplib.h>

#include "shell/common/app_identity.h"
#include "shell/http/request_head.h"
#include "host/dispatch/payload.h"
#include "host/dispatch/reports.h"

namespace Kestrune::Shell {
namespace {

constexpr std::string_view kCommandPrefix = "/api/command/";
constexpr const char* kUploadPath = "/api/solution/upload";
constexpr const char* kReportUploadPath = "/api/report/upload";
// Pieces a download is read and sent in.
constexpr std::size_t kDownloadChunk = 1u << 20;
// How often an idle event stream looks whether its client is still there.
constexpr std::chrono::milliseconds kStreamPoll{250};

void sendError(httplib::Response& res, int status, std::string_view message) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
}

// Collects the differences of all bytes with OR and decides only at the end, so for equal lengths
// the running time does not depend on where the first mismatch lies. Returning from inside the
// loop would lose that.
bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isIpLiteral(const std::string& address) {
    std::array<unsigned char, 16> buffer{};
    return inet_pton(AF_INET, address.c_str(), buffer.data()) == 1 ||
           inet_pton(AF_INET6, address.c_str(), buffer.data()) == 1;
}

std::string statusText(int status) {
    switch (status) {
        case 400: return "the request is malformed";
        case 404: return "no such path";
        case 405: return "method not allowed here";
        case 408:
            return "the request did not arrive in time";
        case 413: return "the request body is too large";
        case 414: return "the request URI is too long";
        default: return "the request failed with HTTP status " + std::to_string(status);
    }
}

bool isJson(const httplib::Request& req) {
    const std::string type = lowercase(req.get_header_value("Content-Type"));
    // The semicolon in the prefix admits parameters, as in application/json; charset=utf-8,
    // without letting through longer type names such as application/jsonlines.
    return type == "application/json" || type.rfind("application/json;", 0) == 0;
}

// Reads a request body that must be a JSON object; false with the response filled otherwise.
bool readArguments(const httplib::Request& req, httplib::Response& res, nlohmann::json& args) {
    if (!isJson(req)) {
        sendError(res, 415,
                  "the Content-Type must be application/json, not '" + req.get_header_value("Content-Type") + "'");
        return false;
    }
    std::string problem;
    if (!Host::readJsonText(req.body, args, problem)) {
        sendError(res, 400, "the arguments are " + problem);
        return false;
    }
    if (!args.is_object()) {
        sendError(res, 400, std::string("the arguments must be a JSON object, not ") + args.type_name());
        return false;
    }
    return true;
}

// Every occurrence of a server path in a host message replaced by what the user knows it as.
std::string withoutPath(std::string text, const std::string& path, std::string_view shownAs) {
    // The search resumes behind the inserted text, so a replacement that contained the path could
    // not loop forever. An empty path is excluded because find would match it at every position.
    for (std::size_t at = text.find(path); !path.empty() && at != std::string::npos; at = text.find(path, at)) {
        text.replace(at, path.size(), shownAs);
        at += shownAs.size();
    }
    return text;
}

// Closes a descriptor when the last copy goes (a download's provider and releaser share it).
struct SharedFd {
    int fd;
    explicit SharedFd(int f) : fd(f) {}
    ~SharedFd() { ::close(fd); }
    SharedFd(const SharedFd&) = delete;
    SharedFd& operator=(const SharedFd&) = delete;
};

// Removes a file when the request that made it ends, however it ends.
struct RemoveOnExit {
    std::filesystem::path path;
    ~RemoveOnExit() {
        // The error_code overload keeps remove from throwing out of a destructor, which would end
        // the process; a file that was never created is no problem.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

// The accepting thread hands each connection over at once (to HttpConnections, which decides
// which thread serves it, and when): no thread of the library's own waits on a client.
class InlineTaskQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

class ConnectionServer final : public httplib::Server {
public:
    // Set before the server accepts its first connection.
    HttpConnections* connections = nullptr;

    // Reads one request from stream and answers it.
    bool serveOne(httplib::Stream& stream, bool lastRequest, bool& closed) {
        return process_request(stream, lastRequest, closed, nullptr);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        connections->adopt(sock);
        return true;
    }
};

// Closes the connection after this answer: what is left of the request's body is never read.
void endConnection(httplib::Response& res) {
    res.set_header("Connection", "close");
    if (RequestConnection* connection = RequestConnection::current()) connection->closeAfterAnswer();
}

// A refusal that ends the connection.
void refuse(httplib::Response& res, int status, std::string_view message) {
    sendError(res, status, message);
    endConnection(res);
}

// Whether given is the access token; otherwise refuses the request (401 or 403).
bool tokenAccepted(const std::string& given, const std::string& token, httplib::Response& res) {
    if (given.empty()) {
        refuse(res, 401, "the access token is missing: open the URL that Kestrune printed");
        return false;
    }
    if (!constantTimeEqual(given, token)) {
        refuse(res, 403, "the access token is wrong: open the URL that Kestrune printed");
        return false;
    }
    return true;
}

}  // namespace

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) throw std::runtime_error("no random bytes for the access token");
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    // Repacks 8-bit bytes into 6-bit characters. At most 4 bits are left over from the previous
    // byte, so at most 12 are pending, and older bits pushed out of the top of acc have been
    // written already.
    for (const unsigned char b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 63];
        }
    }
    // 32 bytes are 256 bits: 42 characters take 252, and the last 4 are shifted left by 6 - 4 = 2
    // to make the 43rd character. No padding follows, so the token can stand in a URL unescaped.
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
    return out;
}

bool acceptableHostHeader(std::string_view host, int port) {
    // Splits at the last colon, since a bracketed IPv6 address has colons of its own: [::1]:8765
    // gives [::1] and 8765. A header without a port is refused.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = host.substr(0, colon);
    if (host.substr(colon + 1) != std::to_string(port)) return false;
    if (lowercase(name) == "localhost") return true;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        std::array<unsigned char, 16> buffer{};
        return inet_pton(AF_INET6, std::string(name.substr(1, name.size() - 2)).c_str(), buffer.data()) == 1;
    }
    std::array<unsigned char, 4> buffer{};
    return inet_pton(AF_INET, std::string(name).c_str(), buffer.data()) == 1;
}

BrowserServer::BrowserServer(Host::CommandDispatcher& dispatcher, EventBroadcaster& events, KeepAwake* keepAwake,
                             BrowserServerOptions options)
    : m_dispatcher(dispatcher),
      m_events(events),
      m_keepAwake(keepAwake),
      m_options(std::move(options)),
      m_transfers(m_options.transferParent) {
    if (m_options.token.empty()) m_options.token = randomToken();
    if (m_options.maxEventStreams >= m_options.threads) {
        m_options.maxEventStreams = m_options.threads > 1 ? m_options.threads - 1 : 0;
    }
    auto server = std::make_unique<ConnectionServer>();
    ConnectionServer* serving = server.get();
    m_server = std::move(server);
    m_server->new_task_queue = [] { return new InlineTaskQueue; };
    ConnectionLimits limits;
    limits.headTimeout = m_options.headTimeout;
    limits.ioTimeout = m_options.ioTimeout;
    limits.openAnswerTimeout = m_options.openAnswerTimeout;
    limits.trustedThreads = m_options.threads;
    limits.openThreads = m_options.openThreads;
    m_connections = std::make_unique<HttpConnections>(
        limits,
        [serving](httplib::Stream& stream, bool lastRequest, bool& closed) {
            return serving->serveOne(stream, lastRequest, closed);
        },
        [this](std::string_view head) {
            const RequestHeadTokens tokens = requestHeadTokens(head);
            return constantTimeEqual(tokens.header, m_options.token) ||
                   constantTimeEqual(tokens.query, m_options.token);
        });
    serving->connections = m_connections.get();
    // The uploads' limit is the largest any request may declare; the pre-routing handler holds
    // every request to its own limit before its body is read.
    m_server->set_payload_max_length(static_cast<std::size_t>(
        std::max({m_options.maxUploadBytes, m_options.maxReportUploadBytes, std::uint64_t{m_options.maxBodyBytes}})));
    // What the answers announce; HttpConnections keeps to it.
    m_server->set_keep_alive_timeout(std::max<time_t>(
        1, static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(m_options.headTimeout).count())));
    m_server->set_keep_alive_max_count(limits.maxRequestsPerConnection);
    // Address reuse for quick restarts, but no port sharing: a second server on a port in use
    // must fail to bind rather than split the connections with the first.
    m_server->set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    installRoutes();
}

BrowserServer::~BrowserServer() {
    stop();
    m_connections->join();
}

bool BrowserServer::bind(std::string& error) {
    if (!isIpLiteral(m_options.bindAddress)) {
        error = "the bind address '" + m_options.bindAddress + "' is not an IP address";
        return false;
    }
    if (m_options.port < 0 || m_options.port > 65535) {
        error = "the port " + std::to_string(m_options.port) + " is not in 0-65535";
        return false;
    }
    // Port 0 lets the system choose, and bind_to_any_port returns the number it got. Either way
    // m_port becomes the real port or -1.
    if (m_options.port == 0) {
        m_port = m_server->bind_to_any_port(m_options.bindAddress);
    } else {
        m_port = m_server->bind_to_port(m_options.bindAddress, m_options.port) ? m_options.port : -1;
    }
    if (m_port <= 0) {
        error = "cannot listen on " + m_options.bindAddress + " port " + std::to_string(m_options.port);
        return false;
    }
    return true;
}

void BrowserServer::run() {
    m_server->listen_after_bind();
    m_connections->stop();
    m_connections->join();
}

void BrowserServer::stop() {
    m_events.close();
    m_connections->stop();
    m_server->stop();
}

std::string BrowserServer::url() const {
    const bool v6 = m_options.bindAddress.find(':') != std::string::npos;
    std::string address = v6 ? "[" + m_options.bindAddress + "]" : m_options.bindAddress;
    if (m_options.bindAddress == "0.0.0.0") address = "127.0.0.1";
    if (m_options.bindAddress == "::") address = "[::1]";
    return "http://" + address + ":" + std::to_string(m_port) + "/?token=" + m_options.token;
}

void BrowserServer::installRoutes() {
    httplib::Server& server = *m_server;
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"},
                                {"Cache-Control", "no-store"}});

    // Every request, before its body is read: the Host header must name this server and an
    // Origin, when present, must be this server too; then what may be read of its body at all.
    // The same checks answer a request that waits for "100 Continue", so a refused body is never
    // invited.
    const auto refused = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        if (!acceptableHostHeader(host, m_port)) {
            refuse(res, 403, "unexpected Host header '" + host + "'");
            return true;
        }
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (lowercase(origin) != "http://" + lowercase(host)) {
                refuse(res, 403, "requests from origin '" + origin + "' are not allowed");
                return true;
            }
        }
        const bool post = req.method == "POST";
        if (!post && req.method != "GET" && req.method != "HEAD") {
            refuse(res, 405, "the method " + req.method + " is not served here (only GET, HEAD and POST)");
            res.set_header("Allow", "GET, HEAD, POST");
            return true;
        }
        // The library would inflate an encoded body in memory before any limit applied.
        const std::string encoding = lowercase(req.get_header_value("Content-Encoding"));
        if (!encoding.empty() && encoding != "identity") {
            refuse(res, 415, "encoded request bodies (Content-Encoding: " + encoding + ") are not accepted");
            return true;
        }
        if (post) {
            const std::string given = req.get_header_value("X-Kestrune-Token");
            if (given.empty()) {
                refuse(res, 401, "the access token is missing: open the URL that Kestrune printed");
                return true;
            }
            if (!constantTimeEqual(given, m_options.token)) {
                refuse(res, 403, "the access token is wrong: open the URL that Kestrune printed");
                return true;
            }
        }
        // Bodies are held in memory, except the upload's, which goes to disk: every other request
        // states its length, and it must be small.
        const bool chunked = lowercase(req.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos;
        const bool length = req.has_header("Content-Length");
        RequestConnection* connection = RequestConnection::current();
        const std::uint64_t uploadLimit = post ? this->uploadLimit(req.path) : 0;
        if (uploadLimit != 0) {
            if (length && req.get_header_value<std::uint64_t>("Content-Length") > uploadLimit) {
                refuse(res, 413,
                       "the file is larger than the upload limit of " + std::to_string(uploadLimit) + " bytes");
                return true;
            }
            if (connection != nullptr) {
                connection->requireProgress(m_options.uploadProgressBytes, m_options.uploadStallTimeout);
            }
        } else if (chunked || (post && !length)) {
            refuse(res, 411, "the request must state its body's Content-Length");
            return true;
        } else if (length && req.get_header_value<std::uint64_t>("Content-Length") > m_options.maxBodyBytes) {
            refuse(res, 413, statusText(413));
            return true;
        } else if (connection != nullptr) {
            connection->limitBodyTime(m_options.bodyTimeout);
        }
        return false;
    };
    server.set_pre_routing_handler([refused](const httplib::Request& req, httplib::Response& res) {
        return refused(req, res) ? httplib::Server::HandlerResponse::Handled
                                 : httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_expect_100_continue_handler([refused](const httplib::Request& req, httplib::Response& res) {
        return refused(req, res) ? res.status : 100;
    });

    // Errors raised by the HTTP layer itself (no route, body too large, a body that did not
    // arrive in time) get the same JSON body.
    // The library's own refusals may leave part of a body unread: the connection ends with them.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const RequestConnection* connection = RequestConnection::current();
        refuse(res, connection != nullptr && connection->timedOut() ? 408 : res.status,
               statusText(connection != nullptr && connection->timedOut() ? 408 : res.status));
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendError(res, 500, "internal error while answering the request");
    });

    auto tokenStatus = [this](const std::string& given, httplib::Response& res) {
        if (given.empty()) {
            sendError(res, 401, "the access token is missing: open the URL that Kestrune printed");
            return false;
        }
        if (!constantTimeEqual(given, m_options.token)) {
            sendError(res, 403, "the access token is wrong: open the URL that Kestrune printed");
            return false;
        }
        return true;
    };

    server.Post(R"(/api/command/([A-Za-z0-9_]+))", [this, tokenStatus](const httplib::Request& req,
                                                                       httplib::Response& res) {
        if (!tokenStatus(req.get_header_value("X-Kestrune-Token"), res)) return;
        const std::string name = req.matches[1];
        const bool platform = name == "platform_keep_awake_start" || name == "platform_keep_awake_stop" ||
                              name == "platform_app_version";
        if (!platform && !Host::CommandDispatcher::runsOnWorker(name)) {
            sendError(res, 404, "unknown command '" + name + "'");
            return;
        }
        // A page must not name files on the server's disk: solution files travel through
        // /api/solution/ and results files through /api/report/upload instead.
        if (name == "save_solution" || name == "open_solution") {
            sendError(res, 403,
                      name +
                          " takes a path on the server and is not served in browser mode; use "
                          "/api/solution/save, /api/solution/download and /api/solution/upload");
            return;
        }
        if (name == "open_report") {
            sendError(res, 403,
                      name + " takes a path on the server and is not served in browser mode; use " + kReportUploadPath);
            return;
        }
        nlohmann::json args;
        if (!readArguments(req, res, args)) return;
        nlohmann::ordered_json answer;
        if (name == "platform_app_version") {
            answer["value"] = kVersion;
        } else if (name == "platform_keep_awake_start") {
            answer["value"] = m_keepAwake != nullptr && m_keepAwake->start();
        } else if (name == "platform_keep_awake_stop") {
            answer["value"] = m_keepAwake != nullptr && m_keepAwake->stop();
        } else {
            const Host::CommandResult result = m_dispatcher.invokeAndWait(name, args);
            if (result.ok) {
                answer["value"] = result.value;
            } else {
                answer["error"] = result.error;
            }
        }
        res.status = 200;
        res.set_content(answer.dump(), "application/json");
    });

    server.Get("/api/events", [this, tokenStatus](const httplib::Request& req, httplib::Response& res) {
        std::string given = req.get_param_value("token");
        if (given.empty()) given = req.get_header_value("X-Kestrune-Token");
        if (!tokenStatus(given, res)) return;
        if (m_events.subscriptions() >= m_options.maxEventStreams) {
            sendError(res, 503, "too many event streams are open (" + std::to_string(m_options.maxEventStreams) + ")");
            return;
        }
        std::shared_ptr<EventBroadcaster::Subscription> subscription = m_events.subscribe();
        if (!subscription) {
            sendError(res, 503, "the server is stopping");
            return;
        }
        res.set_header("X-Accel-Buffering", "no");
        const auto keepAlive = m_options.keepAliveInterval;
        auto greeted = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream",
            [subscription, keepAlive, greeted](std::size_t, httplib::DataSink& sink) {
                if (!*greeted) {
                    *greeted = true;
                    static constexpr std::string_view kHello = ": connected\n\n";
                    return sink.write(kHello.data(), kHello.size());
                }
                auto idle = std::chrono::milliseconds(0);
                while (true) {
                    const auto wait = std::min(kStreamPoll, keepAlive - idle);
                    std::optional<std::string> frames = subscription->next(wait);
                    if (!frames) {
                        sink.done();
                        return true;
                    }
                    if (!frames->empty()) return sink.write(frames->data(), frames->size());
                    if (!sink.is_writable()) return false;
                    idle += wait;
                    if (idle >= keepAlive) {
                        static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
                        return sink.write(kKeepAlive.data(), kKeepAlive.size());
                    }
                }
            },
            [this, subscription](bool) { m_events.unsubscribe(subscription); });
    });

    installSolutionRoutes();

    server.Get(R"(/api/.*)", [](const httplib::Request& req, httplib::Response& res) {
        sendError(res, 404, "no such path '" + req.path + "'");
    });

    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const Asset* asset = findAsset(m_options.assets, req.path);
        if (asset == nullptr) {
            sendError(res, 404, "no such file '" + req.path + "'");
            return;
        }
        res.set_content(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size(),
                        std::string(mimeTypeFor(asset->path)).c_str());
    });
}

void BrowserServer::installSolutionRoutes() {
    httplib::Server& server = *m_server;
    auto tokenOk = [this](const std::string& given, httplib::Response& res) {
        return tokenAccepted(given, m_options.token, res);
    };

    // Saves the tree into the private directory and offers it for one download.
    server.Post("/api/solution/save", [this, tokenOk](const httplib::Request& req, httplib::Response& res) {
        if (!tokenOk(req.get_header_value("X-Kestrune-Token"), res)) return;
        nlohmann::json args;
        if (!readArguments(req, res, args)) return;
        const std::filesystem::path path = m_transfers.newPath(".kestrune");
        nlohmann::json saveArgs = {{"path", path.string()}};
        if (args.contains("kind")) saveArgs["kind"] = args["kind"];
        const Host::CommandResult saved = m_dispatcher.invokeAndWait("save_solution", saveArgs);
        nlohmann::ordered_json answer;
        if (!saved.ok) {
            RemoveOnExit leftover{path};
            answer["error"] = withoutPath(saved.error, path.string(), "the download file");
        } else {
            const Host::CommandResult spot =
                m_dispatcher.invokeAndWait("get_starting_params", nlohmann::json::object());
            const std::string kind = saved.value.value("kind", "full");
            const std::string fileName =
                solutionFileName(spot.ok ? spot.value : nlohmann::ordered_json(), kind == "browse");
            answer["download"] = m_transfers.addDownload(path, fileName);
            answer["fileName"] = fileName;
            answer["kind"] = kind;
            answer["bytes"] = saved.value.value("bytes", std::uint64_t{0});
        }
        res.status = 200;
        res.set_content(answer.dump(), "application/json");
    });

    // Hands a saved file over once; the file leaves the directory as the answer starts.
    server.Get(R"(/api/solution/download/([0-9a-f]{32}))", [this, tokenOk](const httplib::Request& req,
                                                                           httplib::Response& res) {
        std::string given = req.get_param_value("token");
        if (given.empty()) given = req.get_header_value("X-Kestrune-Token");
        if (!tokenOk(given, res)) return;
        std::optional<SolutionTransfers::TakenDownload> taken = m_transfers.take(std::string(req.matches[1]));
        if (!taken) {
            sendError(res, 404, "no such download: it was taken already, or a later save replaced it");
            return;
        }
        auto fd = std::make_shared<SharedFd>(taken->fd);
        res.set_header("Content-Disposition", "attachment; filename=\"" + taken->fileName + "\"");
        res.set_content_provider(
            static_cast<std::size_t>(taken->bytes), "application/octet-stream",
            [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min(length, kDownloadChunk));
                const ssize_t n = pread(fd->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
                if (n <= 0) return false;
                return sink.write(buffer.data(), static_cast<std::size_t>(n));
            },
            [fd](bool) {});
    });

    // Receives a file into the directory, opens it as the session's tree and removes it.
    installUpload(kUploadPath, [this](const std::filesystem::path& file) {
        const Host::CommandResult opened = m_dispatcher.invokeAndWait("open_solution", {{"path", file.string()}});
        if (!opened.ok) return Host::CommandResult::failure(opened.error);
        nlohmann::ordered_json answer = opened.value;
        answer.erase("path");
        return Host::CommandResult::success(std::move(answer));
    });
    // Receives a batch's results file, reads it (answering what open_report does, without any
    // path) and removes it.
    installUpload(kReportUploadPath, [](const std::filesystem::path& file) {
        return Host::open_report(file.string(), {.privateCopy = true});
    });
}

std::uint64_t BrowserServer::uploadLimit(std::string_view path) const {
    if (path == kUploadPath) return m_options.maxUploadBytes;
    if (path == kReportUploadPath) return m_options.maxReportUploadBytes;
    return 0;
}

void BrowserServer::installUpload(const char* path,
                                  std::function<Host::CommandResult(const std::filesystem::path&)> open) {
    const std::uint64_t limit = uploadLimit(path);
    m_server->Post(path, [this, limit, open = std::move(open)](const httplib::Request& req, httplib::Response& res,
                                                               const httplib::ContentReader& reader) {
        if (!tokenAccepted(req.get_header_value("X-Kestrune-Token"), m_options.token, res)) return;
        const std::string type = lowercase(req.get_header_value("Content-Type"));
        if (type != "application/octet-stream") {
            refuse(res, 415, "the Content-Type of an upload must be application/octet-stream, not '" + type + "'");
            return;
        }
        // Refusals tell how much room there is, never where: the directory is the server's own.
        if (req.has_header("Content-Length")) {
            struct statvfs disk {};
            const std::uint64_t length = req.get_header_value<std::uint64_t>("Content-Length");
            if (statvfs(m_transfers.directory().c_str(), &disk) == 0 &&
                length > static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize) {
                refuse(res, 507,
                       "not enough free disk space on the server to receive the file (" + std::to_string(length) +
                           " bytes)");
                return;
            }
        }
        const RemoveOnExit file{m_transfers.newPath(".upload")};
        const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            refuse(res, 500, "cannot create a file for the upload: " + std::string(std::strerror(errno)));
            return;
        }
        std::uint64_t received = 0;
        bool tooLarge = false;
        int writeError = 0;
        const bool complete = reader([&](const char* data, std::size_t length) {
            received += length;
            if (received > limit) {
                tooLarge = true;
                return false;
            }
            while (length > 0) {
                const ssize_t n = ::write(fd, data, length);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    writeError = n < 0 ? errno : EIO;
                    return false;
                }
                data += n;
                length -= static_cast<std::size_t>(n);
            }
            return true;
        });
        if (::close(fd) != 0 && writeError == 0) writeError = errno;
        if (tooLarge) {
            refuse(res, 413, "the file is larger than the upload limit of " + std::to_string(limit) + " bytes");
        } else if (writeError == ENOSPC || writeError == EDQUOT) {
            refuse(res, 507, "not enough free disk space on the server to receive the file");
        } else if (writeError != 0) {
            refuse(res, 500, "the upload could not be written: " + std::string(std::strerror(writeError)));
        } else if (!complete && RequestConnection::current() != nullptr && RequestConnection::current()->timedOut()) {
            refuse(res, 408,
                   "the upload stalled: less than " + std::to_string(m_options.uploadProgressBytes) +
                       " bytes arrived in " + std::to_string(m_options.uploadStallTimeout.count()) + " ms");
        } else if (!complete) {
            refuse(res, 400, "the upload ended before the whole file arrived");
        } else {
            const Host::CommandResult opened = open(file.path);
            nlohmann::ordered_json answer;
            if (opened.ok) {
                answer = opened.value;
            } else {
                answer["error"] = withoutPath(opened.error, file.path.string(), "the uploaded file");
            }
            res.status = 200;
            res.set_content(answer.dump(), "application/json");
        }
    });
}

}  // namespace Kestrune::Shell
