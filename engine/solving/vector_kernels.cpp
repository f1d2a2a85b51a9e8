#include "engine/solving/vector_kernels.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

// Compiles this file once per Highway target; each pass defines the kernel bodies in that target's
// namespace (Kestrune::N_AVX3, Kestrune::N_SCALAR, ...).
#undef HWY_TARGET_INCLUDE
// The path is resolved like any other include, so it has to follow this file if the file is moved
// or renamed.
#define HWY_TARGET_INCLUDE "engine/solving/vector_kernels.cpp"
#include <hwy/foreach_target.h>  // must precede highway.h

#include <hwy/highway.h>

#include "engine/solving/cfr_kernels.h"

// Turns on the current target's instruction set for the functions up to HWY_AFTER_NAMESPACE.
// Lambdas do not reliably inherit that setting, which is why those below that use vector
// operations carry HWY_ATTR themselves; a new one needs it too, or inlining the vector operations
// can fail to compile.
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
    // With n = 1326 and 16 lanes, this loop makes 82 calls covering 0 to 1311 and the next makes
    // 14 single-lane calls. The two tags have different types, so body must be a generic lambda
    // that takes its tag as auto.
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
            // Regrets 3, -1 and 1 give a sum of 4 and shares 0.75, 0 and 0.25; with no positive
            // regret the hand gets 1 / actions for each action. Both branches are computed in all
            // lanes, so a sum of 0 does divide 0 by 0, but the select discards that NaN.
            hn::StoreU(hn::IfThenElse(share, hn::Div(positive(a), sum), hn::Set(d, uniform)), d, out + a * hands + i);
        }
    });
}

// Average strategy from the strategy sums, one pass over the hands as in allStrategies. A hand
// whose regrets are all exactly 0, or whose sums total 0 or less, keeps its output entries.
void allAverageStrategies(const float* regrets, const float* sums, float* out, std::size_t actions,
                          std::size_t hands) {
    if (actions == 0) return;
    // Shared by all vectors and tail elements of the pass, because the fallback after it is
    // decided for the whole table and not hand by hand.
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
        // Zeroing the total of inactive hands folds both conditions into one comparison. A NaN
        // total also compares false, so such a hand keeps its output.
        const auto write = hn::Gt(hn::IfThenElseZero(active, total), zero);
        for (std::size_t a = 0; a < actions; ++a) {
            float* o = out + a * hands + i;
            // Sums 1 and 3 become 0.25 and 0.75. Where write is false the old entry is loaded and
            // stored back, so out must hold initialised values on entry.
            const auto value = hn::IfThenElse(write, hn::Div(hn::LoadU(d, sums + a * hands + i), total), hn::LoadU(d, o));
            hn::StoreU(value, d, o);
            // Judges the value that ends up in out, so an active hand that kept a positive entry
            // counts as well. Inactive hands are masked out: their kept entries alone do not
            // prevent the uniform fill.
            if (!hn::AllFalse(d, hn::Gt(hn::IfThenElseZero(active, value), zero))) positiveSeen = true;
        }
    });
    // Replaces the whole table, including entries kept above, when no active hand has a positive
    // value. With no hands the range is empty and nothing is written.
    if (!positiveSeen) std::fill(out, out + actions * hands, 1.0f / static_cast<float>(actions));
}

// The factors are copied first: stores through the float arrays could alias params.
void updateAllRegrets(float* regrets, const float* instant, std::size_t n, const DiscountParams& params) {
    const float alpha = params.alpha;
    const float beta = params.beta;
    forEachVector(n, [&](auto d, std::size_t i) HWY_ATTR {
        const auto r = hn::LoadU(d, regrets + i);
        // With alpha 0.5, a regret of 4 and an instant regret of 1 give 4 * 0.5 + 1 = 3. Zero,
        // negative and NaN regrets take beta, and a NaN stays NaN through the update.
        const auto factor = hn::IfThenElse(hn::Gt(r, hn::Zero(d)), hn::Set(d, alpha), hn::Set(d, beta));
        // MulAdd rounds once on targets with fused multiply-add and twice on others, so the last
        // bits can differ between targets.
        hn::StoreU(hn::MulAdd(r, factor, hn::LoadU(d, instant + i)), d, regrets + i);
    });
}

void updateAllStrategySums(float* sums, const float* strategy, std::size_t n, const DiscountParams& params) {
    const float gamma = params.gamma;
    forEachVector(n, [&](auto d, std::size_t i) HWY_ATTR {
        const auto s = hn::LoadU(d, sums + i);
        // The old sum is discounted before the new strategy is added, so the current contribution
        // enters at full weight: gamma 0.5, sum 4 and strategy 0.25 give 2.25.
        hn::StoreU(hn::MulAdd(hn::Set(d, gamma), s, hn::LoadU(d, strategy + i)), d, sums + i);
    });
}

// Multiplies hand by hand with one action's strategy row, not the whole table. Both inputs of a
// vector are loaded before its store, so out may be the same array as reach or strategy, but must
// not overlap either at an offset.
void generateNewOpponentReachProbabilities(float* out, const float* reach, const float* strategy, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        hn::StoreU(hn::Mul(hn::LoadU(d, reach + i), hn::LoadU(d, strategy + i)), d, out + i);
    });
}

// Scales all hands by one common factor. As above, out may be exactly the reach array.
void generateChanceOppoProbs(float* out, const float* reach, float factor, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        hn::StoreU(hn::Mul(hn::LoadU(d, reach + i), hn::Set(d, factor)), d, out + i);
    });
}

// Adds to what out already holds, so the caller sets the starting values. perCard must have 52
// readable pointers; a null one marks a card that contributes nothing, and the others must cover
// all hands.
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
        // Starts from the existing output, so the weighted child values are added to it.
        // Strategies 0.25 and 0.75 with child values 4 and 8 add 1 + 6 = 7. Unlike in the per-card
        // kernel, child pointers are not tested for null.
        auto sum = hn::LoadU(d, out + i);
        for (std::size_t a = 0; a < actions; ++a) {
            sum = hn::MulAdd(hn::LoadU(d, strategy + a * hands + i), hn::LoadU(d, childValues[a] + i), sum);
        }
        hn::StoreU(sum, d, out + i);
    });
}

void generateOpponentPayOff(float* out, const float* const* childValues, std::size_t actions, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        // Child values are accumulated onto the existing output without strategy weights; any
        // weighting has to be in them already.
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
            // A child value of 5 against a node value of 3 gives a regret of 2. The output is
            // overwritten, and it holds this iteration's regrets alone; discounting and
            // accumulation happen in the update kernels. nodeValue must be complete before this
            // runs.
            hn::StoreU(hn::Sub(hn::LoadU(d, childValues[a] + i), node), d, out + a * hands + i);
        }
    });
}

void maxOverActions(float* out, const float* const* childValues, std::size_t actions, std::size_t hands) {
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        // This starting value is also the result when there are no actions or when all of a hand's
        // child values are NaN.
        auto best = hn::Set(d, std::numeric_limits<float>::lowest());
        for (std::size_t a = 0; a < actions; ++a) {
            const auto v = hn::LoadU(d, childValues[a] + i);
            // best < v ? v : best, exactly the scalar rule: a NaN v never replaces best.
            best = hn::IfThenElse(hn::Lt(best, v), v, best);
        }
        hn::StoreU(best, d, out + i);
    });
}

// ---- 16-bit learning state (see cfr_kernels.h for the encoding) ----

// The row's largest |value(d, i)| over i < n, NaN skipped, as the scalar form.
template <class Value>
HWY_INLINE float rowMaxMagnitude(std::size_t n, const Value& value) {
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 1> d1;
    const std::size_t lanes = hn::Lanes(d);
    // Two running maxima, so that each comparison waits on the one two vectors back. Neither
    // ever holds a NaN, so their Max is exact.
    auto best = hn::Zero(d);
    auto other = hn::Zero(d);
    std::size_t i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes) {
        const auto a = hn::Abs(value(d, i));
        best = hn::IfThenElse(hn::Gt(a, best), a, best);
        const auto b = hn::Abs(value(d, i + lanes));
        other = hn::IfThenElse(hn::Gt(b, other), b, other);
    }
    for (; i + lanes <= n; i += lanes) {
        const auto a = hn::Abs(value(d, i));
        best = hn::IfThenElse(hn::Gt(a, best), a, best);
    }
    float m = hn::GetLane(hn::MaxOfLanes(d, hn::Max(best, other)));
    for (; i < n; ++i) {
        const float a = hn::GetLane(hn::Abs(value(d1, i)));
        if (a > m) m = a;
    }
    return m;
}

// Rebind keeps the lane count while changing the element type, so 16 float lanes read 16 codes, or
// 32 bytes. The same function therefore serves the one-lane tail without reading past it. Sign
// extension to 32 bits comes first, and the conversion to float is exact.
template <class D>
HWY_INLINE hn::Vec<D> loadRegrets(D d, const std::int16_t* q, std::size_t i) {
    const hn::Rebind<std::int16_t, D> d16;
    const hn::Rebind<std::int32_t, D> d32;
    return hn::ConvertTo(d, hn::PromoteTo(d32, hn::LoadU(d16, q + i)));
}

// The codes are unsigned, so they are zero-extended: 65535 stays positive in an int32 and is
// exactly representable as a float.
template <class D>
HWY_INLINE hn::Vec<D> loadSums(D d, const std::uint16_t* q, std::size_t i) {
    const hn::Rebind<std::uint16_t, D> d16;
    const hn::Rebind<std::int32_t, D> d32;
    return hn::ConvertTo(d, hn::PromoteTo(d32, hn::LoadU(d16, q + i)));
}

// Encoding rounds by adding a power of two large enough that the float sum keeps no fraction:
// the addition itself rounds to nearest even, and the integer sits in the sum's low mantissa
// bits. That is exactly nearbyint for the magnitudes an encoding produces (at most one step past
// the run's range, far below 2^22), in two operations where a rounding, a conversion and its
// overflow fix-ups took eight.

// Round to nearest even, NaN to 0, a non-zero value that rounds to 0 to one step of its sign,
// store as int16. value x inverse lies within [-32767, 32767] up to the rounding of the inverse,
// which never reaches the next half step, so no clamp is needed.
template <class D>
HWY_INLINE void storeRegrets(D d, hn::Vec<D> value, hn::Vec<D> inverse, std::int16_t* q, std::size_t i) {
    const hn::Rebind<std::int16_t, D> d16;
    const hn::RebindToSigned<D> d32;
    const auto t = hn::Mul(value, inverse);
    const auto magic = hn::Set(d, 12582912.0f);  // 1.5 x 2^23: its sum with any |t| < 2^22 keeps the sign
    auto r = hn::Sub(hn::BitCast(d32, hn::Add(t, magic)), hn::BitCast(d32, magic));
    const auto zero = hn::Zero(d32);
    // One step with the sign of value where value is not 0 but rounds to 0 (also where its
    // product with the inverse underflows); NaN (t != t) to 0.
    const auto sign = hn::Or(hn::ShiftRight<31>(hn::BitCast(d32, value)), hn::Set(d32, 1));
    const auto vanished = hn::And(hn::Eq(r, zero), hn::RebindMask(d32, hn::Ne(value, hn::Zero(d))));
    r = hn::IfThenElse(vanished, sign, r);
    r = hn::IfThenElseZero(hn::RebindMask(d32, hn::Eq(t, t)), r);
    hn::StoreU(hn::DemoteTo(d16, r), d16, q + i);
}

// Round to nearest even, NaN to 0, clamp to [0, 65535], store as uint16. Sums are not negative
// and value x inverse stays within 65535 up to rounding (see storeRegrets); the demotion's
// saturation clamps what rounding leaves below 0.
template <class D>
HWY_INLINE void storeSums(D d, hn::Vec<D> value, hn::Vec<D> inverse, std::uint16_t* q, std::size_t i) {
    const hn::Rebind<std::uint16_t, D> d16;
    const hn::RebindToSigned<D> d32;
    const auto t = hn::Mul(value, inverse);
    const auto magic = hn::Set(d, 12582912.0f);
    auto r = hn::Sub(hn::BitCast(d32, hn::Add(t, magic)), hn::BitCast(d32, magic));
    r = hn::IfThenElseZero(hn::RebindMask(d32, hn::Eq(t, t)), r);
    hn::StoreU(hn::DemoteTo(d16, r), d16, q + i);
}

void encodeRegrets(const float* values, std::int16_t* q, float* scale, std::size_t n) {
    const auto value = [&](auto d, std::size_t i) HWY_ATTR { return hn::LoadU(d, values + i); };
    const Kernels::RowScale s = Kernels::rowScale(rowMaxMagnitude(n, value), Kernels::kRegretSteps);
    forEachVector(n,
                  [&](auto d, std::size_t i) HWY_ATTR { storeRegrets(d, value(d, i), hn::Set(d, s.inverse), q, i); });
    *scale = s.scale;
}

void encodeStrategySums(const float* values, std::uint16_t* q, float* scale, std::size_t n) {
    const auto value = [&](auto d, std::size_t i) HWY_ATTR { return hn::LoadU(d, values + i); };
    const Kernels::RowScale s = Kernels::rowScale(rowMaxMagnitude(n, value), Kernels::kSumSteps);
    forEachVector(n, [&](auto d, std::size_t i) HWY_ATTR { storeSums(d, value(d, i), hn::Set(d, s.inverse), q, i); });
    *scale = s.scale;
}

void decodeRegrets(const std::int16_t* q, float scale, float* out, std::size_t n) {
    // A code only has meaning together with its scale: code 6 at scale 0.5 decodes to 3. This call
    // takes one scale for all n values, so a row with several scale blocks must be decoded block
    // by block.
    forEachVector(n, [&](auto d, std::size_t i)
                         HWY_ATTR { hn::StoreU(hn::Mul(loadRegrets(d, q, i), hn::Set(d, scale)), d, out + i); });
}

void decodeStrategySums(const std::uint16_t* q, float scale, float* out, std::size_t n) {
    forEachVector(n, [&](auto d, std::size_t i)
                         HWY_ATTR { hn::StoreU(hn::Mul(loadSums(d, q, i), hn::Set(d, scale)), d, out + i); });
}

// Block by block, so every vector of hands reads one scale per action: vectors start at each
// block's first hand, and the block length is a multiple of the lane count, so only the row's last
// block can end in single lanes.
void allStrategies16(const std::int16_t* regrets, const float* regretScales, float* out, std::size_t actions,
                     std::size_t hands) {
    if (actions == 0) return;
    const float uniform = 1.0f / static_cast<float>(actions);
    // Scales are stored per action and block, at a * blocks + b, so regretScales must hold actions
    // * blocks entries.
    const std::size_t blocks = Kernels::regretScaleBlocks(hands);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * Kernels::kRegretScaleBlock;
        // The min shortens the last block when hands is not a multiple of the block length. The
        // index j restarts at 0 in each block, while i addresses the full row.
        forEachVector(std::min(Kernels::kRegretScaleBlock, hands - first), [&](auto d, std::size_t j) HWY_ATTR {
            const std::size_t i = first + j;
            const auto positive = [&](std::size_t a) HWY_ATTR {
                // Codes have to be scaled before actions are compared, since their scales differ.
                // Code 100 at scale 0.01 is 1 and code 10 at scale 0.3 is 3, giving shares 0.25
                // and 0.75 although the first code is larger.
                const auto v =
                    hn::Mul(loadRegrets(d, regrets + a * hands, i), hn::Set(d, regretScales[a * blocks + b]));
                return hn::IfThenElseZero(hn::Gt(v, hn::Zero(d)), v);
            };
            auto sum = hn::Zero(d);
            for (std::size_t a = 0; a < actions; ++a) sum = hn::Add(sum, positive(a));
            const auto share = hn::Gt(sum, hn::Zero(d));
            for (std::size_t a = 0; a < actions; ++a) {
                hn::StoreU(hn::IfThenElse(share, hn::Div(positive(a), sum), hn::Set(d, uniform)), d,
                           out + a * hands + i);
            }
        });
    }
}

void allAverageStrategies16(const std::int16_t* regrets, const std::uint16_t* sums, const float* sumScales, float* out,
                            std::size_t actions, std::size_t hands) {
    if (actions == 0) return;
    bool positiveSeen = false;
    forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR {
        const hn::Rebind<std::int16_t, decltype(d)> d16;
        const auto zero = hn::Zero(d);
        // Sums have one scale for the whole action row, unlike regrets with their blocks, so this
        // pass can run over all hands at once.
        const auto sum = [&](std::size_t a)
                             HWY_ATTR { return hn::Mul(loadSums(d, sums + a * hands, i), hn::Set(d, sumScales[a])); };
        auto total = zero;
        auto anyRegret = hn::Zero(d16);
        for (std::size_t a = 0; a < actions; ++a) {
            total = hn::Add(total, sum(a));
            // The OR of a hand's codes is 0 exactly when all of them are 0; for example 0 | 5 | 0
            // is 5. Scales are irrelevant to that test, which is why the function takes none for
            // the regrets.
            anyRegret = hn::Or(anyRegret, hn::LoadU(d16, regrets + a * hands + i));
        }
        const hn::Rebind<std::int32_t, decltype(d)> d32;
        // The 16-bit lanes are widened so that the comparison yields a mask with the float lanes'
        // width, as RebindMask requires. Sign extension keeps a non-zero code non-zero.
        const auto active = hn::RebindMask(d, hn::Ne(hn::PromoteTo(d32, anyRegret), hn::Zero(d32)));
        const auto write = hn::And(active, hn::Gt(total, zero));
        for (std::size_t a = 0; a < actions; ++a) {
            float* o = out + a * hands + i;
            const auto value = hn::IfThenElse(write, hn::Div(sum(a), total), hn::LoadU(d, o));
            hn::StoreU(value, d, o);
            // As in the float kernel, only active hands can prevent the uniform fill, and a
            // positive entry kept by an active hand counts.
            if (!hn::AllFalse(d, hn::And(active, hn::Gt(value, zero)))) positiveSeen = true;
        }
    });
    if (!positiveSeen) std::fill(out, out + actions * hands, 1.0f / static_cast<float>(actions));
}

// Up to kChunkBlocks blocks of a row at a time: first every block's new values and largest
// magnitude, then every block's scale, then the encoding. A block's encoding waits on its
// largest magnitude and scale; taken block after block, each block was one long chain of
// dependent steps, and chains of neighbouring blocks hardly overlapped.
constexpr std::size_t kChunkBlocks = 8;

void updateAllRegrets16(std::int16_t* regrets, float* regretScales, const float* instant, std::size_t actions,
                        std::size_t hands, const DiscountParams& params) {
    const float alpha = params.alpha;
    const float beta = params.beta;
    const std::size_t blocks = Kernels::regretScaleBlocks(hands);
    constexpr std::size_t kBlock = Kernels::kRegretScaleBlock;
    for (std::size_t a = 0; a < actions; ++a) {
        for (std::size_t chunk = 0; chunk < blocks; chunk += kChunkBlocks) {
            const std::size_t chunkBlocks = std::min(kChunkBlocks, blocks - chunk);
            const std::size_t first = chunk * kBlock;
            const std::size_t n = std::min(chunkBlocks * kBlock, hands - first);
            std::int16_t* q = regrets + a * hands + first;
            const float* add = instant + a * hands + first;
            float* scales = regretScales + a * blocks + chunk;
            // The new values are kept for the encoding rather than decoded and worked out again.
            alignas(64) float next[kChunkBlocks * kBlock];
            alignas(64) float top[kChunkBlocks];
            for (std::size_t b = 0; b < chunkBlocks; ++b) {
                const std::size_t from = b * kBlock;
                const float scale = scales[b];
                const auto value = [&](auto d, std::size_t j) HWY_ATTR {
                    const std::size_t i = from + j;
                    const auto r = hn::Mul(loadRegrets(d, q, i), hn::Set(d, scale));
                    const auto factor = hn::IfThenElse(hn::Gt(r, hn::Zero(d)), hn::Set(d, alpha), hn::Set(d, beta));
                    const auto v = hn::Add(hn::Mul(r, factor), hn::LoadU(d, add + i));
                    hn::StoreU(v, d, next + i);
                    return v;
                };
                top[b] = rowMaxMagnitude(std::min(kBlock, n - from), value);
            }
            alignas(64) float inverse[kChunkBlocks];
            for (std::size_t b = 0; b < chunkBlocks; ++b) {
                const Kernels::RowScale s = Kernels::rowScale(top[b], Kernels::kRegretSteps);
                scales[b] = s.scale;
                inverse[b] = s.inverse;
            }
            for (std::size_t b = 0; b < chunkBlocks; ++b) {
                const std::size_t from = b * kBlock;
                const float factor = inverse[b];
                forEachVector(std::min(kBlock, n - from), [&](auto d, std::size_t j) HWY_ATTR {
                    storeRegrets(d, hn::LoadU(d, next + from + j), hn::Set(d, factor), q, from + j);
                });
            }
        }
    }
}

void updateAllStrategySums16(std::uint16_t* sums, float* sumScales, const float* strategy, std::size_t actions,
                             std::size_t hands, const DiscountParams& params) {
    const float gamma = params.gamma;
    for (std::size_t a = 0; a < actions; ++a) {
        std::uint16_t* q = sums + a * hands;
        const float* add = strategy + a * hands;
        const float scale = sumScales[a];
        const auto next = [&](auto d, std::size_t i) HWY_ATTR {
            const auto s = hn::Mul(loadSums(d, q, i), hn::Set(d, scale));
            return hn::Add(hn::Mul(hn::Set(d, gamma), s), hn::LoadU(d, add + i));
        };
        Kernels::RowScale s;
        if (hands <= kMaxHands) {
            // The row's new values, kept for the encoding pass as in updateAllRegrets16.
            alignas(64) float row[kMaxHands];
            forEachVector(hands, [&](auto d, std::size_t i) HWY_ATTR { hn::StoreU(next(d, i), d, row + i); });
            const auto kept = [&](auto d, std::size_t i) HWY_ATTR { return hn::LoadU(d, row + i); };
            s = Kernels::rowScale(rowMaxMagnitude(hands, kept), Kernels::kSumSteps);
            forEachVector(
                hands, [&](auto d, std::size_t i) HWY_ATTR { storeSums(d, kept(d, i), hn::Set(d, s.inverse), q, i); });
        } else {
            s = Kernels::rowScale(rowMaxMagnitude(hands, next), Kernels::kSumSteps);
            forEachVector(
                hands, [&](auto d, std::size_t i) HWY_ATTR { storeSums(d, next(d, i), hn::Set(d, s.inverse), q, i); });
        }
        sumScales[a] = s.scale;
    }
}

// HWY_TARGET is the target of the current compilation pass, so each compiled copy returns its own
// name.
const char* targetName() { return hwy::TargetName(HWY_TARGET); }

// Uses the same tag as forEachVector, so this is the L of its main loop.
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
HWY_EXPORT(encodeRegrets);
HWY_EXPORT(encodeStrategySums);
HWY_EXPORT(decodeRegrets);
HWY_EXPORT(decodeStrategySums);
HWY_EXPORT(allStrategies16);
HWY_EXPORT(allAverageStrategies16);
HWY_EXPORT(updateAllRegrets16);
HWY_EXPORT(updateAllStrategySums16);
HWY_EXPORT(targetName);
HWY_EXPORT(floatLanes);

// The wrappers from here on call through the dispatch tables: the first entry picks the best
// supported target, and later calls go to the chosen one. They are noexcept, so an exception
// escaping a kernel would end the program.
void allStrategiesSIMD(const float* regrets, float* out, std::size_t actions, std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(allStrategies)(regrets, out, actions, hands);
}

void allAverageStrategiesSIMD(const float* regrets, const float* sums, float* out, std::size_t actions,
                              std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(allAverageStrategies)(regrets, sums, out, actions, hands);
}

// n counts entries, not hands: entries are updated independently, so a whole table can be passed
// as one array of actions * hands.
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

void encodeRegretsSIMD(const float* values, std::int16_t* q, float* scale, std::size_t n) noexcept {
    HWY_DYNAMIC_DISPATCH(encodeRegrets)(values, q, scale, n);
}

void encodeStrategySumsSIMD(const float* values, std::uint16_t* q, float* scale, std::size_t n) noexcept {
    HWY_DYNAMIC_DISPATCH(encodeStrategySums)(values, q, scale, n);
}

void decodeRegretsSIMD(const std::int16_t* q, float scale, float* out, std::size_t n) noexcept {
    HWY_DYNAMIC_DISPATCH(decodeRegrets)(q, scale, out, n);
}

void decodeStrategySumsSIMD(const std::uint16_t* q, float scale, float* out, std::size_t n) noexcept {
    HWY_DYNAMIC_DISPATCH(decodeStrategySums)(q, scale, out, n);
}

void allStrategies16SIMD(const std::int16_t* regrets, const float* regretScales, float* out, std::size_t actions,
                         std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(allStrategies16)(regrets, regretScales, out, actions, hands);
}

void allAverageStrategies16SIMD(const std::int16_t* regrets, const std::uint16_t* sums, const float* sumScales,
                                float* out, std::size_t actions, std::size_t hands) noexcept {
    HWY_DYNAMIC_DISPATCH(allAverageStrategies16)(regrets, sums, sumScales, out, actions, hands);
}

// Both regrets and regretScales are read and rewritten, so they must be the matching pair from an
// earlier encoding or update. The instant regrets are plain floats in the same row layout.
void updateAllRegrets16SIMD(std::int16_t* regrets, float* regretScales, const float* instant, std::size_t actions,
                            std::size_t hands, const DiscountParams& d) noexcept {
    HWY_DYNAMIC_DISPATCH(updateAllRegrets16)(regrets, regretScales, instant, actions, hands, d);
}

void updateAllStrategySums16SIMD(std::uint16_t* sums, float* sumScales, const float* strategy, std::size_t actions,
                                 std::size_t hands, const DiscountParams& d) noexcept {
    HWY_DYNAMIC_DISPATCH(updateAllStrategySums16)(sums, sumScales, strategy, actions, hands, d);
}

namespace {

// The setting's name of a Highway target: the x86-64 ones after the instruction sets players know
// from processor specifications, the others Highway's own name in lower case.
std::string kernelTargetName(std::int64_t target) {
    switch (target) {
        case HWY_AVX3:
            return "avx512";
        case HWY_AVX2:
            return "avx2";
        case HWY_SSE4:
            return "sse4";
        case HWY_SSSE3:
            return "ssse3";
        case HWY_SCALAR:
            return "scalar";
        default:
            break;
    }
    std::string name = hwy::TargetName(target);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Every target this build compiled, best first (lower bits are better targets).
std::vector<std::int64_t> compiledTargets() {
    std::vector<std::int64_t> targets;
    for (int bit = 0; bit < 63; ++bit) {
        const std::int64_t target = std::int64_t{1} << bit;
        if ((HWY_TARGETS & target) != 0) targets.push_back(target);
    }
    return targets;
}

std::string joined(const std::vector<std::int64_t>& targets) {
    std::string text;
    for (const std::int64_t target : targets) text += (text.empty() ? "" : ", ") + kernelTargetName(target);
    return text;
}

// The compiled target called name (case ignored), or 0.
std::int64_t targetNamed(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::int64_t target : compiledTargets()) {
        if (kernelTargetName(target) == lower) return target;
    }
    return 0;
}

// What the processor runs, read before anything here forces a target (forcing narrows the list
// Highway reports).
const std::vector<std::int64_t>& processorTargets() {
    static const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    return targets;
}

// Makes the kernels run target (0: the best the processor runs) at once: changing the mock only
// clears the chosen target (the next call would choose again); updating it here makes the new
// choice take effect whatever the library version does.
void chooseTarget(std::int64_t target) {
    processorTargets();
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

}  // namespace

std::vector<std::string> kernelTargetNames() {
    std::vector<std::string> names;
    for (const std::int64_t target : compiledTargets()) names.push_back(kernelTargetName(target));
    return names;
}

std::string kernelTargetProblem(std::string_view name) { return detail::kernelTargetProblem(name, processorTargets()); }

void forceKernelTarget(std::string_view name) {
    if (const std::string problem = kernelTargetProblem(name); !problem.empty()) throw std::invalid_argument(problem);
    chooseTarget(name.empty() ? 0 : targetNamed(name));
}

namespace detail {

std::string kernelTargetProblem(std::string_view name, const std::vector<std::int64_t>& runnable) {
    if (name.empty()) return {};
    const std::int64_t target = targetNamed(name);
    if (target == 0) {
        std::string problem = "'";
        problem.append(name).append("' is not a kernel target (one of ").append(joined(compiledTargets()));
        return problem.append(", or unset for the best this processor runs)");
    }
    if (std::find(runnable.begin(), runnable.end(), target) == runnable.end()) {
        return "this processor cannot run " + kernelTargetName(target) + " kernels (it runs " + joined(runnable) + ")";
    }
    return {};
}

std::string kernelTargetName(std::int64_t target) { return Kestrune::kernelTargetName(target); }

std::vector<std::int64_t> vectorTargets() { return processorTargets(); }

const char* vectorTargetName() { return HWY_DYNAMIC_DISPATCH(targetName)(); }

// Goes through the dispatch like the kernels do, so under a ForcedVectorTarget it reports the
// forced target's lane count.
std::size_t vectorFloatLanes() { return HWY_DYNAMIC_DISPATCH(floatLanes)(); }

ForcedVectorTarget::ForcedVectorTarget(std::int64_t target) {
    const auto& targets = processorTargets();
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        throw std::invalid_argument("not a vector target of this build and processor");
    }
    chooseTarget(target);
}

ForcedVectorTarget::~ForcedVectorTarget() { chooseTarget(0); }

}  // namespace detail

}  // namespace Kestrune
#endif  // HWY_ONCE
