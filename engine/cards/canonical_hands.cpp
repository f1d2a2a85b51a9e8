/*
 * Maps a hand class to its first index in the canonical combination list, and turns a full weight
 * array into a range holding only the weights of at least 0.01.
 */
#include "engine/cards/canonical_hands.h"

#include <stdexcept>

namespace Kestrune {

int getPrevNumOfCanonicalHandsFromIsoHand(IsomorphicHands h) {
    if (h == _NUM_OF_HANDS) throw std::invalid_argument("isoHand cannot be _NUM_OF_HANDS.");
    if (h > _NUM_OF_HANDS) throw std::out_of_range("isoHand " + std::to_string(static_cast<int>(h)) + " is not a hand class (0-168)");
    // Pairs have 6 combinations, suited classes 4 and offsuit classes 12; the constants make the
    // three pieces join. Class 13 starts at 4 * 13 + 26 = 78, right after 13 pairs, and class 91
    // at 12 * 91 - 702 = 390.
    if (h <= _22) return 6 * h;
    if (h <= _32s) return 4 * h + 26;
    return 12 * h - 702;
}

Range canonicalRangeFromWeights(const double* weights) {
    Range range;
    for (int i = 0; i < kNumCombinations; ++i) {
        if (weights[i] >= 0.01) range.emplace_back(g_canonicalList[i], static_cast<float>(weights[i]));
    }
    return range;
}

}  // namespace Kestrune
