// The events the host sends to the interface, their error codes, and the interface a front end
// implements to receive them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Kestrune::Host {

// Every solve has an id, new and increasing for each solve a host starts (solve_post_flop answers
// it), carried by every event of that solve: an event of another solve is told apart by it.
//
// {"solveId", "exploitability": % of the pot or null, "remainingTime": seconds or null}: null
// when nothing has been measured on the tree yet, or the solve has no estimate yet.
inline constexpr std::string_view kSolverIterationCompleteEvent = "solver_iteration_complete";
// {"solveId", "exploitability": % of the pot or null}: sent exactly once by every solve, when it
// ends (target reached, iteration limit, stop or failure).
inline constexpr std::string_view kSolverExitedEvent = "solver_exited";
inline constexpr std::string_view kErrorCallbackEvent = "error_callback";
inline constexpr std::string_view kTreeSizeEstimatedEvent = "post_flop_tree_size_estimated";
// Follows every "error_callback": {"code": the same code, "message": what went wrong, and
// "solveId" when the failure belongs to a solve}.
inline constexpr std::string_view kErrorDetailEvent = "error_detail";

// Error codes carried by "error_callback".
enum class ErrorCode : int {
    TREE_BUILD = 0,            // a build failed (not for memory) or its payload was invalid
    TREE_SIZE_ESTIMATION = 1,  // an estimation failed or its payload was invalid
    SOLVE = 4,                 // a solve failed (not for memory)
    OUT_OF_MEMORY = 5,         // a build or a solve ran out of memory
};

// The payload of "error_detail".
inline nlohmann::ordered_json errorDetailJson(ErrorCode code, std::string_view message,
                                              std::optional<std::uint64_t> solveId = std::nullopt) {
    nlohmann::ordered_json detail;
    detail["code"] = static_cast<int>(code);
    detail["message"] = message;
    if (solveId) detail["solveId"] = *solveId;
    return detail;
}

// A figure, or null when it is not known.
inline nlohmann::ordered_json numberOrNull(std::optional<double> value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The payload of "solver_iteration_complete".
inline nlohmann::ordered_json solverIterationCompleteJson(std::uint64_t solveId, std::optional<double> exploitability,
                                                          std::optional<double> remainingSeconds) {
    nlohmann::ordered_json progress;
    progress["solveId"] = solveId;
    progress["exploitability"] = numberOrNull(exploitability);
    progress["remainingTime"] = numberOrNull(remainingSeconds);
    return progress;
}

// The payload of "solver_exited".
inline nlohmann::ordered_json solverExitedJson(std::uint64_t solveId, std::optional<double> exploitability) {
    nlohmann::ordered_json exited;
    exited["solveId"] = solveId;
    exited["exploitability"] = numberOrNull(exploitability);
    return exited;
}

class EventSink {
public:
    virtual ~EventSink() = default;
    // Delivers the event to every window of the interface. Called from any thread, possibly
    // concurrently (engine threads, workers, the interface thread): implementations must be
    // thread-safe. Answers false when the event cannot be delivered (no listener, a closed
    // window or stream); the host then drops it and carries on.
    virtual bool emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace Kestrune::Host
