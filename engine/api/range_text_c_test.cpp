/*
 * Calls the range text functions as a C caller would, covering owned results, the empty list and
 * refused input.
 */
#include "engine/api/range_text_c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cards/canonical_hands.h"

namespace {

TEST(RangeToStringC, ReturnsOwnedTextForValidClasses) {
    const std::vector<uint8_t> hands = {Kestrune::_AA, Kestrune::_KK, Kestrune::_AKs};
    char* text = rangeToString_C(hands.data(), hands.size());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "KK-AA, AKs");
    deallocateRangeString_C(text);

    // With count 0 the null list is accepted, and the empty text is still an allocation to
    // release.
    char* empty = rangeToString_C(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::string(empty), "");
    deallocateRangeString_C(empty);
}

TEST(RangeToStringC, AnswersNullForBytesThatAreNotClasses) {
    // 169 is the first value past the last class and 255 the largest byte; a valid first byte
    // makes the loop reach them.
    for (uint8_t bad : {uint8_t{169}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(bad));
        const std::vector<uint8_t> hands = {Kestrune::_AA, bad};
        EXPECT_EQ(rangeToString_C(hands.data(), hands.size()), nullptr);
    }
    EXPECT_EQ(rangeToString_C(nullptr, 3), nullptr);
    deallocateRangeString_C(nullptr);
}

}  // namespace
