// Hand-strength lists of one flop for full ranges: the evaluation cost of every tree build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/evaluation/hand_strengths.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

// The function-local static builds the table on the first call and keeps it for later ones.
const TwoPlusTwoAdapter& generated() {
    static const std::unique_ptr<TwoPlusTwoAdapter> e = [] {
        std::ostringstream sink;
        auto* old = std::cout.rdbuf(sink.rdbuf());
        auto p = std::make_unique<TwoPlusTwoAdapter>();
        // hardware_concurrency may return 0, hence the lower bound of one thread.
        p->generateTableMultiThreaded(std::max(1u, std::thread::hardware_concurrency()), "");
        // The old buffer must be back before sink is destroyed, or std::cout would keep a dangling
        // pointer.
        std::cout.rdbuf(old);
        return p;
    }();
    return *e;
}

void BM_GenerateHandStrengths(benchmark::State& state) {
    // Fetched before the timed loop, so table generation is not measured.
    const auto& e = generated();
    const Board flop = {*cardFromString("Ah"), *cardFromString("Td"), *cardFromString("7c"), NUM_OF_CARDS,
                        NUM_OF_CARDS};
    ReverseLookUp all;
    std::int16_t next = 0;
    // Numbers the 49 * 48 / 2 = 1176 hands that avoid the flop consecutively from 0.
    for (int j = 0; j < kNumCombinations; ++j) all[j] = isBlocked(g_canonicalList[j], flop.data(), 3) ? -1 : next++;
    auto tables = makeAlignedUnique<HandStrengthTables>();
    for (auto _ : state) {
        generateHandStrengths(e, flop, {all, all}, *tables);
        benchmark::DoNotOptimize(tables->players[0][0].count);
    }
}
// Wall-clock time is reported because the work is spread over TBB threads, which the main thread's
// CPU time would miss.
BENCHMARK(BM_GenerateHandStrengths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Kestrune

BENCHMARK_MAIN();
