/*
 * Starts the generation of the lookup table and reads the machine's memory size. Two atomic flags
 * in the environment carry the table's state: the starting command claims the generating flag and
 * passes the environment along as the user pointer, and the callback settles both flags when the
 * generation reports its end.
 */
#include "host/session/process_commands.h"

#include <unistd.h>

#include "engine/api/evaluator_c.h"
#include "host/session/fatal_error.h"

namespace Kestrune::Host {

CommandResult generate_hand_look_up_table(SessionEnvironment& environment) {
    environment.info("Generating Look Up Table...\n");
    bool idle = false;
    // Losing the exchange means another caller holds the claim. That caller's answer and this one
    // are both a null success, so the answer does not tell whether the table is ready;
    // look_up_table_generated does.
    if (environment.lookUpTableGenerated().load() ||
        !environment.lookUpTableGenerating().compare_exchange_strong(idle, true)) {
        environment.info("Look Up Table Already Built... Continuing Anyway...\n");
        return CommandResult::success(nullptr);
    }
    generateTableMultiThreaded(environment.handEvaluator(), &look_up_table_callback, &environment);
    return CommandResult::success(nullptr);
}

CommandResult look_up_table_generated(SessionEnvironment& environment) {
    return CommandResult::success(environment.lookUpTableGenerated().load());
}

CommandResult get_total_system_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 for a value it cannot give, so both signs are tested before the unsigned
    // casts, and 0 stands for unknown. 4194304 pages of 4096 bytes give 17179869184, which needs
    // the 64-bit product.
    const std::uint64_t bytes =
        pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
    return CommandResult::success(bytes);
}

void look_up_table_callback(void* user, std::int32_t code) {
    auto& environment = *static_cast<SessionEnvironment*>(user);
    if (code == 1) {
        environment.lookUpTableGenerated() = false;
        environment.lookUpTableGenerating() = false;
        fatal("Look Up Table Failed To Build");
    }
    environment.info("Look Up Table Built!\n");
    // Generated before no longer generating, so that a request in between cannot start a second
    // generation over the table solvers now read.
    environment.lookUpTableGenerated() = true;
    environment.lookUpTableGenerating() = false;
}

}  // namespace Kestrune::Host
