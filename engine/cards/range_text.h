// Compact range text ("22-55, 77, AKo, AQs-AKs") for a set of starting-hand classes.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::StringConversion {

// Writes the classes as runs: the pair row, then the offsuit rows and the suited rows for high
// rank A down to 3; within a row maximal runs of consecutive low ranks, "lowest-highest".
// Order and repetition of the input do not matter; an empty input gives "".
// Throws std::invalid_argument "isoHand cannot be _NUM_OF_HANDS." for 169 and std::out_of_range
// for values beyond it.
std::string rangeToString(std::span<const IsomorphicHands> hands);

// Why a token of range text cannot be read.
enum class RangeTextProblem {
    UNKNOWN_HAND,  // not a starting hand, combination, run or "+" form
    BAD_WEIGHT,    // the part after ":" is not a number from 0 to 1
    BAD_RUN,       // the two ends of a run are not of one kind and row
    SAME_CARDS,    // a combination of one card twice
};

struct RangeTextError {
    std::string token;  // as it stands in the text, trimmed
    RangeTextProblem problem = RangeTextProblem::UNKNOWN_HAND;
};

// One line for a message: "\"AX\" is not a starting hand, combination, run or + form".
std::string describe(const RangeTextError& error);

// Reads range text as the interface's range editor does: "AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25, QQ+,
// 22-55, AK". Items are separated by commas, semicolons or line breaks (spaces around them are
// ignored); ":w" gives a weight from 0 to 1 (default 1); a later item overrides an earlier one for
// the combinations they share; hands not named get weight 0. Answers true and the 1326 weights by
// canonical index, or false and the first token it cannot read in error.
bool readRangeText(std::string_view text, std::array<double, kNumCombinations>& weights, RangeTextError& error);

}  // namespace Kestrune::StringConversion
