// Node queries on a solved benchmark spot, as the interface makes them: the root (the largest
// subtree to value), a turn and a river decision, and the whole line of play down to that river
// node (one query per node, as get_hands_from_node asks). Values are computed by walking the
// subtree below each node, so the root is the expensive one.
//
// usage: node_query_benchmark SPOT.json [--iterations N] [--threads T] [benchmark flags]
//   e.g. taskset -c 0,1 build/bin/node_query_benchmark bench/spots/3betpotFAST.json --threads 2
//        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// The spot is solved for N iterations first (default 10; strategies are then mixed but not
// converged, which a query's cost does not depend on). Queries use T threads (default: every
// hardware thread), as kestrune-cli --threads T caps them.
// Besides wall time, each benchmark reports processCpuMs: the CPU time of all the process's
// threads per query, which on a machine shared with other work says more than the wall time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/node_results_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/spot_record.h"
#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/tree/chance_node.h"
#include "host/protocol/starting_params.h"
#include "host/session/node_conversion.h"
#include "host/session/spot_record.h"

namespace Kestrune::Host {
namespace {

struct Solved {
    TwoPlusTwoAdapter evaluator;
    Xoroshiro128Plus random{1, 2};
    std::unique_ptr<PostFlopGTOSolver> solver;
    std::vector<std::uint64_t> turnPath;   // check, check, the first turn card the tree deals
    std::vector<std::uint64_t> riverPath;  // ... and check, check, the first river card
};

Solved* g_solved = nullptr;

// Follows check, check and the first card a chance node deals, from node; appends the steps.
GameNode* checkDownToNextStreet(GameNode* node, std::vector<std::uint64_t>& path) {
    for (int k = 0; k < 2; ++k) {
        auto* decision = dynamic_cast<PostFlopPlayerActionNode*>(node);
        if (decision == nullptr || decision->actions()[0] != PostFlopActionsEnum::CHECK) {
            throw std::runtime_error("the spot has no check-check line to the next street");
        }
        path.push_back(0);
        node = decision->actionNodes()[0];
    }
    auto* chance = dynamic_cast<ChanceNode*>(node);
    if (chance == nullptr) throw std::runtime_error("check-check does not deal a card here");
    for (int c = 1; c <= kDeckSize; ++c) {
        if (GameNode* child = chance->actionPtrs()[c - 1].get()) {
            path.push_back(static_cast<std::uint64_t>(c));
            return child;
        }
    }
    throw std::runtime_error("the chance node deals no card");
}

void setUp(const std::string& spotFile, std::uint64_t iterations) {
    std::ifstream in(spotFile);
    std::stringstream text;
    text << in.rdbuf();
    IPostFlopStartingParameters params;
    std::vector<std::string> errors;
    if (!in || !parseStartingParams(text.str(), params, errors)) {
        throw std::runtime_error(spotFile + ": " + (errors.empty() ? "cannot be read" : errors.front()));
    }
    const OwnedSpotRecord record(params);
    static Solved solved;
    solved.evaluator.generateTableMultiThreaded(std::max(1u, std::thread::hardware_concurrency()), "");
    solved.solver = std::make_unique<PostFlopGTOSolver>(solved.evaluator, solved.random);
    solved.solver->log().discardInfo(true);
    solved.solver->buildTree(startingStateFromRecord(record.record()), /*useIsomorphism=*/true);
    solved.solver->solve(iterations, 0, /*vectorSwitch=*/true, {});
    GameNode* turn = checkDownToNextStreet(&solved.solver->rootNode(), solved.turnPath);
    solved.riverPath = solved.turnPath;
    checkDownToNextStreet(turn, solved.riverPath);
    g_solved = &solved;
}

// CPU seconds of every thread of the process so far.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs body once per benchmark iteration and reports the process's CPU time per iteration.
template <typename Body>
void timed(benchmark::State& state, Body body) {
    const double start = processCpuSeconds();
    for (auto _ : state) body();
    state.counters["processCpuMs"] =
        benchmark::Counter((processCpuSeconds() - start) * 1e3 / static_cast<double>(state.iterations()));
}

void query(benchmark::State& state, const std::vector<std::uint64_t>& path) {
    timed(state, [&] {
        AllHandsResultsVec_C r = getHandsFromNode_C(g_solved->solver.get(), path.data(), path.size(), nullptr, nullptr);
        if (r.handResultCount == 0) state.SkipWithError("the query failed");
        benchmark::DoNotOptimize(r.handResults);
        deleteAllHandsResultsVec_C(&r);
    });
}

void BM_QueryRoot(benchmark::State& state) { query(state, {}); }
void BM_QueryTurnNode(benchmark::State& state) { query(state, g_solved->turnPath); }
void BM_QueryRiverNode(benchmark::State& state) { query(state, g_solved->riverPath); }

// Every node from the root to the river node, each converted into its record.
void BM_LineOfPlayToTheRiver(benchmark::State& state) {
    const std::vector<std::uint64_t>& path = g_solved->riverPath;
    timed(state, [&] {
        for (std::size_t i = 0; i <= path.size(); ++i) {
            AllHandsResultsVec_C r = getHandsFromNode_C(g_solved->solver.get(), path.data(), i, nullptr, nullptr);
            if (r.nodeKind == 0) benchmark::DoNotOptimize(convert_C_all_hands_result_to_Js_node(r));
            deleteAllHandsResultsVec_C(&r);
        }
    });
}

BENCHMARK(BM_QueryRoot)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryTurnNode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRiverNode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineOfPlayToTheRiver)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrune::Host

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string spot;
    std::uint64_t iterations = 10;
    std::unique_ptr<tbb::global_control> threadCap;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc) {
            iterations = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--threads" && i + 1 < argc) {
            const auto threads = std::strtoull(argv[++i], nullptr, 10);
            if (threads == 0) {
                std::cerr << "--threads needs a count of at least 1\n";
                return 2;
            }
            threadCap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
        } else if (spot.empty() && arg.rfind("--", 0) != 0) {
            spot = arg;
        } else {
            std::cerr << "unknown argument: " << arg << "\n";
            return 2;
        }
    }
    if (spot.empty()) {
        std::cerr << "usage: node_query_benchmark SPOT.json [--iterations N] [--threads T] [benchmark flags]\n";
        return 2;
    }
    try {
        Kestrune::Host::setUp(spot, iterations);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
