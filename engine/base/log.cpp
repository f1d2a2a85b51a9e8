/*
 * Delivers each log line under the sink's mutex, to the installed write function or else to the
 * standard streams; the setters take the same mutex, so a line never sees a new function paired
 * with an old user pointer.
 */
#include "engine/base/log.h"

#include <iostream>
#include <string>

namespace Kestrune {

void LogSink::redirect(Write write, void* user) noexcept {
    const std::lock_guard guard(m_mutex);
    m_write = write;
    m_user = user;
}

void LogSink::discardInfo(bool discard) noexcept {
    const std::lock_guard guard(m_mutex);
    m_discardInfo = discard;
}

void LogSink::deliver(std::int32_t level, std::string_view line) const {
    const std::lock_guard guard(m_mutex);
    if (level == LOG_INFO && m_discardInfo) return;
    if (m_write != nullptr) {
        // A string_view need not end in a null character, but the callback takes a C string.
        const std::string text(line);
        m_write(m_user, level, text.c_str());
        return;
    }
    std::ostream& out = level == LOG_ERROR ? std::cerr : std::cout;
    out << line << '\n' << std::flush;
}

LogSink& Log::process() noexcept {
    static LogSink sink;
    return sink;
}

}  // namespace Kestrune
