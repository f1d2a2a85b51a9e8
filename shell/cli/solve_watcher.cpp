/*
 * Turns the host's event stream into state that a waiting thread can read. Under one mutex, emit
 * either passes progress to the attached callback or records an end or error and wakes waitForEnd.
 * Call resetSolve before a solve starts, because it would also erase an end already recorded, and
 * read the error once the wait has answered true.
 */
#include "shell/cli/solve_watcher.h"

#include <utility>

namespace Kestrune::Cli {
namespace {

// A member that holds a number, or nothing (null: not known yet; anything else: not ours).
std::optional<double> numberOf(const nlohmann::ordered_json& payload, const char* name) {
    const auto it = payload.find(name);
    if (it == payload.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::uint64_t> solveIdOf(const nlohmann::ordered_json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto it = payload.find("solveId");
    // Accepts only a number stored as unsigned: a C++ int put into the JSON is stored as signed
    // and gives no id, even when positive.
    if (it == payload.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

}  // namespace

bool SolveWatcher::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    std::lock_guard lock(m_mutex);
    if (event == Host::kSolverIterationCompleteEvent) {
        if (m_progress && payload.is_object())
            m_progress(numberOf(payload, "exploitability"), numberOf(payload, "remainingTime"));
        // Skips the wake-up below, since progress changes nothing that waitForEnd tests.
        return true;
    }
    if (event == Host::kSolverExitedEvent) {
        if (const auto id = solveIdOf(payload)) m_ended.insert(*id);
    }
    // The bare integer carries no solve id, so a code alone ends no wait.
    if (event == Host::kErrorCallbackEvent && payload.is_number_integer()) m_errorCode = payload.get<int>();
    if (event == Host::kErrorDetailEvent && payload.is_object()) {
        m_errorMessage = payload.value("message", "");
        if (const auto id = solveIdOf(payload)) m_ended.insert(*id);
    }
    m_changed.notify_all();
    return true;
}

void SolveWatcher::attach(Progress progress) {
    std::lock_guard lock(m_mutex);
    m_progress = std::move(progress);
}

void SolveWatcher::detach() {
    std::lock_guard lock(m_mutex);
    // Taking the lock waits out a call that emit is making.
    m_progress = nullptr;
}

void SolveWatcher::resetSolve() {
    std::lock_guard lock(m_mutex);
    m_ended.clear();
    m_errorCode.reset();
    m_errorMessage.clear();
}

bool SolveWatcher::waitForEnd(std::uint64_t solveId, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping, so an end recorded earlier answers at once.
    return m_changed.wait_for(lock, timeout, [&] { return m_ended.count(solveId) != 0; });
}

std::optional<int> SolveWatcher::errorCode() const {
    std::lock_guard lock(m_mutex);
    return m_errorCode;
}

std::string SolveWatcher::errorMessage() const {
    std::lock_guard lock(m_mutex);
    return m_errorMessage;
}

}  // namespace Kestrune::Cli
