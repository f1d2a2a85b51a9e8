#include "engine/solving/vector_kernels.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

// Compiles this file once per Highway target; each pass defines the kernel bodies in that target's
// namespace (Kestrune::N_AVX3, Kestrune::N_SCALAR, ...).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/solving/vector_kernels.cpp"
#include <hwy/foreach_target.h>  // must precede highway.h

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace Kestrune {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Per-hand arrays never exceed one entry per two-card combination.
constexpr std::size_t kMaxHands = 1326;

// Calls body(d, i) for i = 0, L, 2L, ... while i + L <= n with full vectors of L lanes, then
// body(d1, i) for each of the n mod L elements left with one-lane vectors of the same target, so
// the tail uses the very same operations and nothing past n is touched.
template <class Body>
HWY_INLINE void forEachVector(std::size_t n, const Body& body) {
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 1> d1;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) body(d, i);
    for (; i < n; ++i) body(d1, i);
}

// One pass over the hands: each vector of hands reads its A regrets, sums their positive parts in
// action order and writes the A shares (rereading the regrets while they are in the first-level
// cache), so the output is written once and no per-hand scratch is needed.
void allStrategies(const float* regrets, float* out, std::size_t actions, std::size_t hands) {
    if (actions == 0) return;
    const float uniform = 1.0f / static_cast<float>(actions);
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        // Not Max: its result for a NaN operand differs between targets; NaN > 0 is false.
        const auto positive = [&](std::size_t a) HWY_ATTR {
            const auto v = hn::LoadU(d, regrets + a * hands + i);
            return hn::IfThenElseZero(hn::Gt(v, hn::Zero(d)), v);
        };
        auto sum = hn::Zero(d);
        for (std::size_t a = 0; a < actions; ++a) sum = hn::Add(sum, positive(a));
        const auto share = hn::Gt(sum, hn::Zero(d));
        for (std::size_t a = 0; a < actions; ++a) {
            hn::StoreU(hn::IfThenElse(share, hn::Div(positive(a), sum), hn::Set(d, uniform)), d, out + a * hands + i);
        }
    });
}

// Average strategy from the strategy sums, one pass over the hands as in allStrategies. A hand
// whose regrets are all exactly 0, or whose sums total 0 or less, keeps its output entries.
void allAverageStrategies(const float* regrets, const float* sums, float* out, std::size_t actions,
                          std::size_t hands) {
    if (actions == 0) return;
    bool positiveSeen = false;
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        const auto zero = hn::Zero(d);
        auto total = zero;
        auto nonZeroRegrets = zero;  // how many of the hand's regrets are not 0 (a NaN counts)
        for (std::size_t a = 0; a < actions; ++a) {
            total = hn::Add(total, hn::LoadU(d, sums + a * hands + i));
            const auto r = hn::LoadU(d, regrets + a * hands + i);
            nonZeroRegrets = hn::Add(nonZeroRegrets, hn::IfThenElseZero(hn::Ne(r, zero), hn::Set(d, 1.0f)));
        }
        const auto active = hn::Gt(nonZeroRegrets, zero);
        const auto write = hn::Gt(hn::IfThenElseZero(active, total), zero);
        for (std::size_t a = 0; a < actions; ++a) {
            float* o = out + a * hands + i;
            const auto value = hn::IfThenElse(write, hn::Div(hn::LoadU(d, sums + a * hands + i), total), hn::LoadU(d, o));
            hn::StoreU(value, d, o);
            if (!hn::AllFalse(d, hn::Gt(hn::IfThenElseZero(active, value), zero))) positiveSeen = true;
        }
    });
    if (!positiveSeen) std::fill(out, out + actions * hands, 1.0f / static_cast<float>(actions));
}

// The factors are copied first: stores through the float arrays could alias params.
void updateAllRegrets(float* regrets, const float* instant, std::size_t n, const DiscountParams& params) {
    const float alpha = params.alpha;
    const float beta = params.beta;
    forEachVector(n, [&](auto d, std::size_t i) HWY_ATTR {
        const auto r = hn::LoadU(d, regrets + i);
        const auto factor = hn::IfThenElse(hn::Gt(r, hn::Zero(d)), hn::Set(d, alpha), hn::Set(d, beta));
        hn::StoreU(hn::MulAdd(r, factor, hn::LoadU(d, instant + i)), d, regrets + i);
    });
}

void updateAllStrategySums(float* sums, const float* strategy, std::size_t n, const DiscountParams& params) {
    const float gamma = params.gamma;
    forEachVector(n, [&](auto d, std::size_t i) HWY_ATTR {
        const auto s = hn::LoadU(d, sums + i);
        hn::StoreU(hn::MulAdd(hn::Set(d, gamma), s, hn::LoadU(d, strategy + i)), d, sums + i);
    });
}

void generateNewOpponentReachProbabilities(float* out, const float* reach, const float* strategy, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        hn::StoreU(hn::Mul(hn::LoadU(d, reach + i), hn::LoadU(d, strategy + i)), d, out + i);
    });
}

void generateChanceOppoProbs(float* out, const float* reach, float factor, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        hn::StoreU(hn::Mul(hn::LoadU(d, reach + i), hn::Set(d, factor)), d, out + i);
    });
}

void generateBestResponseUtils(float* out, const float* const* perCard, std::size_t hands) {
    for (int c = 0; c < 52; ++c) {
        const float* values = perCard[c];
        if (values == nullptr) continue;
        forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
            hn::StoreU(hn::Add(hn::LoadU(d, out + i), hn::LoadU(d, values + i)), d, out + i);
        });
    }
}

void generateTraverserPayOff(float* out, const float* strategy, const float* const* childValues, std::size_t actions,
                             std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        auto sum = hn::LoadU(d, out + i);
        for (std::size_t a = 0; a < actions; ++a) {
            sum = hn::MulAdd(hn::LoadU(d, strategy + a * hands + i), hn::LoadU(d, childValues[a] + i), sum);
        }
        hn::StoreU(sum, d, out + i);
    });
}

void generateOpponentPayOff(float* out, const float* const* childValues, std::size_t actions, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        auto sum = hn::LoadU(d, out + i);
        for (std::size_t a = 0; a < actions; ++a) sum = hn::Add(sum, hn::LoadU(d, childValues[a] + i));
        hn::StoreU(sum, d, out + i);
    });
}

void generateRegrets(float* out, const float* const* childValues, const float* nodeValue, std::size_t actions,
                     std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        const auto node = hn::LoadU(d, nodeValue + i);
        for (std::size_t a = 0; a < actions; ++a) {
            hn::StoreU(hn::Sub(hn::LoadU(d, childValues[a] + i), node), d, out + a * hands + i);
        }
    });
}

void maxOverActions(float* out, const float* const* childValues, std::size_t actions, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        auto best = hn::Set(d, std::numeric_limits<float>::lowest());
        for (std::size_t a = 0; a < actions; ++a) {
            const auto v = hn::LoadU(d, childValues[a] + i);
            // best < v ? v : best, exactly the scalar rule: a NaN v never replaces best.
            best = hn::IfThenElse(hn::Lt(best, v), v, best);
        }
        hn::StoreU(best, d, out + i);
    });
}

const char* targetName() { return hwy::TargetName(HWY_TARGET); }

std::size_t floatLanes() { return hn::Lanes(hn::ScalableTag<float>()); }

}  // namespace HWY_NAMESPACE
}  // namespace Kestrune
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Kestrune {

// One dispatch table per kernel, <kernel>HighwayDispatchTable: the choosing entry, then one entry per target.
HWY_EXPORT(allStrategies);
HWY_EXPORT(allAverageStrategies);
HWY_EXPORT(updateAllRegrets);
HWY_EXPORT(updateAllStrategySums);
HWY_EXPORT(generateNewOpponentReachProbabilities);
HWY_EXPORT(generateChanceOppoProbs);
HWY_EXPORT(generateBestResponseUtils);
HWY_EXPORT(generateTraverserPayOff);
HWY_EXPORT(generateOpponentPayOff);
HWY_EXPORT(generateRegrets);
HWY_EXPORT(maxOverActions);
HWY_EXPORT(targetName);
HWY_EXPORT(floatLanes);

void allStrategiesSIMD(const float* regrets, float* out, std::size_t actions, std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(allStrategies)(regrets, out, actions, hands);
}

void allAverageStrategiesSIMD(const float* regrets, const float* sums, float* out, std::size_t actions,
                              std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(allAverageStrategies)(regrets, sums, out, actions, hands);
}

void updateAllRegretsSIMD(float* regrets, const float* instant, std::size_t n, const DiscountParams& d) noexcept {
    HWY_DYNAMIC_DISPATCH(updateAllRegrets)(regrets, instant, n, d);
}

void updateAllStrategySumsSIMD(float* sums, const float* strategy, std::size_t n, const DiscountParams& d) noexcept {
    HWY_DYNAMIC_DISPATCH(updateAllStrategySums)(sums, strategy, n, d);
}

void generateNewOpponentReachProbabilitiesSIMD(float* out, const float* reach, const float* strategy,
                                               std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(generateNewOpponentReachProbabilities)(out, reach, strategy, hands);
}

void generateChanceOppoProbsSIMD(float* out, const float* reach, float factor, std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(generateChanceOppoProbs)(out, reach, factor, hands);
}

void generateBestResponseUtilsSIMD(float* out, const float* const* perCard, std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(generateBestResponseUtils)(out, perCard, hands);
}

void generateTraverserPayOffSIMD(float* out, const float* strategy, const float* const* childValues,
                                 std::size_t actions, std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(generateTraverserPayOff)(out, strategy, childValues, actions, hands);
}

void generateOpponentPayOffSIMD(float* out, const float* const* childValues, std::size_t actions,
                                std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(generateOpponentPayOff)(out, childValues, actions, hands);
}

void generateRegretsSIMD(float* out, const float* const* childValues, const float* nodeValue, std::size_t actions,
                         std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(generateRegrets)(out, childValues, nodeValue, actions, hands);
}

void maxOverActionsSIMD(float* out, const float* const* childValues, std::size_t actions,
                        std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(maxOverActions)(out, childValues, actions, hands);
}

namespace detail {

std::vector<std::int64_t> vectorTargets() { return hwy::SupportedAndGeneratedTargets(); }

const char* vectorTargetName() { return HWY_DYNAMIC_DISPATCH(targetName)(); }

std::size_t vectorFloatLanes() { return HWY_DYNAMIC_DISPATCH(floatLanes)(); }

// Changing the mock only clears the chosen target (the next call would choose again); updating it
// here makes the new choice take effect at once, whatever the library version does.
ForcedVectorTarget::ForcedVectorTarget(std::int64_t target) {
    const auto targets = vectorTargets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        throw std::invalid_argument("not a vector target of this build and processor");
    }
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

ForcedVectorTarget::~ForcedVectorTarget() {
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

}  // namespace detail

}  // namespace Kestrune
#endif  // HWY_ONCE
