/*
 * Checks the card code arithmetic and the text conversion, with fixed cards and with round trips
 * over all 52 codes.
 */
#include "engine/cards/card.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Kestrune {
namespace {

TEST(Card, RankAndSuitFollowTheCode) {
    EXPECT_EQ(rankOf(aceHearts), ACE);
    // 52 % 4 is 0, the remainder that suitOf must read as HEART.
    EXPECT_EQ(suitOf(aceHearts), HEART);
    EXPECT_EQ(rankOf(aceClubs), ACE);
    EXPECT_EQ(suitOf(aceClubs), CLUB);
    EXPECT_EQ(rankOf(twoClubs), TWO);
    EXPECT_EQ(suitOf(tenSpades), SPADE);
    for (int v = 1; v <= kDeckSize; ++v) {
        const auto c = static_cast<CardValue>(v);
        ASSERT_EQ(makeCard(rankOf(c), suitOf(c)), c);
    }
}

TEST(Card, TextRoundTripsForEveryCard) {
    for (int v = 1; v <= kDeckSize; ++v) {
        const auto c = static_cast<CardValue>(v);
        ASSERT_EQ(cardFromString(cardToString(c)), c) << v;
    }
    EXPECT_EQ(cardToString(aceHearts), "Ah");
    EXPECT_EQ(cardToString(tenDiamonds), "Td");
    EXPECT_EQ(cardFromString("ah"), aceHearts);
    EXPECT_EQ(cardFromString("10c"), tenClubs);
}

TEST(Card, BadTextAndBadCodesAreRefused) {
    // Covers text that is too short, an unknown suit, an unknown rank, a two-character rank other
    // than "10", and a trailing space, which is taken as the suit.
    for (const char* bad : {"", "A", "Ax", "1h", "AAh", "h", "Ah "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(cardFromString(bad).has_value());
    }
    EXPECT_THROW(cardToString(NUM_OF_CARDS), std::invalid_argument);
    // 0 fails the range check rather than the NUM_OF_CARDS check, yet throws the same type.
    EXPECT_THROW(cardToString(static_cast<CardValue>(0)), std::invalid_argument);
}

}  // namespace
}  // namespace Kestrune
