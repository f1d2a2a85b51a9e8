// Compact range text ("22-55, 77, AKo, AQs-AKs") for a set of starting-hand classes.
#pragma once

#include <span>
#include <string>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::StringConversion {

// Writes the classes as runs: the pair row, then the offsuit rows and the suited rows for high
// rank A down to 3; within a row maximal runs of consecutive low ranks, "lowest-highest".
// Order and repetition of the input do not matter; an empty input gives "".
// Throws std::invalid_argument "isoHand cannot be _NUM_OF_HANDS." for 169 and std::out_of_range
// for values beyond it.
std::string rangeToString(std::span<const IsomorphicHands> hands);

}  // namespace Kestrune::StringConversion
