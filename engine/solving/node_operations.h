// The learning state of a decision node, read and updated under the node's lock: regret matching,
// average strategy, and discounted regret and strategy-sum updates.
#pragma once

#include <cstddef>

#include "engine/solving/discount_params.h"
#include "engine/tree/post_flop_player_action_node.h"

namespace Kestrune {

// Every operation here reads and writes the node's buffer in its own mode, float or 16-bit.

// Current strategy by regret matching into out (A x H entries, zero-filled); before the node's
// first visit every action gets 1 / A. Wrong size: std::runtime_error "allStrategies size is wrong.".
void allStrategies(const PostFlopPlayerActionNode& node, float* out, std::size_t n, bool vectorSwitch);

// Average strategy into out (A x H, zero-filled): 1 / A everywhere before the node's first visit.
// Wrong size: std::runtime_error "allStrategies size is wrong.". Both kernel forms give the same floats.
void allAverageStrategies(const PostFlopPlayerActionNode& node, float* out, std::size_t n, bool vectorSwitch = true);

// Discounts the cumulative regrets and adds instant (A x H). Wrong size: std::runtime_error
// "Wrong number of regrets.".
void updateAllRegrets(PostFlopPlayerActionNode& node, const float* instant, std::size_t n, const DiscountParams& d,
                      bool vectorSwitch);

// Discounts the strategy sums and adds strategy (A x H). Wrong size: std::runtime_error
// "Wrong number of strategies.".
void updateAllStrategySums(PostFlopPlayerActionNode& node, const float* strategy, std::size_t n,
                           const DiscountParams& d, bool vectorSwitch);

// Replaces the node's learning state by regrets and sums (A x H floats each, [a x H + h]),
// encoded when the node's buffer is compressed. The buffer must exist (std::logic_error).
void storeLearningState(PostFlopPlayerActionNode& node, const float* regrets, const float* sums);

}  // namespace Kestrune
