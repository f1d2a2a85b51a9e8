// The façade's build and estimate of a flop spot of the size users solve (100 bb single-raised
// pot, bets 33 % / 75 %, raises 50 % / 100 %, all-in everywhere, isomorphism on), and the memory a
// smaller spot really occupies against its estimate: after the build, and once every node buffer
// a solve creates exists (the block, regret and strategy sums, value buffers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/tree/node_memory.h"
#include "engine/tree/chance_node.h"

namespace Kestrune {
namespace {

// The table is generated on the first call and then shared by all benchmarks. That call happens
// while a solver is constructed, before the timing loop, so table generation is not measured.
// hardware_concurrency() may answer 0 when the count is unknown, hence the floor of one thread.
const TwoPlusTwoAdapter& evaluator() {
    static const std::unique_ptr<TwoPlusTwoAdapter> e = [] {
        auto made = std::make_unique<TwoPlusTwoAdapter>();
        made->generateTableMultiThreaded(std::max(1u, std::thread::hardware_concurrency()), "");
        return made;
    }();
    return *e;
}

// Goes through the combinations in canonical order and keeps, at full weight, those whose class
// index is below the limit, so a larger limit extends a smaller range.
Range classRange(int classes) {
    Range range;
    for (int i = 0; i < kNumCombinations; ++i) {
        if (isoHandFromCanonicalIndex(i) < classes) range.push_back({g_canonicalList[i], 1.0f});
    }
    return range;
}

// Both sides get the same size options in all three places, so only the ranges differ between the
// players.
PostFlopStartingGameState flopSpot(StreetOptions sizes, int oopClasses, int ipClasses) {
    return PostFlopStartingGameState({aceHearts, jackHearts, tenDiamonds}, 55, 975, 0, 0, 0.67, 0.1, 4,
                                     classRange(oopClasses), classRange(ipClasses), {sizes, sizes, sizes},
                                     {sizes, sizes, sizes});
}

const PostFlopStartingGameState& userSpot() {
    static const PostFlopStartingGameState spot = flopSpot({{0.33, 0.75}, {0.5, 1.0}, true}, 76, 93);
    return spot;
}

// Resident and peak resident set of this process, in bytes.
std::uint64_t statusBytes(const std::string& field) {
    // Reads the file word by word until one equals the field name with its colon, then takes the
    // number after it, which Linux gives in kB: "VmRSS: 2048 kB" yields 2097152. A file that
    // cannot be opened or a field that is absent yields 0.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        std::uint64_t kb = 0;
        if (key == field + ":" && status >> kb) return kb * 1024;
    }
    return 0;
}

void BM_SolverEstimate(benchmark::State& state) {
    Xoroshiro128Plus random(1, 2);
    PostFlopGTOSolver solver(evaluator(), random);
    for (auto _ : state) benchmark::DoNotOptimize(solver.estimateTreeSize(userSpot(), true));
}

void BM_SolverBuild(benchmark::State& state) {
    Xoroshiro128Plus random(1, 2);
    PostFlopGTOSolver solver(evaluator(), random);
    for (auto _ : state) {
        state.PauseTiming();
        solver.reset();  // the previous tree's destruction is BM_SolverReset's
        state.ResumeTiming();
        benchmark::DoNotOptimize(solver.buildTree(userSpot(), true));
    }
}

void BM_SolverReset(benchmark::State& state) {
    Xoroshiro128Plus random(1, 2);
    PostFlopGTOSolver solver(evaluator(), random);
    for (auto _ : state) {
        state.PauseTiming();
        // The build is paused out of the timing, yet must be repeated, because the timed reset
        // leaves no tree for the next iteration.
        solver.buildTree(userSpot(), true);
        state.ResumeTiming();
        solver.reset();
    }
}

// What a solve's first iteration takes for every decision node.
void allocateLikeASolve(GameNode& node, NodeMemory& memory) {
    // Walks the tree depth first, giving each decision node its buffer before its children. Nodes
    // of other kinds end the walk, and empty child slots of a chance node are skipped.
    if (auto* d = dynamic_cast<PostFlopPlayerActionNode*>(&node)) {
        d->allocateBuffer(memory.buffers, &memory.tracker);
        for (GameNode* child : d->actionNodes()) allocateLikeASolve(*child, memory);
    } else if (auto* c = dynamic_cast<ChanceNode*>(&node)) {
        for (const auto& child : c->actionPtrs()) {
            if (child != nullptr) allocateLikeASolve(*child, memory);
        }
    }
}

void BM_EstimateAgainstResidentMemory(benchmark::State& state) {
    Xoroshiro128Plus random(1, 2);
    const PostFlopStartingGameState spot = flopSpot({{0.5}, {1.0}, true}, 20, 24);
    for (auto _ : state) {
        auto solver = std::make_unique<PostFlopGTOSolver>(evaluator(), random);
        // Read after the solver is constructed, so the evaluator's table is already in the
        // baseline and not charged to the tree.
        const std::uint64_t before = statusBytes("VmRSS");
        const std::uint64_t estimate = solver->buildTree(spot, true);
        const std::uint64_t afterBuild = statusBytes("VmRSS") - before;
        NodeMemory memory;
        memory.buffers.initialize(solver->nodeBufferBytes());
        allocateLikeASolve(solver->rootNode(), memory);
        const std::uint64_t withBuffers = statusBytes("VmRSS") - before;
        state.counters["estimateMB"] = static_cast<double>(estimate) / 1e6;
        state.counters["buildRssMB"] = static_cast<double>(afterBuild) / 1e6;
        state.counters["solveRssMB"] = static_cast<double>(withBuffers) / 1e6;
        state.counters["blockLocked"] = memory.buffers.locked();
        // VmHWM is the peak of the whole process, so it includes the evaluator's table and
        // benchmarks that ran earlier.
        state.counters["peakRssMB"] = static_cast<double>(statusBytes("VmHWM")) / 1e6;
        // The nodes took their buffers from the local memory object, which is declared after the
        // solver and would be destroyed first. Resetting here ends the tree while that memory
        // still exists.
        solver.reset();
    }
}

BENCHMARK(BM_SolverEstimate)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverBuild)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverReset)->UseRealTime()->Unit(benchmark::kMillisecond);
// One iteration only: memory freed by a first pass can stay with the allocator, and a second pass
// would then show too little growth.
BENCHMARK(BM_EstimateAgainstResidentMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrune

BENCHMARK_MAIN();
