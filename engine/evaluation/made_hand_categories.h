// The 34 made-hand and draw categories shown for every combination, and the record that lists
// the ones a hand holds.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Kestrune {

// The number is the flag index of the category; the order is a format shared with the interface.
// Scoped: names like `pair` and `set` must not leak into the namespace.
enum class MadeHandCategory : std::uint8_t {
    royalFlush, straightFlush, fourOfAKind, fullHouse, flush, nutFlush,
    straight, nutStraight, middleStraight, bottomStraight, threeOfAKind, set,
    twoPair, topTwoPair, pair, overPair, topPair, middlePair,
    bottomPair, underPair, highCard, aceHigh, flopOesd, turnOesd,
    flopGutShot, turnGutShot, flopDoubleGutShot, turnDoubleGutShot, flopFlushDraw, turnFlushDraw,
    ppFlopStraightDraw, ppTurnStraightDraw, ppFlopFlushDraw, ppTurnFlushDraw,
};
inline constexpr int kNumMadeHandCategories = 34;

// Key of each category, by flag index.
inline constexpr std::array<std::string_view, kNumMadeHandCategories> kMadeHandCategoryNames = {
    "royalFlush", "straightFlush", "fourOfAKind", "fullHouse", "flush", "nutFlush",
    "straight", "nutStraight", "middleStraight", "bottomStraight", "threeOfAKind", "set",
    "twoPair", "topTwoPair", "pair", "overPair", "topPair", "middlePair",
    "bottomPair", "underPair", "highCard", "aceHigh", "flopOesd", "turnOesd",
    "flopGutShot", "turnGutShot", "flopDoubleGutShot", "turnDoubleGutShot", "flopFlushDraw", "turnFlushDraw",
    "ppFlopStraightDraw", "ppTurnStraightDraw", "ppFlopFlushDraw", "ppTurnFlushDraw",
};

// The categories one hand holds, made hand first, then draws. Entries at and beyond count are 0.
struct HandRankRecord {
    std::array<std::uint8_t, kNumMadeHandCategories> categories{};
    // boardPlays[i] belongs to categories[i]: the hand's value equals the board's own value.
    std::array<bool, kNumMadeHandCategories> boardPlays{};
    std::uint8_t count = 0;  // at most 14
};

}  // namespace Kestrune
