// The element-wise passes every CFR and best-response node visit is made of. Arrays are laid out
// action-major, hand-minor: entry [a * hands + h]. These are the scalar forms; each pass is
// O(actions * hands) and allocates nothing.
#pragma once

#include <cfloat>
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

// 16-bit learning state. A run of entries is stored as 16-bit integers q and one float scale: the
// value is q x scale. Regrets are signed, q in [-32767, 32767] with scale = max|R| / 32767, and
// carry one scale per action row and block of kRegretScaleBlock hands: regrets of one row span
// many orders of magnitude (a hand facing an all-in can lose the whole stack while its neighbours
// move by cents), and one scale per row would leave the small ones a handful of steps, enough to
// slow convergence measurably. Strategy sums are not negative, q in [0, 65535] with scale = max S /
// 65535, one scale per action row (a hand's sums stay within its share of the same discounted
// total, so a row's entries are of one magnitude). The scale follows its run's largest magnitude at
// every encode, so the error of an entry is at most half a step of its run (relative 1.5e-5 of the
// regret block's largest entry, 7.6e-6 of the sum row's). Encoding rounds to nearest (ties to even)
// and clamps; a regret that would round to 0 keeps its sign as one step, because regret matching
// depends on the sign alone (a tiny positive regret must still play its action, and a hand with any
// regret is not "never reached"). Scales never go below FLT_MIN: a run of denormal or zero entries
// still decodes to normal floats or exact zeros. NaN entries encode as 0. Values are assumed finite
// and below 1e38 in magnitude.
inline constexpr float kRegretSteps = 32767.0f;
inline constexpr float kSumSteps = 65535.0f;
// Hands per regret scale; a multiple of every target's float lane count.
inline constexpr std::size_t kRegretScaleBlock = 64;
// Regret scales per action row of hands entries.
constexpr std::size_t regretScaleBlocks(std::size_t hands) noexcept {
    return (hands + kRegretScaleBlock - 1) / kRegretScaleBlock;
}

// The scale of a row and its reciprocal factor for encoding.
struct RowScale {
    float scale;    // value = q x scale
    float inverse;  // q = round(value x inverse)
};
// For a row whose largest magnitude is maxMagnitude and which has steps positive steps. Not below
// steps x FLT_MIN: the scale stays a normal float and the inverse stays finite.
inline RowScale rowScale(float maxMagnitude, float steps) noexcept {
    const float top = maxMagnitude < steps * FLT_MIN ? steps * FLT_MIN : maxMagnitude;
    return {top / steps, steps / top};
}

// Encodes n values into q and sets *scale; the scale follows their largest |value|.
void encodeRegrets(const float* values, std::int16_t* q, float* scale, std::size_t n) noexcept;
void encodeStrategySums(const float* values, std::uint16_t* q, float* scale, std::size_t n) noexcept;
// out[i] = q[i] x scale.
void decodeRegrets(const std::int16_t* q, float scale, float* out, std::size_t n) noexcept;
void decodeStrategySums(const std::uint16_t* q, float scale, float* out, std::size_t n) noexcept;

// allStrategies over 16-bit regrets (A x H) with A x regretScaleBlocks(H) scales (entry
// [a * blocks + h / kRegretScaleBlock] scales regret [a * H + h]): decodes and matches.
void allStrategies16(const std::int16_t* regrets, const float* regretScales, float* out, std::size_t actions,
                     std::size_t hands) noexcept;
// allAverageStrategies over 16-bit regrets and sums: a hand is active when any q of its regrets
// is not 0 (encoding keeps non-zero regrets non-zero).
void allAverageStrategies16(const std::int16_t* regrets, const std::uint16_t* sums, const float* sumScales, float* out,
                            std::size_t actions, std::size_t hands) noexcept;
// Per action row and block of hands: decode, R <- R x (R > 0 ? alpha : beta) + instant (multiply,
// then add), re-scale and encode. regretScales has A x regretScaleBlocks(H) entries, updated.
void updateAllRegrets16(std::int16_t* regrets, float* regretScales, const float* instant, std::size_t actions,
                        std::size_t hands, const DiscountParams& d) noexcept;
// Per action row: decode, S <- gamma x S + strategy (multiply, then add), re-scale and encode.
void updateAllStrategySums16(std::uint16_t* sums, float* sumScales, const float* strategy, std::size_t actions,
                             std::size_t hands, const DiscountParams& d) noexcept;

}  // namespace Kestrune::Kernels
