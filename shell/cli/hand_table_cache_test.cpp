/*
 * Runs handTableCacheFrom over a table of settings and environment values to pin down which one
 * wins. No environment variable is read or changed and no file is touched, so the paths need not
 * exist.
 */
#include "shell/cli/hand_table_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kestrune::Cli {
namespace {

// A null pointer means the variable is unset, while "" means it is set to nothing; for setting the
// two give different results.
struct PlaceCase {
    const char* setting;
    const char* xdgCacheHome;
    const char* home;
    std::optional<std::string> table;  // nullopt: no cache
};

TEST(HandTableCache, ThePlaceFollowsTheSettingThenTheCacheHomeThenHome) {
    const PlaceCase cases[] = {
        {"/data/t.bin", "/xdg", "/home/u", "/data/t.bin"},
        {"relative/t.bin", nullptr, "/home/u", "relative/t.bin"},
        {"", "/xdg", "/home/u", std::nullopt},  // set but empty: off
        {nullptr, "/xdg", "/home/u", "/xdg/kestrune/hand-table.bin"},
        {nullptr, "xdg", "/home/u", "/home/u/.cache/kestrune/hand-table.bin"},  // relative: ignored
        {nullptr, nullptr, "/home/u", "/home/u/.cache/kestrune/hand-table.bin"},
        {nullptr, nullptr, "", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + " | " +
                     (c.xdgCacheHome ? c.xdgCacheHome : "(unset)") + " | " + (c.home ? c.home : "(unset)"));
        const auto cache = handTableCacheFrom(c.setting, c.xdgCacheHome, c.home);
        ASSERT_EQ(cache.has_value(), c.table.has_value());
        // Both sides are known to agree by now, so an empty cache means that none was expected.
        if (!cache) continue;
        EXPECT_EQ(cache->table.string(), *c.table);
        EXPECT_EQ(cache->ids.string(), *c.table + ".ids");
    }
}

}  // namespace
}  // namespace Kestrune::Cli
