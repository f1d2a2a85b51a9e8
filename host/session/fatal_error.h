// How the host ends on an internal inconsistency.
#pragma once

#include <string_view>

namespace Kestrune::Host {

// Stops the process after writing "Kestrune host: <message>" to standard error: the host's
// internal inconsistencies (a slot that is not set, an event that cannot be delivered, a clock
// before the epoch) leave nothing sound to continue with.
[[noreturn]] void fatal(std::string_view message);

}  // namespace Kestrune::Host
