// The crash-reporting client the shells start first: every report goes to standard error and,
// when an endpoint is configured, as a JSON POST to it, sent from a thread of its own so that the
// engine thread that reports never waits on the network.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/dispatch/host.h"

namespace Kestrune::Shell {

class HttpCrashReporter final : public Host::CrashReporter {
public:
    // endpoint: an http(s) URL (see acceptableServiceUrl). Reports are POSTed as
    // {"release": "Kestrune@4.0.0", "level": "error", "message": ...,
    //  "extra": {"post_flop_starting_params": ...}}.
    explicit HttpCrashReporter(std::string endpoint);
    // Flushes: sends what is queued (each send bounded by a few seconds), then stops the thread.
    ~HttpCrashReporter() override;
    HttpCrashReporter(const HttpCrashReporter&) = delete;
    HttpCrashReporter& operator=(const HttpCrashReporter&) = delete;

    void report(Host::ReportLevel level, std::string_view message, const nlohmann::ordered_json& startingParams) override;

private:
    void run();

    std::string m_endpoint;
    Host::StreamCrashReporter m_stderr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

// The reporter for the configured endpoint: an HttpCrashReporter, or a StreamCrashReporter on
// standard error when endpoint is empty.
std::unique_ptr<Host::CrashReporter> makeCrashReporter(const std::string& endpoint);

}  // namespace Kestrune::Shell
