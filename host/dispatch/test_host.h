// A running Host for the command tests: events and crash reports recorded, a clock the test
// sets, and for tests that build, the test binary's generated evaluator borrowed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/evaluation/test_evaluator.h"
#include "host/dispatch/command_dispatcher.h"
#include "host/dispatch/host.h"

namespace Kestrune::Host::testing {

struct Event {
    std::string name;
    nlohmann::ordered_json payload;
};

class RecordingSink final : public EventSink {
public:
    bool emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        {
            const std::lock_guard lock(m_mutex);
            m_events.push_back({std::string(event), payload});
        }
        m_changed.notify_all();
        return true;
    }
    std::vector<Event> events() const {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::size_t count(std::string_view name) const {
        const std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const Event& e : m_events) n += e.name == name;
        return n;
    }
    // Waits until at least n events named name have arrived; false after the timeout.
    bool waitFor(std::string_view name, std::size_t n, std::chrono::seconds timeout = std::chrono::seconds(120)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            std::size_t seen = 0;
            for (const Event& e : m_events) seen += e.name == name;
            return seen >= n;
        });
    }
    void clear() {
        const std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class RecordingReporter final : public CrashReporter {
public:
    void report(ReportLevel, std::string_view message, const nlohmann::ordered_json& startingParams) override {
        const std::lock_guard lock(m_mutex);
        m_messages.emplace_back(message);
        m_spots.push_back(startingParams);
    }
    std::vector<std::string> messages() const {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }
    nlohmann::ordered_json lastSpot() const {
        const std::lock_guard lock(m_mutex);
        return m_spots.empty() ? nlohmann::ordered_json() : m_spots.back();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<nlohmann::ordered_json> m_spots;
};

inline void* generatedEvaluatorHandle() {
    const HandEvaluatorAbstractAdapter& evaluator = Kestrune::testing::generatedEvaluator();
    return const_cast<HandEvaluatorAbstractAdapter*>(&evaluator);
}

// A host and a dispatcher on it; the dispatcher goes first on destruction.
struct TestHost {
    RecordingSink sink;
    RecordingReporter reporter;
    std::ostringstream info;
    std::ostringstream errors;
    // Milliseconds since the epoch as the host reads them; starts far from 0 and, unless the test
    // holds it, advances a second per reading so that no progress report is throttled.
    std::atomic<std::int64_t> clock{1'000'000};
    std::atomic<bool> clockAdvances{true};
    std::unique_ptr<Host> host;
    std::unique_ptr<CommandDispatcher> dispatcher;

    // evaluator: generatedEvaluatorHandle() for tests that build trees; null makes the host create
    // its own, never generated unless the test asks (cheap, but no tree can be built with it).
    explicit TestHost(void* evaluator = nullptr) {
        HostServices services;
        services.events = &sink;
        services.reporter = &reporter;
        services.info = &info;
        services.errors = &errors;
        services.wallClockMilliseconds = [this] { return clockAdvances ? clock.fetch_add(1000) : clock.load(); };
        services.generatedHandEvaluator = evaluator;
        host = std::make_unique<Host>(std::move(services));
        dispatcher = std::make_unique<CommandDispatcher>(*host);
    }
    ~TestHost() {
        dispatcher.reset();
        host.reset();
    }

    CommandResult call(std::string_view command, nlohmann::json args = nullptr) {
        return dispatcher->invokeAndWait(command, args);
    }
};

}  // namespace Kestrune::Host::testing
