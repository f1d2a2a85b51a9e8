// What kestrune-cli solve learns from the host's events: progress, the end of the solve and why it
// failed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/dispatch/event_sink.h"

namespace Kestrune::Cli {

// The command-line tool's event sink. Events arrive on engine threads and workers while the main
// thread waits and reads; every member is thread-safe.
class SolveWatcher final : public Host::EventSink {
public:
    // (exploitability % of the pot, remaining seconds) of a "solver_iteration_complete" event.
    using Progress = std::function<void(double exploitability, double remainingSeconds)>;

    bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;

    // Progress events go to progress from now on. It runs under the watcher's lock (one at a time)
    // and must not call back into the watcher.
    void attach(Progress progress);
    // No progress call runs once this returns, and none starts later: whatever progress refers to
    // may go.
    void detach();

    // Forgets an earlier solve's end and error, before the next solve starts.
    void resetSolve();
    // Waits up to timeout for the solve's end ("solver_exited" or an error); answers whether it
    // has ended.
    bool waitForEnd(std::chrono::milliseconds timeout);
    // The code of the last "error_callback" since resetSolve, and the message of its "error_detail".
    std::optional<int> errorCode() const;
    std::string errorMessage() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Progress m_progress;
    bool m_ended = false;
    std::optional<int> m_errorCode;
    std::string m_errorMessage;
};

}  // namespace Kestrune::Cli
