#include "engine/solving/cfr_kernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Kestrune::Kernels {

// Regret matching per hand: negative regrets count as 0 and the rest are divided by their sum.
// Regrets 3, -1, 1 give 0.75, 0, 0.25; with none positive, each of the three actions gets 1/3.
void allStrategies(const float* regrets, float* out, std::size_t actions, std::size_t hands) noexcept {
    const float uniform = 1.0f / static_cast<float>(actions);
    for (std::size_t h = 0; h < hands; ++h) {
        // A NaN regret counts as 0, as in the vector form.
        const auto positive = [](float r) { return r > 0 ? r : 0.0f; };
        float sum = 0;
        for (std::size_t a = 0; a < actions; ++a) sum += positive(regrets[a * hands + h]);
        if (sum != 0) {
            for (std::size_t a = 0; a < actions; ++a) out[a * hands + h] = positive(regrets[a * hands + h]) / sum;
        } else {
            for (std::size_t a = 0; a < actions; ++a) out[a * hands + h] = uniform;
        }
    }
}

// Normalises each hand's strategy sums over the actions. A hand is written only if it has a
// non-zero regret and a positive total; other hands keep what out held on entry, unless the
// uniform fill at the end replaces the whole table.
void allAverageStrategies(const float* regrets, const float* sums, float* out, std::size_t actions,
                          std::size_t hands) noexcept {
    // Row-wise passes (contiguous, vectorisable) into per-hand scratch; hands never exceed 1326.
    constexpr std::size_t kBlock = 1326;
    float totals[kBlock];
    bool active[kBlock];
    bool noPositive = true;
    for (std::size_t first = 0; first < hands; first += kBlock) {
        const std::size_t n = std::min(kBlock, hands - first);
        std::fill(totals, totals + n, 0.0f);
        std::fill(active, active + n, false);
        for (std::size_t a = 0; a < actions; ++a) {
            const float* r = regrets + a * hands + first;
            const float* s = sums + a * hands + first;
            for (std::size_t h = 0; h < n; ++h) {
                active[h] = active[h] || r[h] != 0;
                totals[h] += s[h];
            }
        }
        for (std::size_t a = 0; a < actions; ++a) {
            const float* s = sums + a * hands + first;
            float* o = out + a * hands + first;
            for (std::size_t h = 0; h < n; ++h) {
                if (active[h] && totals[h] > 0) o[h] = s[h] / totals[h];
                // Gathered over all hands and blocks, so a single positive probability anywhere
                // prevents the uniform fill.
                noPositive = noPositive && !(active[h] && o[h] > 0);
            }
        }
    }
    if (noPositive) std::fill(out, out + actions * hands, 1.0f / static_cast<float>(actions));
}

// Discounts the old regret by its sign, then adds the new one at full weight. With alpha 0.5, a
// regret of 8 and an instant regret of 3 become 7.
void updateAllRegrets(float* regrets, const float* instant, std::size_t n, const DiscountParams& d) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        float r = regrets[i];
        if (r > 0) r *= d.alpha;
        else if (r < 0) r *= d.beta;
        regrets[i] = r + instant[i];
    }
}

void updateAllStrategySums(float* sums, const float* strategy, std::size_t n, const DiscountParams& d) noexcept {
    for (std::size_t i = 0; i < n; ++i) sums[i] = d.gamma * sums[i] + strategy[i];
}

// Takes the strategy row of one action and gives the reach below that action, so it runs once per
// child.
void generateNewOpponentReachProbabilities(float* out, const float* reach, const float* strategy,
                                           std::size_t hands) noexcept {
    for (std::size_t h = 0; h < hands; ++h) out[h] = reach[h] * strategy[h];
}

// One factor for all hands: hands that hold the dealt card are not zeroed here.
void generateChanceOppoProbs(float* out, const float* reach, float factor, std::size_t hands) noexcept {
    for (std::size_t h = 0; h < hands; ++h) out[h] = reach[h] * factor;
}

// perCard must have 52 entries; a null entry marks a card without values and adds nothing.
void generateBestResponseUtils(float* out, const float* const* perCard, std::size_t hands) noexcept {
    for (int c = 0; c < 52; ++c) {
        const float* values = perCard[c];
        if (values == nullptr) continue;
        for (std::size_t h = 0; h < hands; ++h) out[h] += values[h];
    }
}

// Weights each child's values by the traverser's own probability of that action and adds them to
// out.
void generateTraverserPayOff(float* out, const float* strategy, const float* const* childValues, std::size_t actions,
                             std::size_t hands) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        const float* s = strategy + a * hands;
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[h] += s[h] * v[h];
    }
}

// A plain sum without strategy weights: the acting player's probabilities are already in the reach
// passed down by generateNewOpponentReachProbabilities.
void generateOpponentPayOff(float* out, const float* const* childValues, std::size_t actions,
                            std::size_t hands) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[h] += v[h];
    }
}

// nodeValue must be complete before this runs. Child values 5 and 1 played half and half give a
// node value of 3 and regrets 2 and -2.
void generateRegrets(float* out, const float* const* childValues, const float* nodeValue, std::size_t actions,
                     std::size_t hands) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[a * hands + h] = v[h] - nodeValue[h];
    }
}

void maxOverActions(float* out, const float* const* childValues, std::size_t actions,
                               std::size_t hands) noexcept {
    // Starting from 0 would be wrong for hands whose values are all negative.
    for (std::size_t h = 0; h < hands; ++h) out[h] = std::numeric_limits<float>::lowest();
    for (std::size_t a = 0; a < actions; ++a) {
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[h] = std::max(out[h], v[h]);
    }
}

namespace {

// The largest |value| of a row; NaN entries are skipped.
float maxMagnitude(const float* values, std::size_t n) noexcept {
    float m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = std::fabs(values[i]);
        if (a > m) m = a;
    }
    return m;
}

// Non-zero values that round to 0 become 1 or -1, which keeps their sign and lets
// allAverageStrategies16 still see the hand as active. With inverse 2, 0.1 scales to 0.2, rounds
// to 0 and is stored as 1.
std::int16_t encodeRegret(float value, float inverse) noexcept {
    float r = std::nearbyint(value * inverse);
    if (r != r) r = 0;
    if (r == 0 && value > 0) r = 1;
    if (r == 0 && value < 0) r = -1;
    // Keeps the cast in range even if the scaled value rounds past the last step.
    r = std::min(std::max(r, -kRegretSteps), kRegretSteps);
    return static_cast<std::int16_t>(r);
}

// Unlike regrets, small sums may round to 0, and negative values clamp to 0 because the storage is
// unsigned.
std::uint16_t encodeSum(float value, float inverse) noexcept {
    float r = std::nearbyint(value * inverse);
    if (r != r) r = 0;
    r = std::min(std::max(r, 0.0f), kSumSteps);
    return static_cast<std::uint16_t>(r);
}

// Zero takes the beta branch, which changes nothing for a finite beta. Both passes of
// updateAllRegrets16 call this, so the measured maximum matches the values encoded.
float discountedRegret(float r, float instant, const DiscountParams& d) noexcept {
    const float factor = r > 0 ? d.alpha : d.beta;
    const float discounted = r * factor;
    return discounted + instant;
}

}  // namespace

// Writes one scale for all n values, so for the layout allStrategies16 reads, a call must stay
// within one scale block.
void encodeRegrets(const float* values, std::int16_t* q, float* scale, std::size_t n) noexcept {
    const RowScale s = rowScale(maxMagnitude(values, n), kRegretSteps);
    for (std::size_t i = 0; i < n; ++i) q[i] = encodeRegret(values[i], s.inverse);
    *scale = s.scale;
}

void encodeStrategySums(const float* values, std::uint16_t* q, float* scale, std::size_t n) noexcept {
    const RowScale s = rowScale(maxMagnitude(values, n), kSumSteps);
    for (std::size_t i = 0; i < n; ++i) q[i] = encodeSum(values[i], s.inverse);
    *scale = s.scale;
}

// A decoded value is within about half a step of the original, or under one step for tiny regrets
// lifted to 1 or -1.
void decodeRegrets(const std::int16_t* q, float scale, float* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(q[i]) * scale;
}

void decodeStrategySums(const std::uint16_t* q, float scale, float* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(q[i]) * scale;
}

void allStrategies16(const std::int16_t* regrets, const float* regretScales, float* out, std::size_t actions,
                     std::size_t hands) noexcept {
    const float uniform = 1.0f / static_cast<float>(actions);
    const std::size_t blocks = regretScaleBlocks(hands);
    const auto positive = [&](std::size_t a, std::size_t h) {
        // Scales differ between actions, so the raw integers cannot be compared or summed
        // directly. If the hands span 3 blocks, the scales of action 2 start at entry 6.
        const float r = static_cast<float>(regrets[a * hands + h]) * regretScales[a * blocks + h / kRegretScaleBlock];
        return r > 0 ? r : 0.0f;
    };
    for (std::size_t h = 0; h < hands; ++h) {
        float sum = 0;
        for (std::size_t a = 0; a < actions; ++a) sum += positive(a, h);
        for (std::size_t a = 0; a < actions; ++a) out[a * hands + h] = sum > 0 ? positive(a, h) / sum : uniform;
    }
}

// Same rules as allAverageStrategies, including the entries left untouched. Regret scales are not
// needed because only zero or non-zero matters; sums have one scale per action.
void allAverageStrategies16(const std::int16_t* regrets, const std::uint16_t* sums, const float* sumScales, float* out,
                            std::size_t actions, std::size_t hands) noexcept {
    bool noPositive = true;
    for (std::size_t h = 0; h < hands; ++h) {
        bool active = false;
        float total = 0;
        for (std::size_t a = 0; a < actions; ++a) {
            active = active || regrets[a * hands + h] != 0;
            total += static_cast<float>(sums[a * hands + h]) * sumScales[a];
        }
        for (std::size_t a = 0; a < actions; ++a) {
            float& o = out[a * hands + h];
            if (active && total > 0) o = static_cast<float>(sums[a * hands + h]) * sumScales[a] / total;
            noPositive = noPositive && !(active && o > 0);
        }
    }
    if (noPositive) std::fill(out, out + actions * hands, 1.0f / static_cast<float>(actions));
}

void updateAllRegrets16(std::int16_t* regrets, float* regretScales, const float* instant, std::size_t actions,
                        std::size_t hands, const DiscountParams& d) noexcept {
    const std::size_t blocks = regretScaleBlocks(hands);
    for (std::size_t a = 0; a < actions; ++a) {
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t first = b * kRegretScaleBlock;
            // The last block may be shorter than the others.
            const std::size_t n = std::min(kRegretScaleBlock, hands - first);
            std::int16_t* q = regrets + a * hands + first;
            const float* add = instant + a * hands + first;
            float& scale = regretScales[a * blocks + b];
            float m = 0;
            // The first pass only measures the new maximum; the integers must stay unchanged, as
            // the second pass decodes them again.
            for (std::size_t h = 0; h < n; ++h) {
                const float v = std::fabs(discountedRegret(static_cast<float>(q[h]) * scale, add[h], d));
                if (v > m) m = v;
            }
            const RowScale s = rowScale(m, kRegretSteps);
            for (std::size_t h = 0; h < n; ++h) {
                q[h] = encodeRegret(discountedRegret(static_cast<float>(q[h]) * scale, add[h], d), s.inverse);
            }
            // Stored last, because scale is a reference and both passes decode with the old value.
            scale = s.scale;
        }
    }
}

void updateAllStrategySums16(std::uint16_t* sums, float* sumScales, const float* strategy, std::size_t actions,
                             std::size_t hands, const DiscountParams& d) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        std::uint16_t* q = sums + a * hands;
        const float* add = strategy + a * hands;
        const float scale = sumScales[a];
        // Reads the stored integer on each call, so q[h] may be overwritten only once its new
        // value is computed. With gamma 0.5, 100 at scale 0.02 is 2, halves to 1, and adding 0.5
        // gives 1.5.
        const auto next = [&](std::size_t h) {
            const float discounted = d.gamma * (static_cast<float>(q[h]) * scale);
            return discounted + add[h];
        };
        float m = 0;
        for (std::size_t h = 0; h < hands; ++h) {
            const float v = std::fabs(next(h));
            if (v > m) m = v;
        }
        // The scale follows the new maximum each time, so growing sums do not overflow the 16
        // bits.
        const RowScale s = rowScale(m, kSumSteps);
        for (std::size_t h = 0; h < hands; ++h) q[h] = encodeSum(next(h), s.inverse);
        sumScales[a] = s.scale;
    }
}

}  // namespace Kestrune::Kernels
