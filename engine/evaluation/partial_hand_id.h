// Partial-hand identifiers: the states of the seven-card table. An identifier packs up to seven
// card bytes, largest in byte 0, each (rank index + 1) * 16 + suit field, where the suit field
// (1..4) is kept only while that suit can still make a flush and is 0 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrune::detail {

inline constexpr int kMaxIdCards = 7;

struct PartialHandId {
    std::int64_t id = 0;
    std::int32_t cardCount = 0;
};

// Card byte of card code 1..52.
constexpr std::uint8_t idCardByte(int card) noexcept {
    return static_cast<std::uint8_t>(((card - 1) / 4 + 1) * 16 + ((card - 1) % 4 + 1));
}

// Number of card bytes of id (a zero byte ends the list).
constexpr int idCardCount(std::int64_t id) noexcept {
    int n = 0;
    while (n < 8 && ((static_cast<std::uint64_t>(id) >> (8 * n)) & 0xFF) != 0) ++n;
    return n;
}

// True when id holds at most maxCards card bytes (rank nibble 1..13, suit field 0..4) in
// non-increasing order from byte 0, and only zero bytes after them.
bool isWellFormedId(std::int64_t id, int maxCards) noexcept;

// The identifier after adding card (1..52) to the first six card bytes of id, and the new card
// count. Identifier 0 when the card's byte is already held, or when a rank would be held five
// times. Suit fields of suits held fewer than count - 2 times are cleared.
PartialHandId addCardToId(std::int64_t id, int card) noexcept;

// Hand value of the best five of the 5..7 cards of id, where only cards with a suit field count
// towards a flush (at most one suit can hold five of them); 0 for fewer than five cards.
std::int32_t idHandValue(std::int64_t id) noexcept;

// Hand values of a six-card identifier plus each card: values[card] for card 1..52, 0 where
// addCardToId gives identifier 0. Equals idHandValue(addCardToId(id, card).id) for every card,
// with one evaluation per rank instead of one per card.
void sevenCardValues(std::int64_t sixCardId, std::int32_t* values) noexcept;

// Position of each identifier in the identifier list: an open-addressing hash table (about
// 16 MB for the full list), one or two cache-line reads per lookup.
class PartialHandIdIndex {
public:
    // ids: count distinct identifiers, each well formed with at most six cards (else
    // std::runtime_error).
    PartialHandIdIndex(const std::int64_t* ids, std::int32_t count);
    // Index of id, or -1 when it is not in the list.
    std::int32_t find(std::int64_t id) const noexcept;

private:
    struct Slot {
        std::int64_t id = 0;
        std::int32_t index = -1;  // -1: free
    };
    std::size_t home(std::int64_t id) const noexcept;

    std::vector<Slot> m_slots;
    int m_shift = 0;
};

}  // namespace Kestrune::detail
