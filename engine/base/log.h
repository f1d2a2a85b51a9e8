// Where the engine's log lines go: timings, node counts, memory statistics and error lines.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

namespace Kestrune {

// A line's kind, as the write functions receive it (a plain integer, so that a function with C
// linkage can be one).
enum LogLevel : std::int32_t {
    LOG_INFO = 0,   // timings, counts, statistics
    LOG_ERROR = 1,  // the line that explains a failure
};

// One owner's log: a solver has its own, and code that belongs to no solver (lookup-table
// generation) writes to the process sink, Log. Plain lines, no levels beyond the two above, no
// file. Each line is delivered whole under a mutex, so lines from concurrent threads never
// interleave. Thread-safe; the target may be changed while lines are written.
class LogSink {
public:
    // Receives one line (no trailing newline, valid for the call only) and its LogLevel; user is
    // the pointer given with it. Called with the sink's mutex held: it must not write to the same
    // sink.
    using Write = void (*)(void* user, std::int32_t level, const char* line);

    // Standard streams: informational lines to standard output, errors to standard error.
    LogSink() noexcept = default;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // Sends every later line to write(user, ...); a null write restores the standard streams.
    void redirect(Write write, void* user) noexcept;
    // Informational lines are dropped (errors still reach the target) while discard is set.
    void discardInfo(bool discard) noexcept;

    void info(std::string_view line) const { deliver(LOG_INFO, line); }
    void error(std::string_view line) const { deliver(LOG_ERROR, line); }

private:
    void deliver(std::int32_t level, std::string_view line) const;

    mutable std::mutex m_mutex;
    Write m_write = nullptr;
    void* m_user = nullptr;
    bool m_discardInfo = false;
};

// The process sink, for lines that belong to no solver.
class Log {
public:
    Log() = delete;
    static LogSink& process() noexcept;
    static void info(std::string_view line) { process().info(line); }
    static void error(std::string_view line) { process().error(line); }
};

}  // namespace Kestrune
