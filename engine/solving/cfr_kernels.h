// The element-wise passes every CFR and best-response node visit is made of. Arrays are laid out
// action-major, hand-minor: entry [a * hands + h]. These are the scalar forms; each pass is
// O(actions * hands) and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/solving/discount_params.h"

namespace Kestrune::Kernels {

// Regret matching: out[a*H+h] = max(R,0) / sum_a max(R,0), or 1/A for a hand with no positive regret.
void allStrategies(const float* regrets, float* out, std::size_t actions, std::size_t hands) noexcept;

// Average strategy from strategy sums into a zero-filled out. Hands whose regrets are all exactly 0,
// or whose sums total <= 0, are left untouched; if no entry ends up positive the whole output
// becomes 1/A.
void allAverageStrategies(const float* regrets, const float* sums, float* out, std::size_t actions,
                          std::size_t hands) noexcept;

// R <- R * alpha (R > 0) or R * beta (R < 0), then R += instant.
void updateAllRegrets(float* regrets, const float* instant, std::size_t n, const DiscountParams& d) noexcept;

// S <- gamma * S + strategy.
void updateAllStrategySums(float* sums, const float* strategy, std::size_t n, const DiscountParams& d) noexcept;

// out[h] = reach[h] * strategy[h] (strategy already offset to one action's row: strategy + a * hands).
void generateNewOpponentReachProbabilities(float* out, const float* reach, const float* strategy,
                                           std::size_t hands) noexcept;

// out[h] = reach[h] * factor.
void generateChanceOppoProbs(float* out, const float* reach, float factor, std::size_t hands) noexcept;

// Chance-node sum: out[h] += sum over the 52 per-card arrays of perCard[c][h]. Null entries count as zero.
void generateBestResponseUtils(float* out, const float* const* perCard, std::size_t hands) noexcept;

// Traverser value: out[h] += sum_a strategy[a*H+h] * child[a][h].
void generateTraverserPayOff(float* out, const float* strategy, const float* const* childValues, std::size_t actions,
                             std::size_t hands) noexcept;

// Opponent node value: out[h] += sum_a child[a][h].
void generateOpponentPayOff(float* out, const float* const* childValues, std::size_t actions,
                            std::size_t hands) noexcept;

// Instant regrets: out[a*H+h] = child[a][h] - nodeValue[h].
void generateRegrets(float* out, const float* const* childValues, const float* nodeValue, std::size_t actions,
                     std::size_t hands) noexcept;

// Best-response value: out[h] = max over actions of child[a][h], starting from the lowest float.
void maxOverActions(float* out, const float* const* childValues, std::size_t actions,
                               std::size_t hands) noexcept;

// bfloat16 with round-to-nearest-even on the bit pattern (NaN and infinity not special-cased).
std::uint16_t toBfloat16(float value) noexcept;
float fromBfloat16(std::uint16_t bits) noexcept;

}  // namespace Kestrune::Kernels
