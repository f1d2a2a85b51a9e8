// Where the host's events go: the shell's application handle in the desktop application, a
// bridge's stream in browser mode, a recorder in tests.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace Kestrune::Host {

inline constexpr std::string_view kSolverIterationCompleteEvent = "solver_iteration_complete";
inline constexpr std::string_view kSolverExitedEvent = "solver_exited";
inline constexpr std::string_view kErrorCallbackEvent = "error_callback";
inline constexpr std::string_view kTreeSizeEstimatedEvent = "post_flop_tree_size_estimated";

// Error codes carried by "error_callback".
enum class ErrorCode : int {
    TREE_BUILD = 0,           // a build failed (not for memory) or its payload was invalid
    TREE_SIZE_ESTIMATION = 1, // an estimation failed or its payload was invalid
    SOLVE = 4,                // a solve failed (not for memory)
    OUT_OF_MEMORY = 5,        // a build or a solve ran out of memory
};

class EventSink {
public:
    virtual ~EventSink() = default;
    // Delivers the event to every window of the interface. Called from any thread, possibly
    // concurrently (engine threads, workers, the interface thread): implementations must be
    // thread-safe. Answers false when the event cannot be delivered; the host then stops the
    // process.
    virtual bool emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace Kestrune::Host
