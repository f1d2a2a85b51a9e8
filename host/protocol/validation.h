// Rules a spot payload must meet before it reaches the engine.
#pragma once

#include <string>
#include <vector>

#include "host/protocol/starting_params.h"

namespace Kestrune::Host {

// One message per broken rule, each naming the member ("board[2]: 53 is not a card (1-52)").
// Empty when the payload may be built. Beyond the field rules it refuses a board that repeats a
// card and a range that the board blocks entirely, which the engine cannot compute with.
std::vector<std::string> validationProblems(const IPostFlopStartingParameters& params);

// True when validationProblems is empty.
bool validate_starting_params(const IPostFlopStartingParameters& params);

}  // namespace Kestrune::Host
