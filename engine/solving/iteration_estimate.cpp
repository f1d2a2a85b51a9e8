/*
 * Fits a stretched exponential to the measured points and reads off the iteration count at a
 * target exploitability, then turns a count into remaining time. The residual functor gives Eigen
 * the errors at the current parameters, and NumericalDiff derives the Jacobian from it. Results
 * that do not fit an unsigned 64-bit count are answered with 0, which remainingSeconds turns into
 * no time left.
 */
#include "engine/solving/iteration_estimate.h"

#include <cmath>
#include <limits>

#include <Eigen/Core>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

namespace Kestrune {
namespace {

struct StretchedExpResiduals {
    using Scalar = double;
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

    // Holds references to the caller's vectors, so copies of the functor stay cheap but must not
    // outlive the histories.
    StretchedExpFunctor points;

    int inputs() const { return 3; }
    int values() const { return static_cast<int>(points.x.size()); }

    int operator()(const Eigen::VectorXd& p, Eigen::VectorXd& residuals) const {
        for (int i = 0; i < values(); ++i) {
            residuals[i] = points.y[i] - p[0] * std::exp(-std::pow(points.x[i] / p[1], p[2]));
        }
        // Zero tells the solver to go on; a negative value would stop it.
        return 0;
    }
};

}  // namespace

std::uint64_t estimatedIterations(float target, const std::vector<double>& exploitabilityHistory,
                                  const std::vector<double>& iterationHistory) {
    Eigen::VectorXd p(3);
    p << 100.0, 1.0, 1.0;
    StretchedExpResiduals functor{{exploitabilityHistory, iterationHistory}};
    Eigen::NumericalDiff<StretchedExpResiduals, Eigen::Forward> numDiff(functor);
    Eigen::LevenbergMarquardt<Eigen::NumericalDiff<StretchedExpResiduals, Eigen::Forward>> lm(numDiff);
    lm.parameters.factor = 100;
    // Bounds the work: a fit that does not converge still ends.
    lm.parameters.maxfev = 1000;
    lm.parameters.ftol = std::sqrt(std::numeric_limits<double>::epsilon());
    lm.parameters.xtol = 1e-10;
    lm.parameters.gtol = 0;
    lm.parameters.epsfcn = 0;
    Eigen::LevenbergMarquardtSpace::Status status = lm.minimizeInit(p);
    // With fewer points than the three parameters Eigen reports improper input, and p keeps the
    // initial guess.
    if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
        do {
            status = lm.minimizeOneStep(p);
        } while (status == Eigen::LevenbergMarquardtSpace::Running);
    }
    const double modelled = p[0] * std::exp(-std::pow(static_cast<double>(target) / p[1], p[2]));
    // Written as a negated comparison so that NaN is caught too, for instance from a negative base
    // in pow. The limit lies just under 2^64, which keeps the cast below in range.
    if (!(modelled > 0) || !std::isfinite(modelled) || modelled >= 1.8e19) return 0;
    // Truncates before inflating: 36.79 with a last iteration of 10 gives 36 * 1.2 = 43.2,
    // returned as 43.
    const double inflated = (2.0 / iterationHistory.back() + 1.0) * static_cast<double>(static_cast<std::uint64_t>(modelled));
    // Checked again because the factor can push the value past the limit, or be infinite when the
    // last iteration is 0.
    if (!(inflated > 0) || !std::isfinite(inflated) || inflated >= 1.8e19) return 0;
    return static_cast<std::uint64_t>(inflated);
}

double remainingSeconds(double secondsPerIteration, std::uint64_t estimatedTotal, std::uint64_t iteration) noexcept {
    const std::uint64_t planned = estimatedTotal + estimatedTotal % 10;
    // The subtraction below is unsigned and would wrap to a huge count without this test.
    if (planned <= iteration) return 0;
    return secondsPerIteration * static_cast<double>(planned - iteration);
}

}  // namespace Kestrune
