/*
 * Writes the message to standard error, flushing it before aborting without running destructors.
 */
#include "host/session/fatal_error.h"

#include <cstdlib>
#include <iostream>

namespace Kestrune::Host {

void fatal(std::string_view message) {
    std::cerr << "Kestrune host: " << message << std::endl;
    std::abort();
}

}  // namespace Kestrune::Host
