// Engine node results -> the records the interface reads.
#pragma once

#include <vector>

#include "engine/results/all_hands_result.h"
#include "host/protocol/js_game_node.h"

namespace Kestrune::Host {

// The decision-node record of an engine result: every combination (1326, by canonical index),
// the 169 starting-hand classes (plain averages over their active combinations), the actions
// with the reach weight that takes each, the node-wide action frequencies and values (weighted
// by reach, over the combinations that have strategies), and the 34 made-hand categories.
// A result without hand records gives empty ranges, zero figures and empty categories; its
// actions are still listed.
JsPlayerActionNode convert_C_all_hands_result_to_Js_node(const AllHandsResultsVec_C& result);

// Category `category` (0..33) over the active combinations of canonicalRange whose made-hand flag
// of that category is set in result: their reach weight ("combos"), its share of the player's
// whole reach weight ("weight", 0 when there is none), and their strategies and values averaged
// by reach weight (zero when the category holds no weight). canonicalRange is the list
// convert_C_all_hands_result_to_Js_node builds from result.
JsMadeHand build_made_hands_from_canonical(int category, const std::vector<JsHand>& canonicalRange,
                                           const AllHandsResultsVec_C& result);

}  // namespace Kestrune::Host
