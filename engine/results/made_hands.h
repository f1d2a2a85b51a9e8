// Made-hand and draw flags of every combination of one player on the board as dealt.
#pragma once

#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/results/post_flop_action_node_results.h"
#include "engine/spot/post_flop_starting_game_state.h"

namespace Kestrune {

// 1326 rows of 34 flags (row = canonical index, column = MadeHandCategory), all false except for
// the combinations of the player's hand list (lookUp != -1) that avoid every card of actualBoard
// (undealt slots NUM_OF_CARDS): the categories getHandRanks lists for them. Flop draws are
// cleared once the turn is dealt, turn draws once the river is. Needs a generated evaluator.
// Errors: those of getHandRanks; std::out_of_range for a category number above 33.
// Cost: one table walk and one classification per combination.
AlignedDynamicFixedArray<bool> getMadeHandsFromNode(const TwoPlusTwoAdapter& evaluator, const ReverseLookUp& lookUp,
                                                    const Board& actualBoard);

}  // namespace Kestrune
