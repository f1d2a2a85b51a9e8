/*
 * Precomputes two straight tables and answers lookups from them. Ranks are held as slots with the
 * ace at both ends, 0 and 13, so a wheel and a broadway straight are both plain runs of five.
 * generateTables walks the possible rank sets, classifies each with getStraightTypes or
 * getStraightDraws, and stores the result under rankHash of the set. The lookups hash the same way
 * and refuse to answer until the generated flag is set.
 */
#include "engine/evaluation/straight_look_ups.h"

#include "engine/base/log.h"

#include <bit>
#include <chrono>
#include <iostream>
#include <stdexcept>

namespace Kestrune::Internal {
namespace {

constexpr int kRankCount = 13;

// Slots of a set of ranks given as a 13-bit mask (bit r for rank r + 1), ace in both slots.
RankSlots slotsOfRankMask(unsigned mask) noexcept {
    RankSlots slots{};
    for (int r = 0; r < kRankCount; ++r) {
        if (mask & (1u << r)) slots[r + 1] = true;
    }
    slots[0] = slots[13];
    return slots;
}

// Keeps the rule that slots 0 and 13 are set together, whichever of the two the caller names.
void addSlot(RankSlots& slots, int slot) noexcept {
    slots[slot] = true;
    if (slot == 0 || slot == 13) slots[0] = slots[13] = true;
}

const char* const kNotGenerated = "You must generate the look up tables before trying to look up values.";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Sets one bit per slot, so different rank sets cannot collide. Slots 6, 7 and 8 give 64 + 128 +
// 256 = 448.
std::uint16_t rankHash(const RankSlots& slots) noexcept {
    std::uint16_t hash = 0;
    for (int k = 0; k < kRankSlots; ++k) {
        if (slots[k]) hash |= static_cast<std::uint16_t>(1u << k);
    }
    return hash;
}

void addCardRank(RankSlots& slots, CardValue card) noexcept { addSlot(slots, rankOf(card)); }

StraightLookUps::StraightLookUps()
    : m_straightTypes(kTypeHashes * kTypesPerHash), m_straightDraws(kDrawHashes) {}

// Returns the top slot of the first run of five or more, or -1. The run is followed to its end, so
// slots 4 to 9 give 9, not 8. Two separate runs would need at least nine ranks, more than seven
// cards can hold.
int StraightLookUps::isStraight(const RankSlots& slots) noexcept {
    int run = 0;
    for (int k = 0; k < kRankSlots; ++k) {
        run = slots[k] ? run + 1 : 0;
        if (run < 5) continue;
        while (k + 1 < kRankSlots && slots[k + 1]) ++k;
        return k;
    }
    return -1;
}

// Tries every pair of hole slots, equal ones included, and only then names the results, because
// nut and bottom depend on the highest and lowest top found. For board slots 6 7 8, the pair 9 10
// reaches top 10 (nut), 5 9 reaches 9 (middle) and 4 5 reaches 8 (bottom).
StraightLookUps::StraightTypes StraightLookUps::getStraightTypes(const RankSlots& board) {
    std::array<std::array<int, kRankSlots>, kRankSlots> tops{};
    int highest = -1;
    int lowest = kRankSlots;
    for (int i = 0; i < kRankSlots; ++i) {
        for (int j = 0; j < kRankSlots; ++j) {
            RankSlots slots = board;
            addSlot(slots, i);
            addSlot(slots, j);
            tops[i][j] = isStraight(slots);
            if (tops[i][j] < 0) continue;
            if (tops[i][j] > highest) highest = tops[i][j];
            if (tops[i][j] < lowest) lowest = tops[i][j];
        }
    }
    StraightTypes types{};
    for (int i = 0; i < kRankSlots; ++i) {
        for (int j = 0; j < kRankSlots; ++j) {
            const int top = tops[i][j];
            // The nut test comes first, so when all straights share one top they count as nut, not
            // bottom.
            types[i][j] = top < 0 ? NO_STRAIGHT
                          : top == highest ? NUT_STRAIGHT
                          : top == lowest  ? BOTTOM_STRAIGHT
                                           : MIDDLE_STRAIGHT;
        }
    }
    return types;
}

std::uint8_t StraightLookUps::getStraightDraws(const RankSlots& slots) {
    if (isStraight(slots) >= 0) return NO_DRAW;
    int outs[kRankSlots];
    int numOuts = 0;
    for (int k = 0; k < kRankSlots; ++k) {
        RankSlots withOut = slots;
        // Sets a single slot on purpose. For slots 1 to 4 the outs are 0 and 5; filling both ace
        // slots together would add 13 as a third out and trigger the throw below.
        withOut[k] = true;
        if (isStraight(withOut) >= 0) outs[numOuts++] = k;
    }
    if (numOuts == 0) return NO_DRAW;
    if (numOuts == 1) return GUTSHOT;
    if (numOuts > 2) throw std::runtime_error("An error has occurred.");
    // An open-ender has its outs five apart with four filled slots between them. Slots 2 4 5 6 8
    // have outs 3 and 7, only four apart, so they form a double gutshot.
    if (outs[1] != outs[0] + 5) return DOUBLE_GUTSHOT;
    for (int k = outs[0] + 1; k < outs[1]; ++k) {
        if (!slots[k]) return DOUBLE_GUTSHOT;
    }
    return OPEN_ENDED;
}

void StraightLookUps::setStraightTypePermutations(int numRanks) {
    for (unsigned mask = 0; mask < (1u << kRankCount); ++mask) {
        if (std::popcount(mask) != numRanks) continue;
        const RankSlots board = slotsOfRankMask(mask);
        const StraightTypes types = getStraightTypes(board);
        // Each board owns a block of kTypesPerHash entries, laid out by first and then second hole
        // slot; lookUpStraightType must index it the same way.
        std::uint8_t* out = m_straightTypes.data() + rankHash(board) * kTypesPerHash;
        for (int i = 0; i < kRankSlots; ++i) {
            for (int j = 0; j < kRankSlots; ++j) out[i * kRankSlots + j] = types[i][j];
        }
    }
}

void StraightLookUps::setStraightDrawPermutations(int numRanks) {
    for (unsigned mask = 0; mask < (1u << kRankCount); ++mask) {
        if (std::popcount(mask) != numRanks) continue;
        const RankSlots slots = slotsOfRankMask(mask);
        m_straightDraws[rankHash(slots)] = getStraightDraws(slots);
    }
}

void StraightLookUps::generateTables() {
    const auto start = std::chrono::steady_clock::now();
    // Two hole cards can complete a straight only with three or more different board ranks, so
    // smaller sets are not generated.
    for (int n = 3; n <= 5; ++n) setStraightTypePermutations(n);
    const double typeSeconds = secondsSince(start);
    const auto drawStart = std::chrono::steady_clock::now();
    // A draw needs four different ranks, and hand plus turn board hold at most six.
    for (int n = 4; n <= 6; ++n) setStraightDrawPermutations(n);
    const double drawSeconds = secondsSince(drawStart);
    Log::info("Straight First Loop Time: " + std::to_string(typeSeconds) + " seconds");
    Log::info("Straight Second Loop Time: " + std::to_string(drawSeconds) + " seconds");
    // Set last, with release order, so a thread that reads the flag with acquire also sees the
    // finished tables.
    m_generated.store(true, std::memory_order_release);
}

std::uint8_t StraightLookUps::lookUpStraightType(const RankSlots& board, const Hand& hand) const {
    if (!generated()) throw std::runtime_error(kNotGenerated);
    if (!isRealCard(hand[0]) || !isRealCard(hand[1]) || hand[0] == hand[1]) {
        throw std::invalid_argument("The two cards of hand cannot be the same.");
    }
    const std::uint16_t hash = rankHash(board);
    // Must precede the table read, since a larger hash would index past the end.
    if (hash >= kTypeHashes) throw std::invalid_argument("Hash is too large, input board must be wrong.");
    const std::uint8_t type = m_straightTypes[hash * kTypesPerHash + rankOf(hand[0]) * kRankSlots + rankOf(hand[1])];
    // Catches a board whose block holds none of the four known codes, such as one that was not
    // filled during generation.
    if (type != NUT_STRAIGHT && type != MIDDLE_STRAIGHT && type != BOTTOM_STRAIGHT && type != NO_STRAIGHT) {
        throw std::invalid_argument("The board you have entered is not valid, make sure aces are counted twice.");
    }
    return type;
}

std::uint8_t StraightLookUps::lookUpStraightDraw(const RankSlots& slots) const {
    if (!generated()) throw std::runtime_error(kNotGenerated);
    return m_straightDraws[rankHash(slots)];
}

}  // namespace Kestrune::Internal
