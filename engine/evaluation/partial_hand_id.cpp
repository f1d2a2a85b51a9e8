/*
 * Builds, checks, evaluates and indexes packed partial-hand identifiers. addCardToId grows an
 * identifier by one card and brings it into one canonical form, so that deals which can no longer
 * differ in value share an identifier. idHandValue and sevenCardValues turn finished identifiers
 * into hand values through bestHandValue, and PartialHandIdIndex maps an identifier to its
 * position in a list. All of them rely on the same byte layout and on the descending byte order.
 */
#include "engine/evaluation/partial_hand_id.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "engine/evaluation/hand_value_classes.h"

namespace Kestrune::detail {

bool isWellFormedId(std::int64_t id, int maxCards) noexcept {
    const auto bits = static_cast<std::uint64_t>(id);
    const int n = idCardCount(id);
    // idCardCount stops at the first zero byte, so bits left above it mean a gap. The n < 8 test
    // avoids a shift by 64, which is undefined.
    if (n > maxCards || (n < 8 && (bits >> (8 * n)) != 0)) return false;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(bits >> (8 * i));
        if ((b >> 4) < 1 || (b >> 4) > kRanks || (b & 0xF) > 4) return false;
        // Equal neighbours are allowed: two cards of one rank with cleared suits are the same
        // byte, such as 0x80 twice.
        if (i > 0 && b > static_cast<std::uint8_t>(bits >> (8 * (i - 1)))) return false;
    }
    return true;
}

PartialHandId addCardToId(std::int64_t id, int card) noexcept {
    std::uint8_t bytes[kMaxIdCards];
    int n = 0;
    const auto bits = static_cast<std::uint64_t>(id);
    // Reads six bytes at most, which leaves room in the array for the added card.
    for (; n < 6; ++n) {
        const auto b = static_cast<std::uint8_t>(bits >> (8 * n));
        if (b == 0) break;
        bytes[n] = b;
    }
    const std::uint8_t added = idCardByte(card);
    for (int i = 0; i < n; ++i) {
        // Only a card whose suit field was kept can match here; once cleared, 0x83 is stored as
        // 0x80 and no longer equals the new byte.
        if (bytes[i] == added) return {0, n + 1};
    }
    bytes[n++] = added;

    std::uint8_t suitCount[16] = {};
    std::uint8_t rankCount[16] = {};
    for (int i = 0; i < n; ++i) {
        ++suitCount[bytes[i] & 0xF];
        ++rankCount[bytes[i] >> 4];
    }
    if (n > 4) {
        for (int i = 0; i < n; ++i) {
            if (rankCount[bytes[i] >> 4] > 4) return {0, n};
        }
    }
    // With n cards held, 7 - n are still to come, so a suit needs n - 2 cards now to reach five:
    // two of four, three of five, four of six. Up to three cards, no suit can be ruled out yet.
    const int needSuited = n - 2;
    if (needSuited > 1) {
        for (int i = 0; i < n; ++i) {
            if (suitCount[bytes[i] & 0xF] < needSuited) bytes[i] &= 0xF0;
        }
    }
    // Sorting must follow the clearing, which can change the order: 0x84 0x83 may become 0x80
    // 0x83. Without it, equal states would get different identifiers.
    for (int i = 1; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        int j = i;
        for (; j > 0 && bytes[j - 1] < b; --j) bytes[j] = bytes[j - 1];
        bytes[j] = b;
    }
    std::uint64_t packed = 0;
    for (int i = 0; i < n; ++i) packed |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return {static_cast<std::int64_t>(packed), n};
}

std::int32_t idHandValue(std::int64_t id) noexcept {
    std::uint8_t rankCounts[kRanks] = {};
    unsigned suitMasks[5] = {};
    std::uint8_t suitCounts[5] = {};
    int n = 0;
    const auto bits = static_cast<std::uint64_t>(id);
    for (; n < kMaxIdCards; ++n) {
        const auto b = static_cast<std::uint8_t>(bits >> (8 * n));
        if (b == 0) break;
        const int rank = (b >> 4) - 1;
        const int suit = b & 0xF;
        if (rank < 0 || rank >= kRanks || suit > 4) return 0;
        ++rankCounts[rank];
        suitMasks[suit] |= 1u << rank;
        ++suitCounts[suit];
    }
    if (n < 5) return 0;
    unsigned flushMask = 0;
    // Starts at 1 because field 0 collects the cards whose suit no longer matters.
    for (int s = 1; s <= 4; ++s) {
        if (suitCounts[s] >= 5) flushMask = suitMasks[s];
    }
    return bestHandValue(rankCounts, flushMask);
}

// Needs exactly six card bytes, since a zero byte would give rank -1. Entry 0 of values is not
// written. At most 22 evaluations are made: one per rank, plus one for each of up to nine missing
// cards of the kept suit.
void sevenCardValues(std::int64_t sixCardId, std::int32_t* values) noexcept {
    // A six-card identifier keeps the suit field only of a suit it holds at least four times, so
    // at most one field (the kept one) is not 0, and only a card of that suit can repeat a byte.
    std::uint8_t rankCounts[kRanks] = {};
    std::uint8_t fieldCounts[5] = {};
    unsigned fieldMasks[5] = {};
    const auto bits = static_cast<std::uint64_t>(sixCardId);
    for (int i = 0; i < 6; ++i) {
        const auto b = static_cast<std::uint8_t>(bits >> (8 * i));
        const int rank = (b >> 4) - 1;
        ++rankCounts[rank];
        ++fieldCounts[b & 0xF];
        fieldMasks[b & 0xF] |= 1u << rank;
    }
    int kept = 0;
    for (int f = 1; f <= 4; ++f) {
        if (fieldCounts[f] >= 4) kept = f;
    }
    const unsigned keptMask = kept != 0 ? fieldMasks[kept] : 0;
    const bool keptIsFlush = kept != 0 && fieldCounts[kept] >= 5;

    std::int32_t plain[kRanks];
    for (int r = 0; r < kRanks; ++r) {
        if (rankCounts[r] == 4) {
            plain[r] = 0;
            continue;
        }
        ++rankCounts[r];
        // Value when the added card does not help a flush. A flush already made by five or six
        // kept cards still counts.
        plain[r] = bestHandValue(rankCounts, keptIsFlush ? keptMask : 0);
        --rankCounts[r];
    }
    for (int card = 1; card <= 52; ++card) {
        const int rank = (card - 1) / 4;
        const int field = (card - 1) % 4 + 1;
        // Also covers kept == 0, as field is at least 1.
        if (plain[rank] == 0 || field != kept) {
            values[card] = plain[rank];
        } else if (keptMask & (1u << rank)) {
            // The kept suit already holds this rank, so the card is a duplicate.
            values[card] = 0;
        } else {
            ++rankCounts[rank];
            // At least four kept cards plus a new rank always make a flush, so the mask can be
            // passed without a count.
            values[card] = bestHandValue(rankCounts, keptMask | 1u << rank);
            --rankCounts[rank];
        }
    }
}

PartialHandIdIndex::PartialHandIdIndex(const std::int64_t* ids, std::int32_t count) {
    // At least one and a half times count, rounded up to a power of two, so free slots always
    // remain and the probe loop in find ends.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(1024, static_cast<std::size_t>(count) * 3 / 2));
    m_slots.assign(capacity, Slot{});
    // Leaves just enough top bits for a slot number: 1024 slots give a shift of 54.
    m_shift = 64 - std::countr_zero(capacity);
    const std::size_t mask = capacity - 1;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!isWellFormedId(ids[k], 6)) throw std::runtime_error("malformed partial-hand identifier in the list");
        std::size_t i = home(ids[k]);
        while (m_slots[i].index >= 0) i = (i + 1) & mask;
        m_slots[i] = {ids[k], k};
    }
}

std::size_t PartialHandIdIndex::home(std::int64_t id) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
}

std::int32_t PartialHandIdIndex::find(std::int64_t id) const noexcept {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = home(id);; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        // A free slot carries index -1, so returning its index reports a miss, even for identifier
        // 0, which free slots also hold.
        if (s.index < 0 || s.id == id) return s.index;
    }
}

}  // namespace Kestrune::detail
