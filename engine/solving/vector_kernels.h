// Vector forms of the CFR kernels of cfr_kernels.h, written once against Highway and compiled for
// every instruction set Highway targets on this architecture (x86-64: SSSE3, SSE4, AVX2, AVX-512)
// plus its portable fallback. The first call of any kernel picks the best target the processor
// runs; later calls cost one atomic load and an indirect call.
//
// Each kernel takes exactly the arguments of its scalar form in Kestrune::Kernels, so a caller can
// pick either by a bool, and computes the same values (equal as floats), except where noted "fused"
// (multiply-add with a single rounding on targets that have FMA, so results differ from the scalar
// form by rounding only). Arrays are plain float arrays with no alignment beyond that of float and
// any length; nothing before or past the stated length is read or written. Outputs must not overlap
// inputs other than the stated in/out array. Cost: one pass over every array (allStrategies and
// allAverageStrategies re-read a vector's inputs while they are in the first-level cache); nothing
// is allocated; all kernels may run concurrently on distinct outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/solving/discount_params.h"

namespace Kestrune {

// Regret matching into out (actions * hands entries, [a * hands + h]); every entry is written.
// A NaN regret counts as 0 (the scalar form lets it spread NaN over its hand).
void allStrategiesSIMD(const float* regrets, float* out, std::size_t actions, std::size_t hands) noexcept;

// Average strategy from the strategy sums (regrets and sums each actions * hands entries), exactly
// as the scalar form: hands with all-zero regrets or a non-positive total keep their out entries,
// and an output with no positive entry among active hands becomes uniform.
void allAverageStrategiesSIMD(const float* regrets, const float* sums, float* out, std::size_t actions,
                              std::size_t hands) noexcept;

// R <- R * (R > 0 ? alpha : beta) + instant (fused).
void updateAllRegretsSIMD(float* regrets, const float* instant, std::size_t n, const DiscountParams& d) noexcept;

// S <- gamma * S + strategy (fused).
void updateAllStrategySumsSIMD(float* sums, const float* strategy, std::size_t n, const DiscountParams& d) noexcept;

// out[h] = reach[h] * strategy[h] (strategy already offset to one action's row).
void generateNewOpponentReachProbabilitiesSIMD(float* out, const float* reach, const float* strategy,
                                               std::size_t hands) noexcept;

// out[h] = reach[h] * factor.
void generateChanceOppoProbsSIMD(float* out, const float* reach, float factor, std::size_t hands) noexcept;

// out[h] += sum over the 52 per-card arrays of perCard[c][h], in card order; null entries count as zero.
void generateBestResponseUtilsSIMD(float* out, const float* const* perCard, std::size_t hands) noexcept;

// out[h] += sum_a strategy[a*H+h] * child[a][h], in action order (fused).
void generateTraverserPayOffSIMD(float* out, const float* strategy, const float* const* childValues,
                                 std::size_t actions, std::size_t hands) noexcept;

// out[h] += sum_a child[a][h], in action order.
void generateOpponentPayOffSIMD(float* out, const float* const* childValues, std::size_t actions,
                                std::size_t hands) noexcept;

// out[a*H+h] = child[a][h] - nodeValue[h].
void generateRegretsSIMD(float* out, const float* const* childValues, const float* nodeValue, std::size_t actions,
                         std::size_t hands) noexcept;

// out[h] = max over actions of child[a][h], starting from the lowest float; a NaN child value is
// skipped, as in the scalar form.
void maxOverActionsSIMD(float* out, const float* const* childValues, std::size_t actions,
                        std::size_t hands) noexcept;

// The 16-bit kernels of cfr_kernels.h (encoding described there). Each gives exactly the values
// of its scalar form on every target (no fused operations). Rows are actions x hands 16-bit
// entries with one float scale per action row.
void encodeRegretsSIMD(const float* values, std::int16_t* q, float* scale, std::size_t n) noexcept;
void encodeStrategySumsSIMD(const float* values, std::uint16_t* q, float* scale, std::size_t n) noexcept;
void decodeRegretsSIMD(const std::int16_t* q, float scale, float* out, std::size_t n) noexcept;
void decodeStrategySumsSIMD(const std::uint16_t* q, float scale, float* out, std::size_t n) noexcept;
void allStrategies16SIMD(const std::int16_t* regrets, const float* regretScales, float* out, std::size_t actions,
                         std::size_t hands) noexcept;
void allAverageStrategies16SIMD(const std::int16_t* regrets, const std::uint16_t* sums, const float* sumScales,
                                float* out, std::size_t actions, std::size_t hands) noexcept;
void updateAllRegrets16SIMD(std::int16_t* regrets, float* regretScales, const float* instant, std::size_t actions,
                            std::size_t hands, const DiscountParams& d) noexcept;
void updateAllStrategySums16SIMD(std::uint16_t* sums, float* sumScales, const float* strategy, std::size_t actions,
                                 std::size_t hands, const DiscountParams& d) noexcept;

// The kernels' instruction set can be forced for measurements (KESTRUNE_TARGET): by name, one of
// kernelTargetNames(): on x86-64 "avx512", "avx2", "sse4", "ssse3", and everywhere "scalar",
// Highway's one-lane form of the vector kernels (not the scalar forms --scalar selects). Without
// a forced target the kernels run the best target the processor supports.

// The names of the targets this build has kernels for, best first.
std::vector<std::string> kernelTargetNames();

// Why name cannot be forced here ("'avx7' is not a kernel target (...)", "this processor cannot
// run avx512 kernels (...)"), or empty when it can. Case is ignored; an empty name means the
// run-time choice and is always fine.
std::string kernelTargetProblem(std::string_view name);

// Makes every kernel run the named target from now on, process-wide (an empty name: the best
// target again). No kernel may run on another thread meanwhile. std::invalid_argument with
// kernelTargetProblem's text when it cannot.
void forceKernelTarget(std::string_view name);

namespace detail {

// Target control for tests and benchmarks. Targets are Highway's bits (HWY_AVX3, HWY_SCALAR, ...).

// Targets the kernels were compiled for that this processor runs, best first.
std::vector<std::int64_t> vectorTargets();

// The name forceKernelTarget takes for a Highway target (HWY_AVX3: "avx512", ...).
std::string kernelTargetName(std::int64_t target);

// kernelTargetProblem for a processor that runs the targets runnable.
std::string kernelTargetProblem(std::string_view name, const std::vector<std::int64_t>& runnable);

// Name and float lanes of the target the kernels dispatch to now (choosing it first if no kernel ran yet).
const char* vectorTargetName();
std::size_t vectorFloatLanes();

// While alive, every kernel runs `target` (one of vectorTargets(), else std::invalid_argument);
// afterwards the best target again. Process-wide: no kernel may run on another thread meanwhile.
class ForcedVectorTarget {
public:
    explicit ForcedVectorTarget(std::int64_t target);
    ~ForcedVectorTarget();
    ForcedVectorTarget(const ForcedVectorTarget&) = delete;
    ForcedVectorTarget& operator=(const ForcedVectorTarget&) = delete;
};

}  // namespace detail

}  // namespace Kestrune
