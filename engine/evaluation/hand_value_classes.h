// The 7462 five-card hand classes (1 = royal flush ... 7462 = seven-five-four-three-deuce
// offsuit, the numbering of Cactus Kev's five-card evaluator) and the hand-value scale built on
// them. Every table here is produced by our own enumeration at first use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/cards/card.h"

namespace Kestrune {

inline constexpr int kNumHandClasses = 7462;

// Hand-value categories: a hand value holds the category in bits 12 and up and the rank within
// the category in bits 0-11, counted from 1 (weakest). Comparing values as integers compares
// hands; 0 is no hand.
enum HandCategory : std::int32_t {
    HIGH_CARD = 1, ONE_PAIR, TWO_PAIR, THREE_OF_A_KIND, STRAIGHT, FLUSH, FULL_HOUSE, FOUR_OF_A_KIND, STRAIGHT_FLUSH,
};

constexpr std::int32_t handCategory(std::int32_t value) noexcept { return value >> 12; }
constexpr std::int32_t rankInCategory(std::int32_t value) noexcept { return value & 0xFFF; }

// Hand value of class v (1..7462); 0 for anything else.
constexpr std::int32_t handValueFromClass(int v) noexcept {
    if (v < 1 || v > kNumHandClasses) return 0;
    const int t = 7463 - v;
    if (t < 1278) return t + 4096;
    if (t < 4138) return t - 1277 + 8192;
    if (t < 4996) return t - 4137 + 12288;
    if (t < 5854) return t - 4995 + 16384;
    if (t < 5864) return t - 5853 + 20480;
    if (t < 7141) return t - 5863 + 24576;
    if (t < 7297) return t - 7140 + 28672;
    if (t < 7453) return t - 7296 + 32768;
    return t - 7452 + 36864;
}

namespace detail {

// Ranks here are 0 (deuce) .. 12 (ace); a rank mask has bit r for rank r.
inline constexpr int kRanks = 13;
inline constexpr std::array<std::uint32_t, kRanks> kRankPrimes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41};

// Cactus Kev card word: prime | rank << 8 | suit bit (bit 11 + suit, suit 1..4) | rank bit (16 + rank).
constexpr std::uint32_t cardWord(int rank, int suit) noexcept {
    return kRankPrimes[rank] | static_cast<std::uint32_t>(rank) << 8 | 1u << (suit + 11) | 1u << (16 + rank);
}

// Highest rank of a five-long run in mask (3 = five-high wheel, using the ace as low), or -1.
constexpr int straightTop(unsigned mask) noexcept {
    for (int top = 12; top >= 4; --top) {
        const unsigned run = 0x1Fu << (top - 4);
        if ((mask & run) == run) return top;
    }
    return (mask & 0x100Fu) == 0x100Fu ? 3 : -1;
}

// Tables of the classes, indexed by rank masks and rank tuples.
struct HandClassTables {
    static constexpr int kMaskEntries = 7937;  // largest five-rank mask is 0x1F00

    // Five-card classes in the Cactus Kev layout: flushes and distinct-rank non-flush hands by
    // rank mask (0 where the mask has not five bits); paired hands by the product of their rank
    // primes, sorted for binary search.
    std::array<std::uint16_t, kMaskEntries> m_flushes{};
    std::array<std::uint16_t, kMaskEntries> m_uniqueFive{};
    std::vector<std::uint32_t> m_pairedProducts;
    std::vector<std::uint16_t> m_pairedClasses;

    // Hand values (not classes) of the best five of 5-7 cards, for the direct evaluation.
    std::array<std::uint16_t, 8192> bestFlush{};  // any mask with >= 5 bits; 0 otherwise
    std::array<std::uint16_t, 8192> highCard{};   // five-bit non-straight masks
    std::array<std::uint16_t, kRanks> straight{};  // by top rank
    std::array<std::array<std::uint16_t, kRanks>, kRanks> quads{};      // [quad][kicker]
    std::array<std::array<std::uint16_t, kRanks>, kRanks> fullHouse{};  // [trips][pair]
    std::vector<std::uint16_t> trips;    // [t][k1][k2], 13^3
    std::vector<std::uint16_t> twoPair;  // [high pair][low pair][kicker], 13^3
    std::vector<std::uint16_t> pair;     // [p][k1][k2][k3], 13^4
};

// Built once, on first call (thread-safe); read-only afterwards.
const HandClassTables& handClassTables();

// Class (1..7462) of five Cactus Kev card words. Duplicate cards are not checked.
int fiveCardClass(std::uint32_t c1, std::uint32_t c2, std::uint32_t c3, std::uint32_t c4, std::uint32_t c5) noexcept;

// Hand value of the best five cards among 5-7 cards given by per-rank counts (each <= 4, summing
// to 5..7) and the rank mask of the cards of one suit when that suit may hold a flush (0 when no
// suit can). Cost: about a dozen operations and two or three small-table reads.
std::int32_t bestHandValue(const std::uint8_t* rankCounts, unsigned flushMask) noexcept;

}  // namespace detail

// Hand value of five to seven distinct real cards, computed from their rank counts and flush
// suit: the value a walk of the seven-card lookup table gives for the same cards, without the
// table. Cards are not checked (hot path); about a dozen operations and a few small-table reads.
std::int32_t handValueOfCards(const CardValue* cards, std::size_t n) noexcept;

}  // namespace Kestrune
