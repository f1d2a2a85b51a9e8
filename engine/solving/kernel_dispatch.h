// One call site per kernel for the walks: the vector switch picks the vector or the scalar form.
#pragma once

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/vector_kernels.h"

namespace Kestrune::Dispatch {

// The conditional evaluates just the chosen call, and both forms take the same arguments. Regrets
// of 2 and 6 for one hand give it 0.25 and 0.75.
inline void allStrategies(bool vectorSwitch, const float* regrets, float* out, std::size_t actions, std::size_t hands) noexcept {
    vectorSwitch ? allStrategiesSIMD(regrets, out, actions, hands) : Kernels::allStrategies(regrets, out, actions, hands);
}
// The caller must zero out first, since hands without regrets or sums are skipped and keep its old
// content.
inline void allAverageStrategies(bool vectorSwitch, const float* regrets, const float* sums, float* out,
                                 std::size_t actions, std::size_t hands) noexcept {
    vectorSwitch ? allAverageStrategiesSIMD(regrets, sums, out, actions, hands)
                 : Kernels::allAverageStrategies(regrets, sums, out, actions, hands);
}
// Takes a flat entry count, because the update looks at one entry at a time and needs no row
// length. It changes regrets in place, so a repeated call would discount them twice.
inline void updateAllRegrets(bool vectorSwitch, float* regrets, const float* instant, std::size_t n, const DiscountParams& d) noexcept {
    vectorSwitch ? updateAllRegretsSIMD(regrets, instant, n, d) : Kernels::updateAllRegrets(regrets, instant, n, d);
}
// The discount comes before the addition, so the current strategy enters at full weight; a gamma
// of 0 restarts the sums.
inline void updateAllStrategySums(bool vectorSwitch, float* sums, const float* strategy, std::size_t n, const DiscountParams& d) noexcept {
    vectorSwitch ? updateAllStrategySumsSIMD(sums, strategy, n, d) : Kernels::updateAllStrategySums(sums, strategy, n, d);
}
// Expects strategy to point at one action's row already. It writes all hands entries, which lets
// walkDecisionChildren pass scratch memory that was not zeroed.
inline void generateNewOpponentReachProbabilities(bool vectorSwitch, float* out, const float* reach, const float* strategy,
                                                  std::size_t hands) noexcept {
    vectorSwitch ? generateNewOpponentReachProbabilitiesSIMD(out, reach, strategy, hands) : Kernels::generateNewOpponentReachProbabilities(out, reach, strategy, hands);
}
inline void generateChanceOppoProbs(bool vectorSwitch, float* out, const float* reach, float factor, std::size_t hands) noexcept {
    vectorSwitch ? generateChanceOppoProbsSIMD(out, reach, factor, hands) : Kernels::generateChanceOppoProbs(out, reach, factor, hands);
}
// Adds to out, so it must hold the starting value. No count is passed: perCard needs 52 entries.
inline void generateBestResponseUtils(bool vectorSwitch, float* out, const float* const* perCard, std::size_t hands) noexcept {
    vectorSwitch ? generateBestResponseUtilsSIMD(out, perCard, hands) : Kernels::generateBestResponseUtils(out, perCard, hands);
}
// Adds to out, which must start at zero to give the plain node value; that value can then serve as
// nodeValue in generateRegrets.
inline void generateTraverserPayOff(bool vectorSwitch, float* out, const float* strategy, const float* const* childValues,
                                    std::size_t actions, std::size_t hands) noexcept {
    vectorSwitch ? generateTraverserPayOffSIMD(out, strategy, childValues, actions, hands) : Kernels::generateTraverserPayOff(out, strategy, childValues, actions, hands);
}
// Takes no strategy, because walkDecisionChildren has already scaled the opponent's reach by it on
// the way down; weighting here would count it twice.
inline void generateOpponentPayOff(bool vectorSwitch, float* out, const float* const* childValues, std::size_t actions,
                                   std::size_t hands) noexcept {
    vectorSwitch ? generateOpponentPayOffSIMD(out, childValues, actions, hands) : Kernels::generateOpponentPayOff(out, childValues, actions, hands);
}
// nodeValue must be complete before this call. Child values 4 and 8 with a node value of 7 give
// regrets -3 and 1.
inline void generateRegrets(bool vectorSwitch, float* out, const float* const* childValues, const float* nodeValue,
                            std::size_t actions, std::size_t hands) noexcept {
    vectorSwitch ? generateRegretsSIMD(out, childValues, nodeValue, actions, hands) : Kernels::generateRegrets(out, childValues, nodeValue, actions, hands);
}
// Overwrites out instead of adding to it, so no zero fill is needed.
inline void maxOverActions(bool vectorSwitch, float* out, const float* const* childValues, std::size_t actions,
                           std::size_t hands) noexcept {
    vectorSwitch ? maxOverActionsSIMD(out, childValues, actions, hands) : Kernels::maxOverActions(out, childValues, actions, hands);
}

// Scales go by row and block: 100 hands make two blocks, so hand 70 of action 1 uses scale 1 * 2 +
// 1 = 3.
inline void allStrategies16(bool vectorSwitch, const std::int16_t* regrets, const float* regretScales, float* out,
                            std::size_t actions, std::size_t hands) noexcept {
    vectorSwitch ? allStrategies16SIMD(regrets, regretScales, out, actions, hands)
                 : Kernels::allStrategies16(regrets, regretScales, out, actions, hands);
}
// Needs no regret scales, since regrets are tested just for being non-zero. The sums do need
// theirs, because rows with different scales must be decoded before they can be added across
// actions.
inline void allAverageStrategies16(bool vectorSwitch, const std::int16_t* regrets, const std::uint16_t* sums,
                                   const float* sumScales, float* out, std::size_t actions,
                                   std::size_t hands) noexcept {
    vectorSwitch ? allAverageStrategies16SIMD(regrets, sums, sumScales, out, actions, hands)
                 : Kernels::allAverageStrategies16(regrets, sums, sumScales, out, actions, hands);
}
// Takes actions and hands instead of a flat count, because scales belong to blocks within rows.
// Entries and scales are rewritten together and must stay paired: with a largest magnitude of
// 65534 the scale is 2, and a regret of 10 is stored as 5.
inline void updateAllRegrets16(bool vectorSwitch, std::int16_t* regrets, float* regretScales, const float* instant,
                               std::size_t actions, std::size_t hands, const DiscountParams& d) noexcept {
    vectorSwitch ? updateAllRegrets16SIMD(regrets, regretScales, instant, actions, hands, d)
                 : Kernels::updateAllRegrets16(regrets, regretScales, instant, actions, hands, d);
}
// Has one scale per action row, so sumScales holds actions entries whatever the number of hands.
inline void updateAllStrategySums16(bool vectorSwitch, std::uint16_t* sums, float* sumScales, const float* strategy,
                                    std::size_t actions, std::size_t hands, const DiscountParams& d) noexcept {
    vectorSwitch ? updateAllStrategySums16SIMD(sums, sumScales, strategy, actions, hands, d)
                 : Kernels::updateAllStrategySums16(sums, sumScales, strategy, actions, hands, d);
}

}  // namespace Kestrune::Dispatch
