// The engine's log lines: timings, node counts, memory statistics and error lines.
//
// Header-only, so that every engine module can write through it, including those the tree module
// itself builds on.
#pragma once

#include <atomic>
#include <iostream>
#include <mutex>
#include <ostream>
#include <string_view>

namespace Kestrune {

// Plain lines, no levels, no file. Informational lines go to the "standard output" sink, which a
// front end may point elsewhere (the command-line tool keeps its standard output for the JSON
// answer); error lines always go to standard error. Each line is written whole under a mutex, so
// lines from concurrent threads never interleave. Thread-safe.
class Log {
public:
    Log() = delete;

    // Where informational lines go; std::cout until changed, nullptr discards them. The stream
    // must outlive every later line.
    static void setOutput(std::ostream* out) noexcept { m_output.store(out); }

    // Writes text and a newline to the informational sink.
    static void info(std::string_view text) { writeLine(m_output.load(), text); }

    // Writes text and a newline to standard error.
    static void error(std::string_view text) { writeLine(&std::cerr, text); }

private:
    static void writeLine(std::ostream* out, std::string_view text) {
        if (out == nullptr) return;
        const std::lock_guard guard(m_writeMutex);
        *out << text << '\n' << std::flush;
    }

    static inline std::atomic<std::ostream*> m_output{&std::cout};
    static inline std::mutex m_writeMutex;
};

}  // namespace Kestrune
