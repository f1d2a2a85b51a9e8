// Ranges made of the strongest starting-hand classes.
#pragma once

#include <array>
#include <string>
#include <variant>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::Host {

using RangeWeights = std::array<double, kNumCombinations>;

// The 169 classes strongest first; the percentage counts classes, not combinations.
extern const std::array<IsomorphicHands, kNumIsomorphicHands> kClassRanking;

// Weights 1.0 for every combination of the first floor(fraction * 169) classes of the ranking,
// 0.0 elsewhere; the error text "Percent must be between 0 and 1" unless 0 < fraction <= 1.
std::variant<RangeWeights, std::string> generate_range_from_percent(double fraction);

}  // namespace Kestrune::Host
