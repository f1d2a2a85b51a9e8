// What every session of a host shares: the process's engine objects (hand evaluator, random
// generator), where events, error reports and console lines go, the progress throttle and the
// lookup-table flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/protocol/events.h"
#include "host/session/crash_reporter.h"

namespace Kestrune {
class PRNGAbstractAdapter;
}

namespace Kestrune::Host {

// The services an environment is made from; everything borrowed outlives it.
struct EnvironmentServices {
    EventSink* events = nullptr;        // required
    CrashReporter* reporter = nullptr;  // null: a StreamCrashReporter on standard error
    // Wall-clock milliseconds since the Unix epoch; empty: the system clock.
    std::function<std::int64_t()> wallClockMilliseconds;
    std::ostream* info = nullptr;    // console and engine information lines; null: standard output
    std::ostream* errors = nullptr;  // engine and host error lines; null: standard error
    // An evaluator handle (newTwoPlusTwo_C) whose table is already generated, borrowed; null: the
    // environment makes its own, generated on request.
    void* generatedHandEvaluator = nullptr;
};

// Why a KESTRUNE_TARGET value (null: unset) cannot be used, or empty when it can: a front end
// refuses to start with that text after the variable's name. The engine reads the variable
// itself when its first solver is made.
std::string kernelTargetProblem(const char* value);

// Thread-safe: every member may be used from any thread (engine threads, workers, the thread that
// dispatches commands). Destruction waits for a running lookup-table generation.
class SessionEnvironment {
public:
    // Fatal: events missing ("APP_HANDLE is not set"), an engine object that cannot be made.
    explicit SessionEnvironment(EnvironmentServices services);
    ~SessionEnvironment();
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    void* handEvaluator() const noexcept { return m_handEvaluator; }
    PRNGAbstractAdapter* randomGenerator() const noexcept { return m_random; }
    std::atomic<bool>& lookUpTableGenerated() noexcept { return m_lookUpTableGenerated; }
    std::atomic<bool>& lookUpTableGenerating() noexcept { return m_lookUpTableGenerating; }
    // LAST_CALLBACK: wall-clock milliseconds of the last progress event sent, across all sessions.
    std::atomic<std::int64_t>& lastCallback() noexcept { return m_lastCallback; }
    // A new solve id: 1 for the first solve of the host, then increasing, across all sessions.
    std::uint64_t nextSolveId() noexcept { return ++m_lastSolveId; }

    // Delivers an event. One that cannot be delivered (no listener, a listener that went away) is
    // dropped and counted; the first drop of each event name is logged on the error lines. Never
    // fatal: a closed browser tab must not end a solve.
    void emit(std::string_view event, const nlohmann::ordered_json& payload);
    // Events dropped so far.
    std::uint64_t droppedEvents() const noexcept { return m_droppedEvents.load(); }

    // Sends message at error level with the spot given (null when there is none).
    void reportError(std::string_view message, const nlohmann::ordered_json& spot);
    // Wall-clock milliseconds since the epoch; fatal "Time went backwards" before the epoch.
    std::int64_t nowMilliseconds() const;
    // One console line (text ends with its newline).
    void info(std::string_view text);
    // One error line (text without the newline).
    void error(std::string_view text);

    // Where an engine object's log lines go: information to info, errors to error. For the flat
    // entry points that take a log callback; user is the environment.
    static void engineLogLine(void* user, std::int32_t level, const char* line);

private:
    EventSink* m_events;
    std::unique_ptr<CrashReporter> m_ownReporter;
    CrashReporter* m_reporter;
    std::function<std::int64_t()> m_clock;
    std::ostream* m_info;
    std::ostream* m_errors;
    std::mutex m_linesMutex;
    bool m_ownsEvaluator;
    void* m_handEvaluator = nullptr;
    PRNGAbstractAdapter* m_random = nullptr;
    std::atomic<bool> m_lookUpTableGenerated{false};
    std::atomic<bool> m_lookUpTableGenerating{false};
    std::atomic<std::int64_t> m_lastCallback{0};
    std::atomic<std::uint64_t> m_lastSolveId{0};
    std::atomic<std::uint64_t> m_droppedEvents{0};
    std::mutex m_droppedMutex;
    std::vector<std::string> m_droppedNames;  // event names whose drop has been logged
};

}  // namespace Kestrune::Host
