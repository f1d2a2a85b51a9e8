// The host: the process-wide objects (hand evaluator, random generator, event and report
// services) and the sessions, one per engine object, that the commands address.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/protocol/events.h"
#include "host/session/crash_reporter.h"
#include "host/session/environment.h"
#include "host/session/session.h"

namespace Kestrune::Host {

// What the process provides when the host starts; everything borrowed outlives the host.
struct HostServices {
    EventSink* events = nullptr;        // the application handle; required
    CrashReporter* reporter = nullptr;  // null: a StreamCrashReporter on standard error
    // Wall-clock milliseconds since the Unix epoch; empty: the system clock.
    std::function<std::int64_t()> wallClockMilliseconds;
    // Console lines ("Stopping PostFlop solver." ...) and the engine's information lines; null:
    // standard output.
    std::ostream* info = nullptr;
    // Error lines of the engine and the host; null: standard error.
    std::ostream* errors = nullptr;
    // An evaluator handle (newTwoPlusTwo_C) whose table is already generated, borrowed for the
    // host's life: the host then starts with LOOK_UP_TABLE_GENERATED set. Null: the host makes
    // its own evaluator, generated on request (generate_hand_look_up_table).
    void* generatedHandEvaluator = nullptr;
};

// Construction runs the start-up hook: it makes the engine objects and registers one session
// holding the default spot. Any number of hosts may live in one process (each with its own
// engine objects). Destruction stops a running solve and waits for every engine call it started
// (solve, table generation, queries) before releasing the engine objects; whatever dispatches
// commands to the host must be gone by then.
class Host {
public:
    // Fatal: events missing ("APP_HANDLE is not set"), an engine object that cannot be made
    // ("New solver is null ptr" ...).
    explicit Host(HostServices services);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The session commands address (the most recently registered); null when there is none.
    Session* lastSession();
    // The session registered first (get_initial_solver_data); null when there is none.
    Session* firstSession();

    SessionEnvironment& environment() noexcept { return m_environment; }

    // Blocks until no solve runs on the last session and the last callback of the one that ran
    // has returned: every event of that solve has been delivered by then. The engine reports a
    // solve as exited (get_solver_exited) a moment earlier, just before its final report.
    void waitForSolveToEnd();

    // Delivers an event; one that cannot be delivered is dropped and counted, never fatal.
    void emit(std::string_view event, const nlohmann::ordered_json& payload) { m_environment.emit(event, payload); }
    // Events that could not be delivered so far.
    std::uint64_t droppedEvents() const noexcept { return m_environment.droppedEvents(); }

private:
    SessionEnvironment m_environment;
    std::mutex m_sessionsMutex;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

}  // namespace Kestrune::Host
