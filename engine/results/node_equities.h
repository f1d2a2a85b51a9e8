// Equity and equity realisation of every hand of the acting player at a decision node, given both
// players' reach weights: showdown equity against the opponent's reach, averaged over the cards
// still to come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/evaluation/hand_strengths.h"
#include "engine/results/post_flop_action_node_results.h"
#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune {

// The per-spot tables an equity needs. Both outlive the call.
struct EquityTables {
    const HandStrengthTables& strengths;
    const std::pair<ReverseLookUp, ReverseLookUp>& reverseLookUps;
};

// Adds one runout's contribution to acc (player's hand index -> accumulated value): for each of
// player's hands on the board flop + turn + river, (opponent reach it beats - opponent reach that
// beats it) x scale, counting only opponent hands that share no card with it; ties count in
// neither. acc holds player's hand count of entries. All sums are in double, so that the result
// does not depend on the order of the hands and runouts (suit-swapped twins agree). turn and river
// must be real, distinct cards off the flop.
// Cost: one merge sweep each way over the two strength lists of (turn, river).
void equityInternal(double* acc, const ReachWeights& opponentWeights, const HandStrengthTables& strengths,
                    Player player, CardValue turn, CardValue river, double scale);

// Per player (OOP first) by hand index, over hands holding neither dealt card of solverBoard (its
// turn and river slots; NUM_OF_CARDS is none), in double; 0 for hands holding one:
//   compatible: the opponent's reach on the hands that share no card with the hand, 0 where it is
//               only a rounding residue of the cancelling sums;
//   matchup:    own weight x compatible, the hand's share of every range-wide figure (and the
//               equity normaliser). A hand is in play at the node when its matchup weight is > 0.
// O(hands).
struct MatchupWeights {
    std::array<std::vector<double>, 2> compatible;
    std::array<std::vector<double>, 2> matchup;
};
MatchupWeights matchupWeights(const Board& solverBoard, const ReachWeights& oop, const ReachWeights& ip,
                              const std::pair<ReverseLookUp, ReverseLookUp>& lookUps);

// The matchup weights of matchupWeights rounded to float: own weight x compatible opponent weight, i.e.
// w_p[c] x (opponent reach of hands sharing no card with c), over hands holding neither dealt card
// of solverBoard (its turn and river slots; NUM_OF_CARDS is none); 0 for hands holding one, and 0
// where the compatible weight is only a rounding residue of the cancelling sums. Computed in
// double, rounded to float. O(hands).
std::array<AlignedDynamicFixedArray<float>, 2> computeNormalizedWeights(const Board& solverBoard,
                                                                       const ReachWeights& oop,
                                                                       const ReachWeights& ip,
                                                                       const std::pair<ReverseLookUp, ReverseLookUp>& lookUps);

// Equity (0..1) of each of player's `hands` hands on solverBoard against the opponent's reach:
// (won + half tied) / compatible opponent weight, averaged over every river (turn dealt: 44 per
// matchup) or every turn-river pair (flop: 990 per matchup) that avoids both hands. A hand with no
// compatible opponent weight, or own weight 0, gets 0. Always within [0, 1]; a rounding residue
// near 0 is exactly 0. Sums in double: hands that are suit-swapped twins agree to float rounding.
// Cost: one sweep pair on the river, up to 48 on the turn, up to 1176 on the flop.
AlignedDynamicFixedArray<float> getEquities(Player player, const Board& solverBoard, std::size_t hands,
                                            const ReachWeights& oop, const ReachWeights& ip,
                                            const EquityTables& tables);
// The same with player's matchup weights (matchupWeights(...).matchup[player]) already at hand.
AlignedDynamicFixedArray<float> getEquities(Player player, const Board& solverBoard, std::size_t hands,
                                            const ReachWeights& oop, const ReachWeights& ip, const EquityTables& tables,
                                            const std::vector<double>& normalisers);

// Equity realisation per hand: EV / (equity x (pot + 2 x min(oopChips, ipChips))), 0 where
// the pot is 0 or the equity is 0 up to rounding (at most 1e-9); in float. pot is the pot at the start of the street, the chips what each
// player put in on it. One entry per equity; an EV array shorter than the equities is
// std::out_of_range "Index is out of range.".
AlignedDynamicFixedArray<float> getEQR(const AlignedDynamicFixedArray<float>& evs,
                                       const AlignedDynamicFixedArray<float>& equities, std::uint64_t pot,
                                       std::uint64_t oopChips, std::uint64_t ipChips);

}  // namespace Kestrune
