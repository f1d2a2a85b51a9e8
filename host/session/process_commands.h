// The commands that belong to the process rather than to one session: the lookup table and the
// machine's memory.
#pragma once

#include <cstdint>

#include "host/protocol/command_result.h"
#include "host/session/environment.h"

namespace Kestrune::Host {

// Starts generating the lookup table in the background (once per process) and answers null.
CommandResult generate_hand_look_up_table(SessionEnvironment& environment);
// LOOK_UP_TABLE_GENERATED.
CommandResult look_up_table_generated(SessionEnvironment& environment);
// Total physical memory in bytes, read afresh.
CommandResult get_total_system_memory();

// End of the lookup-table generation (user = the environment): code 0 marks the table generated;
// any other code stops the process ("Look Up Table Failed To Build").
void look_up_table_callback(void* user, std::int32_t code);

}  // namespace Kestrune::Host
