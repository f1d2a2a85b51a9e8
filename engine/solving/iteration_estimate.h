// How many iterations a solve still needs: a stretched exponential, iterations ~ a * exp(-(x / b)^c),
// fitted to the (exploitability, iteration) points measured so far.
#pragma once

#include <cstdint>
#include <vector>

namespace Kestrune {

// Least-squares functor over the points: residual_i = y_i - a * exp(-(x_i / b)^c).
struct StretchedExpFunctor {
    const std::vector<double>& x;  // exploitability history
    const std::vector<double>& y;  // iteration history
};

// Iterations at which the model reaches target, fitted by Levenberg-Marquardt (forward
// differences) from the guess (100, 1, 1), times 1 + 2 / t_last. With fewer than three points the
// guess is used as it is. Requires non-empty histories of equal length. Answers 0 when the model
// gives no finite positive count.
std::uint64_t estimatedIterations(float target, const std::vector<double>& exploitabilityHistory,
                                  const std::vector<double>& iterationHistory);

// Seconds still needed: secondsPerIteration * (est + est mod 10 - t), never negative: 0 when the
// model's count is already behind t.
double remainingSeconds(double secondsPerIteration, std::uint64_t estimatedTotal, std::uint64_t iteration) noexcept;

}  // namespace Kestrune
