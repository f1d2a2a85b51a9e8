// What kestrune-cli solve learns from the host's events: progress, the end of the solve and why it
// failed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "host/dispatch/event_sink.h"

namespace Kestrune::Cli {

// The command-line tool's event sink. Events arrive on engine threads and workers while the main
// thread waits and reads; every member is thread-safe.
class SolveWatcher final : public Host::EventSink {
public:
    // (exploitability % of the pot, remaining seconds) of a "solver_iteration_complete" event, each
    // empty while the host says it is not known (nothing measured yet, no estimate yet).
    using Progress = std::function<void(std::optional<double> exploitability, std::optional<double> remainingSeconds)>;

    bool emit(std::string_view event, const nlohmann::ordered_json& payload) override;

    // Progress events go to progress from now on. It runs under the watcher's lock (one at a time)
    // and must not call back into the watcher.
    void attach(Progress progress);
    // No progress call runs once this returns, and none starts later: whatever progress refers to
    // may go.
    void detach();

    // Forgets earlier solves' ends and errors, before the next solve starts.
    void resetSolve();
    // Waits up to timeout for the end of the solve with id solveId: its "solver_exited", or an
    // "error_detail" of it. Ends of other solves do not count. Answers whether it has ended.
    bool waitForEnd(std::uint64_t solveId, std::chrono::milliseconds timeout);
    // The code of the last "error_callback" since resetSolve, and the message of its "error_detail".
    std::optional<int> errorCode() const;
    std::string errorMessage() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Progress m_progress;
    std::set<std::uint64_t> m_ended;  // ids of the solves that have ended since resetSolve
    std::optional<int> m_errorCode;
    std::string m_errorMessage;
};

}  // namespace Kestrune::Cli
