// Reading a spot payload for the command-line tool: from a file, standard input or the default.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/dispatch/payload.h"

namespace Kestrune::Cli {

// source: a file path, "-" for standard input, or nullopt for the built-in default spot.
// Answers the payload when it parses and validates; otherwise nullopt with one message per
// problem in errors (each naming the member, or the file that could not be read).
std::optional<Host::IPostFlopStartingParameters> readValidSpot(const std::optional<std::string>& source,
                                                               std::vector<std::string>& errors);

}  // namespace Kestrune::Cli
