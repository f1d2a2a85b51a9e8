#include "engine/base/system_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace Kestrune {
namespace {

TEST(SystemMemory, ReadsMemAvailable) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"MemTotal:       24576000 kB\nMemFree:  100 kB\nMemAvailable:   20000000 kB\n", 20000000ull * 1024},
        {"MemAvailable: 7 kB", 7 * 1024},
        {"MemTotal:       24576000 kB\n", std::nullopt},
        {"MemAvailable:   lots kB\n", std::nullopt},
        {"MemAvailable:   5 MB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detail::memAvailable(c.text), c.bytes);
    }
}

TEST(SystemMemory, ReadsWhatAControlGroupLimitLeaves) {
    struct Case {
        const char* limit;
        const char* usage;
        std::optional<std::uint64_t> left;
    };
    const Case cases[] = {
        {"6442450944\n", "1073741824\n", 5368709120ull},
        {"max\n", "1073741824\n", std::nullopt},
        {"9223372036854771712\n", "2258579456\n", std::nullopt},  // version 1: no limit
        {"1000\n", "2000\n", 0},                                  // over its limit already
        {"", "", std::nullopt},
        {"12x\n", "1\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(detail::limitLeft(c.limit, c.usage), c.left);
    }
}

TEST(SystemMemory, NeverAnswersMoreThanTheMachineHas) {
    const std::uint64_t physical =
        static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t available = availableMemoryBytes();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, physical);
}

}  // namespace
}  // namespace Kestrune
