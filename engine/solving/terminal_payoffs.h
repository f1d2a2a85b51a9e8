// Values of every hand of the walking player at a leaf: a fold or a showdown on a complete board.
//
// Pairwise evaluation would cost hands x hands per leaf; instead folds take one pass with per-card
// reach sums (card removal by inclusion-exclusion) and showdowns sweep both players' strength-sorted
// lists, again correcting for shared cards with per-card sums. Rake is charged at showdowns only.
#pragma once

#include <cstddef>

#include "engine/evaluation/hand_strengths.h"
#include "engine/solving/walk_position.h"

namespace Kestrune {

// Rake taken from a showdown pot of total chips: rake x min(total, cap). A cap of 0 means no cap
// (rake x total), as the set-up screen promises.
float showdownRake(float total, float rake, float rakeCap) noexcept;

// Fills result (the traverser's hand count, zero-filled on entry) with, for each traverser hand,
// the sum over compatible opponent hands of reach x payoff in chips. position.board must be
// complete (std::invalid_argument otherwise); traverserFolded / opponentFolded select a fold.
// Cost: O(traverser hands + opponent hands), no allocation.
void calculateTerminalNode(float* result, Player traverser, const WalkPosition& position,
                           const ReverseLookUp& opponentLookUp, const float* opponentReach,
                           const HandStrengthTables& strengths, float rake, float rakeCap);

// Showdown without a tie payoff (no rake): win and lose are the chips of a won and a lost hand.
void calculateShowdownTerminalNodeTwoPass(float* result, std::span<const HandStrengthStruct> traverserList,
                                          std::span<const HandStrengthStruct> opponentList,
                                          const float* opponentReach, float win, float lose);

// Showdown with a tie payoff (the rake both players lose on a split).
void calculateShowdownTerminalNodeThreePass(float* result, std::span<const HandStrengthStruct> traverserList,
                                            std::span<const HandStrengthStruct> opponentList,
                                            const ReverseLookUp& opponentLookUp, const float* opponentReach,
                                            float win, float lose, float tie);

}  // namespace Kestrune
