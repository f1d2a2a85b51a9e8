// Building and counting the game tree of a flop spot of the size users solve: 100 bb single-raised
// pot (pot 55, stacks 975), bets of 33 % and 75 %, raises of 50 % and 100 %, all-in on every
// street, all-in threshold 67 %, merging 10 %, at most 4 actions per street, suit isomorphism.
//
// Arg: worker threads (1, then every hardware thread). The memory benchmark builds once and
// reports what the tree occupies on the heap against the estimate's per-node constants.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include <tbb/task_arena.h>

#include "engine/tree/chance_node.h"
#include "engine/tree/post_flop_tree_builder.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

// Every combination of the first `classes` starting-hand classes: symmetric in all suits, as
// percentage ranges are.
Range classRange(int classes) {
    Range range;
    for (int i = 0; i < kNumCombinations; ++i) {
        // A class is taken whole or left out, with weight 1 for each of its combinations, so no
        // suit is favoured.
        if (isoHandFromCanonicalIndex(i) < classes) range.push_back({g_canonicalList[i], 1.0f});
    }
    return range;
}

const PostFlopStartingGameState& flopSpot() {
    static const PostFlopStartingGameState spot = [] {
        const StreetOptions sizes{{0.33, 0.75}, {0.5, 1.0}, true};
        return PostFlopStartingGameState({aceHearts, jackHearts, tenDiamonds}, 55, 975, 0, 0, 0.67, 0.1, 4,
                                         classRange(76), classRange(93), {sizes, sizes, sizes}, {sizes, sizes, sizes});
    }();
    return spot;
}

const Isomorphism& flopIsomorphism() {
    static const Isomorphism isomorphism = [] {
        // Initialised once, on the first call. The benchmarks call this before their loops, so the
        // cost stays out of the measured runs.
        Isomorphism iso;
        iso.initialize(flopSpot());
        return iso;
    }();
    return isomorphism;
}

std::uint16_t hands(Player p) {
    const auto lookUps = generateReverseLookUpIndexes(flopSpot());
    const auto& l = p == OOP ? lookUps.first : lookUps.second;
    // An entry of -1 stands for no hand, so the number of the other entries is the H the builder
    // needs.
    return static_cast<std::uint16_t>(std::count_if(l.begin(), l.end(), [](std::int16_t h) { return h != -1; }));
}

BuildCounters runBuilder(int threads, PostFlopPlayerActionNode* root) {
    FirstError error;
    const std::atomic<bool> cancel{false};
    const TreeBuildOptions options{&error,   &cancel, hands(OOP), hands(IP), /*countOnly=*/root == nullptr,
                                   &flopIsomorphism()};
    BuildCounters counters;
    // The arena caps the builder's parallelism at threads, since its tasks run in the arena of the
    // caller. execute returns only after the lambda has finished, so counters is complete and the
    // captured references stay valid.
    tbb::task_arena arena(threads);
    arena.execute([&] { counters = PostFlopTreeBuilder::buildTree(options, root, ActiveGameState(flopSpot())); });
    // buildTree never throws and answers zero counters on failure, so without this check a failed
    // run would pass for a very fast one.
    if (error.failed()) throw std::runtime_error("the benchmark spot failed to build");
    return counters;
}

void BM_EstimateFlopTree(benchmark::State& state) {
    flopIsomorphism();
    BuildCounters counters;
    for (auto _ : state) counters = runBuilder(static_cast<int>(state.range(0)), nullptr);
    state.counters["decisionNodes"] = static_cast<double>(counters.decisionNodes);
    state.counters["estimateGB"] = static_cast<double>(memoryEstimate(counters)) / (1ull << 30);
}

void BM_BuildFlopTree(benchmark::State& state) {
    flopIsomorphism();
    for (auto _ : state) {
        auto root = std::make_unique<PostFlopPlayerActionNode>(OOP);
        benchmark::DoNotOptimize(runBuilder(static_cast<int>(state.range(0)), root.get()));
        state.PauseTiming();
        // Tearing the tree down here, while the clock is paused, keeps it out of the result; at
        // the end of the scope it would be timed.
        root.reset();
        state.ResumeTiming();
    }
}

// Heap bytes (payload plus the allocator's per-chunk overhead) held by each kind of node.
struct TreeFootprint {
    std::uint64_t decisionNodes = 0, chanceNodes = 0, terminalNodes = 0;
    std::uint64_t decisionBytes = 0, chanceBytes = 0, terminalBytes = 0;
};

// p must be the start of a block from malloc. The added size_t is the header glibc keeps in front
// of each block, which malloc_usable_size leaves out.
std::uint64_t chunkBytes(const void* p) { return malloc_usable_size(const_cast<void*>(p)) + sizeof(std::size_t); }

void measure(const GameNode& node, TreeFootprint& f) {
    if (const auto* d = dynamic_cast<const PostFlopPlayerActionNode*>(&node)) {
        ++f.decisionNodes;
        f.decisionBytes += chunkBytes(d);
        // An empty list may have no heap block behind it, so its data pointer must not be
        // measured.
        if (!d->actionNodes().empty()) f.decisionBytes += chunkBytes(d->actionNodes().data());
        for (const GameNode* child : d->actionNodes()) measure(*child, f);
    } else if (const auto* c = dynamic_cast<const ChanceNode*>(&node)) {
        ++f.chanceNodes;
        f.chanceBytes += chunkBytes(c);
        for (const auto& child : c->actionPtrs()) {
            // Null slots are cards that were not dealt: those on the board and those another card
            // represents.
            if (child != nullptr) measure(*child, f);
        }
    } else {
        ++f.terminalNodes;
        f.terminalBytes += chunkBytes(&node);
    }
}

void BM_FlopTreeMemory(benchmark::State& state) {
    // Done before the first heap reading so that the spot and the isomorphism do not count as tree
    // memory.
    flopIsomorphism();
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto root = std::make_unique<PostFlopPlayerActionNode>(OOP);
        const BuildCounters counters = runBuilder(static_cast<int>(std::thread::hardware_concurrency()), root.get());
        // Read while root is still alive. uordblks covers blocks in use inside the heap, hblkhd
        // those mapped on their own, so the total needs both.
        const std::size_t heap = mallinfo2().uordblks + mallinfo2().hblkhd - before;
        TreeFootprint f;
        measure(*root, f);
        const double estimateStructure =
            136.0 * counters.decisionNodes + 440.0 * counters.chanceNodes + 8.0 * counters.terminalNodes;
        state.counters["heapMB"] = static_cast<double>(heap) / 1e6;
        state.counters["estimateStructureMB"] = estimateStructure / 1e6;
        // These totals include the root and the children of chance nodes, which the builder's
        // counters leave out, so they can exceed the numbers behind estimateStructureMB.
        state.counters["decisionNodesAll"] = static_cast<double>(f.decisionNodes);
        state.counters["chanceNodesAll"] = static_cast<double>(f.chanceNodes);
        state.counters["terminalNodesAll"] = static_cast<double>(f.terminalNodes);
        state.counters["bytesPerDecisionNode"] = static_cast<double>(f.decisionBytes) / f.decisionNodes;
        state.counters["bytesPerChanceNode"] = static_cast<double>(f.chanceBytes) / f.chanceNodes;
        state.counters["bytesPerTerminalNode"] = static_cast<double>(f.terminalBytes) / f.terminalNodes;
        state.counters["bufferGB"] = static_cast<double>(counters.bufferBytes) / (1ull << 30);
    }
}

// hardware_concurrency may answer 0 when the number is unknown. The constant has to stay above the
// registrations, which read it during static initialisation in order of definition.
const int kHardwareThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

// Wall-clock time is used because the CPU time of the calling thread would miss the work done by
// the other workers.
BENCHMARK(BM_EstimateFlopTree)->Arg(1)->Arg(kHardwareThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFlopTree)->Arg(1)->Arg(kHardwareThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlopTreeMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrune

BENCHMARK_MAIN();
