// Values of every hand of the walking player at a leaf: a fold or a showdown on a complete board.
//
// Pairwise evaluation would cost hands x hands per leaf; instead folds take one pass with per-card
// reach sums (card removal by inclusion-exclusion) and showdowns sweep both players' strength-sorted
// lists, again correcting for shared cards with per-card sums. Rake is charged at showdowns only.
#pragma once

#include <cstddef>

#include "engine/evaluation/hand_strengths.h"
#include "engine/solving/showdown_plan.h"
#include "engine/solving/walk_position.h"

namespace Kestrune {

// Rake taken from a showdown pot of total chips: rake x min(total, cap). A cap of 0 means no cap
// (rake x total), as the set-up screen promises.
float showdownRake(float total, float rake, float rakeCap) noexcept;

// Fills result (the traverser's hand count, zero-filled on entry) with, for each traverser hand,
// the sum over compatible opponent hands of reach x payoff in chips. position.board must be
// complete (std::invalid_argument otherwise); traverserFolded / opponentFolded select a fold.
// plans, when given, serve the showdowns without rake (same values, fewer mispredicted branches).
// Cost: O(traverser hands + opponent hands); a planned showdown takes scratch from the thread's arena.
void calculateTerminalNode(float* result, Player traverser, const WalkPosition& position,
                           const ReverseLookUp& opponentLookUp, const float* opponentReach,
                           const HandStrengthTables& strengths, float rake, float rakeCap,
                           const ShowdownPlans* plans = nullptr);

// Values of a fold whose remaining cards are still to be dealt (the position is a chance node below
// a fold): the sum, over every way the rest of the board can come, of the fold payoff on that
// board, each deal weighted by its chance factor. Every compatible pair of hands avoids the same
// number of runouts (45 x 44 from a flop, 44 from a turn), and a fold does not depend on the cards,
// so the sum is the fold payoff on the current board times that count times the chance factors,
// in one pass instead of a walk over every runout. Hands touching a dealt card get 0 and are not
// counted as opponents, as on every leaf below. Equal to the card-by-card sum up to float rounding.
void calculateFoldOverRemainingCards(float* result, Player traverser, const WalkPosition& position,
                                     const ReverseLookUp& traverserLookUp, const ReverseLookUp& opponentLookUp,
                                     const float* opponentReach);

// Showdown without a tie payoff (no rake): win and lose are the chips of a won and a lost hand.
void calculateShowdownTerminalNodeTwoPass(float* result, std::span<const HandStrengthStruct> traverserList,
                                          std::span<const HandStrengthStruct> opponentList,
                                          const float* opponentReach, float win, float lose);

// The same sweep driven by a plan of ShowdownPlans::build for these two lists: bit for bit the
// values of calculateShowdownTerminalNodeTwoPass.
void calculateShowdownTerminalNodeTwoPassPlanned(float* result, std::span<const HandStrengthStruct> traverserList,
                                                 std::span<const HandStrengthStruct> opponentList,
                                                 const std::uint16_t* plan, const float* opponentReach, float win,
                                                 float lose);

// Showdown with a tie payoff (the rake both players lose on a split).
void calculateShowdownTerminalNodeThreePass(float* result, std::span<const HandStrengthStruct> traverserList,
                                            std::span<const HandStrengthStruct> opponentList,
                                            const ReverseLookUp& opponentLookUp, const float* opponentReach,
                                            float win, float lose, float tie);

}  // namespace Kestrune
