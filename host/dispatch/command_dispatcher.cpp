#include "host/dispatch/command_dispatcher.h"

#include <future>
#include <memory>
#include <string>

#include "host/protocol/command_arguments.h"
#include "host/reports/results_file.h"
#include "host/session/process_commands.h"
#include "host/session/range_to_string.h"
#include "host/session/session.h"

namespace Kestrune::Host {
namespace {

using nlohmann::json;

constexpr const char* kNoSolver = "No solver is registered";

using Handler = CommandResult (*)(Host&, const CommandArguments&);

struct Command {
    std::string_view name;
    // True queues the handler on the worker pool; false runs it inside invoke, where a slow
    // handler would hold up the caller.
    bool worker;
    Handler run;
};

// Runs a command of the session commands address; a host without one answers kNoSolver.
template <typename F>
CommandResult onLastSession(Host& host, F&& f) {
    Session* session = host.lastSession();
    if (session == nullptr) return CommandResult::failure(kNoSolver);
    return f(*session);
}

// The member function is a template argument, so each instantiation is a plain function that fits
// the Handler pointer and can sit in the table without a lambda.
template <CommandResult (Session::*F)()>
CommandResult sessionCommand(Host& host, const CommandArguments&) {
    return onLastSession(host, [](Session& s) { return (s.*F)(); });
}

CommandResult withPayload(Host& host, const CommandArguments& args,
                          CommandResult (Session::*f)(const IPostFlopStartingParameters&)) {
    IPostFlopStartingParameters payload;
    if (auto error = args.payload(payload)) return CommandResult::failure(*error);
    return onLastSession(host, [&](Session& s) { return (s.*f)(payload); });
}

const Command kCommands[] = {
    {"build_post_flop_tree", true,
     [](Host& h, const CommandArguments& a) { return withPayload(h, a, &Session::build_post_flop_tree); }},
    {"estimate_post_flop_tree_size", true,
     [](Host& h, const CommandArguments& a) { return withPayload(h, a, &Session::estimate_post_flop_tree_size); }},
    {"cancel_tree_size_estimation", false, &sessionCommand<&Session::cancel_tree_size_estimation>},
    {"solve_post_flop", false,
     [](Host& h, const CommandArguments& a) {
         // Beyond the interface's call: an iteration cap, the scalar kernels and a target of the
         // solve's own, for the tools.
         SolveOptions options;
         if (auto error = a.optionalUnsigned("maxIterations", options.maxIterations)) {
             return CommandResult::failure(*error);
         }
         if (auto error = a.optionalBool("vectorSwitch", options.vectorSwitch)) return CommandResult::failure(*error);
         if (auto error = a.optionalNonNegative("target", options.target)) return CommandResult::failure(*error);
         return onLastSession(h, [&](Session& s) { return s.solve_post_flop(options); });
     }},
    {"stop_post_flop", false, &sessionCommand<&Session::stop_post_flop>},
    {"get_solver_exited", false, &sessionCommand<&Session::get_solver_exited>},
    {"get_solver_exit_flag", false, &sessionCommand<&Session::get_solver_exit_flag>},
    {"get_exploitability", false, &sessionCommand<&Session::get_exploitability>},
    {"get_starting_params", false, &sessionCommand<&Session::get_starting_params>},
    {"get_hands_from_node", true,
     [](Host& h, const CommandArguments& a) {
         std::vector<std::uint64_t> actions;
         if (auto error = a.unsignedList("actions", actions)) return CommandResult::failure(*error);
         return onLastSession(h, [&](Session& s) { return s.get_hands_from_node(actions); });
     }},
    {"range_to_string", false,
     [](Host&, const CommandArguments& a) {
         std::vector<std::uint64_t> range;
         if (auto error = a.unsignedList("range", range)) return CommandResult::failure(*error);
         return range_to_string(range);
     }},
    {"generate_hand_look_up_table", false,
     [](Host& h, const CommandArguments&) { return generate_hand_look_up_table(h.environment()); }},
    {"look_up_table_generated", false,
     [](Host& h, const CommandArguments&) { return look_up_table_generated(h.environment()); }},
    {"get_initial_solver_data", false,
     [](Host& h, const CommandArguments&) {
         // Asks the first session, while the other session commands use the last one; the two may
         // differ once a host holds more than one.
         Session* first = h.firstSession();
         if (first == nullptr) return CommandResult::failure(kNoSolver);
         return CommandResult::success(first->treeBuilt());
     }},
    {"get_total_system_memory", false, [](Host&, const CommandArguments&) { return get_total_system_memory(); }},
    {"get_solver_iterations", false, &sessionCommand<&Session::get_solver_iterations>},
    {"save_solution", true,
     [](Host& h, const CommandArguments& a) {
         std::string path;
         std::string kind = "full";
         if (auto error = a.path("path", path)) return CommandResult::failure(*error);
         if (auto error = a.optionalChoice("kind", {"full", "browse"}, kind)) return CommandResult::failure(*error);
         return onLastSession(h, [&](Session& s) {
             return s.save_solution(path, kind == "browse" ? SolutionKindName::BROWSE : SolutionKindName::FULL);
         });
     }},
    {"open_solution", true,
     [](Host& h, const CommandArguments& a) {
         std::string path;
         if (auto error = a.path("path", path)) return CommandResult::failure(*error);
         return onLastSession(h, [&](Session& s) { return s.open_solution(path); });
     }},
    {"cancel_save_solution", false, &sessionCommand<&Session::cancel_save_solution>},
    {"set_node_lock", false,
     [](Host& h, const CommandArguments& a) {
         NodeLockSpec lock;
         if (auto error = a.nodeLock(lock)) return CommandResult::failure(*error);
         return onLastSession(h, [&](Session& s) { return s.set_node_lock(lock); });
     }},
    {"clear_node_lock", false,
     [](Host& h, const CommandArguments& a) {
         std::vector<std::uint64_t> path;
         if (auto error = a.unsignedList("path", path)) return CommandResult::failure(*error);
         return onLastSession(h, [&](Session& s) { return s.clear_node_lock(path); });
     }},
    {"get_node_locks", false, &sessionCommand<&Session::get_node_locks>},
    // A worker command: it rewrites every node buffer of the tree.
    {"reset_solver_state", true, &sessionCommand<&Session::reset_solver_state>},
    {"open_report", true,
     [](Host&, const CommandArguments& a) {
         std::string path;
         if (auto error = a.path("path", path)) return CommandResult::failure(*error);
         return open_report(path);
     }},
};

// Exact match by a linear scan, with nullptr for an unknown name. The pointer leads into a static
// table, so a queued job can keep it.
const Command* findCommand(std::string_view name) {
    for (const Command& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// A command's answer; an exception (allocation failure) becomes its error.
CommandResult run(Host& host, const Command& c, const json& arguments) {
    try {
        // CommandArguments is built inside the try as well, so a throw there is also caught.
        // Without the catch a worker job would end before its reply was called.
        return c.run(host, CommandArguments(c.name, arguments));
    } catch (const std::exception& e) {
        return CommandResult::failure("command " + std::string(c.name) + " failed: " + e.what());
    }
}

}  // namespace

CommandDispatcher::CommandDispatcher(Host& host, std::size_t workerThreads) : m_host(host), m_workers(workerThreads) {}

const std::vector<std::string_view>& CommandDispatcher::commandNames() {
    // Built on the first call and kept; initialisation of a local static is thread-safe, so
    // concurrent first calls share one vector.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const Command& c : kCommands) out.push_back(c.name);
        return out;
    }();
    return names;
}

std::optional<bool> CommandDispatcher::runsOnWorker(std::string_view command) {
    const Command* c = findCommand(command);
    return c == nullptr ? std::nullopt : std::optional<bool>(c->worker);
}

void CommandDispatcher::invoke(std::string_view command, const nlohmann::json& arguments, Reply reply) {
    const Command* c = findCommand(command);
    if (c == nullptr) {
        reply(CommandResult::failure("unknown command \"" + std::string(command) + "\""));
        return;
    }
    // Checked before anything copies or walks them: a worker command gets its own copy.
    if (auto problem = argumentsProblem(command, arguments)) {
        reply(CommandResult::failure(*problem));
        return;
    }
    if (!c->worker) {
        reply(run(m_host, *c, arguments));
        return;
    }
    // The json and the reply are captured by value because the caller's objects may be gone when a
    // worker gets to them. Capturing this relies on the dispatcher outliving its queued jobs,
    // which its destructor sees to by waiting.
    m_workers.submit([this, c, arguments, reply = std::move(reply)] { reply(run(m_host, *c, arguments)); });
}

CommandResult CommandDispatcher::invokeAndWait(std::string_view command, const nlohmann::json& arguments) {
    // std::function needs a copyable callable and a promise can only be moved, so the lambda
    // shares it through a pointer. The shared ownership also keeps the promise alive until the
    // worker has finished with it, even if get has already returned.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> answer = promise->get_future();
    invoke(command, arguments, [promise](CommandResult result) { promise->set_value(std::move(result)); });
    return answer.get();
}

}  // namespace Kestrune::Host
