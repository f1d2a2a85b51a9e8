// Suit isomorphism: when the board and both ranges are unchanged by exchanging two suits, a turn
// or river card of one of them leads to a relabelling of the game after the same rank in the other.
// Only one representative card per class is built and solved; the others are read from it through
// a permutation of hand indices (a swap list).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/cards/canonical_hands.h"
#include "engine/spot/board_card.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "engine/base/aligned_array.h"

namespace Kestrune {

// Pairs (first, second) of hand indices of one player, first < second, each index in at most one
// pair. Applying a list to a per-hand array exchanges the two entries of every pair.
using SwapList = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// allowed[a - 1][b - 1]: true when exchanging suits a and b leaves both ranges unchanged.
using SuitPairTable = std::array<std::array<bool, 4>, 4>;

// True when exchanging suits a and b (1..4) maps every entry of range onto an entry of range
// with exactly the same float weight; true for an empty range and for a == b.
// Throws std::invalid_argument: "cardValue cannot be NUM_OF_CARDS." for a NUM_OF_CARDS card,
// "Input cards are not valid." for any other card outside 1..52, "The two cards of hand cannot be
// the same.", a message naming a combination listed twice, and one naming a suit outside 1..4.
// O(|range|).
bool suitsCanBeIsomorphic(const Range& range, SuitRanks a, SuitRanks b);

// 32-bit Morton (Z-order) code: bit i of first goes to bit 2i, bit i of second to bit 2i + 1.
constexpr std::uint32_t morton32(std::uint16_t first, std::uint16_t second) noexcept {
    const auto spread = [](std::uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        v = (v | (v << 1)) & 0x55555555u;
        return v;
    };
    return spread(first) | (spread(second) << 1);
}

// Sorts swaps by ascending morton32(first, second), so that consecutive swaps touch nearby
// entries of a per-hand array. O(n log n).
void reorderSwapsForCacheLocality(SwapList& swaps);

// The swap list that exchanges suits a and b (1..4) on one player's hand list (position = hand
// index): hand k is paired with the hand holding its cards with a and b exchanged, when that hand
// is in the list and differs from k. A hand whose twin is missing stays unpaired. Pairs come out
// ordered and in Morton order; a == b gives an empty list. Errors as suitsCanBeIsomorphic.
// O(n log n) for n hands.
SwapList generateSuitRotations(SuitRanks a, SuitRanks b, const Range& hands);

namespace detail {

struct IsomorphismTables;

// Representative of each turn card ([card - 1]) and of each river card after each turn
// ([turn - 1][river - 1]).
struct IsomorphismMaps {
    std::array<CardValue, kDeckSize> turn;
    std::array<std::array<CardValue, kDeckSize>, kDeckSize> river;
};

// Every map the identity (every card its own representative).
IsomorphismMaps identityMaps() noexcept;

// The maps of a starting board of 3, 4 or 5 cards. allowed must be symmetric and transitive with
// a true diagonal (as the table of suitsCanBeIsomorphic over two ranges is); on any other table
// the maps are not sound. The river row of a turn that is not its own representative is written
// in the frame of that representative: river[T][R] = river[T'][R with the suits of T and T'
// exchanged]. Throws std::runtime_error "There must be a flop card to calculate isomorphisms."
// (fewer than 3 cards, or a flop card outside 1..52), "There must be a turn card to calculate
// isomorphisms." (a 4-card board with a card outside 1..52), "Unable to find isomorphism for
// card." (only reachable with an inconsistent allowed table; a line goes to standard error
// first); std::invalid_argument for a board holding a card twice; std::out_of_range
// ("array::at") for more than 5 cards.
IsomorphismMaps generateIsomorphisms(const std::vector<CardValue>& startingBoard, const SuitPairTable& allowed);

}  // namespace detail

// One spot's suit isomorphism: which turn and river cards are representatives, which stands for
// which, and the swap lists that carry per-hand results of a representative to an equivalent card.
//
// Until initialize succeeds on a flop or turn spot (and after it fails, or runs on a river spot)
// isomorphismsInitialized() is false and the object answers as if no suits were interchangeable:
// identity maps, empty swap lists, empty representative lists. Afterwards the queries are constant
// reads, safe from any number of threads without locks. A moved-from object may only be assigned
// to or destroyed.
class Isomorphism {
public:
    Isomorphism();
    Isomorphism(Isomorphism&&) noexcept;
    Isomorphism& operator=(Isomorphism&&) noexcept;
    ~Isomorphism();

    // Computes every table for the spot, replacing those of any previous spot. On a river spot
    // (five board cards) it leaves the object uninitialized with identity tables: nothing is dealt.
    // Errors: those of detail::generateIsomorphisms; std::invalid_argument "Input cards are not
    // valid." for a range card outside 1..52 and the other range errors of suitsCanBeIsomorphic.
    // After an error the object is uninitialized. Not thread-safe; O(52 * 52 + hands).
    void initialize(const PostFlopStartingGameState& startingState);

    bool isomorphismsInitialized() const noexcept { return m_initialized; }

    // Representative of card as a turn (turnCard ignored; callers may pass NUM_OF_CARDS) or as a
    // river after turnCard. For a turnCard that is not its own representative the answer is in the
    // frame of the turn's representative (see detail::generateIsomorphisms). A card or, for the
    // river, turnCard outside 1..52 is std::out_of_range "array::at". O(1).
    CardValue getIsomorphicCard(BoardCard boardCard, CardValue card, CardValue turnCard) const;

    // The representative cards to deal, ascending, never a starting-board card: the turns, or the
    // rivers after turnCard (never turnCard itself). O(1).
    const std::vector<CardValue>& getIsomorphicCards(BoardCard boardCard, CardValue turnCard) const;

    // Swap list of player that turns the per-hand array of the representative
    // getIsomorphicCard(boardCard, card, turnCard) into that of card, under turnCard as dealt in
    // the tree (a representative turn). Empty when card is its own representative. Card or
    // turnCard outside 1..52: std::out_of_range "array::at". O(1).
    const SwapList& getSolverSuitSwapList(Player player, BoardCard boardCard, CardValue card,
                                          CardValue turnCard) const;

    // The same for presenting any actual turn and river. For a river after a turn T that is not
    // its own representative T', the river list maps into the frame of T' and is applied first,
    // then the viewer turn list of T: together they carry the arrays of the solved node
    // (T', getIsomorphicCard(RIVER, card, T)) to the actual (T, card). Errors as above. O(1).
    const SwapList& getMatrixViewerSuitSwapList(Player player, BoardCard boardCard, CardValue card,
                                                CardValue turnCard) const;

private:
    bool m_initialized = false;
    AlignedUniquePtr<detail::IsomorphismTables> m_tables;
};

}  // namespace Kestrune
