// The range_to_string command: compact range text of a set of starting-hand classes.
#pragma once

#include <cstdint>
#include <vector>

#include "host/protocol/command_result.h"

namespace Kestrune::Host {

// The range text ("22-55, 77, AKo, AQs-AKs") of class values 0..168 as a JSON string; order and
// repetition do not matter, no class gives "". Errors: the first value that is not a class
// ("range[3]: 200 is not a starting-hand class (0-168)"), and an engine that produces no text.
// Text that is not valid UTF-8 stops the process ("Invalid UTF-8").
CommandResult range_to_string(const std::vector<std::uint64_t>& range);

}  // namespace Kestrune::Host
