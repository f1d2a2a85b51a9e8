#include "engine/cards/range_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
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

// Weights with the named classes ("AKs", "AK" for both, "QQ") and combinations ("AhKd") at weight w.
std::array<double, kNumCombinations> weightsOf(const std::vector<std::pair<std::string, double>>& entries) {
    std::array<double, kNumCombinations> w{};
    for (const auto& [name, weight] : entries) {
        if (name.size() == 4) {
            w[canonicalIndex(*cardFromString(name.substr(0, 2)), *cardFromString(name.substr(2)))] = weight;
            continue;
        }
        const int high = static_cast<int>(kRankChars.find(name[0])) + 1;
        const int low = static_cast<int>(kRankChars.find(name[1])) + 1;
        for (int c = 0; c < kNumCombinations; ++c) {
            const Hand& h = g_canonicalList[c];
            const int r0 = rankOf(h[0]), r1 = rankOf(h[1]);
            if (std::max(r0, r1) != std::max(high, low) || std::min(r0, r1) != std::min(high, low)) continue;
            const bool suited = suitOf(h[0]) == suitOf(h[1]);
            if (name.size() == 3 && (name[2] == 's') != suited) continue;
            w[c] = weight;
        }
    }
    return w;
}

// The same cases as the interface's range editor reads (ui/src/cards/rangeText.test.ts).
TEST(ReadRangeText, ReadsWhatTheRangeEditorReads) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, double>> weights;
    };
    const std::vector<Case> cases = {
        {"AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25",
         {{"AA", 1}, {"KK", 0.5}, {"AKs", 1}, {"T9s", 1}, {"T8s", 1}, {"T7s", 1}, {"T6s", 1}, {"AhKd", 0.25}}},
        {"JJ+", {{"JJ", 1}, {"QQ", 1}, {"KK", 1}, {"AA", 1}}},
        {"KTs+", {{"KTs", 1}, {"KJs", 1}, {"KQs", 1}}},
        {"AK:0.3", {{"AK", 0.3}}},
        {"55-22, 88-99", {{"22", 1}, {"33", 1}, {"44", 1}, {"55", 1}, {"88", 1}, {"99", 1}}},
        {"22-33, A2o-A3o,\nK9s-KTs", {{"22", 1}, {"33", 1}, {"A2o", 1}, {"A3o", 1}, {"K9s", 1}, {"KTs", 1}}},
        {"AKs, AhKh:0", {{"AKs", 1}, {"AhKh", 0}}},
        {"aks:.5", {{"AKs", 0.5}}},
        {"  ", {}},
        {"ahkd;QQ", {{"AhKd", 1}, {"QQ", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<double, kNumCombinations> weights{};
        RangeTextError error;
        ASSERT_TRUE(readRangeText(c.text, weights, error)) << describe(error);
        EXPECT_EQ(weights, weightsOf(c.weights));
    }
}

TEST(ReadRangeText, NamesTheFirstTokenItCannotRead) {
    struct Case {
        const char* text;
        const char* token;
        RangeTextProblem problem;
    };
    const std::vector<Case> cases = {
        {"AA,XYs,KK", "XYs", RangeTextProblem::UNKNOWN_HAND}, {"AA,KK:1.5", "KK:1.5", RangeTextProblem::BAD_WEIGHT},
        {"QQ:-0.5", "QQ:-0.5", RangeTextProblem::BAD_WEIGHT}, {"AKs:abc", "AKs:abc", RangeTextProblem::BAD_WEIGHT},
        {"AKs:", "AKs:", RangeTextProblem::BAD_WEIGHT},       {"AKs-KQs", "AKs-KQs", RangeTextProblem::BAD_RUN},
        {"A5s-A2o", "A5s-A2o", RangeTextProblem::BAD_RUN},    {"AA-AKs", "AA-AKs", RangeTextProblem::BAD_RUN},
        {"AhAh", "AhAh", RangeTextProblem::SAME_CARDS},       {"AAs", "AAs", RangeTextProblem::UNKNOWN_HAND},
        {"AK-", "AK-", RangeTextProblem::UNKNOWN_HAND},       {"22-33-44", "22-33-44", RangeTextProblem::UNKNOWN_HAND},
        {"1hKd", "1hKd", RangeTextProblem::UNKNOWN_HAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<double, kNumCombinations> weights{};
        weights[0] = 7;
        RangeTextError error;
        EXPECT_FALSE(readRangeText(c.text, weights, error));
        EXPECT_EQ(error.token, c.token);
        EXPECT_EQ(error.problem, c.problem);
        EXPECT_EQ(weights[0], 7) << "a refused text leaves the weights alone";
    }
    EXPECT_EQ(describe({"XYs", RangeTextProblem::UNKNOWN_HAND}),
              "\"XYs\" is not a starting hand, combination, run or \"+\" form");
}

}  // namespace
}  // namespace Kestrune::StringConversion
