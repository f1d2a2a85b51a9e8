// Engine node results -> the records the interface reads.
#pragma once

#include <vector>

#include "engine/results/all_hands_result.h"
#include "host/protocol/js_game_node.h"

namespace Kestrune::Host {

// The decision-node record of an engine result: every combination (1326, by canonical index) with
// its values and those of each of its actions, the 169 starting-hand classes (frequencies and
// reach weights averaged over their active combinations), the actions with the reach weight that
// takes each, the node-wide action frequencies (weighted by reach), the 34 made-hand categories,
// the pot, and the other player's combinations, classes and range values. Every aggregate EV and
// equity is weighted by the combinations' matchup weights and every aggregate EQR is the
// aggregate EV over the aggregate equity's share of the node's EQR pot.
// A result without hand records gives empty ranges, zero figures and empty categories; its
// actions are still listed.
JsPlayerActionNode convert_C_all_hands_result_to_Js_node(const AllHandsResultsVec_C& result);

// Category `category` (0..33) over the active combinations of canonicalRange whose made-hand flag
// of that category is set in result: their reach weight ("combos"), its share of the player's
// whole reach weight ("weight", 0 when there is none), their action frequencies averaged by reach
// weight, and their values (and each action's) aggregated by matchup weight as above (zero when
// no combination of the category is in play). canonicalRange is the list
// convert_C_all_hands_result_to_Js_node builds from result.
JsMadeHand build_made_hands_from_canonical(int category, const std::vector<JsHand>& canonicalRange,
                                           const AllHandsResultsVec_C& result);

}  // namespace Kestrune::Host
