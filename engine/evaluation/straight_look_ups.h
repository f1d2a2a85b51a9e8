// Precomputed straight questions keyed by a 14-bit rank mask: which straight a pair of hole ranks
// makes on a board (nut, middle, bottom) and which straight draw a set of ranks holds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/cards/canonical_hands.h"
#include "engine/base/aligned_array.h"

namespace Kestrune::Internal {

// Slot 0 is the ace counted low, slots 1..13 the ranks deuce..ace; an ace sets slots 0 and 13.
inline constexpr int kRankSlots = 14;
using RankSlots = std::array<bool, kRankSlots>;

// Bit k set when slot k is present.
std::uint16_t rankHash(const RankSlots& slots) noexcept;

// Sets the slot(s) of a card's rank: both ace slots for an ace. card must be a real card.
void addCardRank(RankSlots& slots, CardValue card) noexcept;

class StraightLookUps {
public:
    static constexpr std::uint8_t NUT_STRAIGHT = 7;
    static constexpr std::uint8_t MIDDLE_STRAIGHT = 8;
    static constexpr std::uint8_t BOTTOM_STRAIGHT = 9;
    static constexpr std::uint8_t NO_STRAIGHT = 34;
    static constexpr std::uint8_t NO_DRAW = 0;
    static constexpr std::uint8_t GUTSHOT = 1;
    static constexpr std::uint8_t OPEN_ENDED = 2;
    static constexpr std::uint8_t DOUBLE_GUTSHOT = 3;

    static constexpr std::size_t kTypeHashes = 15874;  // above the hash of ace-king-queen-jack-ten
    static constexpr std::size_t kTypesPerHash = kRankSlots * kRankSlots;
    static constexpr std::size_t kDrawHashes = 64513;

    using StraightTypes = std::array<std::array<std::uint8_t, kRankSlots>, kRankSlots>;

    // Both tables allocated and zero-filled (about 3.2 MB); nothing generated.
    StraightLookUps();

    // Fills both tables (a few milliseconds) and prints the two timing lines on standard output.
    void generateTables();
    bool generated() const noexcept { return m_generated.load(std::memory_order_acquire); }

    // Straight type (NUT_STRAIGHT, MIDDLE_STRAIGHT, BOTTOM_STRAIGHT or NO_STRAIGHT) of hand on a
    // board of three to five distinct ranks (aces in both slots). Meaningful only when the hand
    // makes a straight. Throws std::runtime_error before generation, std::invalid_argument for
    // hole cards not real or equal, an impossible board hash or a board set never generated.
    std::uint8_t lookUpStraightType(const RankSlots& board, const Hand& hand) const;
    // Straight draw (NO_DRAW .. DOUBLE_GUTSHOT) of a set of ranks; sets outside four to six ranks
    // answer NO_DRAW. Throws std::runtime_error before generation.
    std::uint8_t lookUpStraightDraw(const RankSlots& slots) const;

    // The generators. Types for every pair of hole slots (slots 0 and 13 both mean an ace):
    // NUT_STRAIGHT for the highest straight top any pair reaches, BOTTOM_STRAIGHT for the lowest,
    // MIDDLE_STRAIGHT between, NO_STRAIGHT for a pair making none.
    static StraightTypes getStraightTypes(const RankSlots& board);
    // NO_DRAW when slots already hold a straight or no single slot completes one; one completing
    // slot GUTSHOT; two, OPEN_ENDED when they bracket four present slots, else DOUBLE_GUTSHOT.
    // The two ace slots count as separate outs. More than two: std::runtime_error.
    static std::uint8_t getStraightDraws(const RankSlots& slots);
    // Top slot of the first run of five present slots scanning upwards (4 = five-high), or -1.
    static int isStraight(const RankSlots& slots) noexcept;
    // Store the answers of every set of numRanks distinct ranks.
    void setStraightTypePermutations(int numRanks);
    void setStraightDrawPermutations(int numRanks);

private:
    AlignedDynamicFixedArray<std::uint8_t> m_straightTypes;
    AlignedDynamicFixedArray<std::uint8_t> m_straightDraws;
    std::atomic<bool> m_generated{false};
};

}  // namespace Kestrune::Internal
