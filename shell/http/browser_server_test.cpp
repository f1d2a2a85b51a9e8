#include "shell/http/browser_server.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "host/dispatch/host.h"
#include "host/dispatch/payload.h"
#include "host/dispatch/reports.h"
#include "shell/common/keep_awake.h"

namespace Kestrune::Shell {
namespace {

using namespace std::chrono_literals;

// Made only of characters that a query string takes unescaped, because eventsPath() and download()
// append it as it is.
constexpr std::string_view kToken = "test-token-0123456789abcdefghijklmnopqrstu";

// A keep-awake service that records what it was asked, so the route's wiring shows.
class RecordingKeepAwake final : public KeepAwake {
public:
    // start answers true and stop false, so a route that called the wrong one would show in the
    // answer as well as in the counters. These are atomic, since the server's threads change them
    // while the test reads them.
    bool start() override { return ++starts > 0; }
    bool stop() override { return ++stops < 0; }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

// Polls until condition holds; false after timeout.
template <class F>
bool eventually(F condition, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look, for a condition that came true during the final sleep.
    return condition();
}

// A client socket driven byte by byte, for requests no HTTP client library would send.
class RawConnection {
public:
    explicit RawConnection(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server has closed the connection (or it never opened).
    bool send(std::string_view bytes) {
        return m_connected &&
               ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What the server sends until it closes the connection or timeout passes (closedByServer()
    // tells which).
    std::string receive(std::chrono::milliseconds timeout) {
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (m_connected) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closedByServer = true;
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer;
    }
    bool closedByServer() const { return m_closedByServer; }

private:
    int m_fd;
    bool m_connected = false;
    bool m_closedByServer = false;
};

// Sends request text on a fresh connection and answers what comes back until the server closes
// it (or 10 s pass).
std::string rawExchange(int port, const std::string& request) {
    RawConnection c(port);
    c.send(request);
    return c.receive(std::chrono::milliseconds(10000));
}

// Members are destroyed in reverse order, so the server goes before the dispatcher, host and
// broadcaster that it refers to. A new member that the server uses has to be declared above it.
class BrowserServerTest : public ::testing::Test {
protected:
    void start(BrowserServerOptions options = {}) {
        // Set here, so a test's own options can change limits and intervals but not the token or
        // the assets.
        options.token = std::string(kToken);
        options.assets = embeddedAssets();
        server = std::make_unique<BrowserServer>(dispatcher, events, &keepAwake, options);
        std::string error;
        // The port is 0 unless a test sets one, so each server gets a free port and tests can run
        // side by side.
        ASSERT_TRUE(server->bind(error)) << error;
        serving = std::thread([this] { server->run(); });
        // bind() has fixed the port, but the accept loop starts on the other thread. One answered
        // request shows that it is running before the test goes on.
        ASSERT_TRUE(eventually([&] { return static_cast<bool>(client().Get("/")); }));
    }
    void TearDown() override {
        // stop() must come before join(), as run() returns only after it. The two checks allow for
        // a test that did not start the server or failed while starting it.
        if (server) server->stop();
        if (serving.joinable()) serving.join();
    }

    httplib::Client client() const {
        // A new client for each request means a new connection, so a request does not depend on
        // one that the server closed after an earlier refusal.
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(10, 0);
        c.set_connection_timeout(5, 0);
        return c;
    }
    // The defaults make a valid request, and a test overrides just the part it wants to be
    // different. Headers replace the default as a whole, so passing others drops the token unless
    // it is included.
    httplib::Result command(const std::string& name, const std::string& body = "{}",
                            httplib::Headers headers = {{"X-Kestrune-Token", std::string(kToken)}},
                            const std::string& type = "application/json") const {
        return client().Post(("/api/command/" + name).c_str(), headers, body, type.c_str());
    }
    std::string eventsPath() const { return "/api/events?token=" + std::string(kToken); }
    // A command the host answers with events and nothing more: the size estimate of a spot it
    // refuses (no board).
    httplib::Result provokeEvents() const {
        // Starts from the default spot so that the empty board is the only thing wrong with it.
        nlohmann::json spot = Host::toJson(Host::defaultStartingParams());
        spot["board"] = nlohmann::json::array();
        return command("estimate_post_flop_tree_size", nlohmann::json{{"payload", spot}}.dump());
    }

    std::ostringstream info;
    EventBroadcaster events;
    RecordingKeepAwake keepAwake;
    Host::Host host{Host::HostServices{.events = &events, .info = &info}};
    Host::CommandDispatcher dispatcher{host};
    std::unique_ptr<BrowserServer> server;
    std::thread serving;
};

// Needs a result that holds a response; a body that is not JSON throws.
nlohmann::json bodyOf(const httplib::Result& r) { return nlohmann::json::parse(r->body); }

TEST_F(BrowserServerTest, ServesTheEmbeddedPageWithoutToken) {
    start();
    // client() adds no token by itself, so this is the request of a browser that has nothing but
    // the address.
    auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<title>Kestrune</title>"), std::string::npos);
    auto script = client().Get("/fallback.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    auto missing = client().Get("/no/such/file.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_TRUE(bodyOf(missing)["error"].is_string());
}

TEST_F(BrowserServerTest, CommandsRoundTrip) {
    start();
    auto spot = command("get_starting_params");
    ASSERT_TRUE(spot);
    ASSERT_EQ(spot->status, 200) << spot->body;
    EXPECT_EQ(bodyOf(spot)["value"]["startingPot"], 25);
    // Card numbers; the file name tests further down show this board as AhJhTd8dQh.
    EXPECT_EQ(bodyOf(spot)["value"]["board"], nlohmann::json({52, 40, 34, 26, 44}));

    // A command that answers an error is still a successful request.
    auto noTree = command("get_hands_from_node", R"({"actions": []})");
    ASSERT_TRUE(noTree);
    EXPECT_EQ(noTree->status, 200);
    EXPECT_EQ(bodyOf(noTree), nlohmann::json({{"error", "Solver is nullptr"}}));

    // The argument's type is judged by the host and not by the HTTP layer, so this is a 200 with
    // an error, unlike a malformed body, which is a 400.
    auto badArgument = command("range_to_string", R"({"range": "not a list"})");
    ASSERT_TRUE(badArgument);
    EXPECT_EQ(badArgument->status, 200);
    EXPECT_TRUE(bodyOf(badArgument)["error"].is_string());

    auto version = command("platform_app_version");
    ASSERT_TRUE(version);
    // A literal, so it has to change together with kVersion.
    EXPECT_EQ(bodyOf(version), nlohmann::json({{"value", "4.0.0"}}));

    auto awake = command("platform_keep_awake_start");
    ASSERT_TRUE(awake);
    EXPECT_EQ(bodyOf(awake), nlohmann::json({{"value", true}}));
    // The charset parameter checks that isJson accepts more than the bare type.
    auto asleep = command("platform_keep_awake_stop", "{}", {{"X-Kestrune-Token", std::string(kToken)}},
                          "application/json; charset=utf-8");
    ASSERT_TRUE(asleep);
    EXPECT_EQ(bodyOf(asleep), nlohmann::json({{"value", false}}));
    EXPECT_EQ(keepAwake.starts, 1);
    EXPECT_EQ(keepAwake.stops, 1);
}

TEST_F(BrowserServerTest, RefusesBadRequestsWithAClearJsonError) {
    BrowserServerOptions options;
    options.maxBodyBytes = 4096;
    start(options);
    const std::string token(kToken);
    const std::string port = std::to_string(server->port());
    // 65 arrays inside the object make 66 levels, too deep for the host's reader. The other body
    // puts 200 opening brackets into a string, where a reader that merely counted brackets would
    // refuse it.
    std::string deep;
    for (int i = 0; i < 65; ++i) deep += "[";
    deep += "1";
    for (int i = 0; i < 65; ++i) deep += "]";
    deep = "{\"a\": " + deep + "}";
    std::string deepInString = "{\"a\": \"";
    for (int i = 0; i < 100; ++i) deepInString += "[{";
    deepInString += "\"}";

    struct Case {
        const char* what;
        std::string name;
        std::string body;
        httplib::Headers headers;
        std::string type;
        int status;
        std::string errorPart;
    };
    // Each case departs from a good request in one way, so the status and the expected part of the
    // message show which check refused it. The oversized body is valid JSON padded with 5000
    // spaces, over the limit of 4096 set above, so its size alone can be the reason.
    const std::vector<Case> cases = {
        {"no token", "get_starting_params", "{}", {}, "application/json", 401, "missing"},
        {"wrong token", "get_starting_params", "{}", {{"X-Kestrune-Token", "guess"}}, "application/json", 403, "wrong"},
        {"foreign origin", "get_starting_params", "{}",
         {{"X-Kestrune-Token", token}, {"Origin", "http://evil.example"}}, "application/json", 403, "origin"},
        {"opaque origin", "get_starting_params", "{}", {{"X-Kestrune-Token", token}, {"Origin", "null"}},
         "application/json", 403, "origin"},
        {"rebinding host name", "get_starting_params", "{}",
         {{"X-Kestrune-Token", token}, {"Host", "evil.example:" + port}}, "application/json", 403, "Host"},
        {"another port", "get_starting_params", "{}", {{"X-Kestrune-Token", token}, {"Host", "127.0.0.1:1"}},
         "application/json", 403, "Host"},
        {"unknown command", "format_disk", "{}", {{"X-Kestrune-Token", token}}, "application/json", 404, "format_disk"},
        {"malformed JSON", "get_starting_params", "{\"a\": ", {{"X-Kestrune-Token", token}}, "application/json", 400,
         "not valid JSON"},
        {"not an object", "get_starting_params", "[1, 2]", {{"X-Kestrune-Token", token}}, "application/json", 400,
         "must be a JSON object"},
        {"too deep", "get_starting_params", deep, {{"X-Kestrune-Token", token}}, "application/json", 400, "nested"},
        {"wrong content type", "get_starting_params", "{}", {{"X-Kestrune-Token", token}}, "text/plain", 415,
         "Content-Type"},
        {"too large", "range_to_string", "{\"range\": [" + std::string(5000, ' ') + "]}", {{"X-Kestrune-Token", token}},
         "application/json", 413, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = command(c.name, c.body, c.headers, c.type);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        // Ends the test with a clear failure if the body is not JSON, where the parse on the next
        // line would throw.
        ASSERT_NO_THROW(bodyOf(r));
        const auto body = bodyOf(r);
        ASSERT_TRUE(body.contains("error")) << r->body;
        EXPECT_NE(body["error"].get<std::string>().find(c.errorPart), std::string::npos) << r->body;
    }
    // Brackets inside a string are not nesting.
    auto quoted = command("get_starting_params", deepInString);
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->status, 200) << quoted->body;

    auto unknownApi = client().Get("/api/nothing");
    ASSERT_TRUE(unknownApi);
    EXPECT_EQ(unknownApi->status, 404);
    EXPECT_TRUE(bodyOf(unknownApi)["error"].is_string());
    // A refused stream ends like any short answer, so a plain Get returns; an accepted one would
    // go on sending.
    auto noTokenStream = client().Get("/api/events");
    ASSERT_TRUE(noTokenStream);
    EXPECT_EQ(noTokenStream->status, 401);
    auto wrongTokenStream = client().Get("/api/events?token=guess");
    ASSERT_TRUE(wrongTokenStream);
    EXPECT_EQ(wrongTokenStream->status, 403);
    auto rebound = client().Get("/", {{"Host", "attacker.example:" + port}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    // The server is still answering after all of that.
    auto fine = command("get_solver_exited");
    ASSERT_TRUE(fine);
    EXPECT_EQ(bodyOf(fine), nlohmann::json({{"value", true}}));
}

// A body the server will not take is refused from its head alone: the answer comes at once and
// the connection closes, though none of the announced body was sent (the server never waits for
// it, never inflates it, never holds it in memory).
TEST_F(BrowserServerTest, RefusesBodiesFromTheHeadWithoutReadingThem) {
    start();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server->port()) + "\r\n";
    const std::string token = "X-Kestrune-Token: " + std::string(kToken) + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    const std::string octets = "Content-Type: application/octet-stream\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"gzip command body without token",
         "POST /api/command/get_starting_params HTTP/1.1\r\n" + host + json +
             "Content-Encoding: gzip\r\nContent-Length: 1000000\r\n\r\n",
         415, "Content-Encoding: gzip"},
        {"brotli command body with token",
         "POST /api/command/get_starting_params HTTP/1.1\r\n" + host + token + json +
             "Content-Encoding: br\r\nContent-Length: 3000\r\n\r\n",
         415, "Content-Encoding: br"},
        {"gzip upload with token",
         "POST /api/solution/upload HTTP/1.1\r\n" + host + token + octets +
             "Content-Encoding: gzip\r\nContent-Length: 1000000\r\n\r\n",
         415, "Content-Encoding"},
        {"PUT to the upload path",
         "PUT /api/solution/upload HTTP/1.1\r\n" + host + token + octets + "Content-Length: 600000000\r\n\r\n", 405,
         "PUT"},
        {"chunked PATCH to the upload path without token",
         "PATCH /api/solution/upload HTTP/1.1\r\n" + host + octets + "Transfer-Encoding: chunked\r\n\r\n", 405,
         "PATCH"},
        {"DELETE with a body",
         "DELETE /api/command/get_starting_params HTTP/1.1\r\n" + host + token + json + "Content-Length: 3000\r\n\r\n",
         405, "DELETE"},
        {"command without token announcing a large body",
         "POST /api/command/get_starting_params HTTP/1.1\r\n" + host + json + "Content-Length: 3000000\r\n\r\n", 401,
         "missing"},
        {"unknown path with a wrong token",
         "POST /api/nothing HTTP/1.1\r\n" + host + "X-Kestrune-Token: guess\r\n" + json +
             "Content-Length: 3000000\r\n\r\n",
         403, "wrong"},
        {"upload without token",
         "POST /api/solution/upload HTTP/1.1\r\n" + host + octets + "Content-Length: 1000000\r\n\r\n", 401, "missing"},
        {"refused before the body is invited",
         "POST /api/command/get_starting_params HTTP/1.1\r\n" + host + json +
             "Expect: 100-continue\r\nContent-Length: 3000000\r\n\r\n",
         401, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server->port());
        ASSERT_TRUE(connection.send(c.head));
        const auto sent = std::chrono::steady_clock::now();
        const std::string answer = connection.receive(10s);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s) << "the server waited for the body";
        EXPECT_TRUE(connection.closedByServer());
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer;
        const std::size_t bodyAt = answer.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos) << answer;
        const auto body = nlohmann::json::parse(answer.substr(bodyAt + 4), nullptr, false);
        ASSERT_TRUE(body.is_object()) << answer;
        EXPECT_NE(body.value("error", "").find(c.errorPart), std::string::npos) << answer;
    }
    auto fine = command("get_solver_exited");
    ASSERT_TRUE(fine);
    EXPECT_EQ(bodyOf(fine), nlohmann::json({{"value", true}}));
}

// Clients that trickle header bytes hold no thread: with four threads and a dozen of them, every
// command still answers at once.
TEST_F(BrowserServerTest, SlowClientsDoNotHoldTheThreadsCommandsNeed) {
    BrowserServerOptions options;
    options.threads = 4;
    options.openThreads = 2;
    options.maxEventStreams = 3;
    start(options);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server->port()));
        slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) + "\r\n");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) c->send("X");
            std::this_thread::sleep_for(200ms);
        }
    });
    for (int i = 0; i < 10; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        auto r = command("get_solver_exited");
        EXPECT_TRUE(r) << "command " << i << " got no answer";
        if (r) {
            EXPECT_EQ(r->status, 200);
        }
        // Held behind the slow clients, a command would wait for the client's 10 s read timeout;
        // served, it answers at once, on a loaded machine under the sanitizers within a few.
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s) << "command " << i;
    }
    done = true;
    trickle.join();
}

// Heads and bodies arrive within their deadlines however slowly bytes keep coming; an upload may
// take longer than a command body as long as it keeps arriving.
TEST_F(BrowserServerTest, RequestsArriveWithinTheirDeadlines) {
    BrowserServerOptions options;
    options.headTimeout = 1000ms;
    options.bodyTimeout = 1000ms;
    options.uploadStallTimeout = 1000ms;
    options.uploadProgressBytes = 1024;
    start(options);
    const std::string port = std::to_string(server->port());
    const std::string head = "Host: 127.0.0.1:" + port + "\r\nX-Kestrune-Token: " + std::string(kToken) + "\r\n";
    struct Case {
        const char* what;
        std::string start;  // sent at once
        std::string drip;   // then sent every 100 ms
        int status;         // 0: closed without an answer
    };
    const std::vector<Case> cases = {
        {"a head that never ends", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n", "X", 408},
        {"a connection that sends nothing", "", "", 0},
        {"a command body that never ends",
         "POST /api/command/get_starting_params HTTP/1.1\r\n" + head +
             "Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n{",
         " ", 408},
        {"an upload that stalls",
         "POST /api/solution/upload HTTP/1.1\r\n" + head +
             "Content-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n",
         std::string(10, 'x'), 408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(server->port());
        const auto begin = std::chrono::steady_clock::now();
        connection.send(c.start);
        std::string answer;
        while (std::chrono::steady_clock::now() - begin < 5s && !connection.closedByServer()) {
            if (!c.drip.empty()) connection.send(c.drip);
            answer += connection.receive(100ms);
        }
        EXPECT_TRUE(connection.closedByServer());
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 2500ms);
        if (c.status == 0) {
            EXPECT_EQ(answer, "");
        } else {
            EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer;
            EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
        }
    }

    // An upload that keeps arriving, if slower than a command body may, is read to its end.
    RawConnection upload(server->port());
    const std::size_t total = 12 * 2048;
    upload.send("POST /api/solution/upload HTTP/1.1\r\n" + head +
                "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
    for (std::size_t sent = 0; sent < total; sent += 2048) {
        ASSERT_TRUE(upload.send(std::string(2048, 'x'))) << "cut after " << sent << " bytes";
        std::this_thread::sleep_for(200ms);
    }
    const std::string answer = upload.receive(10s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("is not a Kestrune solution file"), std::string::npos) << answer;
}

// Reads one event stream on a thread of its own until told to stop or the server ends it.
class StreamReader {
public:
    // The port and path are copied into the thread, which outlives this constructor. The other
    // members are initialised before the body starts the thread, so the callback can use them at
    // once.
    StreamReader(int port, std::string path) {
        m_thread = std::thread([this, port, path] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            auto r = c.Get(path.c_str(), [&](const char* data, std::size_t length) {
                const std::lock_guard lock(m_mutex);
                m_text.append(data, length);
                // m_quit is looked at only when data arrives; returning false then cancels the
                // Get. On an idle stream that takes until the next keep-alive, so tests that quit
                // their readers shorten the interval.
                return !m_quit;
            });
            // A cancelled Get yields no response, so m_status stays 0 then. It is set before
            // m_ended, so whoever sees ended() sees the final status.
            if (r) m_status = r->status;
            m_ended = true;
        });
    }
    ~StreamReader() {
        // The flag has to be set before the join, which then waits until the thread receives one
        // more piece or the stream ends.
        m_quit = true;
        m_thread.join();
    }
    std::string text() const {
        const std::lock_guard lock(m_mutex);
        return m_text;
    }
    bool contains(std::string_view s) const { return text().find(s) != std::string::npos; }
    void quit() { m_quit = true; }
    bool ended() const { return m_ended; }
    int status() const { return m_status; }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_status{0};
    std::thread m_thread;
};

TEST_F(BrowserServerTest, EveryOpenStreamReceivesEveryEvent) {
    start();
    StreamReader first(server->port(), eventsPath());
    StreamReader second(server->port(), eventsPath());
    // Events reach the streams that are subscribed at that time, so both must be open and greeted
    // before the command is sent.
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 2; }));
    ASSERT_TRUE(eventually([&] { return first.contains(": connected") && second.contains(": connected"); }));
    auto refused = provokeEvents();
    ASSERT_TRUE(refused);
    EXPECT_EQ(bodyOf(refused), nlohmann::json({{"value", 0}}));
    for (const StreamReader* s : {&first, &second}) {
        // A whole frame: event line, data line and the blank line that ends it. The second check
        // stops after the code and leaves the message text free.
        EXPECT_TRUE(eventually([&] { return s->contains("event: post_flop_tree_size_estimated\ndata: 0\n\n"); }))
            << s->text();
        EXPECT_TRUE(eventually([&] { return s->contains("event: error_detail\ndata: {\"code\":1,"); })) << s->text();
    }
    // Stopping the server ends the streams.
    server->stop();
    // TearDown will call stop() again, so stopping twice has to work.
    EXPECT_TRUE(eventually([&] { return first.ended() && second.ended(); }));
}

TEST_F(BrowserServerTest, AFailedBuildAnswersAnErrorThePageCanShow) {
    start();
    nlohmann::json spot = bodyOf(command("get_starting_params"))["value"];
    spot["board"] = nlohmann::json::array();
    auto built = command("build_post_flop_tree", nlohmann::json({{"payload", spot}}).dump());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->status, 200);
    // The whole message is compared, so rewording the host's text means changing this test. The
    // status is 200 because the request was fine and only the build failed.
    EXPECT_EQ(bodyOf(built),
              nlohmann::json({{"error",
                               "The game tree could not be built: invalid spot payload: board: expected 3 to 5 "
                               "cards, got 0"}}));
}

TEST_F(BrowserServerTest, IdleStreamsGetKeepAliveComments) {
    BrowserServerOptions options;
    // Below the server's polling interval of 250 ms, so it waits min(250, 100) = 100 ms and sends
    // the comment after a single round.
    options.keepAliveInterval = 100ms;
    start(options);
    StreamReader reader(server->port(), eventsPath());
    EXPECT_TRUE(eventually([&] { return reader.contains(": keep-alive\n\n"); })) << reader.text();
}

TEST_F(BrowserServerTest, ADozenEventStreamsDoNotStarveCommands) {
    BrowserServerOptions options;
    options.keepAliveInterval = 200ms;  // lets the readers notice their end quickly
    start(options);
    std::vector<std::unique_ptr<StreamReader>> readers;
    // 12 streams hold 12 of the 64 default threads and are under the limit of 48, so the commands
    // that follow must still find free ones.
    for (int i = 0; i < 12; ++i) readers.push_back(std::make_unique<StreamReader>(server->port(), eventsPath()));
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 12; }));
    for (int i = 0; i < 20; ++i) {
        auto r = command("get_exploitability");
        ASSERT_TRUE(r) << "command " << i << " got no answer";
        EXPECT_EQ(r->status, 200);
    }
    ASSERT_TRUE(provokeEvents());
    for (const auto& reader : readers) {
        EXPECT_TRUE(eventually([&] { return reader->contains("event: error_callback"); }));
    }
}

TEST_F(BrowserServerTest, ADisconnectedClientFreesItsThread) {
    BrowserServerOptions options;
    // Three streams fill the limit and leave one thread of four. A thread that a departed client
    // did not give back would therefore be missed as soon as new readers arrive.
    options.threads = 4;
    options.maxEventStreams = 3;
    options.keepAliveInterval = 100ms;
    start(options);
    {
        std::vector<std::unique_ptr<StreamReader>> readers;
        for (int i = 0; i < 3; ++i) readers.push_back(std::make_unique<StreamReader>(server->port(), eventsPath()));
        ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 3; }));
        // The limit keeps a thread for commands.
        auto refused = client().Get(eventsPath().c_str());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        // The one thread left has just answered the refusal and must be free again for this
        // command.
        auto r = command("get_solver_exited");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // quit() takes effect with the next keep-alive, about 100 ms away, and then the client
        // closes its connection.
        for (auto& reader : readers) reader->quit();
        ASSERT_TRUE(eventually([&] { return readers[0]->ended() && readers[1]->ended() && readers[2]->ended(); }));
    }
    // The clients went away: their streams end and their threads serve new clients.
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 0; })) << server->openEventStreams();
    // Three new streams fit only if all three old places were freed, and the event then shows that
    // they deliver.
    std::vector<std::unique_ptr<StreamReader>> again;
    for (int i = 0; i < 3; ++i) again.push_back(std::make_unique<StreamReader>(server->port(), eventsPath()));
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 3; }));
    ASSERT_TRUE(provokeEvents());
    for (const auto& reader : again) EXPECT_TRUE(eventually([&] { return reader->contains("event: error_callback"); }));
}

// --- Solution files -------------------------------------------------------------------------

constexpr std::string_view kMagic = "\x89KSTRN\r\n";

class SolutionTransferTest : public BrowserServerTest {
protected:
    httplib::Headers tokenHeader() const { return {{"X-Kestrune-Token", std::string(kToken)}}; }
    httplib::Result save(const std::string& body) const {
        return client().Post("/api/solution/save", tokenHeader(), body, "application/json");
    }
    httplib::Result download(const std::string& id) const {
        return client().Get(("/api/solution/download/" + id + "?token=" + std::string(kToken)).c_str());
    }
    // The headers have no default here, so each caller states whether a token goes along.
    httplib::Result upload(const std::string& bytes, httplib::Headers headers,
                           const std::string& type = "application/octet-stream") const {
        return client().Post("/api/solution/upload", headers, bytes, type.c_str());
    }
    std::size_t filesInTransferDirectory() const {
        // Counts every entry, waiting downloads and received uploads alike, so 0 means that
        // nothing was left behind.
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(server->transferDirectory())) ++n;
        return n;
    }
    // A solved river spot (the default one) with a few iterations.
    void solveDefaultRiver(int iterations) {
        ASSERT_TRUE(command("generate_hand_look_up_table"));
        // The table may still be in the making when the command returns, hence the polling; the
        // tree is built only after it is ready.
        ASSERT_TRUE(eventually([&] { return bodyOf(command("look_up_table_generated"))["value"] == true; }, 300s));
        const nlohmann::json spot = bodyOf(command("get_starting_params"))["value"];
        auto built = command("build_post_flop_tree", nlohmann::json({{"payload", spot}}).dump());
        ASSERT_TRUE(built);
        ASSERT_GT(bodyOf(built)["value"].get<double>(), 0) << built->body;
        ASSERT_TRUE(command("solve_post_flop", nlohmann::json({{"maxIterations", iterations}}).dump()));
        ASSERT_TRUE(eventually([&] { return bodyOf(command("get_solver_exited"))["value"] == true; }, 120s));
        // get_solver_exited is also true when no solve has begun, as other tests here show, so the
        // iteration count is what confirms that this solve ran to its end.
        ASSERT_TRUE(eventually([&] { return bodyOf(command("get_solver_iterations"))["value"] == iterations; }, 30s));
    }
};

TEST_F(SolutionTransferTest, SavedFilesDownloadOnceAndUploadBackIntoTheSession) {
    start();
    solveDefaultRiver(6);
    const nlohmann::json spot = bodyOf(command("get_starting_params"))["value"];
    const nlohmann::json root = bodyOf(command("get_hands_from_node", R"({"actions": []})"))["value"];

    struct Case {
        const char* kind;
        const char* fileName;
    };
    // The full kind has to come first. Opening the uploaded browse file leaves a tree that saves
    // only as browse, so a full save after it would fail, while the full upload restores the
    // solved tree for the second pass.
    for (const Case& c : {Case{"full", "AhJhTd8dQh.kestrune"}, Case{"browse", "AhJhTd8dQh-browse.kestrune"}}) {
        SCOPED_TRACE(c.kind);
        auto saved = save(nlohmann::json({{"kind", c.kind}}).dump());
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->status, 200) << saved->body;
        const nlohmann::json offer = bodyOf(saved);
        ASSERT_TRUE(offer["download"].is_string()) << saved->body;
        EXPECT_EQ(offer["fileName"], c.fileName);
        EXPECT_EQ(offer["kind"], c.kind);
        EXPECT_EQ(filesInTransferDirectory(), 1u);

        auto file = download(offer["download"]);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->status, 200) << file->body;
        EXPECT_EQ(file->get_header_value("Content-Disposition"),
                  std::string("attachment; filename=\"") + c.fileName + "\"");
        EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
        EXPECT_EQ(file->body.size(), offer["bytes"].get<std::size_t>());
        // The start of the file shows that a solution arrived and not some other content of the
        // same length.
        EXPECT_EQ(file->body.substr(0, kMagic.size()), kMagic);
        // Handed over once, and gone from the server's disk.
        EXPECT_EQ(filesInTransferDirectory(), 0u);
        auto again = download(offer["download"]);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 404);

        // Another tree replaces the solved one; the upload brings the solved one back.
        nlohmann::json other = spot;
        // 40 in place of 25: a different pot makes the reopened spot distinguishable from the tree
        // it replaces.
        other["startingPot"] = 40;
        ASSERT_GT(
            bodyOf(command("build_post_flop_tree", nlohmann::json({{"payload", other}}).dump()))["value"].get<double>(),
            0);
        auto opened = upload(file->body, tokenHeader());
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->status, 200) << opened->body;
        const nlohmann::json answer = bodyOf(opened);
        EXPECT_FALSE(answer.contains("error")) << opened->body;
        EXPECT_FALSE(answer.contains("path")) << "the server's own path stays on the server";
        EXPECT_EQ(answer["kind"], c.kind);
        EXPECT_EQ(answer["iterations"], 6);
        EXPECT_EQ(answer["payload"], spot);
        // The host is asked as well, since the upload's answer alone would not prove that the
        // session changed.
        EXPECT_EQ(bodyOf(command("get_starting_params"))["value"], spot);
        const nlohmann::json reopened = bodyOf(command("get_hands_from_node", R"({"actions": []})"))["value"];
        ASSERT_EQ(reopened.size(), root.size());
        const nlohmann::json& actions = reopened[0]["playerAction"]["actions"];
        const nlohmann::json& expected = root[0]["playerAction"]["actions"];
        ASSERT_EQ(actions.size(), expected.size());
        // Actions and bets must be equal, while combos may differ by a thousandth of the expected
        // value: 100 combos allow 0.1, and an expected 0 allows no difference.
        for (std::size_t i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]["action"], expected[i]["action"]);
            EXPECT_EQ(actions[i]["bet"], expected[i]["bet"]);
            // A browse file keeps frequencies in 16 bits.
            EXPECT_NEAR(actions[i]["combos"].get<double>(), expected[i]["combos"].get<double>(),
                        1e-3 * expected[i]["combos"].get<double>());
        }
        EXPECT_EQ(filesInTransferDirectory(), 0u);
    }

    // A download not taken is dropped by the next save, file and all. The tree came from the
    // browse file: it saves only as one.
    const std::string first = bodyOf(save(R"({"kind": "browse"})"))["download"];
    const std::string second = bodyOf(save(R"({"kind": "browse"})"))["download"];
    EXPECT_EQ(filesInTransferDirectory(), 1u);
    EXPECT_EQ(download(first)->status, 404);
    EXPECT_EQ(download(second)->status, 200);
}

TEST_F(SolutionTransferTest, RefusesWhatItMustWithAClearError) {
    BrowserServerOptions options;
    options.maxBodyBytes = 4096;
    options.maxUploadBytes = 8u << 20;
    start(options);
    const httplib::Headers token = tokenHeader();
    // Well formed but never issued: it passes the route's pattern, so the 404 comes from the
    // lookup and not from the routing.
    const std::string id(32, 'a');

    // Without a tree nothing is saved and nothing waits for download.
    auto noTree = save("{}");
    ASSERT_TRUE(noTree);
    EXPECT_EQ(noTree->status, 200);
    EXPECT_NE(bodyOf(noTree)["error"].get<std::string>().find("No tree has been built"), std::string::npos)
        << noTree->body;
    EXPECT_EQ(bodyOf(noTree)["error"].get<std::string>().find(server->transferDirectory().string()), std::string::npos);
    EXPECT_EQ(filesInTransferDirectory(), 0u);

    struct Case {
        const char* what;
        // A function rather than a result, so that each request is sent inside the loop, under its
        // SCOPED_TRACE.
        std::function<httplib::Result()> request;
        int status;
        std::string errorPart;
    };
    // 6291456 bytes against limits of 4096 and 8388608, so it reaches the host only if the upload
    // route is exempt from the first.
    const std::string notOurs(6u << 20, 'x');  // above the command body limit, below the upload limit
    // Status 200 marks refusals by the host; the others come from the HTTP layer. An id that is
    // not 32 hex digits misses the download route, so zz gets the catch-all's message. For the
    // traversal cases the shorter 'no such' is enough, whichever handler answers.
    const std::vector<Case> cases = {
        {"save without token", [&] { return client().Post("/api/solution/save", "{}", "application/json"); }, 401,
         "missing"},
        {"save with a wrong token",
         [&] {
             return client().Post("/api/solution/save", {{"X-Kestrune-Token", "guess"}}, "{}", "application/json");
         },
         403, "wrong"},
        {"save with arguments that are not JSON", [&] { return save("{kind"); }, 400, "not valid JSON"},
        {"save of an unknown kind", [&] { return save(R"({"kind": "half"})"); }, 200, "\"full\", \"browse\""},
        {"download without token", [&] { return client().Get(("/api/solution/download/" + id).c_str()); }, 401,
         "missing"},
        {"download with a wrong token",
         [&] { return client().Get(("/api/solution/download/" + id + "?token=guess").c_str()); }, 403, "wrong"},
        {"download of an unknown id", [&] { return download(id); }, 404, "no such download"},
        {"download of a malformed id", [&] { return download("zz"); }, 404, "no such path"},
        {"download by path traversal", [&] { return download("..%2F..%2F..%2Fetc%2Fpasswd"); }, 404, "no such"},
        {"download by dot segments", [&] { return download("../../../../etc/passwd"); }, 404, "no such"},
        {"upload without token", [&] { return upload("abc", {}); }, 401, "missing"},
        {"upload with a wrong token",
         [&] {
             return upload("abc", {{"X-Kestrune-Token", "guess"}});
         },
         403, "wrong"},
        {"upload of another type", [&] { return upload("{}", token, "application/json"); }, 415, "octet-stream"},
        {"upload that is not a solution", [&] { return upload(notOurs, token); }, 200,
         "is not a Kestrune solution file"},
        {"empty upload", [&] { return upload("", token); }, 200, "Could not open the solution"},
        {"save_solution with a server path",
         [&] { return command("save_solution", R"({"path": "/tmp/kestrune-http-test-written.kestrune"})"); }, 403,
         "not served in browser mode"},
        {"open_solution with a server path", [&] { return command("open_solution", R"({"path": "/etc/passwd"})"); },
         403, "not served in browser mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.request();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        ASSERT_NO_THROW(bodyOf(r)) << r->body;
        const auto body = bodyOf(r);
        ASSERT_TRUE(body.contains("error")) << r->body;
        const std::string error = body["error"];
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(error.find(server->transferDirectory().string()), std::string::npos) << error;
        // /etc/passwd usually begins this way, and none of its text may come back in an error.
        EXPECT_EQ(error.find("root:"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/kestrune-http-test-written.kestrune"));
    // Command bodies are held in memory: they must state their length, which must be small.
    const std::string host = "Connection: close\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                             "\r\nX-Kestrune-Token: " + std::string(kToken) + "\r\n";
    // The body is a valid {} in one chunk of 2 bytes, so the missing Content-Length is the only
    // cause for refusal. The shared Connection: close header lets rawExchange see the end of the
    // answer.
    const std::string chunked =
        rawExchange(server->port(), "POST /api/command/get_starting_params HTTP/1.1\r\n" + host +
                                        "Content-Type: application/json\r\n"
                                        "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.rfind("HTTP/1.1 411", 0), 0u) << chunked;
    EXPECT_NE(chunked.find("Content-Length"), std::string::npos) << chunked;
    const std::string unbounded = rawExchange(server->port(), "POST /api/command/get_starting_params HTTP/1.1\r\n" +
                                                                  host + "Content-Type: application/json\r\n\r\n{}");
    EXPECT_EQ(unbounded.rfind("HTTP/1.1 411", 0), 0u) << unbounded;
    // A file declared larger than the limit is refused before a byte of it is read.
    const std::string refused = rawExchange(
        server->port(), "POST /api/solution/upload HTTP/1.1\r\nConnection: close\r\nHost: 127.0.0.1:" +
                            std::to_string(server->port()) + "\r\nX-Kestrune-Token: " + std::string(kToken) +
                            "\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 8388609\r\n\r\n");
    // 8388609 is one byte over 8 MiB. The request carries no body at all, so the server can have
    // decided from the header alone.
    EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused;
    EXPECT_NE(refused.find("upload limit of 8388608 bytes"), std::string::npos) << refused;
    EXPECT_EQ(filesInTransferDirectory(), 0u) << "uploads are removed once opened or refused";
    // Still serving after all of that.
    auto fine = command("get_solver_exited");
    ASSERT_TRUE(fine);
    EXPECT_EQ(bodyOf(fine), nlohmann::json({{"value", true}}));
}

// --- Results files ---------------------------------------------------------------------------

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kReportFixture =
    std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests" / "report_fixture" / "report.sqlite";

TEST_F(SolutionTransferTest, AnUploadedResultsFileAnswersAsItsReadingWithoutPathsAndIsRemoved) {
    start();
    auto r = client().Post("/api/report/upload", tokenHeader(), fileBytes(kReportFixture), "application/octet-stream");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const Host::CommandResult direct = Host::open_report(kReportFixture.string(), {.privateCopy = true});
    ASSERT_TRUE(direct.ok) << direct.error;
    EXPECT_EQ(bodyOf(r), nlohmann::json::parse(direct.value.dump()));
    EXPECT_EQ(bodyOf(r)["flops"].size(), 6u);
    EXPECT_EQ(r->body.find(server->transferDirectory().string()), std::string::npos);
    EXPECT_EQ(filesInTransferDirectory(), 0u);
}

TEST_F(SolutionTransferTest, AResultsFileUploadIsRefusedAsTheSolutionUploadIsAndLeavesNothingBehind) {
    BrowserServerOptions options;
    options.maxReportUploadBytes = 64u << 10;
    start(options);
    const httplib::Headers token = tokenHeader();
    const auto upload = [&](const std::string& bytes, const httplib::Headers& headers,
                            const char* type = "application/octet-stream") {
        return client().Post("/api/report/upload", headers, bytes, type);
    };
    struct Case {
        const char* what;
        std::function<httplib::Result()> request;
        int status;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"without token", [&] { return upload("abc", {}); }, 401, "missing"},
        {"with a wrong token",
         [&] {
             return upload("abc", {{"X-Kestrune-Token", "guess"}});
         },
         403, "wrong"},
        {"of another type", [&] { return upload("{}", token, "application/json"); }, 415, "octet-stream"},
        {"larger than the limit", [&] { return upload(std::string((64u << 10) + 1, 'x'), token); }, 413,
         "upload limit of 65536 bytes"},
        {"not a results file", [&] { return upload(std::string(4096, 'x'), token); }, 200,
         "Could not open the report: the uploaded file is not a kestrune-batch results file (not an SQLite database)"},
        {"a solution file", [&] { return upload(std::string(kMagic) + std::string(512, '\0'), token); }, 200,
         "the uploaded file is not a kestrune-batch results file"},
        {"empty", [&] { return upload("", token); }, 200, "Could not open the report: the uploaded file is empty"},
        {"open_report with a server path", [&] { return command("open_report", R"({"path": "/etc/passwd"})"); }, 403,
         "not served in browser mode; use /api/report/upload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.request();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        const auto body = bodyOf(r);
        ASSERT_TRUE(body.contains("error")) << r->body;
        const std::string error = body["error"];
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(error.find(server->transferDirectory().string()), std::string::npos) << error;
        EXPECT_EQ(filesInTransferDirectory(), 0u);
    }
    // A chunked body (no length declared) is cut off at the limit.
    const std::string head =
        "POST /api/report/upload HTTP/1.1\r\nConnection: close\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
        "\r\nX-Kestrune-Token: " + std::string(kToken) + "\r\nContent-Type: application/octet-stream\r\n";
    std::string chunks;
    for (int i = 0; i < 40; ++i) chunks += "800\r\n" + std::string(0x800, 'x') + "\r\n";
    const std::string chunked =
        rawExchange(server->port(), head + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n");
    EXPECT_EQ(chunked.rfind("HTTP/1.1 413", 0), 0u) << chunked;
    EXPECT_EQ(filesInTransferDirectory(), 0u);
}

// No disk has room for this: both uploads are refused before a byte is read, saying how much
// room was asked for and never where the server keeps its files.
TEST_F(SolutionTransferTest, AnUploadLargerThanTheFreeDiskIsRefusedWithoutNamingTheServersDirectory) {
    BrowserServerOptions options;
    options.maxUploadBytes = std::uint64_t{1} << 62;
    options.maxReportUploadBytes = std::uint64_t{1} << 62;
    start(options);
    for (const char* path : {"/api/solution/upload", "/api/report/upload"}) {
        SCOPED_TRACE(path);
        const std::string refused = rawExchange(
            server->port(), std::string("POST ") + path + " HTTP/1.1\r\nConnection: close\r\nHost: 127.0.0.1:" +
                                std::to_string(server->port()) + "\r\nX-Kestrune-Token: " + std::string(kToken) +
                                "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(std::uint64_t{1} << 61) + "\r\n\r\n");
        EXPECT_EQ(refused.rfind("HTTP/1.1 507", 0), 0u) << refused;
        EXPECT_NE(refused.find("not enough free disk space on the server"), std::string::npos) << refused;
        EXPECT_EQ(refused.find(server->transferDirectory().string()), std::string::npos) << refused;
    }
    EXPECT_EQ(filesInTransferDirectory(), 0u);
}

TEST(SolutionTransfers, ThePrivateDirectoryIsOwnerOnlyAndGoesWithTheServer) {
    const auto parent = std::filesystem::temp_directory_path() / ("kestrune-transfers-test-" + randomHexId());
    std::filesystem::create_directories(parent);
    std::filesystem::path directory;
    {
        SolutionTransfers transfers(parent);
        directory = transfers.directory();
        EXPECT_EQ(directory.parent_path(), parent);
        struct stat status {};
        ASSERT_EQ(stat(directory.c_str(), &status), 0);
        // The mask keeps the setuid, setgid and sticky bits in the comparison, so the mode must be
        // exactly 0700.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        const auto path = transfers.newPath(".kestrune");
        EXPECT_EQ(path.parent_path(), directory);
        std::ofstream(path) << "saved";
        const std::string id = transfers.addDownload(path, "x.kestrune");
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Not registered as a download, so the destructor has to clear the directory itself and
        // not just the files it gave out ids for.
        std::ofstream(transfers.newPath(".upload")) << "left behind";
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
    EXPECT_THROW(SolutionTransfers(parent / "missing" / "deeper"), std::runtime_error);
    std::filesystem::remove_all(parent);
}

TEST(SolutionTransfers, FileNamesComeFromTheBoard) {
    struct Case {
        const char* spot;
        bool browse;
        const char* name;
    };
    // Cards run from 1 to 52 by rank and then suit in the order c, d, s, h: for 52, (52 - 1) / 4 =
    // 12 is the ace and the remainder 3 is hearts. A 0, a 53, a string, two cards or no board give
    // the general name, which also keeps text such as ../x out of it.
    const Case cases[] = {
        {R"({"board": [52, 40, 34, 26, 44]})", false, "AhJhTd8dQh.kestrune"},
        {R"({"board": [1, 2, 3, 4]})", true, "2c2d2s2h-browse.kestrune"},
        {R"({"board": [49, 50, 51]})", false, "AcAdAs.kestrune"},
        {R"({"board": [0, 2, 3]})", false, "solution.kestrune"},
        {R"({"board": [53, 2, 3]})", false, "solution.kestrune"},
        {R"({"board": ["../x", 2, 3]})", false, "solution.kestrune"},
        {R"({"board": [1, 2]})", true, "solution-browse.kestrune"},
        {R"({"startingPot": 25})", false, "solution.kestrune"},
        {"null", false, "solution.kestrune"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spot);
        EXPECT_EQ(solutionFileName(nlohmann::ordered_json::parse(c.spot), c.browse), c.name);
    }
}

TEST(BrowserServerHelpers, HostHeaders) {
    struct Case {
        const char* host;
        bool ok;
    };
    const Case cases[] = {
        {"127.0.0.1:8765", true},     {"localhost:8765", true},       {"LOCALHOST:8765", true},
        {"[::1]:8765", true},         {"192.168.1.20:8765", true},    {"127.0.0.1:8766", false},
        {"127.0.0.1", false},         {"evil.example:8765", false},   {"localhost.evil:8765", false},
        {"[::1:8765", false},         {"", false},                    {"127.0.0.1:8765:8765", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(acceptableHostHeader(c.host, 8765), c.ok);
    }
}

TEST(BrowserServerHelpers, TokensAreFreshAndUrlSafe) {
    const std::string a = randomToken();
    const std::string b = randomToken();
    EXPECT_NE(a, b);
    // 256 bits at 6 per character, rounded up.
    EXPECT_EQ(a.size(), 43u);
    for (const char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
}

}  // namespace
}  // namespace Kestrune::Shell
