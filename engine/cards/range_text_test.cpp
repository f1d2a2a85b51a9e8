/*
 * Compares rangeToString with a table of hand sets and their expected texts, then checks which
 * exception it throws for values that are not starting-hand classes.
 */
#include "engine/cards/range_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Kestrune::StringConversion {
namespace {

TEST(RangeToString, WritesRunsInRowOrder) {
    struct Case {
        std::vector<IsomorphicHands> hands;
        const char* text;
    };
    std::vector<IsomorphicHands> allPairs, suitedAces;
    // Relies on the pair classes having consecutive values from _AA to _22, as the next loop
    // relies on it from _AKs to _A2s.
    for (int h = _AA; h <= _22; ++h) allPairs.push_back(static_cast<IsomorphicHands>(h));
    for (int h = _AKs; h <= _A2s; ++h) suitedAces.push_back(static_cast<IsomorphicHands>(h));
    // Lower runs come first and a gap ends a run: _AA, _KK, _QQ and _22 give "22, QQ-AA", while
    // _A2s and _A4s stay apart because A3s is absent.
    const std::vector<Case> cases = {
        {{}, ""},
        {{_AA, _KK, _QQ, _AKs, _AK, _AQs, _22}, "22, QQ-AA, AKo, AQs-AKs"},
        {allPairs, "22-AA"},
        {suitedAces, "A2s-AKs"},
        {{_32}, "32o"},
        {{_77}, "77"},
        {{_KT, _KJ, _K9, _A5, _A4, _A3, _A2}, "A2o-A5o, K9o-KJo"},
        {{_KTs, _KJs, _KQs, _55, _44, _33, _22, _77}, "22-55, 77, KTs-KQs"},
        {{_AA, _AA, _KK, _AA}, "KK-AA"},
        {{_A2s, _A4s}, "A2s, A4s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rangeToString(c.hands), c.text);
    }
}

TEST(RangeToString, RefusesValuesThatAreNotClasses) {
    const std::vector<IsomorphicHands> numOfHands = {_AA, _NUM_OF_HANDS};
    EXPECT_THROW(rangeToString(numOfHands), std::invalid_argument);
    const std::vector<IsomorphicHands> beyond = {static_cast<IsomorphicHands>(250)};
    EXPECT_THROW(rangeToString(beyond), std::out_of_range);
}

}  // namespace
}  // namespace Kestrune::StringConversion
