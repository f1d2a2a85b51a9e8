#include "engine/results/isomorphic_results.h"

#include <stdexcept>

namespace Kestrune {
namespace {

bool needsRotation(const Isomorphism& isomorphism, const DealtCard& dealt) {
    return dealt.actualCard != dealt.representative && isomorphism.isomorphismsInitialized();
}

const SwapList& viewerSwaps(const Isomorphism& isomorphism, Player player, const DealtCard& dealt) {
    return isomorphism.getMatrixViewerSuitSwapList(player, dealt.boardCard, dealt.actualCard, dealt.actualBoard[3]);
}

// The offset selects one action's block: with 3 hands, action 2 starts at 6, so the pair (0, 2)
// exchanges entries 6 and 8. Each pair must appear only once in the list, because a second
// exchange would undo the first.
template <typename T>
void swapEntries(AlignedDynamicFixedArray<T>& values, std::size_t offset, const SwapList& swaps) {
    for (const auto& [i, j] : swaps) std::swap(values.at(offset + i), values.at(offset + j));
}

void swapWeights(PostFlopActionNodeResults& results, Player player, const HandCanonicalIndexes& canonical,
                 const SwapList& swaps) {
    for (const auto& [i, j] : swaps) {
        std::swap(results.weights[canonical.of(player, i)], results.weights[canonical.of(player, j)]);
    }
}

void swapResults(PostFlopActionNodeResults& results, const SwapList& swaps) {
    if (results.numberOfHands == 0) return;
    for (std::uint64_t a = 0; a < results.numberOfActions; ++a) {
        swapEntries(results.strategies, a * results.numberOfHands, swaps);
        swapEntries(results.actionEvs, a * results.numberOfHands, swaps);
        swapEntries(results.actionEqr, a * results.numberOfHands, swaps);
    }
    swapEntries(results.evs, 0, swaps);
    swapEntries(results.equities, 0, swaps);
    swapEntries(results.eqr, 0, swaps);
    swapEntries(results.matchupWeights, 0, swaps);
    if (results.locked.size() > 0) swapEntries(results.locked, 0, swaps);
}

}  // namespace

// Each list grows to the highest hand index met so far, so the hand indexes may come in any order.
// For example, combination 7 mapped to hand 2 makes the list 3 long and puts 7 in slot 2.
HandCanonicalIndexes::HandCanonicalIndexes(const std::pair<ReverseLookUp, ReverseLookUp>& lookUps) {
    const std::array<const ReverseLookUp*, 2> players = {&lookUps.first, &lookUps.second};
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < kNumCombinations; ++c) {
            const std::int16_t h = (*players[p])[c];
            if (h == -1) continue;
            // Only -1 means "not in the hand list". Any other negative entry would turn into a
            // huge unsigned size in the resize below.
            if (h < 0) throw std::invalid_argument("reverse lookup entry " + std::to_string(h) + " is not a hand index");
            auto& list = m_canonical[p];
            if (list.size() <= static_cast<std::size_t>(h)) list.resize(static_cast<std::size_t>(h) + 1);
            list[static_cast<std::size_t>(h)] = static_cast<std::uint16_t>(c);
        }
    }
}

std::uint16_t HandCanonicalIndexes::of(Player player, std::size_t h) const {
    const auto& list = m_canonical[player];
    if (h >= list.size()) throw std::out_of_range("Index is out of range.");
    return list[h];
}

void rotateIsomorphicWeights(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                             const Isomorphism& isomorphism, const HandCanonicalIndexes& canonical,
                             const DealtCard& dealt) {
    if (!needsRotation(isomorphism, dealt)) return;
    swapWeights(oop, OOP, canonical, viewerSwaps(isomorphism, OOP, dealt));
    swapWeights(ip, IP, canonical, viewerSwaps(isomorphism, IP, dealt));
}

void swapIsomorphicNodeResults(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip,
                               const Isomorphism& isomorphism, const HandCanonicalIndexes& canonical,
                               const DealtCard& dealt) {
    if (!needsRotation(isomorphism, dealt)) return;
    // Both lists are fetched before the first exchange, so a lookup that throws leaves both
    // players' results as they were.
    const SwapList& oopSwaps = viewerSwaps(isomorphism, OOP, dealt);
    const SwapList& ipSwaps = viewerSwaps(isomorphism, IP, dealt);
    swapResults(oop, oopSwaps);
    swapResults(ip, ipSwaps);
    swapWeights(oop, OOP, canonical, oopSwaps);
    swapWeights(ip, IP, canonical, ipSwaps);
}

void zeroOutIsomorphicWeights(PostFlopActionNodeResults& oop, PostFlopActionNodeResults& ip, CardValue card) {
    // No hand holds the undealt marker, so without this check the loop would silently clear
    // nothing.
    if (card == NUM_OF_CARDS) throw std::invalid_argument("cardValue cannot be NUM_OF_CARDS.");
    for (int c = 0; c < kNumCombinations; ++c) {
        const Hand& hand = g_canonicalList[c];
        if (hand[0] != card && hand[1] != card) continue;
        oop.weights[c] = 0;
        ip.weights[c] = 0;
    }
}

}  // namespace Kestrune
