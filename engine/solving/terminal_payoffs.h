// Values of every hand of the walking player at a leaf: a fold or a showdown on a complete board.
//
// Pairwise evaluation would cost hands x hands per leaf; instead folds take one pass with per-card
// reach sums (card removal by inclusion-exclusion) and showdowns sweep both players' strength-sorted
// lists, again correcting for shared cards with per-card sums.
//
// Every pot is raked, a pot won by a fold too. Values count from each player's half of the pot:
// at a showdown the winner gets T/2 - R and the loser -T/2, a split costs each R/2; the winner of
// a fold gets the folder's half and commitments less R, taken on the pot after the uncalled part
// of the last bet went back, and the folder loses its half and commitments.
#pragma once

#include <cstddef>

#include "engine/evaluation/hand_strengths.h"
#include "engine/solving/showdown_plan.h"
#include "engine/solving/walk_position.h"

namespace Kestrune {

// Rake taken from a pot of `pot` chips: rake x min(pot, cap); the cap bounds the pot the fraction
// applies to, not the rake. A cap of 0 means no cap (rake x pot), as the set-up screen promises.
float rakeTaken(float pot, float rake, float rakeCap) noexcept;

// Fills result (the traverser's hand count, zero-filled on entry) with, for each traverser hand,
// the sum over compatible opponent hands of reach x payoff in chips. position.board must be
// complete (std::invalid_argument otherwise); traverserFolded / opponentFolded select a fold.
// plans, when given, serve the showdowns without rake (same values, fewer mispredicted branches).
// Cost: O(traverser hands + opponent hands); a planned showdown takes scratch from the thread's arena.
void calculateTerminalNode(float* result, Player traverser, const WalkPosition& position,
                           const ReverseLookUp& opponentLookUp, const float* opponentReach,
                           const HandStrengthTables& strengths, float rake, float rakeCap,
                           const ShowdownPlans* plans = nullptr);

// Whether calculateFoldAndShowdown applies to a showdown of traverser at position: no rake, a
// complete board and a plan for it.
bool sharesShowdownPass(Player traverser, const WalkPosition& position, float rake, const ShowdownPlans* plans);

// A fold and a showdown that end one decision on the river (a fold and a call), valued in one
// pass. The fold needs only the opponent's whole reach and its reach per card, which the
// showdown's pass over the opponent's list sums anyway: for the walker's fold the two leaves face
// the same reach (foldReach == showdownReach: the sums are shared), for the opponent's fold the
// pass sums its reach below the fold alongside. Fills showdownResult as calculateTerminalNode does
// (the same bits) and foldResult with the fold's payoffs, formed in double from those sums: they
// agree with calculateTerminalNode's fold within float rounding. Both zero-filled on entry.
// Requires sharesShowdownPass(traverser, showdownPosition, 0, &plans), the same board in both
// positions, a fold (of either player) at foldPosition and none at showdownPosition
// (std::invalid_argument otherwise). No rake: sharesShowdownPass admits none.
void calculateFoldAndShowdown(float* foldResult, const WalkPosition& foldPosition, const float* foldReach,
                              float* showdownResult, const WalkPosition& showdownPosition, const float* showdownReach,
                              Player traverser, const HandStrengthTables& strengths, const ShowdownPlans& plans);

// Values of a fold whose remaining cards are still to be dealt (the position is a chance node below
// a fold): the sum, over every way the rest of the board can come, of the fold payoff on that
// board, each deal weighted by its chance factor. Every compatible pair of hands avoids the same
// number of runouts (45 x 44 from a flop, 44 from a turn), and a fold does not depend on the cards,
// so the sum is the fold payoff on the current board times that count times the chance factors,
// in one pass instead of a walk over every runout. Hands touching a dealt card get 0 and are not
// counted as opponents, as on every leaf below. Equal to the card-by-card sum up to float rounding.
// The winner pays the fold's rake as on the leaves below. std::invalid_argument unless the board
// holds a flop or a turn.
void calculateFoldOverRemainingCards(float* result, Player traverser, const WalkPosition& position,
                                     const ReverseLookUp& traverserLookUp, const ReverseLookUp& opponentLookUp,
                                     const float* opponentReach, float rake, float rakeCap);

// The rake a leaf takes, as a value: fills result like calculateTerminalNode but every compatible
// pair pays minus the leaf's rake (the sum of both players' payoffs at that leaf), whoever wins.
// A walk of these values under both players' strategies gives the total expected rake.
void calculateRakeTerminalNode(float* result, Player traverser, const WalkPosition& position,
                               const ReverseLookUp& opponentLookUp, const float* opponentReach,
                               const HandStrengthTables& strengths, float rake, float rakeCap);

// calculateRakeTerminalNode spread over the remaining cards below a fold, as
// calculateFoldOverRemainingCards does for the fold's payoff.
void calculateRakeOverRemainingCards(float* result, const WalkPosition& position, const ReverseLookUp& traverserLookUp,
                                     const ReverseLookUp& opponentLookUp, const float* opponentReach, float rake,
                                     float rakeCap);

// Showdown without a tie payoff (no rake): win and lose are the chips of a won and a lost hand.
void calculateShowdownTerminalNodeTwoPass(float* result, std::span<const HandStrengthStruct> traverserList,
                                          std::span<const HandStrengthStruct> opponentList,
                                          const float* opponentReach, float win, float lose);

// The same payoffs from a plan of ShowdownPlans::build for these two lists, in one ascending
// pass: the lost part comes from the opponent's whole reach less the reach not stronger, summed
// in double, so each value is the payoff to double precision rounded to float once, where the
// merging sweep rounds in float at every addition; the two agree within that sweep's rounding.
// Same input, same bits.
void calculateShowdownTerminalNodeTwoPassPlanned(float* result, std::span<const HandStrengthStruct> traverserList,
                                                 std::span<const HandStrengthStruct> opponentList,
                                                 const std::uint16_t* plan, const float* opponentReach, float win,
                                                 float lose);

// Showdown with a tie payoff (the rake both players pay on a split).
void calculateShowdownTerminalNodeThreePass(float* result, std::span<const HandStrengthStruct> traverserList,
                                            std::span<const HandStrengthStruct> opponentList,
                                            const ReverseLookUp& opponentLookUp, const float* opponentReach,
                                            float win, float lose, float tie);

}  // namespace Kestrune
