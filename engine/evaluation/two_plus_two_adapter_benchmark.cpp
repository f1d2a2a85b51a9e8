// Table generation (the start-up cost) and seven-card walks per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/evaluation/hand_value_classes.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

// hardware_concurrency() may return 0 when the count is unknown, and table generation throws on a
// thread count of 0, so the result is at least 1.
std::size_t hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Generation prints its loop times; keep them out of the benchmark report.
class QuietStdout {
public:
    QuietStdout() : m_old(std::cout.rdbuf(m_sink.rdbuf())) {}
    // Must run before m_sink is destroyed, or std::cout would keep writing into a dead buffer.
    ~QuietStdout() { std::cout.rdbuf(m_old); }

private:
    // Declared before m_old because the initializer of m_old already takes this stream's buffer.
    std::ostringstream m_sink;
    std::streambuf* m_old;
};

// Everything a start-up does: first loop, second loop on every hardware thread, checksum,
// straight tables. Construction (allocation and zero-fill) is measured separately.
void BM_GenerateTable(benchmark::State& state) {
    QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<TwoPlusTwoAdapter>();
        state.ResumeTiming();
        e->generateTableMultiThreaded(hardwareThreads(), "");
        benchmark::DoNotOptimize(e->tableResident());
        state.PauseTiming();
        // Freed while the clock is paused, so giving back the table's memory does not count as
        // generation time.
        e.reset();
        state.ResumeTiming();
    }
}
// One generation per repetition gives five separate timings. Wall time is used because the work
// runs on several threads.
BENCHMARK(BM_GenerateTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_ConstructEvaluator(benchmark::State& state) {
    for (auto _ : state) {
        // Destroyed at the end of each pass with the clock running, so the time covers release as
        // well as construction.
        auto e = std::make_unique<TwoPlusTwoAdapter>();
        benchmark::DoNotOptimize(e->ids());
    }
}
BENCHMARK(BM_ConstructEvaluator)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_FirstLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<TwoPlusTwoAdapter>();
        state.ResumeTiming();
        e->generateIDs(0, TwoPlusTwoAdapter::kNumIdEntries);
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// Argument: thread count.
void BM_SecondLoop(benchmark::State& state) {
    auto e = std::make_unique<TwoPlusTwoAdapter>();
    // The second loop throws unless every identifier exists, so the full first loop runs here,
    // before timing starts.
    e->generateIDs(0, TwoPlusTwoAdapter::kNumIdEntries);
    for (auto _ : state) {
        e->generateSecondLoopMultiThreaded(static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(e->tableResident());
    }
}
BENCHMARK(BM_SecondLoop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

const TwoPlusTwoAdapter& generated() {
    // Built on the first call and shared afterwards. Callers fetch it before their timed loop,
    // which keeps generation out of the walk figures.
    static const std::unique_ptr<TwoPlusTwoAdapter> e = [] {
        QuietStdout quiet;
        auto p = std::make_unique<TwoPlusTwoAdapter>();
        p->generateTableMultiThreaded(hardwareThreads(), "");
        return p;
    }();
    return *e;
}

// Random seven-card hands, seven card codes each.
std::vector<CardValue> randomHands(std::size_t count) {
    // The fixed seed gives the table and direct benchmarks identical hands, so their rates
    // compare.
    std::mt19937 rng(12345);
    std::vector<CardValue> deck;
    for (int c = 1; c <= kDeckSize; ++c) deck.push_back(static_cast<CardValue>(c));
    std::vector<CardValue> out;
    out.reserve(count * 7);
    for (std::size_t i = 0; i < count; ++i) {
        // Partial Fisher-Yates shuffle: slot k swaps with a slot from k to the end, so for k = 6
        // the offset is below 46. The deck stays a permutation, so a hand never repeats a card.
        for (int k = 0; k < 7; ++k) std::swap(deck[k], deck[k + rng() % (kDeckSize - k)]);
        out.insert(out.end(), deck.begin(), deck.begin() + 7);
    }
    return out;
}

void BM_SevenCardWalks(benchmark::State& state) {
    const auto e = generated().table();
    const std::size_t count = 1 << 20;
    const auto hands = randomHands(count);
    // 64 bits are needed: 2^20 hands of values up to 36874 can reach about 38.7 billion.
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) sum += e.evaluate(&hands[i * 7], 7);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_SevenCardWalks)->Unit(benchmark::kMillisecond);

// The same hands valued without the table, as tree builds and made-hand queries do.
void BM_SevenCardDirect(benchmark::State& state) {
    const std::size_t count = 1 << 20;
    const auto hands = randomHands(count);
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) sum += handValueOfCards(&hands[i * 7], 7);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_SevenCardDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrune

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
