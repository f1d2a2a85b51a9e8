// Template bodies shared by the CFR and best-response walks.
#pragma once

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include <tbb/task_group.h>

#include "engine/solving/kernel_dispatch.h"
#include "engine/solving/scratch_arena.h"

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
        // The representative's row must be complete by now, which is why walkChanceNode joins its
        // tasks before calling this.
        const float* source = perCard[representative - 1];
        if (source == nullptr) continue;  // nothing dealt there: zero, like the card itself
        float* target = storage + static_cast<std::size_t>(v - 1) * hands;
        perCard[v - 1] = target;
        std::copy(source, source + hands, target);
        // The swaps work on the copy, so the representative's own row stays intact for other cards
        // that share it. A copied row of 5, 8, 2 with the pair (0, 2) becomes 2, 8, 5.
        for (const auto& [i, j] : isomorphism.getSolverSuitSwapList(player, boardCard, card, turn)) {
            if (i >= hands || j >= hands) throw std::out_of_range("Index is out of range.");
            std::swap(target[i], target[j]);
        }
    }
}

template <typename WalkChild>
void TwoPlayerCFR::walkChanceNode(const ChanceWalk& chance, float* result, const ChanceNode& node,
                                  const WalkPosition& position, const float* opponentReach, WalkChild walkChild) {
    const BoardCard boardCard = node.boardType();
    // The chance of one card given both hands: 52 cards less 3 on the board and 4 held leave 45
    // for the turn, and one fewer for the river.
    const float factor = boardCard == BoardCard::TURN ? 1.0f / 45 : 1.0f / 44;
    const int slot = boardCard == BoardCard::TURN ? 3 : 4;
    const std::size_t hands = chance.hands;

    // Only dealt cards and their isomorphic copies get values; every other slot adds nothing.
    ScratchArray block(kDeckSize * hands, /*zero=*/false);
    std::array<float*, kDeckSize> perCard{};
    // One reach array serves every dealt card; the tasks only read it.
    ScratchArray reach(chance.opponentHands);
    Dispatch::generateChanceOppoProbs(chance.reachVectorSwitch, reach.data(), opponentReach, factor, chance.opponentHands);

    tbb::task_group group;
    // Rows are left uninitialised until a card is dealt, so only the rows in use are zeroed. A
    // card without a child keeps a null pointer and adds nothing.
    const auto deal = [&](CardValue card) {
        GameNode* child = node.actionPtrs()[card - 1].get();
        if (child == nullptr) return;
        float* values = block.data() + static_cast<std::size_t>(card - 1) * hands;
        std::fill(values, values + hands, 0.0f);
        perCard[card - 1] = values;
        // card, child and values are copied because they are locals of deal and may be gone when
        // the task runs. Everything captured by reference lives until the wait below.
        group.run([&, card, child, values] { walkChild(values, child, position.dealt(slot, card), reach.data()); });
    };
    const Isomorphism* isomorphism = chance.isomorphism;
    if (isomorphism != nullptr && isomorphism->isomorphismsInitialized()) {
        for (const CardValue card : isomorphism->getIsomorphicCards(boardCard, position.board[3])) deal(card);
    } else {
        // Without isomorphism every card that has a child is walked, so no copies are needed
        // afterwards.
        for (int c = 1; c <= kDeckSize; ++c) deal(static_cast<CardValue>(c));
    }
    group.wait();

    if (isomorphism != nullptr) {
        fillIsomorphicCards(*isomorphism, chance.player, boardCard, position.board, perCard, block.data(), hands);
    }
    // Runs last, when perCard points to both dealt and copied rows.
    Dispatch::generateBestResponseUtils(chance.vectorSwitch, result, perCard.data(), hands);
}

}  // namespace Kestrune
