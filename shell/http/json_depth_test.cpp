/*
 * Runs the depth scan on a table of small texts, then on runs of openers at and far beyond the
 * bound.
 */
#include "shell/http/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrune::Shell {
namespace {

TEST(JsonNestingDepth, CountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"1", 0},
        {"{}", 1},
        {R"({"a": [1, {"b": []}]})", 4},
        {R"({"a": "[[[[{{{{"})", 1},
        {R"({"a": "quote \" then [[[["})", 1},
        {R"({"a": "backslash \\"}, [[1]])", 2},
        {"[[[]]] [[]]", 3},
        {"]]]][", 1},
    };
    for (const Case& c : cases) {
        // Puts the text into a failure message, since the cases share one source line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonNestingDepth(c.text, 64), c.depth);
    }
}

TEST(JsonNestingDepth, StopsPastTheBound) {
    const std::string deep(100000, '[');
    // 100000 openers answer 65 for a bound of 64, and exactly 64 answer 64: the bound itself is
    // still allowed.
    EXPECT_EQ(jsonNestingDepth(deep, 64), 65u);
    EXPECT_EQ(jsonNestingDepth(std::string(64, '['), 64), 64u);
}

}  // namespace
}  // namespace Kestrune::Shell
