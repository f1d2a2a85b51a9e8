// The crash-reporting service: where the host sends a message when an operation fails.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Kestrune::Host {

enum class ReportLevel : std::uint8_t { ERROR };

class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    // Sends message with the spot payload of the most recently registered solver (null when
    // there is none) as "post_flop_starting_params". Called from any thread; must be thread-safe.
    virtual void report(ReportLevel level, std::string_view message, const nlohmann::ordered_json& startingParams) = 0;
};

// The default service: no network, one line with the message and one with the spot, written
// whole to a stream (standard error unless given).
class StreamCrashReporter final : public CrashReporter {
public:
    StreamCrashReporter();
    explicit StreamCrashReporter(std::ostream& out);
    void report(ReportLevel level, std::string_view message, const nlohmann::ordered_json& startingParams) override;

private:
    std::ostream& m_out;
};

}  // namespace Kestrune::Host
