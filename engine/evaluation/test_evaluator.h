// Shared by the evaluation tests: the one generated evaluator of the test binary (generation
// takes about a second, far longer under sanitizers), and card shorthands.
#pragma once

#include <algorithm>
#include <memory>
#include <thread>

#include "engine/cards/card.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune::testing {

inline const TwoPlusTwoAdapter& generatedEvaluator() {
    static const std::unique_ptr<TwoPlusTwoAdapter> evaluator = [] {
        auto e = std::make_unique<TwoPlusTwoAdapter>();
        e->generateTableMultiThreaded(std::max(1u, std::thread::hardware_concurrency()), "");
        return e;
    }();
    // Tree builds release the table; this walk keeps it in memory, so the tests that walk it
    // after a build do not regenerate it each time.
    static const TwoPlusTwoAdapter::TableWalk keep = evaluator->table();
    return *evaluator;
}

// "Ah" -> card code; aborts the test binary on a typo rather than testing with a wrong card.
inline CardValue card(const char* text) {
    const auto c = cardFromString(text);
    if (!c) std::abort();
    return *c;
}

inline Hand hand(const char* a, const char* b) { return {card(a), card(b)}; }

// Board from three to five card texts; missing slots NUM_OF_CARDS.
inline Board board(const char* f1, const char* f2, const char* f3, const char* turn = nullptr,
                   const char* river = nullptr) {
    return {card(f1), card(f2), card(f3), turn ? card(turn) : NUM_OF_CARDS, river ? card(river) : NUM_OF_CARDS};
}

}  // namespace Kestrune::testing
