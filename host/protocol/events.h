// The events the host sends to the interface, their error codes, and the interface a front end
// implements to receive them.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace Kestrune::Host {

inline constexpr std::string_view kSolverIterationCompleteEvent = "solver_iteration_complete";
inline constexpr std::string_view kSolverExitedEvent = "solver_exited";
inline constexpr std::string_view kErrorCallbackEvent = "error_callback";
inline constexpr std::string_view kTreeSizeEstimatedEvent = "post_flop_tree_size_estimated";
// Follows every "error_callback": {"code": the same code, "message": what went wrong}.
inline constexpr std::string_view kErrorDetailEvent = "error_detail";

// Error codes carried by "error_callback".
enum class ErrorCode : int {
    TREE_BUILD = 0,            // a build failed (not for memory) or its payload was invalid
    TREE_SIZE_ESTIMATION = 1,  // an estimation failed or its payload was invalid
    SOLVE = 4,                 // a solve failed (not for memory)
    OUT_OF_MEMORY = 5,         // a build or a solve ran out of memory
};

// The payload of "error_detail".
inline nlohmann::ordered_json errorDetailJson(ErrorCode code, std::string_view message) {
    nlohmann::ordered_json detail;
    detail["code"] = static_cast<int>(code);
    detail["message"] = message;
    return detail;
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
