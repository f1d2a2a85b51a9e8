// Each kernel's scalar form against its vector form on every target this processor runs, for one
// full range (1326 hands) and, for the per-action kernels, three actions.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/discount_params.h"
#include "engine/solving/vector_kernels.h"

namespace Kestrune {
namespace {

// 1326 is 52 * 51 / 2, the number of two-card hands. It leaves a remainder of 2, 6 and 14 at 4, 8
// and 16 lanes, so these vector widths also pay for their tail in the timings.
constexpr std::size_t kHands = 1326;
constexpr std::size_t kActions = 3;

// One set of arrays serves all kernels, and the in-place kernels change it, so a benchmark starts
// from whatever the previous one left in regrets, sums and out. The fixed seed makes the starting
// values repeat from run to run. A copied Data would keep childPointers aimed at the source's
// children, so pass it by reference.
struct Data {
    Data() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (auto* v : {&regrets, &instant, &sums, &strategy, &out}) {
            v->resize(kActions * kHands);
            for (float& x : *v) x = value(rng);
        }
        // All 52 arrays exist, so generateBestResponseUtils is timed with no null entry, which
        // means the full number of additions. The node kernels read just the first three pointers.
        children.assign(52, std::vector<float>(kHands));
        for (auto& child : children) {
            for (float& x : child) x = value(rng);
            childPointers.push_back(child.data());
        }
    }

    DiscountParams discount = discountParamsFor(10);
    std::vector<float> regrets, instant, sums, strategy, out;
    std::vector<std::vector<float>> children;  // 52: per-card values; the first kActions double as child values
    std::vector<const float*> childPointers;
};

// The arrays are filled on the first call. runKernel makes that call ahead of its timing loop, so
// the random fill is not measured.
Data& data() {
    static Data d;
    return d;
}

using Kernel = std::function<void(Data&)>;

// Both members receive the same Data, which keeps the arguments of the two forms identical and the
// timings comparable.
struct KernelPair {
    const char* name;
    Kernel scalar, simd;
};

// Repeated application keeps the values bounded: the regret and sum updates discount by factors
// below 1, the payoffs add zero-mean values.
const std::vector<KernelPair>& kernels() {
    static const std::vector<KernelPair> list = {
        {"allStrategies", [](Data& d) { Kernels::allStrategies(d.regrets.data(), d.out.data(), kActions, kHands); },
         [](Data& d) { allStrategiesSIMD(d.regrets.data(), d.out.data(), kActions, kHands); }},
        {"updateAllRegrets",
         [](Data& d) { Kernels::updateAllRegrets(d.regrets.data(), d.instant.data(), kActions * kHands, d.discount); },
         [](Data& d) { updateAllRegretsSIMD(d.regrets.data(), d.instant.data(), kActions * kHands, d.discount); }},
        {"updateAllStrategySums",
         [](Data& d) {
             Kernels::updateAllStrategySums(d.sums.data(), d.strategy.data(), kActions * kHands, d.discount);
         },
         [](Data& d) { updateAllStrategySumsSIMD(d.sums.data(), d.strategy.data(), kActions * kHands, d.discount); }},
        {"generateNewOpponentReachProbabilities",
         [](Data& d) {
             // The instant array stands in for the reach values, and the kernel reads just the
             // first row of strategy because it handles one action at a time.
             Kernels::generateNewOpponentReachProbabilities(d.out.data(), d.instant.data(), d.strategy.data(), kHands);
         },
         [](Data& d) {
             generateNewOpponentReachProbabilitiesSIMD(d.out.data(), d.instant.data(), d.strategy.data(), kHands);
         }},
        {"generateChanceOppoProbs",
         [](Data& d) { Kernels::generateChanceOppoProbs(d.out.data(), d.instant.data(), 1.0f / 45, kHands); },
         [](Data& d) { generateChanceOppoProbsSIMD(d.out.data(), d.instant.data(), 1.0f / 45, kHands); }},
        {"generateBestResponseUtils",
         [](Data& d) { Kernels::generateBestResponseUtils(d.out.data(), d.childPointers.data(), kHands); },
         [](Data& d) { generateBestResponseUtilsSIMD(d.out.data(), d.childPointers.data(), kHands); }},
        {"generateTraverserPayOff",
         [](Data& d) {
             Kernels::generateTraverserPayOff(d.out.data(), d.strategy.data(), d.childPointers.data(), kActions,
                                              kHands);
         },
         [](Data& d) {
             generateTraverserPayOffSIMD(d.out.data(), d.strategy.data(), d.childPointers.data(), kActions, kHands);
         }},
        {"generateOpponentPayOff",
         [](Data& d) { Kernels::generateOpponentPayOff(d.out.data(), d.childPointers.data(), kActions, kHands); },
         [](Data& d) { generateOpponentPayOffSIMD(d.out.data(), d.childPointers.data(), kActions, kHands); }},
        {"generateRegrets",
         [](Data& d) {
             Kernels::generateRegrets(d.out.data(), d.childPointers.data(), d.instant.data(), kActions, kHands);
         },
         [](Data& d) { generateRegretsSIMD(d.out.data(), d.childPointers.data(), d.instant.data(), kActions, kHands); }},
        {"maxOverActions",
         [](Data& d) { Kernels::maxOverActions(d.out.data(), d.childPointers.data(), kActions, kHands); },
         [](Data& d) { maxOverActionsSIMD(d.out.data(), d.childPointers.data(), kActions, kHands); }},
    };
    return list;
}

// DoNotOptimize makes the output pointer escape and ClobberMemory makes the compiler assume that
// memory is read, so the kernel's stores cannot be dropped as dead.
void runKernel(benchmark::State& state, const Kernel& kernel) {
    Data& d = data();
    for (auto _ : state) {
        kernel(d);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}

// The target is forced once around the whole loop, so switching costs nothing per iteration. The
// guard's destructor restores the best target on return, before another benchmark runs.
void runForced(benchmark::State& state, const Kernel& kernel, std::int64_t target) {
    const detail::ForcedVectorTarget forced(target);
    runKernel(state, kernel);
}

}  // namespace
}  // namespace Kestrune

int main(int argc, char** argv) {
    using namespace Kestrune;
    // Registration needs the list of runnable targets at run time, hence the loops here in place
    // of static macros. Each target comes from vectorTargets(), so the guard in runForced does not
    // throw.
    for (const KernelPair& k : kernels()) {
        benchmark::RegisterBenchmark((std::string(k.name) + "/scalar").c_str(), runKernel, k.scalar);
        for (const std::int64_t target : detail::vectorTargets()) {
            benchmark::RegisterBenchmark((std::string(k.name) + "/SIMD:" + hwy::TargetName(target)).c_str(),
                                         runForced, k.simd, target);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows; what is left in argv is a typing error,
    // and the program stops with status 1 instead of running the wrong selection.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
