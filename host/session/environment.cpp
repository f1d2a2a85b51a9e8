#include "host/session/environment.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "engine/api/evaluator_c.h"
#include "engine/api/solver_c.h"
#include "host/session/fatal_error.h"

namespace Kestrune::Host {
namespace {

// How long shutdown sleeps between looks at the table generation it waits for.
constexpr std::chrono::milliseconds kShutdownPoll{5};

}  // namespace

SessionEnvironment::SessionEnvironment(EnvironmentServices services)
    : m_events(services.events),
      m_reporter(services.reporter),
      m_clock(std::move(services.wallClockMilliseconds)),
      m_info(services.info != nullptr ? services.info : &std::cout),
      m_errors(services.errors != nullptr ? services.errors : &std::cerr),
      m_ownsEvaluator(services.generatedHandEvaluator == nullptr) {
    if (m_events == nullptr) fatal("APP_HANDLE is not set");
    if (m_reporter == nullptr) {
        // m_ownReporter only holds ownership; calls go through m_reporter, whether the reporter is
        // borrowed or made here.
        m_ownReporter = std::make_unique<StreamCrashReporter>();
        m_reporter = m_ownReporter.get();
    }
    m_random = newXoroshiro128Plus_C();
    if (m_random == nullptr) fatal("New random generator is null ptr");
    if (m_ownsEvaluator) {
        m_handEvaluator = newTwoPlusTwo_C();
        if (m_handEvaluator == nullptr) fatal("New hand evaluator is null ptr");
    } else {
        m_handEvaluator = services.generatedHandEvaluator;
        // Set at once for a borrowed evaluator, so openHandTableFiles returns true without reading
        // files into it.
        m_lookUpTableGenerated = true;
    }
    // Lines of the engine that belong to no solver (table generation) come here while this
    // environment lives.
    setProcessLog_C(&SessionEnvironment::engineLogLine, this);
}

SessionEnvironment::~SessionEnvironment() {
    // Table generation runs on a thread of its own that writes into the evaluator and calls back.
    while (m_lookUpTableGenerating.load()) std::this_thread::sleep_for(kShutdownPoll);
    // Comes after the wait, so the last generation lines still arrive, and before the members go,
    // because the callback holds a pointer to this object.
    setProcessLog_C(nullptr, nullptr);
    deleteXorosiro128Plus_C(m_random);
    if (m_ownsEvaluator) deleteTwoPlusTwo_C(m_handEvaluator);
}

void SessionEnvironment::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    if (m_events->emit(event, payload)) return;
    // Counts each drop, while the names below only decide about logging: three drops of one event
    // add 3 here and log one line.
    m_droppedEvents.fetch_add(1);
    bool first = false;
    {
        // The lock ends with this block, so error() takes the lines mutex without this one held.
        const std::lock_guard lock(m_droppedMutex);
        if (std::find(m_droppedNames.begin(), m_droppedNames.end(), event) == m_droppedNames.end()) {
            m_droppedNames.emplace_back(event);
            first = true;
        }
    }
    if (first)
        error("the event \"" + std::string(event) +
              "\" could not be delivered and was dropped; later drops of it are only counted");
}

// No lock is taken here; the reporter has to be thread-safe itself.
void SessionEnvironment::reportError(std::string_view message, const nlohmann::ordered_json& spot) {
    m_reporter->report(ReportLevel::ERROR, message, spot);
}

std::int64_t SessionEnvironment::nowMilliseconds() const {
    const std::int64_t now =
        m_clock
            ? m_clock()
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Applies to a supplied clock as well as to the system clock.
    if (now < 0) fatal("Time went backwards");
    return now;
}

// Shares its mutex with error(), which keeps lines whole even when both streams are the same one.
void SessionEnvironment::info(std::string_view text) {
    const std::lock_guard lock(m_linesMutex);
    *m_info << text << std::flush;
}

void SessionEnvironment::error(std::string_view text) {
    const std::lock_guard lock(m_linesMutex);
    *m_errors << text << '\n' << std::flush;
}

// Static so that it fits a plain function pointer; user carries the object registered in the
// constructor.
void SessionEnvironment::engineLogLine(void* user, std::int32_t level, const char* line) {
    auto* environment = static_cast<SessionEnvironment*>(user);
    // Level 1 goes to the error lines, any other level to information.
    if (level == 1) {
        environment->error(line);
    } else {
        // info() adds no newline, unlike error(), so it is appended here.
        environment->info(std::string(line) + "\n");
    }
}

std::string kernelTargetProblem(const char* value) {
    char reason[512];
    return checkKernelTarget_C(value, reason, sizeof reason) ? std::string() : std::string(reason);
}

}  // namespace Kestrune::Host
