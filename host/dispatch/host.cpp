/*
 * Turns the services into an environment, creates one session on it, and hands out session
 * pointers under m_sessionsMutex. The lock covers the lookup only, and the list keeps ownership,
 * so a returned pointer is good only while the host lives. The environment is declared ahead of
 * the sessions because they are constructed on it.
 */
#include "host/dispatch/host.h"

#include <utility>

namespace Kestrune::Host {
namespace {

EnvironmentServices environmentServices(HostServices services) {
    EnvironmentServices out;
    out.events = services.events;
    out.reporter = services.reporter;
    out.wallClockMilliseconds = std::move(services.wallClockMilliseconds);
    out.info = services.info;
    out.errors = services.errors;
    out.generatedHandEvaluator = services.generatedHandEvaluator;
    return out;
}

}  // namespace

Host::Host(HostServices services) : m_environment(environmentServices(std::move(services))) {
    m_sessions.push_back(std::make_unique<Session>(m_environment));
}

Host::~Host() {
    // Sessions first: each waits for its engine calls, then releases its engine, which refers to
    // the environment's evaluator and generator.
    const std::lock_guard lock(m_sessionsMutex);
    m_sessions.clear();
}

Session* Host::lastSession() {
    const std::lock_guard lock(m_sessionsMutex);
    return m_sessions.empty() ? nullptr : m_sessions.back().get();
}

void Host::waitForSolveToEnd() {
    if (Session* session = lastSession()) {
        // lastSession() has already released the mutex, so other session lookups are not blocked
        // while this waits out a solve.
        session->waitFor([](const Solver&, const SolverActivity& a) { return !a.solving; });
    }
}

Session* Host::firstSession() {
    const std::lock_guard lock(m_sessionsMutex);
    return m_sessions.empty() ? nullptr : m_sessions.front().get();
}

}  // namespace Kestrune::Host
