// Discounted-CFR factors for one iteration (Brown & Sandholm, "Solving Imperfect-Information Games
// via Discounted Regret Minimization", with alpha = 1.5, beta = 0.5 and a gamma schedule that
// restarts the averages at powers of four).
#pragma once

#include <cmath>
#include <cstdint>

namespace Kestrune {

struct DiscountParams {
    float alpha = 0;  // multiplier of positive cumulative regrets
    float beta = 0;   // multiplier of negative cumulative regrets
    float gamma = 0;  // multiplier of the strategy sums before the current strategy is added
};

// Factors for iteration t (iterations completed before this one). Computed in double, stored as float.
inline DiscountParams discountParamsFor(std::uint64_t iteration) noexcept {
    const auto t = static_cast<std::uint32_t>(iteration);
    const double a = static_cast<double>(t > 1 ? t : 1) - 1.0;
    const double aPow = a * std::sqrt(a);
    std::uint64_t p = 0;
    if (t > 0) {
        p = 1;
        while (p * 4 <= t) p *= 4;
    }
    const double u = static_cast<double>(t - p);
    const double g = u / (u + 1.0);
    return {static_cast<float>(aPow / (aPow + 1.0)), 0.5f, static_cast<float>(g * g * g)};
}

}  // namespace Kestrune
