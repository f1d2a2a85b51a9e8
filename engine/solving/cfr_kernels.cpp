#include "engine/solving/cfr_kernels.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace Kestrune::Kernels {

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
                noPositive = noPositive && !(active[h] && o[h] > 0);
            }
        }
    }
    if (noPositive) std::fill(out, out + actions * hands, 1.0f / static_cast<float>(actions));
}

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

void generateNewOpponentReachProbabilities(float* out, const float* reach, const float* strategy,
                                           std::size_t hands) noexcept {
    for (std::size_t h = 0; h < hands; ++h) out[h] = reach[h] * strategy[h];
}

void generateChanceOppoProbs(float* out, const float* reach, float factor, std::size_t hands) noexcept {
    for (std::size_t h = 0; h < hands; ++h) out[h] = reach[h] * factor;
}

void generateBestResponseUtils(float* out, const float* const* perCard, std::size_t hands) noexcept {
    for (int c = 0; c < 52; ++c) {
        const float* values = perCard[c];
        if (values == nullptr) continue;
        for (std::size_t h = 0; h < hands; ++h) out[h] += values[h];
    }
}

void generateTraverserPayOff(float* out, const float* strategy, const float* const* childValues, std::size_t actions,
                             std::size_t hands) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        const float* s = strategy + a * hands;
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[h] += s[h] * v[h];
    }
}

void generateOpponentPayOff(float* out, const float* const* childValues, std::size_t actions,
                            std::size_t hands) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[h] += v[h];
    }
}

void generateRegrets(float* out, const float* const* childValues, const float* nodeValue, std::size_t actions,
                     std::size_t hands) noexcept {
    for (std::size_t a = 0; a < actions; ++a) {
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[a * hands + h] = v[h] - nodeValue[h];
    }
}

void maxOverActions(float* out, const float* const* childValues, std::size_t actions,
                               std::size_t hands) noexcept {
    for (std::size_t h = 0; h < hands; ++h) out[h] = std::numeric_limits<float>::lowest();
    for (std::size_t a = 0; a < actions; ++a) {
        const float* v = childValues[a];
        for (std::size_t h = 0; h < hands; ++h) out[h] = std::max(out[h], v[h]);
    }
}

std::uint16_t toBfloat16(float value) noexcept {
    const auto x = std::bit_cast<std::uint32_t>(value);
    return static_cast<std::uint16_t>((x + 0x7FFFu + ((x >> 16) & 1u)) >> 16);
}

float fromBfloat16(std::uint16_t bits) noexcept { return std::bit_cast<float>(static_cast<std::uint32_t>(bits) << 16); }

}  // namespace Kestrune::Kernels
