/*
 * Runs the reporter against a real HTTP server on the loopback address, against a port with no
 * listener, and through its factory. The first two tests put the reporter in an inner scope,
 * because its destructor is what waits for the queued sends. What follows the scope can therefore
 * count on the worker being finished.
 */
#include "shell/common/crash_reporting.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Kestrune::Shell {
namespace {

TEST(HttpCrashReporter, PostsEveryReportBeforeItIsDestroyed) {
    httplib::Server endpoint;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> received;  // path, body
    // The handler runs on the server's threads, so received is filled under the mutex.
    endpoint.Post("/api/reports", [&](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard lock(mutex);
        received.emplace_back(req.path, req.body);
        res.status = 204;
    });
    // The system picks a free port; binding before the thread starts makes the number known here.
    const int port = endpoint.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { endpoint.listen_after_bind(); });
    while (!endpoint.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const nlohmann::ordered_json spot = {{"startingPot", 25}, {"board", {52, 40, 34}}};
    {
        // Nothing waits between the two reports and the closing brace, so both arrive only if
        // destruction drains the queue.
        HttpCrashReporter reporter("http://127.0.0.1:" + std::to_string(port) + "/api/reports");
        reporter.report(Host::ReportLevel::ERROR, "Tree Build Error - Tree Build Error", spot);
        reporter.report(Host::ReportLevel::ERROR, "Tree Size Estimation Error", nullptr);
    }
    endpoint.stop();
    // After this join no handler is running, and received can be read without the lock.
    serving.join();

    ASSERT_EQ(received.size(), 2u);
    // A single worker posts in queue order, so the first body received is the first one reported.
    const auto first = nlohmann::json::parse(received[0].second);
    EXPECT_EQ(received[0].first, "/api/reports");
    EXPECT_EQ(first["release"], "Kestrune@4.0.0");
    EXPECT_EQ(first["level"], "error");
    EXPECT_EQ(first["message"], "Tree Build Error - Tree Build Error");
    // The parsed body is plain json while spot is ordered_json; converting spot compares them
    // without regard to key order.
    EXPECT_EQ(first["extra"]["post_flop_starting_params"], nlohmann::json(spot));
    const auto second = nlohmann::json::parse(received[1].second);
    EXPECT_EQ(second["message"], "Tree Size Estimation Error");
    // A null payload keeps its key in the body, with JSON null as the value.
    EXPECT_TRUE(second["extra"]["post_flop_starting_params"].is_null());
}

TEST(HttpCrashReporter, AnUnreachableEndpointDoesNotHoldUpTheReporter) {
    // Nothing listens on port 1: the send fails at once and the report is still on standard error.
    const auto start = std::chrono::steady_clock::now();
    {
        HttpCrashReporter reporter("http://127.0.0.1:1/reports");
        testing::internal::CaptureStderr();
        reporter.report(Host::ReportLevel::ERROR, "Get Hands From Node Error", nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        // Searches instead of comparing, because the worker's own message about the failed send
        // may land in the same capture.
        EXPECT_NE(err.find("Get Hands From Node Error"), std::string::npos);
    }
    // The clock started before construction, so the limit covers the destructor's wait for the
    // send too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(MakeCrashReporter, NoEndpointMeansStandardErrorOnly) {
    const auto reporter = makeCrashReporter("");
    // The factory returns the base type; the casts reveal which class was made.
    EXPECT_NE(dynamic_cast<Host::StreamCrashReporter*>(reporter.get()), nullptr);
    const auto remote = makeCrashReporter("http://127.0.0.1:1/r");
    EXPECT_NE(dynamic_cast<HttpCrashReporter*>(remote.get()), nullptr);
}

}  // namespace
}  // namespace Kestrune::Shell
