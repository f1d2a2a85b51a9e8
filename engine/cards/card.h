// Card codes: the single numbering of cards used by the engine, the host and the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune {

// Card code 4 * (rank - 1) + suit, 1..52; NUM_OF_CARDS (53) is "no card" and fills undealt board
// slots. Value 0 never occurs in valid data.
enum CardValue : std::uint8_t {
    twoClubs = 1, twoDiamonds = 2, twoSpades = 3, twoHearts = 4,
    threeClubs = 5, threeDiamonds = 6, threeSpades = 7, threeHearts = 8,
    fourClubs = 9, fourDiamonds = 10, fourSpades = 11, fourHearts = 12,
    fiveClubs = 13, fiveDiamonds = 14, fiveSpades = 15, fiveHearts = 16,
    sixClubs = 17, sixDiamonds = 18, sixSpades = 19, sixHearts = 20,
    sevenClubs = 21, sevenDiamonds = 22, sevenSpades = 23, sevenHearts = 24,
    eightClubs = 25, eightDiamonds = 26, eightSpades = 27, eightHearts = 28,
    nineClubs = 29, nineDiamonds = 30, nineSpades = 31, nineHearts = 32,
    tenClubs = 33, tenDiamonds = 34, tenSpades = 35, tenHearts = 36,
    jackClubs = 37, jackDiamonds = 38, jackSpades = 39, jackHearts = 40,
    queenClubs = 41, queenDiamonds = 42, queenSpades = 43, queenHearts = 44,
    kingClubs = 45, kingDiamonds = 46, kingSpades = 47, kingHearts = 48,
    aceClubs = 49, aceDiamonds = 50, aceSpades = 51, aceHearts = 52,
    NUM_OF_CARDS = 53,
};

enum CardRank : std::uint8_t {
    TWO = 1, THREE, FOUR, FIVE, SIX, SEVEN, EIGHT, NINE, TEN, JACK, QUEEN, KING, ACE,
};

// Suit order clubs, diamonds, spades, hearts is part of every canonical table; never reorder.
enum SuitRanks : std::uint8_t {
    CLUB = 1, DIAMOND = 2, SPADE = 3, HEART = 4,
};

inline constexpr int kDeckSize = 52;

// True for the 52 real cards (1..52).
constexpr bool isRealCard(int v) noexcept { return v >= 1 && v <= kDeckSize; }

// Rank of card v (1..52): (v - 1) / 4 + 1.
constexpr CardRank rankOf(CardValue v) noexcept { return static_cast<CardRank>((v - 1) / 4 + 1); }

// Suit of card v (1..52): v mod 4, remainder 0 read as HEART.
constexpr SuitRanks suitOf(CardValue v) noexcept {
    const int r = v % 4;
    return static_cast<SuitRanks>(r == 0 ? 4 : r);
}

constexpr CardValue makeCard(CardRank rank, SuitRanks suit) noexcept {
    return static_cast<CardValue>(4 * (rank - 1) + suit);
}

// The same rank as v in another suit.
constexpr CardValue withSuit(CardValue v, SuitRanks suit) noexcept { return makeCard(rankOf(v), suit); }

// Rank characters "23456789TJQKA", indexed by rank - 1; suit characters "cdsh", by suit - 1.
inline constexpr std::string_view kRankChars = "23456789TJQKA";
inline constexpr std::string_view kSuitChars = "cdsh";

// "Ah" for 52. Throws std::invalid_argument "cardValue cannot be NUM_OF_CARDS." for 53 and
// "card value N is not a card (1-52)" for anything else outside 1..52.
std::string cardToString(CardValue v);

// Parses "Ah" / "aH" / "10h" (rank then suit); nullopt for anything else.
std::optional<CardValue> cardFromString(std::string_view text) noexcept;

}  // namespace Kestrune
