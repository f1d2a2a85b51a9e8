#include "engine/solving/vector_kernels.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/discount_params.h"

namespace Kestrune {
namespace {

// Lengths around every vector width of the targets (4, 8 and 16 lanes, and 1 for the scalar
// fallback), a full range of 1326 hands and one past a full range, and more than two full ranges.
const std::vector<std::size_t> kLengths = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 35, 1325, 1326, 2659};

// A length with full 16-lane vectors and a tail, for the closed-form cases.
constexpr std::size_t kPatternLength = 35;

// Lies far outside the [-8, 8] range of the random values and is exact in float, so
// outsideUntouched can compare with plain inequality.
constexpr float kSentinel = -12345.5f;
// Floats checked on each side of an output: more than one 512-bit vector.
constexpr std::size_t kGuard = 20;

// A float array deliberately off vector alignment (one float past the allocator's alignment).
// Inputs end exactly at the allocation, so an address sanitizer catches any read past the end;
// outputs are surrounded by sentinels, so any write outside them shows.
class Buffer {
public:
    // One float in front, none behind: the last value is the last float of the allocation. For an
    // empty input, data() is the end pointer and must not be read.
    static Buffer input(const std::vector<float>& values) { return Buffer(values, 1, 0); }
    // The front is 21 floats, or 84 bytes, which is 4 past a multiple of 16. The extra float keeps
    // the output misaligned just as the inputs are, with at least kGuard sentinels on both sides.
    static Buffer output(const std::vector<float>& values) { return Buffer(values, kGuard + 1, kGuard); }

    // The pointer survives a move of the Buffer, since a moved vector keeps its heap block, but a
    // copy has storage of its own. Code that collects these pointers depends on that.
    float* data() { return m_storage.data() + m_front; }
    const float* data() const { return m_storage.data() + m_front; }
    std::vector<float> values() const { return {data(), data() + m_size}; }

    bool outsideUntouched() const {
        for (std::size_t i = 0; i < m_storage.size(); ++i) {
            const bool inside = i >= m_front && i < m_front + m_size;
            if (!inside && m_storage[i] != kSentinel) return false;
        }
        return true;
    }

private:
    // The whole storage is first filled with the sentinel and the values are then copied over the
    // middle part, so front and back need no separate fill.
    Buffer(const std::vector<float>& values, std::size_t front, std::size_t back)
        : m_size(values.size()), m_front(front), m_storage(front + values.size() + back, kSentinel) {
        std::copy(values.begin(), values.end(), m_storage.begin() + static_cast<std::ptrdiff_t>(front));
    }

    std::size_t m_size;
    std::size_t m_front;
    std::vector<float> m_storage;
};

// Values in [-8, 8], about one in six exactly zero.
std::vector<float> randomValues(std::mt19937& rng, std::size_t n) {
    std::uniform_real_distribution<float> value(-8.0f, 8.0f);
    std::uniform_int_distribution<int> zero(0, 5);
    std::vector<float> v(n);
    // Exact zeros matter because the kernels branch on the sign: a regret of 0 is not positive,
    // and a hand whose regrets are all 0 is inactive for the average strategy. A continuous
    // distribution would practically never give them.
    for (float& x : v) x = zero(rng) == 0 ? 0.0f : value(rng);
    return v;
}

// Equal entry by entry, or within tolerance[i] where a tolerance is given (fused multiply-adds).
void expectMatches(const std::vector<float>& expected, const std::vector<float>& actual,
                   const std::vector<float>& tolerance = {}) {
    // A fatal assertion ends just this helper, not the calling test. It has to come first, as the
    // loop indexes both vectors by the expected size.
    ASSERT_EQ(expected.size(), actual.size());
    std::size_t mismatches = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A NaN on either side counts as a mismatch in both branches, because == and <= are false
        // for it; even two NaNs do not match. Zeros of different sign do match. An empty tolerance
        // means exact comparison.
        const bool ok = tolerance.empty() ? expected[i] == actual[i]
                                          : std::fabs(expected[i] - actual[i]) <= tolerance[i];
        if (ok) continue;
        ++mismatches;
        if (!first) first = i;
    }
    if (first) {
        // One failure is reported per call, with the count and the first index. That index shows
        // whether the fault lies in the vector part or the tail: at n = 35 with 16 lanes, the tail
        // starts at 32.
        ADD_FAILURE() << mismatches << " mismatches; first at " << *first << ": expected " << expected[*first]
                      << ", got " << actual[*first];
    }
}

// A fused multiply-add differs from a separate multiply and add by the rounding of the terms:
// allow a few units of FLT_EPSILON of the sum of the terms' magnitudes.
float fusedTolerance(float termMagnitudes) { return 8 * FLT_EPSILON * termMagnitudes; }

// Every test runs once per target compiled in and supported by this processor, forced by name as
// KESTRUNE_TARGET forces it.
class VectorKernels : public testing::TestWithParam<std::int64_t> {
protected:
    void SetUp() override { forceKernelTarget(detail::kernelTargetName(GetParam())); }
    void TearDown() override { forceKernelTarget(""); }

    // The framework builds a new fixture for each test and parameter, so the generator restarts
    // from the same seed and all targets see the same inputs. A failure on a single target
    // therefore points to that target's code.
    std::mt19937 m_rng{20240611};
};

// The list is computed at run time, so the set of tests depends on the processor. The target's
// name becomes the suffix of the test name, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryTarget, VectorKernels, testing::ValuesIn(detail::vectorTargets()),
                         [](const testing::TestParamInfo<std::int64_t>& info) {
                             return std::string(hwy::TargetName(info.param));
                         });

// The other parameterized tests rest on this one: if forcing had no effect, they would all run the
// same target and still pass. One lane is allowed because the scalar fallback has no wider vector.
TEST_P(VectorKernels, DispatchRunsTheForcedTarget) {
    EXPECT_STREQ(detail::vectorTargetName(), hwy::TargetName(GetParam()));
    EXPECT_GE(detail::vectorFloatLanes(), 1u);
}

TEST_P(VectorKernels, UpdateAllRegretsMatchesScalarForm) {
    // t = 0: alpha 0 wipes positive regrets; t = 100: alpha and beta far apart.
    for (const std::uint64_t t : {0u, 2u, 100u}) {
        const DiscountParams d = discountParamsFor(t);
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE("t " + std::to_string(t) + ", n " + std::to_string(n));
            const auto regrets = randomValues(m_rng, n);
            const Buffer instant = Buffer::input(randomValues(m_rng, n));
            // The kernel updates in place, so each form gets its own copy of the same starting
            // regrets, and the untouched original remains for the tolerance below.
            auto expected = regrets;
            Kernels::updateAllRegrets(expected.data(), instant.data(), n, d);
            Buffer actual = Buffer::output(regrets);
            updateAllRegretsSIMD(actual.data(), instant.data(), n, d);

            std::vector<float> tolerance(n);
            for (std::size_t i = 0; i < n; ++i) {
                const float factor = regrets[i] > 0 ? d.alpha : d.beta;
                // The bound follows the size of the terms, not of the result, because they may
                // cancel. With regret 4, factor 0.75 and instant -3 the result is 0, yet the terms
                // add up to 6 and allow about 5.7e-6; a bound relative to the result would allow
                // nothing.
                tolerance[i] = fusedTolerance(std::fabs(regrets[i] * factor) + std::fabs(instant.data()[i]));
            }
            expectMatches(expected, actual.values(), tolerance);
            EXPECT_TRUE(actual.outsideUntouched());
        }
    }
}

TEST_P(VectorKernels, UpdateAllRegretsDiscountsBySign) {
    struct Case {
        float regret, instant, alpha, beta, expected;
    };
    // The results are small binary fractions, so they are exact with or without fusing and need no
    // tolerance. The first two cases have equal factors and check the arithmetic alone. The next
    // two tell the factors apart: 4 * 0.75 + 1 is 4, where beta would give 2, and -4 * 0.25 + 1 is
    // 0, where alpha would give -2.
    const std::vector<Case> cases = {{-4, 1, 0.5f, 0.5f, -1}, {4, 1, 0.5f, 0.5f, 3}, {4, 1, 0.75f, 0.25f, 4},
                                     {-4, 1, 0.75f, 0.25f, 0}, {0, 1, 0.75f, 0.25f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("R " + std::to_string(c.regret) + ", alpha " + std::to_string(c.alpha) + ", beta " +
                     std::to_string(c.beta));
        Buffer regrets = Buffer::output(std::vector<float>(kPatternLength, c.regret));
        const Buffer instant = Buffer::input(std::vector<float>(kPatternLength, c.instant));
        // The third field is 0 because the regret update uses just the first two factors.
        updateAllRegretsSIMD(regrets.data(), instant.data(), kPatternLength, DiscountParams{c.alpha, c.beta, 0});
        expectMatches(std::vector<float>(kPatternLength, c.expected), regrets.values());
    }
}

TEST_P(VectorKernels, UpdateAllStrategySumsMatchesScalarForm) {
    // t = 4 restarts the sums (gamma 0).
    for (const std::uint64_t t : {2u, 4u, 100u}) {
        const DiscountParams d = discountParamsFor(t);
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE("t " + std::to_string(t) + ", n " + std::to_string(n));
            const auto sums = randomValues(m_rng, n);
            const Buffer strategy = Buffer::input(randomValues(m_rng, n));
            auto expected = sums;
            Kernels::updateAllStrategySums(expected.data(), strategy.data(), n, d);
            Buffer actual = Buffer::output(sums);
            updateAllStrategySumsSIMD(actual.data(), strategy.data(), n, d);

            std::vector<float> tolerance(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Same bound as for the regrets, with gamma as the single factor. When gamma is 0
                // the first term vanishes and the tolerance rests on the strategy value alone.
                tolerance[i] = fusedTolerance(std::fabs(d.gamma * sums[i]) + std::fabs(strategy.data()[i]));
            }
            expectMatches(expected, actual.values(), tolerance);
            EXPECT_TRUE(actual.outsideUntouched());
        }
    }
}

// Each output entry is a single product with no addition to fuse, so there is one rounding in both
// forms and the comparison can be exact. The cases share one signature to run through the same
// loop.
TEST_P(VectorKernels, PerHandProductsMatchScalarFormExactly) {
    using Kernel = std::function<void(float* out, const float* x, const float* y, std::size_t n)>;
    struct Case {
        const char* name;
        Kernel scalar, simd;
    };
    const std::vector<Case> cases = {
        {"generateNewOpponentReachProbabilities", Kernels::generateNewOpponentReachProbabilities,
         generateNewOpponentReachProbabilitiesSIMD},
        {"generateChanceOppoProbs",
         [](float* out, const float* x, const float*, std::size_t n) {
             Kernels::generateChanceOppoProbs(out, x, 1.0f / 45, n);
         },
         [](float* out, const float* x, const float*, std::size_t n) {
             generateChanceOppoProbsSIMD(out, x, 1.0f / 45, n);
         }},
    };
    for (const Case& c : cases) {
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE(std::string(c.name) + ", n " + std::to_string(n));
            const Buffer x = Buffer::input(randomValues(m_rng, n));
            const Buffer y = Buffer::input(randomValues(m_rng, n));
            // Both outputs start from the same random values. These kernels overwrite, so one that
            // added to its output instead would give a different result.
            const auto before = randomValues(m_rng, n);
            auto expected = before;
            c.scalar(expected.data(), x.data(), y.data(), n);
            Buffer actual = Buffer::output(before);
            c.simd(actual.data(), x.data(), y.data(), n);
            expectMatches(expected, actual.values());
            EXPECT_TRUE(actual.outsideUntouched());
        }
    }
}

// Inputs of the kernels that combine a node's per-action arrays.
struct NodeInputs {
    // Members are initialized in declaration order, so perAction draws from the generator before
    // perHand, and the children come last. Changing the order of the members changes the inputs a
    // seed produces.
    NodeInputs(std::mt19937& rng, std::size_t a, std::size_t h)
        : actions(a), hands(h), perAction(Buffer::input(randomValues(rng, a * h))),
          perHand(Buffer::input(randomValues(rng, h))) {
        for (std::size_t i = 0; i < a; ++i) children.push_back(Buffer::input(randomValues(rng, h)));
        // Pointers are collected in a second pass, once the vector of children has stopped
        // growing. They refer to this object's buffers, so a copy of the struct would still point
        // into the original.
        for (const Buffer& child : children) childPointers.push_back(child.data());
    }

    std::size_t actions;
    std::size_t hands;
    Buffer perAction;  // strategy or regrets, [a * hands + h]
    Buffer perHand;    // node values
    std::vector<Buffer> children;
    std::vector<const float*> childPointers;
};

// Runs the kernels that work on a whole node through one loop. Each case adapts a kernel to the
// common signature and says how large its output is and whether rounding may differ. A kernel that
// is added here needs a terms function only if it fuses.
TEST_P(VectorKernels, NodeKernelsMatchScalarForm) {
    using Kernel = std::function<void(float* out, const NodeInputs& in)>;
    struct Case {
        const char* name;
        bool outPerAction;  // out has actions * hands entries, else hands
        Kernel scalar, simd;
        // Sum of the magnitudes of the terms of entry h for kernels with fused multiply-adds, else empty.
        std::function<float(const std::vector<float>& before, const NodeInputs& in, std::size_t h)> terms;
    };
    const std::vector<Case> cases = {
        {"allStrategies", true,
         [](float* out, const NodeInputs& in) {
             Kernels::allStrategies(in.perAction.data(), out, in.actions, in.hands);
         },
         [](float* out, const NodeInputs& in) { allStrategiesSIMD(in.perAction.data(), out, in.actions, in.hands); },
         {}},
        {"generateTraverserPayOff", false,
         [](float* out, const NodeInputs& in) {
             Kernels::generateTraverserPayOff(out, in.perAction.data(), in.childPointers.data(), in.actions,
                                              in.hands);
         },
         [](float* out, const NodeInputs& in) {
             generateTraverserPayOffSIMD(out, in.perAction.data(), in.childPointers.data(), in.actions, in.hands);
         },
         [](const std::vector<float>& before, const NodeInputs& in, std::size_t h) {
             // The output accumulates, so its earlier value is one of the terms being rounded and
             // belongs in the bound next to the products of strategy and child value.
             float sum = std::fabs(before[h]);
             for (std::size_t a = 0; a < in.actions; ++a) {
                 sum += std::fabs(in.perAction.data()[a * in.hands + h] * in.childPointers[a][h]);
             }
             return sum;
         }},
        {"generateOpponentPayOff", false,
         [](float* out, const NodeInputs& in) {
             Kernels::generateOpponentPayOff(out, in.childPointers.data(), in.actions, in.hands);
         },
         [](float* out, const NodeInputs& in) {
             generateOpponentPayOffSIMD(out, in.childPointers.data(), in.actions, in.hands);
         },
         {}},
        {"generateRegrets", true,
         [](float* out, const NodeInputs& in) {
             Kernels::generateRegrets(out, in.childPointers.data(), in.perHand.data(), in.actions, in.hands);
         },
         [](float* out, const NodeInputs& in) {
             generateRegretsSIMD(out, in.childPointers.data(), in.perHand.data(), in.actions, in.hands);
         },
         {}},
        {"maxOverActions", false,
         [](float* out, const NodeInputs& in) {
             Kernels::maxOverActions(out, in.childPointers.data(), in.actions, in.hands);
         },
         [](float* out, const NodeInputs& in) { maxOverActionsSIMD(out, in.childPointers.data(), in.actions, in.hands); },
         {}},
    };
    for (const Case& c : cases) {
        // One action is the smallest node, and 3 and 5 are odd counts, so a kernel that took the
        // actions in pairs would have one left over.
        for (const std::size_t actions : {1u, 3u, 5u}) {
            for (const std::size_t hands : kLengths) {
                SCOPED_TRACE(std::string(c.name) + ", A " + std::to_string(actions) + ", H " + std::to_string(hands));
                const NodeInputs in(m_rng, actions, hands);
                // Random, not zero, so a kernel that should overwrite but accumulates (or the reverse) shows.
                const auto before = randomValues(m_rng, c.outPerAction ? actions * hands : hands);
                auto expected = before;
                c.scalar(expected.data(), in);
                Buffer actual = Buffer::output(before);
                c.simd(actual.data(), in);

                std::vector<float> tolerance;
                if (c.terms) {
                    // The tolerance gets one entry per hand, which fits outputs of that size. A
                    // fused kernel with outPerAction set would need actions * hands entries here,
                    // or expectMatches would index past the end of the vector.
                    for (std::size_t h = 0; h < hands; ++h) tolerance.push_back(fusedTolerance(c.terms(before, in, h)));
                }
                expectMatches(expected, actual.values(), tolerance);
                EXPECT_TRUE(actual.outsideUntouched());
            }
        }
    }
}

TEST_P(VectorKernels, AllStrategiesColumnCases) {
    // Three actions; hand h gets column h % 5. Every column's regrets and its strategy.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float third = 1.0f / 3;
    // Columns one, three and five have no positive regret and fall back to a third each. In the
    // fourth, NaN counts as 0 and the others sum to 4, giving 0, 0.25 and 0.75. The expected
    // strategies are written out because the scalar form treats NaN differently.
    const std::vector<std::vector<float>> regretColumns = {
        {-1, 0, -3}, {0, 2, -1}, {0, 0, 0}, {nan, 1, 3}, {nan, -1, 0}};
    const std::vector<std::vector<float>> strategyColumns = {
        {third, third, third}, {0, 1, 0}, {third, third, third}, {0, 0.25f, 0.75f}, {third, third, third}};
    constexpr std::size_t kActions = 3;
    const std::size_t hands = kPatternLength;
    std::vector<float> regrets(kActions * hands);
    std::vector<float> expected(kActions * hands);
    for (std::size_t a = 0; a < kActions; ++a) {
        for (std::size_t h = 0; h < hands; ++h) {
            // Cycling through five columns puts different cases into neighbouring lanes, so the
            // uniform fallback has to be chosen lane by lane; a choice made once for a whole
            // vector would fail.
            regrets[a * hands + h] = regretColumns[h % 5][a];
            expected[a * hands + h] = strategyColumns[h % 5][a];
        }
    }
    const Buffer in = Buffer::input(regrets);
    // The output need not arrive zero-filled.
    Buffer out = Buffer::output(std::vector<float>(kActions * hands, 7.0f));
    allStrategiesSIMD(in.data(), out.data(), kActions, hands);
    expectMatches(expected, out.values());
    EXPECT_TRUE(out.outsideUntouched());
}

TEST_P(VectorKernels, AllAverageStrategiesMatchesScalarFormExactly) {
    // Regrets: random with some all-zero columns; sums: random with some non-positive totals.
    // The output starts random too: entries the rule leaves alone must stay as they were.
    for (const std::size_t actions : {1u, 2u, 4u}) {
        for (const std::size_t hands : kLengths) {
            SCOPED_TRACE("A " + std::to_string(actions) + ", H " + std::to_string(hands));
            auto regrets = randomValues(m_rng, actions * hands);
            auto sums = randomValues(m_rng, actions * hands);
            // Hands 0, 3, 6 and so on become inactive. At a length of 1 the only hand is inactive,
            // so no active hand has a positive entry and the expected output is the uniform
            // strategy over the actions.
            for (std::size_t h = 0; h < hands; h += 3) {
                for (std::size_t a = 0; a < actions; ++a) regrets[a * hands + h] = 0;
            }
            // Hands 1, 5, 9 and so on get a total of at most 0. Hand 9 is in both groups, which
            // also covers a hand that is left alone for two reasons at once.
            for (std::size_t h = 1; h < hands; h += 4) {
                for (std::size_t a = 0; a < actions; ++a) sums[a * hands + h] = -std::fabs(sums[a * hands + h]);
            }
            const auto before = randomValues(m_rng, actions * hands);
            auto expected = before;
            Kernels::allAverageStrategies(regrets.data(), sums.data(), expected.data(), actions, hands);
            const Buffer r = Buffer::input(regrets), s = Buffer::input(sums);
            Buffer actual = Buffer::output(before);
            allAverageStrategiesSIMD(r.data(), s.data(), actual.data(), actions, hands);
            expectMatches(expected, actual.values());
            EXPECT_TRUE(actual.outsideUntouched());
        }
    }
}

TEST_P(VectorKernels, AllAverageStrategiesIsUniformWithoutAPositiveEntry) {
    // Two actions over 35 hands: active hands whose sums total 0 or less, and inactive hands whose
    // (stale) output is positive, which does not count.
    constexpr std::size_t kActions = 2;
    const std::size_t hands = kPatternLength;
    std::vector<float> regrets(kActions * hands), sums(kActions * hands), before(kActions * hands, 0.0f);
    // Even hands are active with a total of -1 + 0.5 = -0.5, so they keep their 0. Odd hands are
    // inactive but hold 0.75 in the first row. A kernel that looked for a positive entry in all
    // hands would find that 0.75 and skip the uniform fallback.
    for (std::size_t h = 0; h < hands; ++h) {
        const bool active = h % 2 == 0;
        regrets[h] = active ? 1.0f : 0.0f;
        sums[h] = active ? -1.0f : 3.0f;
        sums[hands + h] = active ? 0.5f : 1.0f;
        if (!active) before[h] = 0.75f;
    }
    const Buffer r = Buffer::input(regrets), s = Buffer::input(sums);
    Buffer out = Buffer::output(before);
    allAverageStrategiesSIMD(r.data(), s.data(), out.data(), kActions, hands);
    // Two actions give 1/2 everywhere, so the fallback also overwrites the entries of inactive
    // hands.
    expectMatches(std::vector<float>(kActions * hands, 0.5f), out.values());
    // One active hand with a positive total is enough to keep the computed shares.
    regrets[hands - 1] = 2.0f;
    sums[hands - 1] = 1.0f;
    sums[2 * hands - 1] = 3.0f;
    const Buffer r2 = Buffer::input(regrets), s2 = Buffer::input(sums);
    Buffer out2 = Buffer::output(before);
    allAverageStrategiesSIMD(r2.data(), s2.data(), out2.data(), kActions, hands);
    // With the fallback off, the other hands keep what they held before: 0 for the even ones, and
    // 0.75 in the first row for the odd ones.
    auto expected = before;
    expected[hands - 1] = 0.25f;
    expected[2 * hands - 1] = 0.75f;
    expectMatches(expected, out2.values());
}

TEST_P(VectorKernels, MaxOverActionsSkipsNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lowest = std::numeric_limits<float>::lowest();
    struct Case {
        std::vector<float> childValues;  // one value per action, the same for every hand
        float expected;
    };
    // In the first case NaN comes both before and after the number, which catches a comparison
    // that handles just one operand order. The negative case shows that the maximum does not start
    // at 0. With only NaN, or no action at all, the starting value comes through.
    const std::vector<Case> cases = {{{nan, 2, nan}, 2}, {{-3, nan, -5}, -3}, {{nan}, lowest}, {{}, lowest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.childValues));
        std::vector<Buffer> children;
        std::vector<const float*> pointers;
        // The pointers are taken in the loop that follows, when no more buffers are added.
        for (const float v : c.childValues) children.push_back(Buffer::input(std::vector<float>(kPatternLength, v)));
        for (const Buffer& child : children) pointers.push_back(child.data());
        Buffer out = Buffer::output(std::vector<float>(kPatternLength, 0));
        maxOverActionsSIMD(out.data(), pointers.data(), pointers.size(), kPatternLength);
        expectMatches(std::vector<float>(kPatternLength, c.expected), out.values());
    }
}

// Both forms must add the cards in the same order for the exact comparison to hold, since float
// sums depend on it. The cases differ in which of the 52 slots are null.
TEST_P(VectorKernels, BestResponseUtilsAddAllCardSlotsInOrder) {
    struct Case {
        const char* name;
        std::function<bool(int slot)> dealt;
    };
    const std::vector<Case> cases = {
        {"every slot", [](int) { return true; }},
        {"representative cards only, board slots empty", [](int slot) { return slot % 4 != 0 && slot > 2; }},
        {"no slot", [](int) { return false; }},
    };
    for (const Case& c : cases) {
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE(std::string(c.name) + ", n " + std::to_string(n));
            std::vector<Buffer> cards;
            std::vector<const float*> perCard(52, nullptr);
            // Room for all 52 buffers is set aside first, so the vector does not reallocate while
            // perCard collects pointers into the buffers.
            cards.reserve(52);
            for (int slot = 0; slot < 52; ++slot) {
                if (!c.dealt(slot)) continue;
                cards.push_back(Buffer::input(randomValues(m_rng, n)));
                perCard[static_cast<std::size_t>(slot)] = cards.back().data();
            }
            const auto before = randomValues(m_rng, n);
            auto expected = before;
            Kernels::generateBestResponseUtils(expected.data(), perCard.data(), n);
            Buffer actual = Buffer::output(before);
            generateBestResponseUtilsSIMD(actual.data(), perCard.data(), n);
            expectMatches(expected, actual.values());
            EXPECT_TRUE(actual.outsideUntouched());
        }
    }
}

// ---- 16-bit learning state ----

// 16-bit words with sentinels on both sides, so that a write outside the row shows.
template <typename Word>
class WordBuffer {
public:
    // The inner words start as the sentinel too, so an entry the kernel forgot to write reads back
    // as 0x5A5A and shows up in the comparison with the scalar words.
    explicit WordBuffer(std::size_t n) : m_size(n), m_storage(n + 2 * kGuard, kWordSentinel) {}
    Word* data() { return m_storage.data() + kGuard; }
    std::vector<Word> values() const { return {m_storage.begin() + kGuard, m_storage.begin() + kGuard + m_size}; }
    bool outsideUntouched() const {
        for (std::size_t i = 0; i < m_storage.size(); ++i) {
            if ((i < kGuard || i >= kGuard + m_size) && m_storage[i] != kWordSentinel) return false;
        }
        return true;
    }

private:
    // The value is below 0x8000, so it is the same positive number in the signed and the unsigned
    // word type.
    static constexpr Word kWordSentinel = static_cast<Word>(0x5A5A);
    std::size_t m_size;
    std::vector<Word> m_storage;
};

// Rows the encoding must handle: each a value pattern over n entries.
struct RowCase {
    const char* name;
    std::function<float(std::mt19937&, std::size_t i)> value;
};

const std::vector<RowCase>& rowCases() {
    // Together the rows cover the range of scales: none at all, ordinary, close to the top of
    // float, and below its smallest normal value. Some generators use the random source and others
    // the index, so a row is filled in index order.
    static const std::vector<RowCase> cases = {
        {"all zero", [](std::mt19937&, std::size_t) { return 0.0f; }},
        {"random with zeros", [](std::mt19937& rng, std::size_t) { return randomValues(rng, 1)[0]; }},
        {"negative only", [](std::mt19937& rng, std::size_t) { return -std::fabs(randomValues(rng, 1)[0]) - 1.0f; }},
        {"largest magnitudes",
         [](std::mt19937& rng, std::size_t i) {
             // The random part lies between -0.5 and 0.5, so magnitudes run from 0.5e37 to 1.5e37
             // with alternating signs. That is large but leaves room below the float maximum for
             // intermediate results.
             return (i % 2 ? 1e37f : -1e37f) * (1 + randomValues(rng, 1)[0] / 16);
         }},
        {"denormal and tiny",
         [](std::mt19937&, std::size_t i) {
             const float v[] = {FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e-40f, 0.0f, -3e-39f, FLT_MIN};
             return v[i % 6];
         }},
        {"tiny beside large (vanishing entries)",
         [](std::mt19937&, std::size_t i) {
             // With 1000 as the largest entry, a regret step is 1000 / 32767, about 0.0305, and
             // half of it about 0.0153. So 0.001 and 0.01 would both round to 0 and must be kept
             // as one step. For sums the step is half as large: 0.01 rounds to one step and 0.001
             // to 0.
             const float v[] = {1000.0f, 1e-3f, -1e-3f, 0.0f, -2.0f, 0.01f, -700.0f};
             return v[i % 7];
         }},
    };
    return cases;
}

// Half a step of a row plus the float rounding of the decode (a couple of ulps of the values).
float halfStep(float scale, float x, float y) {
    // The first term is half a step with slack for the rounded scale. The second covers rounding
    // in the decoded product. FLT_TRUE_MIN keeps the bound above 0 for denormal values, where a
    // relative error term can underflow.
    return scale * 0.5f * (1 + 1e-5f) + 2 * FLT_EPSILON * std::max(std::fabs(x), std::fabs(y)) + FLT_TRUE_MIN;
}

std::vector<float> rowValues(const RowCase& c, std::mt19937& rng, std::size_t n, bool nonNegative) {
    std::vector<float> v(n);
    // Sums are stored in unsigned words, so their rows take magnitudes. The same patterns then
    // serve both encodings.
    for (std::size_t i = 0; i < n; ++i) v[i] = nonNegative ? std::fabs(c.value(rng, i)) : c.value(rng, i);
    return v;
}

TEST_P(VectorKernels, SixteenBitEncodeAndDecodeMatchScalarFormExactly) {
    for (const RowCase& c : rowCases()) {
        for (const std::size_t n : kLengths) {
            SCOPED_TRACE(std::string(c.name) + ", n " + std::to_string(n));
            const auto regrets = rowValues(c, m_rng, n, false);
            std::vector<std::int16_t> expectedQ(n);
            // The two scales start out different, so a regret encoder that leaves its scale
            // unwritten fails the comparison below. This holds for the empty row as well, where
            // there are no words to compare.
            float expectedScale = -1, scale = -2;
            Kernels::encodeRegrets(regrets.data(), expectedQ.data(), &expectedScale, n);
            WordBuffer<std::int16_t> q(n);
            const Buffer in = Buffer::input(regrets);
            encodeRegretsSIMD(in.data(), q.data(), &scale, n);
            EXPECT_EQ(q.values(), expectedQ);
            EXPECT_EQ(scale, expectedScale);
            EXPECT_TRUE(q.outsideUntouched());
            std::vector<float> expectedDecoded(n);
            Kernels::decodeRegrets(expectedQ.data(), expectedScale, expectedDecoded.data(), n);
            Buffer decoded = Buffer::output(std::vector<float>(n, 0));
            // Decoding starts from the scalar form's words and scale, so an error in the vector
            // encoder cannot hide or cause one in the vector decoder.
            decodeRegretsSIMD(expectedQ.data(), expectedScale, decoded.data(), n);
            expectMatches(expectedDecoded, decoded.values());
            EXPECT_TRUE(decoded.outsideUntouched());

            const auto sums = rowValues(c, m_rng, n, true);
            std::vector<std::uint16_t> expectedSums(n);
            Kernels::encodeStrategySums(sums.data(), expectedSums.data(), &expectedScale, n);
            WordBuffer<std::uint16_t> sq(n);
            const Buffer sumsIn = Buffer::input(sums);
            encodeStrategySumsSIMD(sumsIn.data(), sq.data(), &scale, n);
            EXPECT_EQ(sq.values(), expectedSums);
            EXPECT_EQ(scale, expectedScale);
            EXPECT_TRUE(sq.outsideUntouched());
            Kernels::decodeStrategySums(expectedSums.data(), expectedScale, expectedDecoded.data(), n);
            Buffer decodedSums = Buffer::output(std::vector<float>(n, 0));
            decodeStrategySumsSIMD(expectedSums.data(), expectedScale, decodedSums.data(), n);
            expectMatches(expectedDecoded, decodedSums.values());
        }
    }
}

// Within half a step of its row, sign kept, zeros exact, the largest entry at full scale.
TEST_P(VectorKernels, SixteenBitRoundTripStaysWithinHalfAStep) {
    for (const RowCase& c : rowCases()) {
        for (const bool sums : {false, true}) {
            constexpr std::size_t n = 1326;
            SCOPED_TRACE(std::string(c.name) + (sums ? ", sums" : ", regrets"));
            const auto values = rowValues(c, m_rng, n, sums);
            std::vector<float> decoded(n);
            float scale = 0;
            std::vector<std::int16_t> q(n);
            std::vector<std::uint16_t> u(n);
            if (sums) {
                encodeStrategySumsSIMD(values.data(), u.data(), &scale, n);
                decodeStrategySumsSIMD(u.data(), scale, decoded.data(), n);
            } else {
                encodeRegretsSIMD(values.data(), q.data(), &scale, n);
                decodeRegretsSIMD(q.data(), scale, decoded.data(), n);
            }
            // Checked for rows of zeros and denormals too: a scale of 0 would wipe out the row on
            // decoding, and a denormal one would carry fewer significant bits.
            ASSERT_TRUE(std::isnormal(scale)) << scale;
            float largest = 0;
            for (const float v : values) largest = std::max(largest, std::fabs(v));
            for (std::size_t i = 0; i < n; ++i) {
                const float x = values[i], y = decoded[i];
                ASSERT_TRUE(std::isfinite(y)) << i;
                if (x == 0) {
                    ASSERT_EQ(y, 0.0f) << i;
                } else if (!sums && std::fabs(x) < scale / 2) {
                    // A regret too small for a step keeps its sign as one step.
                    ASSERT_EQ(y, std::copysign(scale, x)) << i << ": " << x;
                } else {
                    ASSERT_LE(std::fabs(y - x), halfStep(scale, x, y)) << i << ": " << x;
                }
            }
            // Dividing a smaller maximum by the number of steps would give a scale below FLT_MIN.
            // Since the scale has to stay normal, the largest entry of such a row cannot reach the
            // top word. For regrets the limit is near 3.9e-34, which leaves out the zero and
            // denormal rows.
            if (largest >= (sums ? Kernels::kSumSteps : Kernels::kRegretSteps) * FLT_MIN) {
                const auto top = std::max_element(values.begin(), values.end(),
                                                  [](float a, float b) { return std::fabs(a) < std::fabs(b); });
                const std::size_t i = static_cast<std::size_t>(top - values.begin());
                // The largest magnitude may belong to a negative regret, so the signed word is
                // compared by its absolute value. The regret range ends at 32767 on both sides.
                EXPECT_EQ(sums ? static_cast<int>(u[i]) : std::abs(static_cast<int>(q[i])), sums ? 65535 : 32767);
            }
        }
    }
}

// Random 16-bit rows with their scales, as a node holds them: a regret scale per action row and
// block of hands, a sum scale per row.
struct SixteenBitNode {
    SixteenBitNode(std::mt19937& rng, std::size_t a, std::size_t h)
        : actions(a), hands(h), blocks(Kernels::regretScaleBlocks(h)), regrets(a * h), sums(a * h) {
        // -32768 is left out, which matches the symmetric range of the regret encoding.
        std::uniform_int_distribution<int> regret(-32767, 32767), sum(0, 65535), zero(0, 4);
        std::uniform_real_distribution<float> scale(1e-4f, 2.0f);
        for (auto& q : regrets) q = static_cast<std::int16_t>(zero(rng) == 0 ? 0 : regret(rng));
        for (auto& q : sums) q = static_cast<std::uint16_t>(sum(rng));
        // Blocked hands: every regret 0.
        for (std::size_t i = 0; i < h; i += 5) {
            for (std::size_t k = 0; k < a; ++k) regrets[k * h + i] = 0;
        }
        for (std::size_t k = 0; k < a * blocks; ++k) regretScales.push_back(scale(rng));
        for (std::size_t k = 0; k < a; ++k) sumScales.push_back(scale(rng));
    }
    float regretScale(std::size_t k, std::size_t h) const {
        // Scales are stored action by action with blocks entries per row, and dividing the hand by
        // the block length picks the block. The first hand of a second block therefore reads index
        // k * blocks + 1.
        return regretScales[k * blocks + h / Kernels::kRegretScaleBlock];
    }
    // Turns the words into plain floats with the scalar decoder, as input for the float kernels.
    // Since a scale holds for one block of hands, the row is decoded in pieces.
    std::vector<float> decodedRegrets() const {
        std::vector<float> out(actions * hands);
        for (std::size_t k = 0; k < actions; ++k) {
            for (std::size_t first = 0; first < hands; first += Kernels::kRegretScaleBlock) {
                Kernels::decodeRegrets(regrets.data() + k * hands + first, regretScale(k, first),
                                       out.data() + k * hands + first,
                                       std::min(Kernels::kRegretScaleBlock, hands - first));
            }
        }
        return out;
    }
    std::vector<float> decodedSums() const {
        std::vector<float> out(actions * hands);
        for (std::size_t k = 0; k < actions; ++k) {
            // A sum row has a single scale, so it is decoded in one call.
            Kernels::decodeStrategySums(sums.data() + k * hands, sumScales[k], out.data() + k * hands, hands);
        }
        return out;
    }

    std::size_t actions, hands, blocks;
    std::vector<std::int16_t> regrets;
    std::vector<std::uint16_t> sums;
    std::vector<float> regretScales, sumScales;
};

// The reference is the scalar float kernel run on the decoded rows, and both 16-bit forms must
// equal it exactly. This ties the encoded kernels to the float rules and not merely to each other.
TEST_P(VectorKernels, SixteenBitStrategiesEqualTheFloatKernelsOnDecodedRows) {
    for (const std::size_t actions : {1u, 3u, 6u}) {
        for (const std::size_t hands : kLengths) {
            if (hands == 0) continue;
            SCOPED_TRACE("A " + std::to_string(actions) + ", H " + std::to_string(hands));
            const SixteenBitNode node(m_rng, actions, hands);
            const auto regrets = node.decodedRegrets();
            const auto sums = node.decodedSums();
            std::vector<float> expected(actions * hands, 0.0f);
            Kernels::allStrategies(regrets.data(), expected.data(), actions, hands);
            Buffer out = Buffer::output(std::vector<float>(actions * hands, 0.0f));
            allStrategies16SIMD(node.regrets.data(), node.regretScales.data(), out.data(), actions, hands);
            expectMatches(expected, out.values());
            EXPECT_TRUE(out.outsideUntouched());
            std::vector<float> scalar(actions * hands, 0.0f);
            Kernels::allStrategies16(node.regrets.data(), node.regretScales.data(), scalar.data(), actions, hands);
            expectMatches(expected, scalar);

            // The average strategy leaves the entries of inactive hands as they were. The strategy
            // from the first half must be cleared, or the reference would start from other values
            // than the zero-filled outputs it is compared with.
            std::fill(expected.begin(), expected.end(), 0.0f);
            Kernels::allAverageStrategies(regrets.data(), sums.data(), expected.data(), actions, hands);
            Buffer average = Buffer::output(std::vector<float>(actions * hands, 0.0f));
            // No regret scales are passed, because the rule only asks whether a hand's regrets are
            // all zero. With positive scales the words answer that by themselves.
            allAverageStrategies16SIMD(node.regrets.data(), node.sums.data(), node.sumScales.data(), average.data(),
                                       actions, hands);
            expectMatches(expected, average.values());
            EXPECT_TRUE(average.outsideUntouched());
            std::fill(scalar.begin(), scalar.end(), 0.0f);
            Kernels::allAverageStrategies16(node.regrets.data(), node.sums.data(), node.sumScales.data(), scalar.data(),
                                            actions, hands);
            expectMatches(expected, scalar);
        }
    }
}

TEST_P(VectorKernels, SixteenBitUpdatesMatchScalarFormExactlyAndTheFloatUpdateWithinAStep) {
    for (const std::uint64_t t : {0u, 3u, 4u, 100u}) {
        const DiscountParams d = discountParamsFor(t);
        for (const std::size_t hands : kLengths) {
            if (hands == 0) continue;
            constexpr std::size_t kActions = 3;
            SCOPED_TRACE("t " + std::to_string(t) + ", H " + std::to_string(hands));
            const SixteenBitNode before(m_rng, kActions, hands);
            const auto instant = randomValues(m_rng, kActions * hands);
            std::vector<float> strategy(kActions * hands);
            // Magnitudes divided by 8 lie between 0 and 1. They must not be negative, since the
            // updated sums go back into unsigned words.
            for (float& p : strategy) p = std::fabs(randomValues(m_rng, 1)[0]) / 8;

            // Both forms update words and scales in place, so they work on copies while the
            // original stays available for the float reference. The struct holds no pointers into
            // itself, so a plain copy is independent.
            SixteenBitNode scalar = before, simd = before;
            Kernels::updateAllRegrets16(scalar.regrets.data(), scalar.regretScales.data(), instant.data(), kActions,
                                        hands, d);
            updateAllRegrets16SIMD(simd.regrets.data(), simd.regretScales.data(), instant.data(), kActions, hands, d);
            EXPECT_EQ(simd.regrets, scalar.regrets);
            // The scales must agree exactly as well: equal words under different scales would
            // stand for different values.
            EXPECT_EQ(simd.regretScales, scalar.regretScales);
            Kernels::updateAllStrategySums16(scalar.sums.data(), scalar.sumScales.data(), strategy.data(), kActions,
                                             hands, d);
            updateAllStrategySums16SIMD(simd.sums.data(), simd.sumScales.data(), strategy.data(), kActions, hands, d);
            EXPECT_EQ(simd.sums, scalar.sums);
            EXPECT_EQ(simd.sumScales, scalar.sumScales);

            // Against the float update of the decoded rows: off by at most half a (new) step, or one
            // step for a regret kept from vanishing.
            auto regrets = before.decodedRegrets();
            Kernels::updateAllRegrets(regrets.data(), instant.data(), regrets.size(), d);
            auto sums = before.decodedSums();
            Kernels::updateAllStrategySums(sums.data(), strategy.data(), sums.size(), d);
            const auto newRegrets = simd.decodedRegrets();
            const auto newSums = simd.decodedSums();
            for (std::size_t k = 0; k < kActions; ++k) {
                for (std::size_t h = 0; h < hands; ++h) {
                    const std::size_t i = k * hands + h;
                    // The bound is one full step, twice the half step, since a regret below half a
                    // step is stored as one step and may be off by nearly that much.
                    ASSERT_LE(std::fabs(newRegrets[i] - regrets[i]),
                              2 * halfStep(simd.regretScale(k, h), newRegrets[i], regrets[i]))
                        << i;
                    // The next update chooses its factor by whether a regret is positive, so
                    // encoding must not change that, however small the value is.
                    ASSERT_EQ(newRegrets[i] > 0, regrets[i] > 0) << i;
                    ASSERT_LE(std::fabs(newSums[i] - sums[i]), halfStep(simd.sumScales[k], newSums[i], sums[i])) << i;
                }
            }
        }
    }
}

// One hand facing a huge loss must not cost the rest of the row its precision: beyond the huge
// regret's block of hands every regret comes back within half a step of its own block.
TEST_P(VectorKernels, ASixteenBitRegretBlockKeepsItsOwnPrecisionBesideAHugeRegret) {
    // Three full blocks and a short one of 5 hands, so the last scale covers an incomplete block.
    constexpr std::size_t kHands = 3 * Kernels::kRegretScaleBlock + 5;
    SixteenBitNode node(m_rng, 1, kHands);
    // With old regrets of 0, the discount has nothing to act on and the updated regrets are the
    // instant values. The random scales left in the node then have no effect on the result.
    std::fill(node.regrets.begin(), node.regrets.end(), std::int16_t{0});
    std::vector<float> instant(kHands);
    for (std::size_t h = 0; h < kHands; ++h) instant[h] = 1e-3f * static_cast<float>(h + 1) * (h % 2 ? 1 : -1);
    instant[3] = -2.5e6f;
    updateAllRegrets16SIMD(node.regrets.data(), node.regretScales.data(), instant.data(), 1, kHands,
                           discountParamsFor(10));
    const auto decoded = node.decodedRegrets();
    // The allowed error is one step of the first block, 2.5e6 / 32767, or about 76. If that step
    // applied to the whole row, the other regrets, which grow by 0.001 per hand, would be lost in
    // it.
    EXPECT_NEAR(decoded[3], -2.5e6f, 2.5e6f / 32767);
    // Starts behind the first block, whose scale is set by the huge regret. In the second block
    // the smallest magnitude is just over half the largest, so half a step, 1/65534 of the
    // largest, is about 3.1e-5 of the smallest. That is well within the 1e-4 allowed.
    for (std::size_t h = Kernels::kRegretScaleBlock; h < kHands; ++h) {
        ASSERT_NEAR(decoded[h], instant[h], std::fabs(instant[h]) * 1e-4f) << h;
    }
}

TEST(VectorKernelTargets, BestTargetRunsWhenNoneIsForced) {
    const auto targets = detail::vectorTargets();
    ASSERT_FALSE(targets.empty());
    {
        // Forces the last entry, the least preferred target, so that on a processor with several
        // targets the change is visible. The inner scope ends the guard before the final check.
        const detail::ForcedVectorTarget forced(targets.back());
        EXPECT_STREQ(detail::vectorTargetName(), hwy::TargetName(targets.back()));
    }
    EXPECT_STREQ(detail::vectorTargetName(), hwy::TargetName(targets.front()));
}

TEST(VectorKernelTargets, TargetNamesAreCheckedAgainstBuildAndProcessor) {
    const std::vector<std::int64_t> avx2Machine = {HWY_AVX2, HWY_SSE4, HWY_SCALAR};
    struct Case {
        const char* name;
        std::string problemPart;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"avx2", ""},
        {"AVX2", ""},
        {"scalar", ""},
        {"avx7", "'avx7' is not a kernel target (one of "},
        {"avx", "is not a kernel target"},
        {"avx2 ", "is not a kernel target"},
        {"avx512", "this processor cannot run avx512 kernels (it runs avx2, sse4, scalar)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = detail::kernelTargetProblem(c.name, avx2Machine);
        if (c.problemPart.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problemPart), std::string::npos) << problem;
        }
    }
    const auto names = kernelTargetNames();
    EXPECT_EQ(names.back(), "scalar");
    EXPECT_NE(std::find(names.begin(), names.end(), "avx512"), names.end());
}

TEST(VectorKernelTargets, AForcedNameRunsItsTargetUntilTheRunTimeChoiceIsBack) {
    const auto targets = detail::vectorTargets();
    forceKernelTarget("scalar");
    EXPECT_STREQ(detail::vectorTargetName(), "SCALAR");
    EXPECT_EQ(detail::vectorFloatLanes(), 1u);
    EXPECT_THROW(forceKernelTarget("avx7"), std::invalid_argument);
    EXPECT_STREQ(detail::vectorTargetName(), "SCALAR");
    forceKernelTarget("");
    EXPECT_STREQ(detail::vectorTargetName(), hwy::TargetName(targets.front()));
}

TEST(VectorKernelTargets, ForcingATargetThatCannotRunThrows) {
    // Asking for the name also selects a target if no kernel has run yet, so there is a definite
    // state to compare with. Storing it as a string makes the later check compare text and not
    // pointers.
    const auto before = std::string(detail::vectorTargetName());
    // A constructor that throws gets no destructor call, so nothing would undo a partial change.
    // The target must be rejected before dispatch is altered, which the next line confirms.
    EXPECT_THROW(detail::ForcedVectorTarget(0), std::invalid_argument);
    EXPECT_EQ(detail::vectorTargetName(), before);
}

}  // namespace
}  // namespace Kestrune
