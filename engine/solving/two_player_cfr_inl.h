// Template bodies shared by the CFR and best-response walks.
#pragma once

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace Kestrune {

inline void TwoPlayerCFR::fillIsomorphicCards(const Isomorphism& isomorphism, Player player, BoardCard boardCard,
                                              const Board& board, std::array<float*, kDeckSize>& perCard,
                                              float* storage, std::size_t hands) {
    if (!isomorphism.isomorphismsInitialized()) return;
    const CardValue turn = board[3];
    for (int v = 1; v <= kDeckSize; ++v) {
        const auto card = static_cast<CardValue>(v);
        if (std::find(board.begin(), board.end(), card) != board.end()) continue;
        const CardValue representative = isomorphism.getIsomorphicCard(boardCard, card, turn);
        if (representative == card) continue;
        const float* source = perCard[representative - 1];
        if (source == nullptr) continue;  // nothing dealt there: zero, like the card itself
        float* target = storage + static_cast<std::size_t>(v - 1) * hands;
        perCard[v - 1] = target;
        std::copy(source, source + hands, target);
        for (const auto& [i, j] : isomorphism.getSolverSuitSwapList(player, boardCard, card, turn)) {
            if (i >= hands || j >= hands) throw std::out_of_range("Index is out of range.");
            std::swap(target[i], target[j]);
        }
    }
}

}  // namespace Kestrune
