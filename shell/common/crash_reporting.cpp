/*
 * Reports pass from the calling thread to a single worker through m_queue. report() writes to
 * standard error, queues a finished JSON body and returns; run() takes the bodies out in order and
 * posts them one at a time. m_mutex guards the queue and m_stopping, and m_wake signals a change
 * in either. The destructor sets the flag and joins, which lets the worker empty the queue first.
 */
#include "shell/common/crash_reporting.h"

#include <iostream>

#include <httplib.h>

#include "shell/common/app_identity.h"

namespace Kestrune::Shell {
namespace {

// Applied to connecting, reading and writing separately, not to a send as a whole.
constexpr time_t kSendTimeoutSeconds = 5;

// Splits "https://host[:port]/path" into the scheme-host-port part and the path.
std::pair<std::string, std::string> splitUrl(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    const std::size_t pathStart = url.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    if (pathStart == std::string::npos) return {url, "/"};
    return {url.substr(0, pathStart), url.substr(pathStart)};
}

}  // namespace

// m_thread is declared last, so run() starts after the mutex, queue and flag it uses are
// constructed.
HttpCrashReporter::HttpCrashReporter(std::string endpoint)
    : m_endpoint(std::move(endpoint)), m_stderr(std::cerr), m_thread([this] { run(); }) {}

HttpCrashReporter::~HttpCrashReporter() {
    {
        // Without the lock, the flag could change between the worker's test and its wait, and the
        // wake-up would be lost.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HttpCrashReporter::report(Host::ReportLevel level, std::string_view message,
                               const nlohmann::ordered_json& startingParams) {
    m_stderr.report(level, message, startingParams);
    nlohmann::ordered_json body;
    body["release"] = kRelease;
    body["level"] = "error";
    body["message"] = message;
    body["extra"]["post_flop_starting_params"] = startingParams;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(body.dump());
    }
    m_wake.notify_all();
}

void HttpCrashReporter::run() {
    const auto [base, path] = splitUrl(m_endpoint);
    httplib::Client client(base);
    client.set_connection_timeout(kSendTimeoutSeconds, 0);
    client.set_read_timeout(kSendTimeoutSeconds, 0);
    client.set_write_timeout(kSendTimeoutSeconds, 0);
    while (true) {
        std::string body;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            // Tests the queue rather than m_stopping, so reports still waiting at shutdown are
            // sent before the thread ends.
            if (m_queue.empty()) return;
            body = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The lock is released by now, so report() can queue more during a slow send.
        const auto result = client.Post(path, body, "application/json");
        // No response at all, or a status outside 200 to 299 (204 / 100 is 2, 404 / 100 is 4),
        // drops the report without a retry.
        if (!result || result->status / 100 != 2) {
            std::cerr << "Kestrune: a crash report could not be sent to " << m_endpoint << '\n';
        }
    }
}

std::unique_ptr<Host::CrashReporter> makeCrashReporter(const std::string& endpoint) {
    if (endpoint.empty()) return std::make_unique<Host::StreamCrashReporter>();
    return std::make_unique<HttpCrashReporter>(endpoint);
}

}  // namespace Kestrune::Shell
