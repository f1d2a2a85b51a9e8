#include "shell/cli/solve_watcher.h"

#include <utility>

namespace Kestrune::Cli {

bool SolveWatcher::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    std::lock_guard lock(m_mutex);
    if (event == Host::kSolverIterationCompleteEvent) {
        if (m_progress && payload.is_object()) {
            m_progress(payload.value("exploitability", 0.0), payload.value("remainingTime", 0.0));
        }
        return true;
    }
    if (event == Host::kSolverExitedEvent) m_ended = true;
    if (event == Host::kErrorCallbackEvent && payload.is_number_integer()) {
        m_errorCode = payload.get<int>();
        m_ended = true;
    }
    if (event == Host::kErrorDetailEvent && payload.is_object()) m_errorMessage = payload.value("message", "");
    m_changed.notify_all();
    return true;
}

void SolveWatcher::attach(Progress progress) {
    std::lock_guard lock(m_mutex);
    m_progress = std::move(progress);
}

void SolveWatcher::detach() {
    std::lock_guard lock(m_mutex);
    m_progress = nullptr;
}

void SolveWatcher::resetSolve() {
    std::lock_guard lock(m_mutex);
    m_ended = false;
    m_errorCode.reset();
    m_errorMessage.clear();
}

bool SolveWatcher::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_ended; });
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
