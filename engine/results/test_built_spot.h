// A spot built and trained the way the solver façade does it, owning everything a node query
// reads, for the result tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include <tbb/task_arena.h>

#include "engine/evaluation/test_evaluator.h"
#include "engine/results/node_results.h"
#include "engine/solving/train.h"
#include "engine/tree/node_memory.h"
#include "engine/tree/post_flop_tree_builder.h"

namespace Kestrune::testing {

// Owns its node memory, like a solver: any number may be trained side by side.
class BuiltSpot {
public:
    // Members initialise in declaration order, so m_state is already moved in when the look-ups
    // are generated from it. The constructor throws if the build reports an error, so an existing
    // spot has a built tree.
    BuiltSpot(PostFlopStartingGameState state, bool useIsomorphism)
        : m_state(std::move(state)),
          m_lookUps(generateReverseLookUpIndexes(m_state)),
          m_strengths(makeAlignedUnique<HandStrengthTables>()),
          m_root(std::make_unique<PostFlopPlayerActionNode>(OOP)) {
        // m_memory is declared before m_root, so the tree goes before its block.
        if (useIsomorphism) m_isomorphism.initialize(m_state);
        // Needs the finished look-ups, so it cannot move above the initialisers.
        generateHandStrengths(generatedEvaluator(), toBoard(m_state.startingBoard()), m_lookUps, *m_strengths);
        FirstError error;
        const std::atomic<bool> neverCancelled{false};
        // The options hold only addresses of the locals above and of members. The locals need to
        // live just until the build below returns.
        const TreeBuildOptions options{&error,
                                       &neverCancelled,
                                       handCount(OOP),
                                       handCount(IP),
                                       /*countOnly=*/false,
                                       useIsomorphism ? &m_isomorphism : nullptr,
                                       &m_memory.tracker,
                                       m_state.compressedStorage()};
        // execute() returns only after the lambda has run, so capturing the locals by reference is
        // sound and the error can be read straight afterwards.
        m_arena.execute(
            [&] { m_counters = PostFlopTreeBuilder::buildTree(options, m_root.get(), ActiveGameState(m_state)); });
        if (error.failed()) throw std::runtime_error("test spot could not be built");
    }

    // Runs CFR until `iterations` iterations in total have run on the tree.
    void train(std::uint64_t iterations) {
        // The buffers are sized from the counters the build filled in. Once iterations have been
        // counted, later calls keep the existing buffers and continue on the same tree.
        if (m_iteration.load() == 0) {
            m_memory.buffers.initialize(m_counters.bufferBytes);
        }
        std::atomic<bool> exited{true};
        std::atomic<bool> stop{false};
        TrainInputs in;
        in.arena = &m_arena;
        in.root = m_root.get();
        in.memory = &m_memory;
        in.maxIterations = iterations;
        in.startingState = &m_state;
        in.oopLookUp = &m_lookUps.first;
        in.ipLookUp = &m_lookUps.second;
        in.strengths = m_strengths.get();
        in.isomorphism = &m_isomorphism;
        in.totalMatchupWeight = calculateCombinations(m_state);
        in.exploitability = &m_exploitability;
        in.exited = &exited;
        in.stop = &stop;
        // A member rather than a local, so the count carries over from one call to the next and
        // maxIterations can be a total.
        in.iteration = &m_iteration;
        // The qualification is required: inside this class a plain train would find the member
        // function, not the solver's.
        Kestrune::train(in);
    }

    // The root goes in as a bare pointer, so the view must not outlive this spot.
    SolvedSpot view() const {
        return SolvedSpot{m_state, m_root.get(), m_lookUps, *m_strengths, m_isomorphism, generatedEvaluator()};
    }
    const PostFlopStartingGameState& state() const { return m_state; }
    const std::pair<ReverseLookUp, ReverseLookUp>& lookUps() const { return m_lookUps; }
    const HandStrengthTables& strengths() const { return *m_strengths; }
    const Isomorphism& isomorphism() const { return m_isomorphism; }
    PostFlopPlayerActionNode& root() { return *m_root; }

private:
    // Counts the combinations that have a hand index; negative entries mean none. Entries -1, 0,
    // 1, -1, 2 give 3.
    std::uint16_t handCount(Player p) const {
        const ReverseLookUp& lookUp = p == OOP ? m_lookUps.first : m_lookUps.second;
        std::uint16_t n = 0;
        for (const auto h : lookUp) n += h >= 0;
        return n;
    }

    PostFlopStartingGameState m_state;
    std::pair<ReverseLookUp, ReverseLookUp> m_lookUps;
    AlignedUniquePtr<HandStrengthTables> m_strengths;
    // Stays default-constructed without isomorphism; the build then gets a null pointer, while
    // training still gets this address.
    Isomorphism m_isomorphism;
    NodeMemory m_memory;
    std::unique_ptr<PostFlopPlayerActionNode> m_root;
    BuildCounters m_counters;
    tbb::task_arena m_arena;
    std::atomic<std::uint64_t> m_iteration{0};
    std::atomic<double> m_exploitability{std::numeric_limits<double>::max()};
};

}  // namespace Kestrune::testing
