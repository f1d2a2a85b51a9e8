// A one-line "still working" indication on a terminal for operations that report no progress.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

namespace Kestrune::Cli {

// While alive, and only if enabled, shows "<label>... N s" on out once the operation has taken
// longer than delay, refreshing the elapsed seconds in place; the line is erased on destruction.
// Meant for a terminal (carriage returns and an erase-line sequence). Nothing else may write to
// out meanwhile.
class ProgressIndicator {
public:
    ProgressIndicator(std::string label, std::ostream& out, bool enabled,
                      std::chrono::milliseconds delay = std::chrono::seconds(1))
        : m_label(std::move(label)), m_out(out) {
        if (enabled) m_thread = std::thread([this, delay] { run(delay); });
    }

    ~ProgressIndicator() {
        if (!m_thread.joinable()) return;
        {
            const std::lock_guard guard(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_all();
        m_thread.join();
        if (m_shown) m_out << "\r\033[K" << std::flush;
    }

    ProgressIndicator(const ProgressIndicator&) = delete;
    ProgressIndicator& operator=(const ProgressIndicator&) = delete;

private:
    void run(std::chrono::milliseconds delay) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        if (m_stopped.wait_for(lock, delay, [this] { return m_stop; })) return;
        do {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            m_out << '\r' << m_label << "... " << std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()
                  << " s\033[K" << std::flush;
            m_shown = true;
        } while (!m_stopped.wait_for(lock, kRefresh, [this] { return m_stop; }));
    }

    static constexpr std::chrono::milliseconds kRefresh{250};

    std::string m_label;
    std::ostream& m_out;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    bool m_shown = false;  // written by the thread, read after joining it
    std::thread m_thread;
};

}  // namespace Kestrune::Cli
