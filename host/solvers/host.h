// The host's process-wide state: the slots set at start-up (application handle, hand evaluator,
// random generator, solver registry), the lookup-table flags, the progress throttle, and the
// services that receive events and error reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/solvers/crash_reporter.h"
#include "host/solvers/event_sink.h"
#include "host/solvers/fatal_error.h"
#include "host/solvers/solver_registry.h"

namespace Kestrune {
class PRNGAbstractAdapter;
}

namespace Kestrune::Host {

// What the process provides when the host starts.
struct HostServices {
    EventSink* events = nullptr;        // the application handle; required
    CrashReporter* reporter = nullptr;  // null: a StreamCrashReporter on standard error
    // Wall-clock milliseconds since the Unix epoch; empty: the system clock.
    std::function<std::int64_t()> wallClockMilliseconds;
    std::ostream* info = nullptr;  // console lines ("Stopping PostFlop solver." ...); null: standard output
    // An evaluator handle (newTwoPlusTwo_C) whose table is already generated, borrowed for the
    // host's life: the host then starts with LOOK_UP_TABLE_GENERATED set. Null: the host makes
    // its own evaluator, generated on request (generate_hand_look_up_table).
    void* generatedHandEvaluator = nullptr;
};

// One per process at a time: the engine's callbacks are plain functions that find it through
// Host::current(). Construction runs the start-up hook: it fills the slots and registers one
// solver holding the default spot. Destruction stops a running solve and waits for every engine
// thread it started (solve, table generation) before releasing the engine objects; whatever
// dispatches commands to the host must be gone by then.
class Host {
public:
    // Fatal: events missing ("APP_HANDLE is not set"), an engine object that cannot be made
    // ("New solver is null ptr" ...). Throws std::logic_error when another Host is alive.
    explicit Host(HostServices services);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The live host; fatal when there is none.
    static Host& current();

    SolverRegistry& solvers() noexcept { return m_solvers; }
    void* handEvaluator() const noexcept { return m_handEvaluator; }
    PRNGAbstractAdapter* randomGenerator() const noexcept { return m_random; }
    std::atomic<bool>& lookUpTableGenerated() noexcept { return m_lookUpTableGenerated; }
    std::atomic<bool>& lookUpTableGenerating() noexcept { return m_lookUpTableGenerating; }
    // LAST_CALLBACK: wall-clock milliseconds of the last progress event sent.
    std::atomic<std::int64_t>& lastCallback() noexcept { return m_lastCallback; }

    // Delivers an event; fatal when the sink refuses it.
    void emit(std::string_view event, const nlohmann::ordered_json& payload);
    // Sends message at error level with the spot of the most recently registered solver.
    void reportError(std::string_view message);
    // Wall-clock milliseconds since the epoch; fatal "Time went backwards" before the epoch.
    std::int64_t nowMilliseconds() const;
    // Writes one console line (text should end with its newline).
    void info(std::string_view text);

private:
    void newPostFlopSolver();

    EventSink* m_events;
    std::unique_ptr<CrashReporter> m_ownReporter;
    CrashReporter* m_reporter;
    std::function<std::int64_t()> m_clock;
    std::ostream* m_info;
    bool m_ownsEvaluator;
    void* m_handEvaluator = nullptr;
    PRNGAbstractAdapter* m_random = nullptr;
    SolverRegistry m_solvers;
    std::atomic<bool> m_lookUpTableGenerated{false};
    std::atomic<bool> m_lookUpTableGenerating{false};
    std::atomic<std::int64_t> m_lastCallback{0};
};

}  // namespace Kestrune::Host
