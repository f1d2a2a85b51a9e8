// Carrying node results between a dealt card and the representative card whose subtree was
// solved for it.
//
// Below a card that is not its own representative the tree holds the representative's subtree,
// whose per-hand arrays describe the game with two suits exchanged. A query therefore rotates the
// reach weights into the representative's orientation on the way down (so that they meet
// strategies of the same orientation) and rotates every result, weights included, back on the way
// up. Each rotation is the viewer swap list of the dealt card; a swap list is its own inverse.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/isomorphism/isomorphism.h"
#include "engine/results/post_flop_action_node_results.h"

namespace Kestrune {

// Canonical index of every hand index, per player (OOP first): the inverse of the reverse lookups.
class HandCanonicalIndexes {
public:
    explicit HandCanonicalIndexes(const std::pair<ReverseLookUp, ReverseLookUp>& lookUps);
    // Canonical index of player's hand h. h beyond the hand list: std::out_of_range
    // "Index is out of range.".
    std::uint16_t of(Player player, std::size_t h) const;

private:
    std::array<std::vector<std::uint16_t>, 2> m_canonical;
};

// Where the card was dealt: street, the actual card, its representative and the actual board
// with the card in place (turn slot = the actual turn).
struct DealtCard {
    BoardCard boardCard;
    CardValue actualCard;
    CardValue representative;
    Board actualBoard;
};

// Exchanges the reach weights of both players by the viewer swap list of the dealt card: from the
// actual orientation into the representative's, or back. Nothing when the card is its own
// representative or isomorphism is not initialized. Errors: std::out_of_range "array::at" for a
// card outside 1..52, "Index is out of range." for a pair beyond a hand list.
void rotateIsomorphicWeights(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                             const Isomorphism& isomorphism, const HandCanonicalIndexes& canonical,
                             const DealtCard& dealt);

// Turns the results computed in the representative's orientation into those of the actual card:
// for each player, exchanges by the viewer swap list the strategies and values of every action,
// the EVs, equities, EQR and matchup weights (when the player's results hold any) and the reach
// weights (always). Made hands
// are computed on the actual board and stay. Nothing when the card is its own representative or
// isomorphism is not initialized. Errors as rotateIsomorphicWeights.
void swapIsomorphicNodeResults(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                               const Isomorphism& isomorphism, const HandCanonicalIndexes& canonical,
                               const DealtCard& dealt);

// Sets both players' reach weight to 0 for every combination holding card, the card just dealt:
// such a combination can no longer be held. Combinations of the card's suit that avoid the card
// keep their weight. card = NUM_OF_CARDS: std::invalid_argument "cardValue cannot be
// NUM_OF_CARDS.".
void zeroOutIsomorphicWeights(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip, CardValue card);

}  // namespace Kestrune
