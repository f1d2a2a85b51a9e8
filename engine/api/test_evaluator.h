// Evaluators for the façade tests. Generating the table takes seconds (more under sanitizers),
// and ctest runs every test in a process of its own, so only tests that build a tree (hand
// strengths need the table) ask for the generated one.
#pragma once

#include <memory>

#include "engine/evaluation/test_evaluator.h"

namespace Kestrune::testing {

// Never generated: enough for estimation, which evaluates no hand.
inline const TwoPlusTwoAdapter& plainEvaluator() {
    static const std::unique_ptr<TwoPlusTwoAdapter> evaluator = std::make_unique<TwoPlusTwoAdapter>();
    return *evaluator;
}

}  // namespace Kestrune::testing
