#include "shell/http/browser_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/random.h>

#include <array>
#include <cctype>
#include <stdexcept>

#include <httplib.h>

#include "shell/common/app_identity.h"
#include "host/dispatch/payload.h"

namespace Kestrune::Shell {
namespace {

constexpr std::string_view kCommandPrefix = "/api/command/";
// How often an idle event stream looks whether its client is still there.
constexpr std::chrono::milliseconds kStreamPoll{250};

void sendError(httplib::Response& res, int status, std::string_view message) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
}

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
        case 413: return "the request body is too large";
        case 414: return "the request URI is too long";
        default: return "the request failed with HTTP status " + std::to_string(status);
    }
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
    for (const unsigned char b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
    return out;
}

bool acceptableHostHeader(std::string_view host, int port) {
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
      m_server(std::make_unique<httplib::Server>()) {
    if (m_options.token.empty()) m_options.token = randomToken();
    if (m_options.maxEventStreams >= m_options.threads) {
        m_options.maxEventStreams = m_options.threads > 1 ? m_options.threads - 1 : 0;
    }
    const std::size_t threads = m_options.threads;
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m_server->set_payload_max_length(m_options.maxBodyBytes);
    m_server->set_keep_alive_timeout(2);
    // Address reuse for quick restarts, but no port sharing: a second server on a port in use
    // must fail to bind rather than split the connections with the first.
    m_server->set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    installRoutes();
}

BrowserServer::~BrowserServer() = default;

bool BrowserServer::bind(std::string& error) {
    if (!isIpLiteral(m_options.bindAddress)) {
        error = "the bind address '" + m_options.bindAddress + "' is not an IP address";
        return false;
    }
    if (m_options.port < 0 || m_options.port > 65535) {
        error = "the port " + std::to_string(m_options.port) + " is not in 0-65535";
        return false;
    }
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

void BrowserServer::run() { m_server->listen_after_bind(); }

void BrowserServer::stop() {
    m_events.close();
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
    // Origin, when present, must be this server too.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        if (!acceptableHostHeader(host, m_port)) {
            sendError(res, 403, "unexpected Host header '" + host + "'");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (lowercase(origin) != "http://" + lowercase(host)) {
                sendError(res, 403, "requests from origin '" + origin + "' are not allowed");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Errors raised by the HTTP layer itself (no route, body too large) get the same JSON body.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) sendError(res, res.status, statusText(res.status));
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
        const std::string type = lowercase(req.get_header_value("Content-Type"));
        if (type != "application/json" && type.rfind("application/json;", 0) != 0) {
            sendError(res, 415, "the Content-Type must be application/json, not '" + type + "'");
            return;
        }
        nlohmann::json args;
        std::string problem;
        if (!Host::readJsonText(req.body, args, problem)) {
            sendError(res, 400, "the arguments are " + problem);
            return;
        }
        if (!args.is_object()) {
            sendError(res, 400, std::string("the arguments must be a JSON object, not ") + args.type_name());
            return;
        }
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

}  // namespace Kestrune::Shell
