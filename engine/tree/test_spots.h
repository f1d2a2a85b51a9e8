// Small spots for the tree tests: few hands, few sizes, so that trees stay tiny.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune::testing {

struct TestSpot {
    std::vector<CardValue> board;
    std::uint64_t pot = 100;
    std::uint64_t stack = 100;
    double allInThreshold = 0;
    double mergingThreshold = 0;
    std::uint64_t maxNumberOfActions = 0;
    StreetOptions oop;  // the same options on every street
    StreetOptions ip;
    int oopHands = 3;  // the first n canonical combinations that avoid the board
    int ipHands = 3;
};

inline Range firstHandsAvoiding(const std::vector<CardValue>& board, int n) {
    Range range;
    for (const Hand& h : g_canonicalList) {
        if (static_cast<int>(range.size()) == n) break;
        bool blocked = false;
        for (const CardValue c : board) blocked = blocked || h[0] == c || h[1] == c;
        if (!blocked) range.push_back({h, 1.0f});
    }
    return range;
}

inline PostFlopStartingGameState makeSpot(const TestSpot& s) {
    return PostFlopStartingGameState(s.board, s.pot, s.stack, 0, 0, s.allInThreshold, s.mergingThreshold,
                                     s.maxNumberOfActions, firstHandsAvoiding(s.board, s.oopHands),
                                     firstHandsAvoiding(s.board, s.ipHands), {s.oop, s.oop, s.oop},
                                     {s.ip, s.ip, s.ip});
}

// The small bet-and-raise tree many solver tests share: pot 60, stack 200, all-in once a bet
// would leave under 80 % of the stack, at most three actions; OOP bets half the pot, raises the
// pot and may move all in when oopAllIn; IP bets two thirds, never raises and may move all in.
inline TestSpot smallBetRaiseSpot(const std::vector<CardValue>& board, int oopHands, int ipHands,
                                  bool oopAllIn = false) {
    return {.board = board,
            .pot = 60,
            .stack = 200,
            .allInThreshold = 0.8,
            .maxNumberOfActions = 3,
            .oop = {{0.5}, {1.0}, oopAllIn},
            .ip = {{0.66}, {}, true},
            .oopHands = oopHands,
            .ipHands = ipHands};
}

inline const std::vector<CardValue> kRiverBoard = {aceHearts, jackHearts, tenDiamonds, eightDiamonds, queenHearts};
inline const std::vector<CardValue> kTurnBoard = {aceHearts, jackHearts, tenDiamonds, eightDiamonds};
inline const std::vector<CardValue> kFlopBoard = {aceHearts, jackHearts, tenDiamonds};

}  // namespace Kestrune::testing
