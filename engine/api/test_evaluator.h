// Evaluators for the façade tests. Generating the table takes seconds (more under sanitizers),
// and ctest runs every test in a process of its own, so only tests that build a tree (hand
// strengths need the table) ask for the generated one.
#pragma once

#include <algorithm>
#include <memory>
#include <thread>

#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune::testing {

// Generated on first use, once per process.
inline const TwoPlusTwoAdapter& generatedEvaluator() {
    static const std::unique_ptr<TwoPlusTwoAdapter> evaluator = [] {
        auto e = std::make_unique<TwoPlusTwoAdapter>();
        e->generateTableMultiThreaded(std::max(1u, std::thread::hardware_concurrency()), "");
        return e;
    }();
    return *evaluator;
}

// Never generated: enough for estimation, which evaluates no hand.
inline const TwoPlusTwoAdapter& plainEvaluator() {
    static const std::unique_ptr<TwoPlusTwoAdapter> evaluator = std::make_unique<TwoPlusTwoAdapter>();
    return *evaluator;
}

}  // namespace Kestrune::testing
