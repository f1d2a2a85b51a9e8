// The host's commands on the solver registry and the engine. Each works on the last registry
// entry (get_initial_solver_data on the first), holds the registry mutex only to read or write
// entry fields, and answers a CommandResult. Which thread runs each is the dispatcher's choice
// (command_dispatcher.h); all are safe to call from any thread.
//
// Commands that would overlap on one engine are kept apart: a build stops a running solve and
// cancels running estimations, waits for them and for running node queries, then builds; while
// it builds, solves, estimations, queries and a second build are refused. A solve needs a built tree and no other solve; it cancels and waits for
// running estimations. An estimation is refused while a build or a solve runs.
#pragma once

#include <cstdint>
#include <vector>

#include "host/solvers/command_result.h"
#include "host/solvers/host.h"
#include "host/solvers/starting_params.h"

namespace Kestrune::Host {

// Bytes the built tree needs, 0 on failure: an invalid payload (its problems on standard error)
// or an engine failure, each reported through "error_callback" (0, or 5 for out of memory).
// Blocks for the whole build.
CommandResult build_post_flop_tree(Host& host, const IPostFlopStartingParameters& payload);

// Estimated bytes, 0 on failure ("post_flop_tree_size_estimated" 0, "error_callback" 1) or when
// cancelled. Blocks for the whole count.
CommandResult estimate_post_flop_tree_size(Host& host, const IPostFlopStartingParameters& payload);

CommandResult cancel_tree_size_estimation(Host& host);

// Starts solving on the engine's solve thread and answers null at once. Target: the spot's
// targetExploitability, or 0 (until stopped) once the last measurement is within 0.02 of it.
CommandResult solve_post_flop(Host& host);

// Asks a running solve to stop; with none running, reports a finished solve at once.
CommandResult stop_post_flop(Host& host);

CommandResult get_solver_exited(Host& host);
CommandResult get_solver_exit_flag(Host& host);
CommandResult get_exploitability(Host& host);
CommandResult get_starting_params(Host& host);

// One node record per node along actions from the root (length + 1 records). Errors:
// "Solver is nullptr" without a built tree, the build's refusal while one runs,
// "noeType is unsupported", and the engine's account of a step the tree cannot take
// ("Node query failed: path[2]: ...").
CommandResult get_hands_from_node(Host& host, const std::vector<std::uint64_t>& actions);

// Starts generating the lookup table in the background (once per process) and answers null.
CommandResult generate_hand_look_up_table(Host& host);
CommandResult look_up_table_generated(Host& host);
CommandResult get_initial_solver_data(Host& host);
// Total physical memory in bytes, read afresh.
CommandResult get_total_system_memory(Host& host);

}  // namespace Kestrune::Host
