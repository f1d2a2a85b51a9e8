#include "shell/http/browser_server.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/dispatch/host.h"
#include "shell/common/keep_awake.h"

namespace Kestrune::Shell {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kToken = "test-token-0123456789abcdefghijklmnopqrstu";

// A keep-awake service that records what it was asked, so the route's wiring shows.
class RecordingKeepAwake final : public KeepAwake {
public:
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
    return condition();
}

class BrowserServerTest : public ::testing::Test {
protected:
    void start(BrowserServerOptions options = {}) {
        options.token = std::string(kToken);
        options.assets = embeddedAssets();
        server = std::make_unique<BrowserServer>(dispatcher, events, &keepAwake, options);
        std::string error;
        ASSERT_TRUE(server->bind(error)) << error;
        serving = std::thread([this] { server->run(); });
        ASSERT_TRUE(eventually([&] { return static_cast<bool>(client().Get("/")); }));
    }
    void TearDown() override {
        if (server) server->stop();
        if (serving.joinable()) serving.join();
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(10, 0);
        c.set_connection_timeout(5, 0);
        return c;
    }
    httplib::Result command(const std::string& name, const std::string& body = "{}",
                            httplib::Headers headers = {{"X-Kestrune-Token", std::string(kToken)}},
                            const std::string& type = "application/json") const {
        return client().Post(("/api/command/" + name).c_str(), headers, body, type.c_str());
    }
    std::string eventsPath() const { return "/api/events?token=" + std::string(kToken); }

    std::ostringstream info;
    EventBroadcaster events;
    RecordingKeepAwake keepAwake;
    Host::Host host{Host::HostServices{.events = &events, .info = &info}};
    Host::CommandDispatcher dispatcher{host};
    std::unique_ptr<BrowserServer> server;
    std::thread serving;
};

nlohmann::json bodyOf(const httplib::Result& r) { return nlohmann::json::parse(r->body); }

TEST_F(BrowserServerTest, ServesTheEmbeddedPageWithoutToken) {
    start();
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
    EXPECT_EQ(bodyOf(spot)["value"]["board"], nlohmann::json({52, 40, 34, 26, 44}));

    // A command that answers an error is still a successful request.
    auto noTree = command("get_hands_from_node", R"({"actions": []})");
    ASSERT_TRUE(noTree);
    EXPECT_EQ(noTree->status, 200);
    EXPECT_EQ(bodyOf(noTree), nlohmann::json({{"error", "Solver is nullptr"}}));

    auto badArgument = command("range_to_string", R"({"range": "not a list"})");
    ASSERT_TRUE(badArgument);
    EXPECT_EQ(badArgument->status, 200);
    EXPECT_TRUE(bodyOf(badArgument)["error"].is_string());

    auto version = command("platform_app_version");
    ASSERT_TRUE(version);
    EXPECT_EQ(bodyOf(version), nlohmann::json({{"value", "4.0.0"}}));

    auto awake = command("platform_keep_awake_start");
    ASSERT_TRUE(awake);
    EXPECT_EQ(bodyOf(awake), nlohmann::json({{"value", true}}));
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

// Reads one event stream on a thread of its own until told to stop or the server ends it.
class StreamReader {
public:
    StreamReader(int port, std::string path) {
        m_thread = std::thread([this, port, path] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            auto r = c.Get(path.c_str(), [&](const char* data, std::size_t length) {
                const std::lock_guard lock(m_mutex);
                m_text.append(data, length);
                return !m_quit;
            });
            if (r) m_status = r->status;
            m_ended = true;
        });
    }
    ~StreamReader() {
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
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 2; }));
    ASSERT_TRUE(eventually([&] { return first.contains(": connected") && second.contains(": connected"); }));
    // With no solve running, a stop answers at once with the end-of-solve events.
    auto stop = command("stop_post_flop");
    ASSERT_TRUE(stop);
    EXPECT_EQ(bodyOf(stop), nlohmann::json({{"value", nullptr}}));
    for (const StreamReader* s : {&first, &second}) {
        EXPECT_TRUE(eventually([&] { return s->contains("event: solver_exited\ndata: true\n\n"); })) << s->text();
        EXPECT_TRUE(eventually([&] { return s->contains("event: solver_iteration_complete\ndata: {\"exploitability\":"); }))
            << s->text();
    }
    // Stopping the server ends the streams.
    server->stop();
    EXPECT_TRUE(eventually([&] { return first.ended() && second.ended(); }));
}

TEST_F(BrowserServerTest, IdleStreamsGetKeepAliveComments) {
    BrowserServerOptions options;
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
    for (int i = 0; i < 12; ++i) readers.push_back(std::make_unique<StreamReader>(server->port(), eventsPath()));
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 12; }));
    for (int i = 0; i < 20; ++i) {
        auto r = command("get_exploitability");
        ASSERT_TRUE(r) << "command " << i << " got no answer";
        EXPECT_EQ(r->status, 200);
    }
    ASSERT_TRUE(command("stop_post_flop"));
    for (const auto& reader : readers) {
        EXPECT_TRUE(eventually([&] { return reader->contains("event: solver_exited"); }));
    }
}

TEST_F(BrowserServerTest, ADisconnectedClientFreesItsThread) {
    BrowserServerOptions options;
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
        auto r = command("get_solver_exited");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        for (auto& reader : readers) reader->quit();
        ASSERT_TRUE(eventually([&] { return readers[0]->ended() && readers[1]->ended() && readers[2]->ended(); }));
    }
    // The clients went away: their streams end and their threads serve new clients.
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 0; })) << server->openEventStreams();
    std::vector<std::unique_ptr<StreamReader>> again;
    for (int i = 0; i < 3; ++i) again.push_back(std::make_unique<StreamReader>(server->port(), eventsPath()));
    ASSERT_TRUE(eventually([&] { return server->openEventStreams() == 3; }));
    ASSERT_TRUE(command("stop_post_flop"));
    for (const auto& reader : again) EXPECT_TRUE(eventually([&] { return reader->contains("event: solver_exited"); }));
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
    EXPECT_EQ(a.size(), 43u);
    for (const char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
}

}  // namespace
}  // namespace Kestrune::Shell
