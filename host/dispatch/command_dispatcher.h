// The transport-independent command layer: a command name and JSON arguments in, a JSON result or
// an error text out. A bridge (desktop window, browser, command-line tool) parses its own
// messages into a name and arguments, invokes, and sends back what the reply receives; events
// reach it through the Host's EventSink.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/dispatch/blocking_worker_pool.h"
#include "host/dispatch/command_result.h"
#include "host/dispatch/host.h"

namespace Kestrune::Host {

class CommandDispatcher {
public:
    using Reply = std::function<void(CommandResult)>;

    // host must outlive the dispatcher. workerThreads: the pool of blocking workers.
    explicit CommandDispatcher(Host& host, std::size_t workerThreads = 4);
    // Waits for every command already handed to a worker.
    ~CommandDispatcher() = default;

    // Runs command with arguments (a JSON object, or null for none). Interface-thread commands run
    // here and reply before invoke returns; worker commands (build_post_flop_tree,
    // estimate_post_flop_tree_size, get_hands_from_node, save_solution, open_solution, open_report)
    // are queued and reply on a worker thread.
    // An unknown command, arguments that are not an object or nest deeper than kMaxJsonDepth, and
    // a missing or malformed argument reply at once with an error naming it, without running
    // anything. Thread-safe. A bridge reads argument text with readJsonText (starting_params.h).
    void invoke(std::string_view command, const nlohmann::json& arguments, Reply reply);

    // invoke, waiting for the reply (a worker command still runs on a worker).
    CommandResult invokeAndWait(std::string_view command, const nlohmann::json& arguments);

    // The command names: the interface's fifteen, then get_solver_iterations, save_solution,
    // open_solution, cancel_save_solution and open_report.
    static const std::vector<std::string_view>& commandNames();
    // Whether command runs on a worker; nullopt for an unknown command.
    static std::optional<bool> runsOnWorker(std::string_view command);

private:
    Host& m_host;
    BlockingWorkerPool m_workers;
};

}  // namespace Kestrune::Host
