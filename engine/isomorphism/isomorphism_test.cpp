/*
 * Tests the suit isomorphism code twice over: against hand-worked cases with known answers, and
 * against a brute-force reference on random spots. The small helpers build cards, ranges and spots
 * from text such as "Ah". The reference applies a suit permutation to one card at a time and asks
 * whether board and ranges survive, so it shares no table with the code under test. ReferenceCheck
 * walks the turns first and then the rivers of each turn, as river answers depend on the turn's
 * representative. isExchange is the common judge of a swap list in both halves.
 */
#include "engine/isomorphism/isomorphism.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace Kestrune {
namespace {

// A mistyped card ends the test with an exception that quotes the text, instead of reading an
// empty optional.
CardValue cardOf(std::string_view text) {
    const auto c = cardFromString(text);
    if (!c) throw std::invalid_argument("not a card in the test: " + std::string(text));
    return *c;
}

std::vector<CardValue> cardsOf(std::initializer_list<std::string_view> texts) {
    std::vector<CardValue> cards;
    for (const auto t : texts) cards.push_back(cardOf(t));
    return cards;
}

// The numeric branch lets a failure message be built for a value outside the deck too, such as
// NUM_OF_CARDS, without handing it to cardToString.
std::string nameOf(CardValue c) { return isRealCard(c) ? cardToString(c) : std::to_string(static_cast<int>(c)); }

// Each canonical hand gets the same weight, so exchanging any two suits leaves this range
// unchanged; whatever symmetry a test finds missing must then come from the board or from a
// deliberate edit of the range.
Range fullRange() {
    Range range;
    for (const Hand& hand : g_canonicalList) range.push_back({hand, 1.0f});
    return range;
}

// Hands are compared through canonicalIndex rather than card by card, so the caller may name the
// two cards in either order. The result is a position in this particular range, not a canonical
// index, and an absent hand throws instead of returning a sentinel.
std::size_t positionOf(const Range& range, std::string_view a, std::string_view b) {
    const std::uint16_t target = canonicalIndex(cardOf(a), cardOf(b));
    for (std::size_t i = 0; i < range.size(); ++i) {
        if (canonicalIndex(range[i].first[0], range[i].first[1]) == target) return i;
    }
    throw std::invalid_argument("combination not in the test range");
}

// Takes the range by value, so the caller's range stays whole and can serve several cases. Hands
// after the erased one move down by one position.
Range without(Range range, std::string_view a, std::string_view b) {
    range.erase(range.begin() + static_cast<std::ptrdiff_t>(positionOf(range, a, b)));
    return range;
}

// Changes one weight and leaves every position as it was, so hand indices computed for the
// original range still hold for the result.
Range reweighted(Range range, std::string_view a, std::string_view b, float weight) {
    range[positionOf(range, a, b)].second = weight;
    return range;
}

// Only the board and the two ranges vary between the tests here; the other arguments are fixed
// fillers that let a spot be constructed.
PostFlopStartingGameState spotOf(std::vector<CardValue> board, Range oop, Range ip) {
    return PostFlopStartingGameState(std::move(board), 100, 1000, 0.0, 0.0, 0.0, 0.0, 0, std::move(oop), std::move(ip),
                                     {}, {});
}

// An exception from initialize passes through to the caller. Returning by value relies on
// Isomorphism being movable, since its tables sit behind a unique pointer.
Isomorphism initialized(std::vector<CardValue> board, Range oop = fullRange(), Range ip = fullRange()) {
    Isomorphism iso;
    iso.initialize(spotOf(std::move(board), std::move(oop), std::move(ip)));
    return iso;
}

// ---- Brute-force reference: suit permutations applied card by card ----

using SuitPerm = std::array<int, 5>;  // image of each suit 1..4; slot 0 unused

// Slot 0 holds 0 so that suits 1..4 can index the array directly. compose leaves the same 0 there,
// which lets permutations be compared as whole arrays.
SuitPerm identityPerm() { return {0, 1, 2, 3, 4}; }

// The result is its own inverse. With a == b it is the identity, which expectedRepresentative
// relies on when it tries a card's own suit.
SuitPerm transposition(int a, int b) {
    SuitPerm p = identityPerm();
    std::swap(p[a], p[b]);
    return p;
}

// outer after inner.
SuitPerm compose(const SuitPerm& outer, const SuitPerm& inner) {
    // Zeroing matters for slot 0, which the loop does not write: groupGeneratedBy compares whole
    // arrays, and a stray value there would make equal permutations look different.
    SuitPerm p{};
    // The order counts. With inner exchanging suits 2 and 3 and outer exchanging 1 and 2, suit 3
    // goes to 2 and then to 1, giving 1->2, 2->3, 3->1; the other order would send 3 to 2.
    for (int s = 1; s <= 4; ++s) p[s] = outer[inner[s]];
    return p;
}

// Rank is kept and only the suit is looked up, so c must be a real card whose suit is one of 1..4.
CardValue apply(const SuitPerm& p, CardValue c) { return withSuit(c, static_cast<SuitRanks>(p[suitOf(c)])); }

// The exchanged cards can come out in the opposite order, as when AcAd becomes AdAc. Going through
// canonicalIndex makes both orders the same hand.
std::uint16_t applyToHand(const SuitPerm& p, const Hand& hand) {
    return canonicalIndex(apply(p, hand[0]), apply(p, hand[1]));
}

// Cards are kept as a set, not one by one: exchanging diamonds and hearts keeps Ah Ad 7c although
// the two aces trade places. Since p sends distinct cards to distinct cards, finding every image
// among the cards is enough to show that the set maps onto itself.
bool fixesCards(const SuitPerm& p, const std::vector<CardValue>& cards) {
    return std::all_of(cards.begin(), cards.end(), [&](CardValue c) {
        return std::find(cards.begin(), cards.end(), apply(p, c)) != cards.end();
    });
}

bool fixesRange(const SuitPerm& p, const Range& range) {
    std::array<float, kNumCombinations> weight;
    // The value -1 marks a combination absent from the range. Weights used here are not negative,
    // so a hand whose image is missing cannot compare equal by accident.
    weight.fill(-1.0f);
    for (const auto& [hand, w] : range) weight[canonicalIndex(hand[0], hand[1])] = w;
    // Equality is exact, because a difference of one float bit must already count as a broken
    // symmetry. Checking one direction suffices: p is one to one on hands, so if every entry lands
    // on an entry, all entries are reached.
    return std::all_of(range.begin(), range.end(),
                       [&](const RangeEntry& e) { return weight[applyToHand(p, e.first)] == e.second; });
}

// The inverse of a hand list: canonical index to position, with -1 for a hand that is not listed.
// The type is signed to hold that marker.
std::array<std::int32_t, kNumCombinations> positionsOf(const Range& hands) {
    std::array<std::int32_t, kNumCombinations> pos;
    pos.fill(-1);
    for (std::size_t i = 0; i < hands.size(); ++i) {
        pos[canonicalIndex(hands[i].first[0], hands[i].first[1])] = static_cast<std::int32_t>(i);
    }
    return pos;
}

// The swap list must be the involution that exchanging suits a and b induces on the hand list,
// each index at most once, pairs ordered, in ascending Morton order.
::testing::AssertionResult isExchange(const SwapList& list, const Range& hands, int a, int b) {
    // Records the indices used so far, so that a hand appearing in two pairs is caught. Two swaps
    // sharing an index would no longer amount to a plain exchange and would depend on the order in
    // which they are applied.
    std::vector<bool> seen(hands.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto [first, second] = list[i];
        if (first >= second) return ::testing::AssertionFailure() << "pair " << i << " is not ordered";
        // This must come before seen is indexed. Testing second alone covers both, as first was
        // just shown to be smaller.
        if (second >= hands.size()) return ::testing::AssertionFailure() << "pair " << i << " is beyond the hand list";
        if (seen[first] || seen[second]) return ::testing::AssertionFailure() << "an index of pair " << i << " repeats";
        seen[first] = seen[second] = true;
        // morton32 gives different pairs different codes, so the comparison can be strict: an
        // equal code would mean the same pair twice.
        if (i > 0 && morton32(list[i - 1].first, list[i - 1].second) >= morton32(first, second)) {
            return ::testing::AssertionFailure() << "pair " << i << " breaks the Morton order";
        }
    }
    std::vector<std::pair<std::uint16_t, std::uint16_t>> expected;
    const auto pos = positionsOf(hands);
    const SuitPerm t = transposition(a, b);
    for (std::size_t k = 0; k < hands.size(); ++k) {
        const std::int32_t p = pos[applyToHand(t, hands[k].first)];
        // Each pair is recorded once, from its lower index. A hand that is its own twin has p ==
        // k, and a hand without a twin has p == -1; neither passes. For hands 4 and 5 exchanged, k
        // = 4 gives (4, 5) and k = 5 gives nothing.
        if (p > static_cast<std::int32_t>(k)) {
            expected.emplace_back(static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(p));
        }
    }
    // The Morton order has been checked by now, so a copy is sorted by plain index to match
    // expected, which the loop over k already built in ascending order.
    auto actual = list;
    std::sort(actual.begin(), actual.end());
    if (actual != expected) {
        return ::testing::AssertionFailure() << "holds " << actual.size() << " pairs, exchanging suits " << a << " and " << b
                                             << " pairs " << expected.size() << " (or different ones)";
    }
    return ::testing::AssertionSuccess();
}

// Cards come out ascending, which callers need because they compare the vector with
// getIsomorphicCards element by element. The default for alsoSkip excludes nothing, as the loop
// produces only cards 1..kDeckSize.
std::vector<CardValue> offBoard(const std::vector<CardValue>& board, CardValue alsoSkip = NUM_OF_CARDS) {
    std::vector<CardValue> cards;
    for (int c = 1; c <= kDeckSize; ++c) {
        const auto card = static_cast<CardValue>(c);
        if (card != alsoSkip && std::find(board.begin(), board.end(), card) == board.end()) cards.push_back(card);
    }
    return cards;
}

const BoardCard kTurn = BoardCard::TURN;
const BoardCard kRiver = BoardCard::RIVER;

// ---- Free functions ----

TEST(Morton32, InterleavesFirstIntoEvenBitsAndSecondIntoOddBits) {
    EXPECT_EQ(morton32(0, 0), 0u);
    EXPECT_EQ(morton32(1, 0), 1u);
    EXPECT_EQ(morton32(0, 1), 2u);
    // One full input at a time shows that neither argument leaks into the other's bits: 0x55555555
    // has exactly the even bits set and 0xAAAAAAAA the odd ones.
    EXPECT_EQ(morton32(0xFFFF, 0), 0x55555555u);
    EXPECT_EQ(morton32(0, 0xFFFF), 0xAAAAAAAAu);
    EXPECT_EQ(morton32(0xFFFF, 0xFFFF), 0xFFFFFFFFu);

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(0, 0xFFFF);
    for (int i = 0; i < 2000; ++i) {
        const auto x = static_cast<std::uint16_t>(value(rng));
        const auto y = static_cast<std::uint16_t>(value(rng));
        // Builds the code one bit at a time, independently of the shifts and masks under test. For
        // x = 3 and y = 1, x sets bits 0 and 2 and y sets bit 1, giving 7.
        std::uint32_t expected = 0;
        for (int bit = 0; bit < 16; ++bit) {
            expected |= static_cast<std::uint32_t>((x >> bit) & 1u) << (2 * bit);
            expected |= static_cast<std::uint32_t>((y >> bit) & 1u) << (2 * bit + 1);
        }
        ASSERT_EQ(morton32(x, y), expected) << x << ", " << y;
    }
}

TEST(ReorderSwapsForCacheLocality, OrdersByZCurveNotByFirstIndex) {
    // Codes: (0,5) = 34, (1,2) = 9, (2,3) = 14, (3,4) = 37.
    SwapList swaps{{0, 5}, {3, 4}, {2, 3}, {1, 2}};
    // The input is chosen so that simpler orders give another result. Sorting by first would put
    // {0, 5} at the front and sorting by second would put it last; its code 34 lies between 14 and
    // 37, so it belongs third.
    reorderSwapsForCacheLocality(swaps);
    EXPECT_EQ(swaps, (SwapList{{1, 2}, {2, 3}, {0, 5}, {3, 4}}));
}

// The cases separate a broken symmetry from an unrelated one. Removing AhKh breaks spades with
// hearts but not clubs with diamonds, which leaves that hand alone. AcAd maps onto itself when
// clubs and diamonds trade places, yet clubs with spades turns it into AsAd, which the range
// lacks.
TEST(SuitsCanBeIsomorphic, AnswersWhetherTheExchangeMapsTheRangeOntoItself) {
    const Range full = fullRange();
    const Range aceClubsDiamonds{{{aceClubs, aceDiamonds}, 1.0f}};
    const struct {
        const char* name;
        Range range;
        SuitRanks a, b;
        bool expected;
    } cases[] = {
        {"empty range", {}, CLUB, DIAMOND, true},
        {"full range", full, SPADE, HEART, true},
        {"a suit with itself", without(full, "Ah", "Kh"), HEART, HEART, true},
        {"missing twin of AhKh", without(full, "Ah", "Kh"), SPADE, HEART, false},
        {"missing AhKh, exchange that fixes it", without(full, "Ah", "Kh"), CLUB, DIAMOND, true},
        {"twin weight one bit off", reweighted(full, "Ac", "Kc", std::nextafter(1.0f, 0.0f)), CLUB, DIAMOND, false},
        {"one bit off elsewhere", reweighted(full, "Ac", "Kc", std::nextafter(1.0f, 0.0f)), SPADE, HEART, true},
        {"pair mapped onto itself", aceClubsDiamonds, CLUB, DIAMOND, true},
        {"pair mapped off the range", aceClubsDiamonds, CLUB, SPADE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suitsCanBeIsomorphic(c.range, c.a, c.b), c.expected);
        // Exchanging a with b is the same operation as exchanging b with a, so the answer must not
        // depend on the argument order.
        EXPECT_EQ(suitsCanBeIsomorphic(c.range, c.b, c.a), c.expected);
    }
}

// The two suit cases use an empty range, which shows that the suit is checked even when there is
// no entry to examine. generateSuitRotations gets the same bad input and is held to the exception
// type only.
TEST(SuitsCanBeIsomorphic, RefusesBadEntriesAndSuits) {
    const struct {
        const char* name;
        Range range;
        SuitRanks a;
        const char* message;
    } cases[] = {
        {"no card", {{{aceClubs, NUM_OF_CARDS}, 1.0f}}, CLUB, "cardValue cannot be NUM_OF_CARDS."},
        {"card 0", {{{static_cast<CardValue>(0), aceClubs}, 1.0f}}, CLUB, "Input cards are not valid."},
        {"card 60", {{{aceClubs, static_cast<CardValue>(60)}, 1.0f}}, CLUB, "Input cards are not valid."},
        {"same card twice", {{{aceClubs, aceClubs}, 1.0f}}, CLUB, "The two cards of hand cannot be the same."},
        {"combination twice", {{{aceClubs, kingClubs}, 1.0f}, {{kingClubs, aceClubs}, 0.5f}}, CLUB,
         "The combination KcAc is listed twice."},
        {"suit 5", {}, static_cast<SuitRanks>(5), "suit 5 is not a suit (1-4)"},
        {"suit 0", {}, static_cast<SuitRanks>(0), "suit 0 is not a suit (1-4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            suitsCanBeIsomorphic(c.range, c.a, DIAMOND);
            // Reached only when the call above returned normally. Without it a missing exception
            // would pass silently, since the message comparison sits in the handler.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THROW(generateSuitRotations(c.a, DIAMOND, c.range), std::invalid_argument);
    }
}

TEST(GenerateSuitRotations, PairsExactlyTheHandsTheExchangeMoves) {
    const Range hands{
        {{aceClubs, kingClubs}, 1.0f},      // 0 <-> 1
        {{aceDiamonds, kingDiamonds}, 1.0f},
        {{twoClubs, twoDiamonds}, 1.0f},    // its own twin
        {{aceSpades, kingSpades}, 1.0f},    // untouched
        {{queenClubs, jackDiamonds}, 1.0f}, // 4 <-> 5
        {{queenDiamonds, jackClubs}, 1.0f},
        {{queenHearts, jackClubs}, 1.0f},   // twin QhJd is missing
    };
    // Indices are positions in this list, which is deliberately not in canonical order. Hand 2 is
    // its own twin, hand 3 holds neither suit, and hand 6 would need QhJd, so only two pairs
    // remain.
    EXPECT_EQ(generateSuitRotations(CLUB, DIAMOND, hands), (SwapList{{0, 1}, {4, 5}}));
    EXPECT_EQ(generateSuitRotations(DIAMOND, CLUB, hands), (SwapList{{0, 1}, {4, 5}}));
    EXPECT_TRUE(generateSuitRotations(HEART, HEART, hands).empty());
    // Every hand with a spade or heart lacks its twin here: AsKs would need AhKh, and QhJc would
    // need QsJc. A missing twin leaves the hand unpaired and is not an error.
    EXPECT_TRUE(generateSuitRotations(SPADE, HEART, hands).empty());
}

TEST(GenerateSuitRotations, LeavesHandsWhoseTwinTouchesTheBoardUnpaired) {
    // Kd on the board takes AdKd out of the hand list while AcKc stays in it, so AcKc is a hand
    // whose twin under clubs and diamonds has no index.
    const Range hands = handList(fullRange(), toBoard(cardsOf({"Kd", "7s", "2h"})));
    const SwapList swaps = generateSuitRotations(CLUB, DIAMOND, hands);
    EXPECT_TRUE(isExchange(swaps, hands, CLUB, DIAMOND));
    const auto acKc = static_cast<std::uint16_t>(positionOf(hands, "Ac", "Kc"));
    for (const auto& [first, second] : swaps) {
        EXPECT_NE(first, acKc);
        EXPECT_NE(second, acKc);
    }
    // The loop above has nothing to check when the list is empty, so this makes sure that pairs
    // were in fact examined.
    EXPECT_FALSE(swaps.empty());
}

// ---- Isomorphism: the cases with known answers ----

TEST(Isomorphism, MonotoneFlopSharesTheThreeEmptySuits) {
    const auto board = cardsOf({"2c", "7c", "Kc"});
    const Isomorphism iso = initialized(board);
    ASSERT_TRUE(iso.isomorphismsInitialized());

    std::vector<CardValue> expectedTurns;
    for (int c = 1; c <= kDeckSize; ++c) {
        const auto card = static_cast<CardValue>(c);
        // Clubs carry the whole flop and cannot trade places with another suit. The three empty
        // suits form one class, whose lowest suit, diamonds, stands for it: 9s and 9h both map to
        // 9d. Cards already on the board still get an answer.
        const CardValue expected = suitOf(card) == CLUB ? card : withSuit(card, DIAMOND);
        EXPECT_EQ(iso.getIsomorphicCard(kTurn, card, NUM_OF_CARDS), expected) << nameOf(card);
        // The map covers all 52 cards, whereas the list of cards to deal must leave out the board;
        // 2c is its own representative but is not dealt.
        if (expected == card && std::find(board.begin(), board.end(), card) == board.end()) expectedTurns.push_back(card);
    }
    // Ten clubs are left after the flop, plus thirteen diamonds.
    EXPECT_EQ(expectedTurns.size(), 23u);
    EXPECT_EQ(iso.getIsomorphicCards(kTurn, NUM_OF_CARDS), expectedTurns);

    const CardValue turn = cardOf("9d");
    std::vector<CardValue> expectedRivers;
    for (int c = 1; c <= kDeckSize; ++c) {
        const auto river = static_cast<CardValue>(c);
        // The 9d ties diamonds to the board, so only spades and hearts remain interchangeable,
        // with spades the lower of the two. Qh is read from Qs, while Qd now stands for itself.
        const CardValue expected = suitOf(river) == HEART ? withSuit(river, SPADE) : river;
        EXPECT_EQ(iso.getIsomorphicCard(kRiver, river, turn), expected) << nameOf(river);
        if (expected == river && river != turn && std::find(board.begin(), board.end(), river) == board.end()) {
            expectedRivers.push_back(river);
        }
    }
    // Ten clubs, twelve diamonds without the 9d, and thirteen spades.
    EXPECT_EQ(expectedRivers.size(), 35u);
    EXPECT_EQ(iso.getIsomorphicCards(kRiver, turn), expectedRivers);

    const Range hands = handList(fullRange(), toBoard(board));
    for (const Player p : {OOP, IP}) {
        // The hand list excludes only the flop, not the turn, so the same list of hands serves the
        // turn swaps here and the river swaps further down.
        EXPECT_TRUE(isExchange(iso.getSolverSuitSwapList(p, kTurn, cardOf("9h"), NUM_OF_CARDS), hands, DIAMOND, HEART));
        EXPECT_TRUE(isExchange(iso.getSolverSuitSwapList(p, kTurn, cardOf("9s"), NUM_OF_CARDS), hands, DIAMOND, SPADE));
        EXPECT_TRUE(iso.getSolverSuitSwapList(p, kTurn, turn, NUM_OF_CARDS).empty());
        EXPECT_TRUE(isExchange(iso.getSolverSuitSwapList(p, kRiver, cardOf("Qh"), turn), hands, SPADE, HEART));
        EXPECT_TRUE(iso.getSolverSuitSwapList(p, kRiver, cardOf("Qs"), turn).empty());
    }
}

TEST(Isomorphism, FlopsWithFourDistinctSuitPatternsHaveNoIsomorphism) {
    // Turns that pair a flop card in the flop's empty suit give two suits the same pattern; they
    // still may not be exchanged, because that would move the flop the hands were played on.
    const std::vector<std::vector<CardValue>> flops{
        cardsOf({"Ad", "Ks", "7h"}),  // clubs empty
        cardsOf({"Ah", "Kd", "7c"}),  // spades empty
        cardsOf({"2c", "7d", "Ks"}),  // hearts empty
        cardsOf({"5c", "9s", "Jh"}),  // diamonds empty
    };
    for (const auto& flop : flops) {
        SCOPED_TRACE(nameOf(flop[0]) + nameOf(flop[1]) + nameOf(flop[2]));
        const Isomorphism iso = initialized(flop);
        ASSERT_TRUE(iso.isomorphismsInitialized());
        // With no two suits alike, every card off the board has to be dealt, so the list must
        // equal the plain remainder of the deck in ascending order.
        EXPECT_EQ(iso.getIsomorphicCards(kTurn, NUM_OF_CARDS), offBoard(flop));
        for (int t = 1; t <= kDeckSize; ++t) {
            const auto turn = static_cast<CardValue>(t);
            EXPECT_EQ(iso.getIsomorphicCard(kTurn, turn, NUM_OF_CARDS), turn);
            // Only a turn that can really be dealt has a meaningful river list. The card map and
            // the swap lists are still queried for flop cards, where they must answer with
            // identity and empty lists.
            if (std::find(flop.begin(), flop.end(), turn) == flop.end()) {
                EXPECT_EQ(iso.getIsomorphicCards(kRiver, turn), offBoard(flop, turn)) << nameOf(turn);
            }
            for (const Player p : {OOP, IP}) {
                EXPECT_TRUE(iso.getSolverSuitSwapList(p, kTurn, turn, NUM_OF_CARDS).empty());
                EXPECT_TRUE(iso.getMatrixViewerSuitSwapList(p, kTurn, turn, NUM_OF_CARDS).empty());
            }
            for (int r = 1; r <= kDeckSize; ++r) {
                const auto river = static_cast<CardValue>(r);
                ASSERT_EQ(iso.getIsomorphicCard(kRiver, river, turn), river) << nameOf(turn) << " " << nameOf(river);
                for (const Player p : {OOP, IP}) {
                    ASSERT_TRUE(iso.getSolverSuitSwapList(p, kRiver, river, turn).empty());
                    ASSERT_TRUE(iso.getMatrixViewerSuitSwapList(p, kRiver, river, turn).empty());
                }
            }
        }
    }
}

TEST(Isomorphism, PairedAcesFlopMapsRiversAfterANonRepresentativeTurn) {
    const auto board = cardsOf({"Ah", "Ad", "7c"});
    const Isomorphism iso = initialized(board);
    for (int c = 1; c <= kDeckSize; ++c) {
        const auto card = static_cast<CardValue>(c);
        // Diamonds and hearts each hold one ace, so exchanging them only trades the aces and keeps
        // the flop as a set. Clubs hold the seven and spades nothing, so those two stay apart.
        const CardValue expected = suitOf(card) == HEART ? withSuit(card, DIAMOND) : card;
        EXPECT_EQ(iso.getIsomorphicCard(kTurn, card, NUM_OF_CARDS), expected) << nameOf(card);
    }

    // Kh is represented by Kd, so its rivers are answered as if Kd had been dealt, with diamonds
    // and hearts exchanged. Qd after Kh becomes Qh after Kd. There diamonds hold A and K, hearts
    // A, clubs 7 and spades nothing, so no further exchange applies and Qh is the answer.
    const CardValue turn = cardOf("Kh");
    const struct {
        const char* river;
        const char* expected;
    } rivers[] = {{"Qd", "Qh"}, {"Qh", "Qd"}, {"Qc", "Qc"}, {"Qs", "Qs"}, {"7d", "7h"}, {"7h", "7d"}, {"Kd", "Kh"}};
    for (const auto& r : rivers) {
        SCOPED_TRACE(r.river);
        EXPECT_EQ(iso.getIsomorphicCard(kRiver, cardOf(r.river), turn), cardOf(r.expected));
    }

    // The viewer reads (Kd, Qh) for (Kh, Qd): the turn's exchange of diamonds and hearts does it
    // all, so the river list is empty.
    const Range hands = handList(fullRange(), toBoard(board));
    for (const Player p : {OOP, IP}) {
        EXPECT_TRUE(isExchange(iso.getMatrixViewerSuitSwapList(p, kTurn, turn, NUM_OF_CARDS), hands, DIAMOND, HEART));
        EXPECT_TRUE(iso.getMatrixViewerSuitSwapList(p, kRiver, cardOf("Qd"), turn).empty());
        EXPECT_TRUE(iso.getMatrixViewerSuitSwapList(p, kRiver, cardOf("Qh"), turn).empty());
    }
}

TEST(Isomorphism, RangesThatBreakASymmetryKeepThoseCardsApart) {
    const Range full = fullRange();
    const struct {
        const char* name;
        Range oop, ip;
        SuitRanks ownSuit;  // suit whose turns become their own representatives
    } cases[] = {
        {"OOP lacks the twin of AhKh", without(full, "Ah", "Kh"), full, HEART},
        {"IP weights AsKs one bit lower", full, reweighted(full, "As", "Ks", std::nextafter(1.0f, 0.0f)), SPADE},
    };
    const auto board = cardsOf({"2c", "7c", "Kc"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Isomorphism iso = initialized(board, c.oop, c.ip);
        for (int v = 1; v <= kDeckSize; ++v) {
            const auto card = static_cast<CardValue>(v);
            const SuitRanks s = suitOf(card);
            // One altered hand detaches only its own suit. Without AhKh, hearts match no other
            // suit, but exchanging spades and diamonds leaves hearts alone and still works, so
            // spade turns keep mapping to diamonds.
            const CardValue expected = (s == CLUB || s == c.ownSuit) ? card : withSuit(card, DIAMOND);
            EXPECT_EQ(iso.getIsomorphicCard(kTurn, card, NUM_OF_CARDS), expected) << nameOf(card);
        }
        // Ten clubs, thirteen diamonds and thirteen cards of the detached suit.
        EXPECT_EQ(iso.getIsomorphicCards(kTurn, NUM_OF_CARDS).size(), 36u);
        // After a diamond turn the two remaining empty suits cannot be exchanged either.
        for (int v = 1; v <= kDeckSize; ++v) {
            const auto river = static_cast<CardValue>(v);
            EXPECT_EQ(iso.getIsomorphicCard(kRiver, river, cardOf("9d")), river) << nameOf(river);
        }
    }
}

TEST(Isomorphism, TurnSpotSharesOneRiverRowForEveryTurn) {
    const auto board = cardsOf({"2c", "7c", "Kc", "9d"});
    const Isomorphism iso = initialized(board);
    ASSERT_TRUE(iso.isomorphismsInitialized());
    const Range hands = handList(fullRange(), toBoard(board));
    // In a turn spot the turn is already on the board, so the turnCard argument must not alter the
    // river answer. The loop passes all 52 values, not just 9d, to hold the whole table to that.
    for (int t = 1; t <= kDeckSize; ++t) {
        const auto turn = static_cast<CardValue>(t);
        ASSERT_EQ(iso.getIsomorphicCard(kTurn, turn, NUM_OF_CARDS), turn);
        for (int r = 1; r <= kDeckSize; ++r) {
            const auto river = static_cast<CardValue>(r);
            // Clubs and diamonds both hold board cards in different patterns, which leaves spades
            // and hearts as the only pair to exchange.
            const CardValue expected = suitOf(river) == HEART ? withSuit(river, SPADE) : river;
            ASSERT_EQ(iso.getIsomorphicCard(kRiver, river, turn), expected) << nameOf(turn) << " " << nameOf(river);
        }
    }
    const CardValue turn = board[3];
    EXPECT_EQ(iso.getIsomorphicCards(kRiver, turn).size(), 35u);
    for (const Player p : {OOP, IP}) {
        EXPECT_TRUE(isExchange(iso.getSolverSuitSwapList(p, kRiver, cardOf("Qh"), turn), hands, SPADE, HEART));
        EXPECT_TRUE(isExchange(iso.getMatrixViewerSuitSwapList(p, kRiver, cardOf("Qh"), turn), hands, SPADE, HEART));
        EXPECT_TRUE(iso.getSolverSuitSwapList(p, kRiver, cardOf("Qd"), turn).empty());
    }
}

// Shared by the river-spot test and the error test, since both must end in the same neutral state.
// An ASSERT here leaves only this function; the caller carries on with its next statement.
void expectIdentityAndNothingToDeal(const Isomorphism& iso) {
    EXPECT_FALSE(iso.isomorphismsInitialized());
    EXPECT_TRUE(iso.getIsomorphicCards(kTurn, NUM_OF_CARDS).empty());
    for (int t = 1; t <= kDeckSize; ++t) {
        const auto turn = static_cast<CardValue>(t);
        ASSERT_EQ(iso.getIsomorphicCard(kTurn, turn, NUM_OF_CARDS), turn);
        ASSERT_TRUE(iso.getIsomorphicCards(kRiver, turn).empty());
        for (int r = 1; r <= kDeckSize; ++r) {
            const auto river = static_cast<CardValue>(r);
            ASSERT_EQ(iso.getIsomorphicCard(kRiver, river, turn), river);
            for (const Player p : {OOP, IP}) {
                ASSERT_TRUE(iso.getSolverSuitSwapList(p, kRiver, river, turn).empty());
                ASSERT_TRUE(iso.getMatrixViewerSuitSwapList(p, kRiver, river, turn).empty());
            }
        }
        for (const Player p : {OOP, IP}) ASSERT_TRUE(iso.getSolverSuitSwapList(p, kTurn, turn, NUM_OF_CARDS).empty());
    }
}

TEST(Isomorphism, RiverSpotLeavesNothingOfAnEarlierSpot) {
    const auto river = cardsOf({"2c", "7c", "Kc", "9d", "4h"});
    {
        SCOPED_TRACE("fresh object");
        expectIdentityAndNothingToDeal(Isomorphism{});
    }
    {
        SCOPED_TRACE("fresh object, river spot");
        expectIdentityAndNothingToDeal(initialized(river));
    }
    {
        SCOPED_TRACE("river spot after a monotone flop spot");
        // The object is first filled with a spot that has many non-trivial entries. Starting from
        // a fresh one, leftovers from an earlier initialize could not show.
        Isomorphism iso = initialized(cardsOf({"2c", "7c", "Kc"}));
        ASSERT_TRUE(iso.isomorphismsInitialized());
        iso.initialize(spotOf(river, fullRange(), fullRange()));
        expectIdentityAndNothingToDeal(iso);
    }
}

TEST(Isomorphism, MovedObjectKeepsItsTables) {
    // Ownership passes along a chain: into moved by construction, then into assigned by assignment
    // over an object that already exists. Each source is left unread after its move, because a
    // moved-from object may only be assigned to or destroyed.
    Isomorphism source = initialized(cardsOf({"2c", "7c", "Kc"}));
    Isomorphism moved(std::move(source));
    EXPECT_TRUE(moved.isomorphismsInitialized());
    EXPECT_EQ(moved.getIsomorphicCard(kTurn, cardOf("9h"), NUM_OF_CARDS), cardOf("9d"));
    Isomorphism assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getIsomorphicCards(kTurn, NUM_OF_CARDS).size(), 23u);
}

// ---- Errors ----

template <typename Error, typename F>
void expectError(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const Error& e) {
        // The handler for Error has to come first, as the std::exception handler would otherwise
        // take it as well. That second handler turns a wrong type into a readable failure with its
        // message.
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error type: " << e.what();
    }
}

// A template argument must be known at compile time, so the case table stores this tag and the
// switch in the test picks the matching expectError instantiation.
enum class ErrorKind { RUNTIME, INVALID, OUT_OF_RANGE };

TEST(Isomorphism, InitializeRefusesBadSpotsAndKeepsNothingStale) {
    using enum ErrorKind;
    const Range full = fullRange();
    const struct {
        const char* name;
        std::vector<CardValue> board;
        Range oop;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {"flop card missing", {aceClubs, NUM_OF_CARDS, kingDiamonds}, full, RUNTIME,
         "There must be a flop card to calculate isomorphisms."},
        {"flop card 0", {aceClubs, static_cast<CardValue>(0), kingDiamonds}, full, RUNTIME,
         "There must be a flop card to calculate isomorphisms."},
        {"two-card board", {aceClubs, kingDiamonds}, full, RUNTIME, "There must be a flop card to calculate isomorphisms."},
        {"empty board", {}, full, RUNTIME, "There must be a flop card to calculate isomorphisms."},
        {"turn card missing", {aceClubs, kingDiamonds, twoSpades, NUM_OF_CARDS}, full, RUNTIME,
         "There must be a turn card to calculate isomorphisms."},
        {"turn spot with a flop card missing", {NUM_OF_CARDS, kingDiamonds, twoSpades, fiveHearts}, full, RUNTIME,
         "There must be a turn card to calculate isomorphisms."},
        {"board card twice", {aceClubs, kingDiamonds, aceClubs}, full, INVALID, "The starting board holds Ac twice."},
        {"six board cards", {aceClubs, kingDiamonds, twoSpades, fiveHearts, sixHearts, sevenHearts}, full, OUT_OF_RANGE,
         "array::at"},
        {"range card 53", {aceClubs, kingDiamonds, twoSpades}, {{{NUM_OF_CARDS, twoClubs}, 1.0f}}, INVALID,
         "Input cards are not valid."},
        {"range card 0", {aceClubs, kingDiamonds, twoSpades}, {{{static_cast<CardValue>(0), twoClubs}, 1.0f}}, INVALID,
         "Input cards are not valid."},
        {"range hand with one card twice", {aceClubs, kingDiamonds, twoSpades}, {{{twoClubs, twoClubs}, 1.0f}}, INVALID,
         "The two cards of hand cannot be the same."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an object with full tables, so the final check shows that a failed
        // initialize clears the earlier answers and does not merely leave a fresh object
        // untouched.
        Isomorphism iso = initialized(cardsOf({"2c", "7c", "Kc"}));
        ASSERT_TRUE(iso.isomorphismsInitialized());
        // The IP range is valid throughout, so a range error can come only from the OOP range, and
        // a board error from the board alone.
        const auto run = [&] { iso.initialize(spotOf(c.board, c.oop, full)); };
        switch (c.kind) {
            case RUNTIME: expectError<std::runtime_error>(run, c.message); break;
            case INVALID: expectError<std::invalid_argument>(run, c.message); break;
            case OUT_OF_RANGE: expectError<std::out_of_range>(run, c.message); break;
        }
        expectIdentityAndNothingToDeal(iso);
    }
}

TEST(Isomorphism, QueriesRefuseCardsOutsideTheDeck) {
    const Isomorphism iso = initialized(cardsOf({"2c", "7c", "Kc"}));
    // One value below the deck, the first one above it and one far above, so that both ends of the
    // index check are exercised.
    const CardValue bad[] = {static_cast<CardValue>(0), NUM_OF_CARDS, static_cast<CardValue>(200)};
    for (const CardValue b : bad) {
        SCOPED_TRACE(static_cast<int>(b));
        // The bad value goes in as the card, because a turn query ignores turnCard. The river
        // queries below put it in each position in turn, as both cards index the table there.
        expectError<std::out_of_range>([&] { iso.getIsomorphicCard(kTurn, b, NUM_OF_CARDS); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getIsomorphicCard(kRiver, aceHearts, b); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getIsomorphicCard(kRiver, b, aceHearts); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getIsomorphicCards(kRiver, b); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getSolverSuitSwapList(OOP, kTurn, b, NUM_OF_CARDS); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getSolverSuitSwapList(IP, kRiver, aceHearts, b); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getSolverSuitSwapList(IP, kRiver, b, aceHearts); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getMatrixViewerSuitSwapList(OOP, kTurn, b, NUM_OF_CARDS); }, "array::at");
        expectError<std::out_of_range>([&] { iso.getMatrixViewerSuitSwapList(IP, kRiver, b, aceHearts); }, "array::at");
    }
    // The value 2 is the first past the two enumerators of each type. Unlike a bad card, it must
    // give std::invalid_argument with the offending number in the text.
    const auto noPlayer = static_cast<Player>(2);
    const auto noBoardCard = static_cast<BoardCard>(2);
    expectError<std::invalid_argument>([&] { iso.getSolverSuitSwapList(noPlayer, kTurn, aceHearts, NUM_OF_CARDS); },
                                       "player 2 is neither OOP (0) nor IP (1)");
    expectError<std::invalid_argument>([&] { iso.getIsomorphicCard(noBoardCard, aceHearts, NUM_OF_CARDS); },
                                       "boardCard 2 is neither TURN (0) nor RIVER (1)");
}

TEST(GenerateIsomorphisms, InconsistentSuitTableReportsTheUnfoundRiver) {
    // Hearts turns may become diamonds, but nothing may become diamonds' partner: the river of the
    // representative turn's suit has nowhere to go. Never produced from real ranges.
    SuitPairTable allowed{};
    for (int s = 0; s < 4; ++s) allowed[s][s] = true;
    // Set in one direction only: the entry for hearts with diamonds stays false, so the table is
    // not symmetric and breaks the precondition of generateIsomorphisms.
    allowed[DIAMOND - 1][HEART - 1] = true;
    ::testing::internal::CaptureStderr();
    expectError<std::runtime_error>([&] { detail::generateIsomorphisms(cardsOf({"2c", "7c", "Kc"}), allowed); },
                                    "Unable to find isomorphism for card.");
    // Fetching the text also ends the capture, so this has to follow the call that writes it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Isomorphism for isoTurnSuit == selectedRiverSuit && selectedTurnSuit != isoTurnSuit was not possible to be "
              "found.\n");
}

// ---- Property: random boards and ranges against a brute-force reference ----

// Checks an initialized Isomorphism against suit permutations applied card by card: a card may
// stand for another only through an exchange of suits that keeps both ranges and everything dealt
// before it (the flop as a set, and the turn) in place; the representative is the lowest card so
// reachable; swap lists carry exactly that exchange.
class ReferenceCheck {
public:
    // Keeps only a reference to iso, which must therefore outlive the check. The hand lists are
    // built in the body from the members, since the parameters have been moved from by then.
    ReferenceCheck(const Isomorphism& iso, std::vector<CardValue> board, Range oop, Range ip)
        : m_iso(iso), m_board(std::move(board)), m_ranges{std::move(oop), std::move(ip)} {
        for (int p = 0; p < 2; ++p) m_hands[p] = handList(m_ranges[p], toBoard(m_board));
    }

    void run() {
        if (m_board.size() == 3) {
            checkTurns();
            for (const CardValue t : offBoard(m_board)) {
                // An ASSERT in a helper returns from that helper alone, so the loop asks for
                // earlier failures itself and stops before one fault is reported for every
                // remaining turn.
                if (::testing::Test::HasFailure()) return;
                if (m_iso.getIsomorphicCard(kTurn, t, NUM_OF_CARDS) == t) {
                    // The turn is passed twice: once as the card dealt and once as the card an
                    // exchange must leave in place. A diamond turn thus rules out moving diamonds,
                    // even where the flop would allow it.
                    checkRiversAfterRepresentativeTurn(t, t);
                } else {
                    checkRiversAfterOtherTurn(t);
                }
            }
        } else {
            for (int c = 1; c <= kDeckSize; ++c) {
                ASSERT_EQ(m_iso.getIsomorphicCard(kTurn, static_cast<CardValue>(c), NUM_OF_CARDS), c);
            }
            const CardValue turn = m_board[3];
            // The four board cards already include the turn, so no card is fixed separately and an
            // exchange may move the turn as long as the board stays the same set.
            checkRiversAfterRepresentativeTurn(turn, NUM_OF_CARDS);
            for (int t = 1; t <= kDeckSize; ++t) {
                for (int r = 1; r <= kDeckSize; ++r) {
                    // Every turn index must give the row of the real turn, including cards that
                    // cannot be the turn of this spot.
                    ASSERT_EQ(m_iso.getIsomorphicCard(kRiver, static_cast<CardValue>(r), static_cast<CardValue>(t)),
                              m_iso.getIsomorphicCard(kRiver, static_cast<CardValue>(r), turn));
                }
            }
        }
    }

private:
    std::vector<CardValue> cardsWith(CardValue c) const {
        auto cards = m_board;
        cards.push_back(c);
        return cards;
    }

    // perm keeps the starting board as a set, the card `fixed` (unless NUM_OF_CARDS) and the ranges.
    bool keeps(const SuitPerm& perm, CardValue fixed) {
        // The card conditions are tested before the cache and left out of it, because they depend
        // on fixed, which changes from call to call. Only the slow comparison of both ranges
        // depends on the permutation alone.
        if (!fixesCards(perm, m_board) || (fixed != NUM_OF_CARDS && apply(perm, fixed) != fixed)) return false;
        // Writes the four images as decimal digits, which is unique because each is 1..4.
        // Exchanging suits 1 and 2 gives 2134, the identity 1234.
        const int key = perm[1] * 1000 + perm[2] * 100 + perm[3] * 10 + perm[4];
        const auto it = m_rangesKept.find(key);
        if (it != m_rangesKept.end()) return it->second;
        return m_rangesKept[key] = fixesRange(perm, m_ranges[0]) && fixesRange(perm, m_ranges[1]);
    }

    // The lowest card of card's rank reachable by one exchange of suits that keeps what `keeps` keeps.
    CardValue expectedRepresentative(CardValue card, CardValue fixed) {
        // Suits are tried in ascending order, so the first hit is the lowest card. On a flop 2c 7c
        // Kc, the card 9h fails with clubs, which would move the flop, and succeeds with diamonds,
        // giving 9d. The card's own suit yields the identity, which keeps everything, so the
        // search ends there at the latest.
        for (int s = CLUB; s <= HEART; ++s) {
            if (keeps(transposition(suitOf(card), s), fixed)) return withSuit(card, static_cast<SuitRanks>(s));
        }
        return card;
    }

    void checkSwapList(const SwapList& list, int player, int a, int b) {
        // Lists are constant, so one object already found equal to this exchange needs no second look.
        const auto key = std::make_tuple(player, &list, std::min(a, b), std::max(a, b));
        if (a == b) {
            EXPECT_TRUE(list.empty());
        } else if (m_verified.insert(key).second) {
            EXPECT_TRUE(isExchange(list, m_hands[player], a, b)) << "suits " << a << ", " << b;
        }
    }

    void checkTurns() {
        std::vector<CardValue> representatives;
        for (int c = 1; c <= kDeckSize; ++c) {
            const auto card = static_cast<CardValue>(c);
            const CardValue rep = m_iso.getIsomorphicCard(kTurn, card, NUM_OF_CARDS);
            SCOPED_TRACE("turn " + nameOf(card));
            ASSERT_EQ(rep, expectedRepresentative(card, NUM_OF_CARDS));
            const bool onBoard = std::find(m_board.begin(), m_board.end(), card) != m_board.end();
            // Pushed in ascending order and without board cards, which is the form the final
            // comparison with getIsomorphicCards requires.
            if (rep == card && !onBoard) representatives.push_back(card);
            for (int p = 0; p < 2; ++p) {
                const auto player = static_cast<Player>(p);
                checkSwapList(m_iso.getSolverSuitSwapList(player, kTurn, card, NUM_OF_CARDS), p, suitOf(card), suitOf(rep));
                checkSwapList(m_iso.getMatrixViewerSuitSwapList(player, kTurn, card, NUM_OF_CARDS), p, suitOf(card),
                              suitOf(rep));
            }
        }
        EXPECT_EQ(m_iso.getIsomorphicCards(kTurn, NUM_OF_CARDS), representatives);
    }

    // After the flop and a representative turn both must stay in place (fixedTurn = turn); a turn
    // spot only keeps its four-card board as a set (fixedTurn = NUM_OF_CARDS).
    void checkRiversAfterRepresentativeTurn(CardValue turn, CardValue fixedTurn) {
        SCOPED_TRACE("representative turn " + nameOf(turn));
        std::vector<CardValue> representatives;
        // In a turn spot the turn is already on the board and appears twice in cardsWith; offBoard
        // only searches the vector, so the repeat has no effect.
        for (const CardValue river : offBoard(cardsWith(turn))) {
            const CardValue rep = m_iso.getIsomorphicCard(kRiver, river, turn);
            ASSERT_EQ(rep, expectedRepresentative(river, fixedTurn)) << "river " << nameOf(river);
            if (rep == river) representatives.push_back(river);
            for (int p = 0; p < 2; ++p) {
                const auto player = static_cast<Player>(p);
                checkSwapList(m_iso.getSolverSuitSwapList(player, kRiver, river, turn), p, suitOf(river), suitOf(rep));
                checkSwapList(m_iso.getMatrixViewerSuitSwapList(player, kRiver, river, turn), p, suitOf(river), suitOf(rep));
            }
        }
        EXPECT_EQ(m_iso.getIsomorphicCards(kRiver, turn), representatives);
    }

    // The viewer reaches an actual turn T through its representative T': the river list (in the
    // frame of T') and then T's turn list must together carry the hands of the solved node
    // (T', rep) to those of (T, river) by one suit permutation that keeps the ranges and the flop
    // and sends T to T' and river to rep.
    void checkRiversAfterOtherTurn(CardValue turn) {
        SCOPED_TRACE("turn " + nameOf(turn));
        const CardValue repTurn = m_iso.getIsomorphicCard(kTurn, turn, NUM_OF_CARDS);
        // The exchange that takes the actual turn to its representative; every river of this turn
        // is viewed through it.
        const SuitPerm tau = transposition(suitOf(turn), suitOf(repTurn));
        // The river list for this turn is held only to leaving out the turn and the board, not to
        // an exact set of cards.
        for (const CardValue c : m_iso.getIsomorphicCards(kRiver, turn)) {
            EXPECT_NE(c, turn);
            EXPECT_EQ(std::find(m_board.begin(), m_board.end(), c), m_board.end());
        }
        for (const CardValue river : offBoard(cardsWith(turn))) {
            SCOPED_TRACE("river " + nameOf(river));
            const CardValue rep = m_iso.getIsomorphicCard(kRiver, river, turn);
            ASSERT_EQ(rep, m_iso.getIsomorphicCard(kRiver, apply(tau, river), repTurn));
            // Applies tau first, then the river exchange in the representative's frame. On 2c 7c
            // Kc with turn 9h and river Qd, tau gives 9d and Qh, and the exchange of hearts and
            // spades then turns Qh into Qs. Together diamonds go to spades, spades to hearts and
            // hearts to diamonds.
            const SuitPerm pi = compose(transposition(suitOf(apply(tau, river)), suitOf(rep)), tau);
            // No card is held fixed, since pi is meant to move the turn; only the flop as a set
            // and both ranges have to survive.
            ASSERT_TRUE(keeps(pi, NUM_OF_CARDS));
            ASSERT_EQ(apply(pi, turn), repTurn);
            ASSERT_EQ(apply(pi, river), rep);
            for (int p = 0; p < 2; ++p) {
                const auto player = static_cast<Player>(p);
                // The tree never deals this turn, so the solver has nothing to carry.
                EXPECT_TRUE(m_iso.getSolverSuitSwapList(player, kRiver, river, turn).empty());
                const SwapList& riverSwaps = m_iso.getMatrixViewerSuitSwapList(player, kRiver, river, turn);
                const SwapList& turnSwaps = m_iso.getMatrixViewerSuitSwapList(player, kTurn, turn, NUM_OF_CARDS);
                // Lists are constant: the same two objects already found to carry pi need no second look.
                const int piKey = pi[1] * 1000 + pi[2] * 100 + pi[3] * 10 + pi[4];
                if (!m_composed.insert(std::make_tuple(p, &riverSwaps, &turnSwaps, piKey)).second) continue;
                const Range& hands = m_hands[p];
                // Instead of real results, the array carries each position's own index. After the
                // swaps, at[x] tells which entry of the solved node ends up at hand x, so one pass
                // checks the combined effect for all hands.
                std::vector<std::size_t> at(hands.size());
                std::iota(at.begin(), at.end(), std::size_t{0});
                // River swaps come before turn swaps. The two exchanges can share a suit, and then
                // they do not commute: the reverse order would carry different hands.
                for (const auto& [a, b] : riverSwaps) std::swap(at[a], at[b]);
                for (const auto& [a, b] : turnSwaps) std::swap(at[a], at[b]);
                // The list size stands for "none wrong", as no valid index equals it; the loop
                // below stops at the first mismatch so that its index can be reported.
                std::size_t wrong = hands.size();
                for (std::size_t x = 0; x < hands.size() && wrong == hands.size(); ++x) {
                    const Hand& source = hands[at[x]].first;
                    // The entry now at x must come from the hand that pi makes of hand x. Since pi
                    // keeps both the flop and the range, that hand is also in the list, so no
                    // position is exempt.
                    if (canonicalIndex(source[0], source[1]) != applyToHand(pi, hands[x].first)) wrong = x;
                }
                ASSERT_EQ(wrong, hands.size()) << "wrong hand at index " << wrong << ", player " << p;
            }
        }
    }

    const Isomorphism& m_iso;
    std::vector<CardValue> m_board;
    // The ranges as given decide whether a permutation is a symmetry; the hand lists below,
    // derived from them and the board, define the positions that swap lists refer to.
    std::array<Range, 2> m_ranges;
    std::array<Range, 2> m_hands;
    // Results of the range comparison by permutation key. They stay valid for the life of the
    // object because the ranges do not change.
    std::map<int, bool> m_rangesKept;
    std::set<std::tuple<int, const SwapList*, int, int>> m_verified;
    std::set<std::tuple<int, const SwapList*, const SwapList*, int>> m_composed;
};

std::vector<SuitPerm> groupGeneratedBy(const std::vector<SuitPerm>& generators) {
    std::vector<SuitPerm> group{identityPerm()};
    // The vector grows while it is scanned, hence an index and a size read anew each time. Each
    // new element is multiplied by every generator until nothing new appears, at 24 permutations
    // at most. Exchanges of clubs with diamonds and diamonds with spades generate all 6 orders of
    // those three suits.
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (const auto& g : generators) {
            const SuitPerm next = compose(g, group[i]);
            if (std::find(group.begin(), group.end(), next) == group.end()) group.push_back(next);
        }
    }
    return group;
}

// A range invariant under the exchanges of a random set of suit pairs, sometimes broken by one
// combination (removed, or its weight moved by one bit).
Range randomSymmetricRange(std::mt19937& rng) {
    std::bernoulli_distribution coin(0.5);
    std::vector<SuitPerm> generators;
    for (int a = CLUB; a <= HEART; ++a) {
        for (int b = a + 1; b <= HEART; ++b) {
            // Each of the six suit pairs joins with even chance. With none chosen the group is the
            // identity alone and the range has no symmetry built in.
            if (coin(rng)) generators.push_back(transposition(a, b));
        }
    }
    const auto group = groupGeneratedBy(generators);
    std::bernoulli_distribution absent(0.4);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_real_distribution<float> anyWeight(0.01f, 1.0f);
    std::array<float, kNumCombinations> weight;
    weight.fill(-1.0f);
    for (int i = 0; i < kNumCombinations; ++i) {
        // Also skips a hand that was decided to be absent, since 0 differs from the -1 of an
        // undecided one. Drawing again would overwrite weights already shared with its images.
        if (weight[i] >= 0.0f) continue;
        const int kind = pick(rng);
        // Half of the weights present are one of two fixed values, so unrelated hands often agree
        // in weight; the rest are drawn freely and seldom match by chance.
        const float w = absent(rng) ? 0.0f : kind == 0 ? 0.25f : kind == 1 ? 1.0f : anyWeight(rng);
        // The whole orbit gets one weight. If only clubs and diamonds are exchangeable, AcKc and
        // AdKd are set together, and the same holds when the weight is 0 and both are left out.
        for (const auto& g : group) weight[applyToHand(g, g_canonicalList[i])] = w;
    }
    Range range;
    for (int i = 0; i < kNumCombinations; ++i) {
        if (weight[i] > 0.0f) range.push_back({g_canonicalList[i], weight[i]});
    }
    // The test for an empty range comes first, as size() - 1 would otherwise wrap around to a huge
    // upper bound.
    if (!range.empty() && std::bernoulli_distribution(0.25)(rng)) {
        const auto at = std::uniform_int_distribution<std::size_t>(0, range.size() - 1)(rng);
        if (coin(rng)) {
            range.erase(range.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            // Stepping toward 2 makes the weight larger by one float step, so the hand stays in
            // the range with a positive weight.
            range[at].second = std::nextafter(range[at].second, 2.0f);
        }
    }
    return range;
}

// Distinct cards, often from only one or two suits so that suit patterns repeat.
std::vector<CardValue> randomBoard(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> suitCount(1, 4);
    std::vector<int> suits{CLUB, DIAMOND, SPADE, HEART};
    std::shuffle(suits.begin(), suits.end(), rng);
    // Must precede the suit distribution below, whose upper bound is taken from the shortened
    // list.
    suits.resize(static_cast<std::size_t>(suitCount(rng)));
    std::uniform_int_distribution<int> rank(TWO, ACE);
    std::uniform_int_distribution<std::size_t> suit(0, suits.size() - 1);
    std::vector<CardValue> board;
    // Draws again on a repeated card. Even a single suit offers thirteen ranks, more than the
    // three or four cards asked for here, so enough distinct cards exist.
    while (board.size() < n) {
        const CardValue c = makeCard(static_cast<CardRank>(rank(rng)), static_cast<SuitRanks>(suits[suit(rng)]));
        if (std::find(board.begin(), board.end(), c) == board.end()) board.push_back(c);
    }
    return board;
}

TEST(IsomorphismProperty, RandomSpotsAgreeWithSuitPermutations) {
    // A fixed seed lets a failing round be run again with the same draws.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 48; ++round) {
        // Of the 48 rounds, 16 are turn spots and 32 are flop spots. The rounds with full ranges
        // are those where round % 3 is 0, so they all fall on flops, and turn spots get random
        // ranges.
        const std::size_t n = round % 3 == 2 ? 4 : 3;
        const auto board = randomBoard(rng, n);
        // Fully symmetric ranges in a third of the rounds, so that every board pattern is exercised.
        const Range oop = round % 3 == 0 ? fullRange() : randomSymmetricRange(rng);
        const Range ip = round % 3 == 0 ? fullRange() : randomSymmetricRange(rng);
        std::string name = "round " + std::to_string(round) + ", board";
        for (const CardValue c : board) name.append(" ").append(nameOf(c));
        SCOPED_TRACE(name);
        const Isomorphism iso = initialized(board, oop, ip);
        ASSERT_TRUE(iso.isomorphismsInitialized());
        ReferenceCheck(iso, board, oop, ip).run();
        // Stops at the first failing round, since its board and number are already in the trace
        // and later rounds would only add to the output.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace Kestrune
