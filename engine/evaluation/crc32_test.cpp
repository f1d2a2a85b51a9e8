/*
 * Checks CRC32::lowBytes against the well-known check value and against arrays with different
 * entry widths.
 */
#include "engine/evaluation/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace Kestrune::Internal {
namespace {

TEST(CRC32, StandardCheckValueWithoutTheFinalInversion) {
    // The CRC-32 check value of "123456789" is 0xCBF43926 after the final inversion.
    constexpr std::string_view text = "123456789";
    // lowBytes leaves out the closing inversion, so the expected value is the complement,
    // 0x340BC6D9.
    EXPECT_EQ(CRC32::lowBytes(text.data(), text.size()), ~0xCBF43926u);
}

TEST(CRC32, OnlyTheLowByteOfEachEntryCounts) {
    const std::int64_t wide[] = {0x7731, 0x1232, 0x0F33};
    const std::int32_t narrow[] = {0x31, 0x32, 0x33};
    // 0x7731, 0x1232 and 0x0F33 reduce to 0x31, 0x32 and 0x33.
    EXPECT_EQ(CRC32::lowBytes(wide, 3), CRC32::lowBytes(narrow, 3));
    EXPECT_NE(CRC32::lowBytes(narrow, 2), CRC32::lowBytes(narrow, 3));
    EXPECT_EQ(CRC32::lowBytes(narrow, 0), CRC32::kInitial);
}

}  // namespace
}  // namespace Kestrune::Internal
