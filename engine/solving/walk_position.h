// Where a tree walk stands: the cards dealt and the chips committed on the path to a node.
#pragma once

#include <cstdint>

#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune {

struct WalkPosition {
    Board board{};                  // dealt cards, undealt slots NUM_OF_CARDS
    std::uint64_t pot = 0;          // chips in the pot at the start of the current street
    std::uint64_t oopBet = 0;       // commitments on the current street
    std::uint64_t ipBet = 0;
    std::uint64_t oopEarlier = 0;   // commitments on the earlier streets of the spot
    std::uint64_t ipEarlier = 0;
    bool traverserFolded = false;   // set below a FOLD of the walking player
    bool opponentFolded = false;    // set below a FOLD of the other player

    // The position at the root of a spot: its board, its pot, nothing committed.
    static WalkPosition root(const PostFlopStartingGameState& state) {
        WalkPosition p;
        p.board = toBoard(state.startingBoard());
        p.pot = state.startingPot();
        return p;
    }

    // The first position of the next street once card is dealt into slot (3 turn, 4 river).
    WalkPosition dealt(int slot, CardValue card) const noexcept {
        WalkPosition next = *this;
        next.board[slot] = card;
        next.pot = pot + oopBet + ipBet;
        next.oopEarlier = oopEarlier + oopBet;
        next.ipEarlier = ipEarlier + ipBet;
        next.oopBet = 0;
        next.ipBet = 0;
        return next;
    }
};

}  // namespace Kestrune
