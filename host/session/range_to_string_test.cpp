/*
 * Runs range_to_string over a table of inputs, comparing either the text it answers or the error
 * that names the bad entry.
 */
#include "host/session/range_to_string.h"

#include <gtest/gtest.h>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::Host {
namespace {

TEST(RangeToString, AnswersTheRangeTextOrNamesTheBadEntry) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> range;
        bool ok;
        // The expected value when ok is true, the expected error otherwise.
        std::string text;
    };
    // The first case lists its pairs from high to low and expects them from low to high, which
    // shows that input order has no effect.
    const Case cases[] = {
        {"runs per row", {_AA, _KK, _QQ, _AKs, _AK, _AQs, _22}, true, "22, QQ-AA, AKo, AQs-AKs"},
        {"repetition changes nothing", {_AA, _AA, _KK, _KK}, true, "KK-AA"},
        {"empty", {}, true, ""},
        {"single offsuit class", {_32}, true, "32o"},
        {"169 is not a class", {_AA, 169}, false, "range[1]: 169 is not a starting-hand class (0-168)"},
        {"far beyond", {1ull << 40}, false, "range[0]: 1099511627776 is not a starting-hand class (0-168)"},
    };
    for (const Case& c : cases) {
        // The cases share the same assertions, so the name tells which one failed.
        SCOPED_TRACE(c.name);
        const CommandResult r = range_to_string(c.range);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.value, c.text);
        } else {
            EXPECT_EQ(r.error, c.text);
        }
    }
}

}  // namespace
}  // namespace Kestrune::Host
