/*
 * Formats a report as two prefixed lines, then writes and flushes it under one lock, so reports
 * from several threads do not mix.
 */
#include "host/session/crash_reporter.h"

#include <iostream>
#include <mutex>
#include <sstream>

namespace Kestrune::Host {
namespace {

// Shared by all reporters, not one per object, because two of them may write to the same stream.
std::mutex g_outputMutex;

}  // namespace

StreamCrashReporter::StreamCrashReporter() : m_out(std::cerr) {}

StreamCrashReporter::StreamCrashReporter(std::ostream& out) : m_out(out) {}

void StreamCrashReporter::report(ReportLevel level, std::string_view message,
                                 const nlohmann::ordered_json& startingParams) {
    std::ostringstream text;
    text << "[crash report] " << (level == ReportLevel::ERROR ? "error" : "message") << ": " << message << '\n'
         << "[crash report] post_flop_starting_params: " << startingParams.dump() << '\n';
    const std::lock_guard lock(g_outputMutex);
    m_out << text.str() << std::flush;
}

}  // namespace Kestrune::Host
