#include "engine/evaluation/two_plus_two_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/evaluation/crc32.h"
#include "engine/evaluation/hand_value_classes.h"
#include "engine/evaluation/partial_hand_id.h"
#include "engine/evaluation/test_evaluator.h"
#include "engine/evaluation/test_reference_evaluator.h"

namespace Kestrune {
namespace {

using testing::board;
using testing::card;
using testing::generatedEvaluator;
using testing::hand;

using testing::referenceBest;
using testing::RefKey;

std::vector<CardValue> randomCards(std::mt19937& rng, int n) {
    std::vector<CardValue> deck;
    for (int c = 1; c <= kDeckSize; ++c) deck.push_back(static_cast<CardValue>(c));
    std::shuffle(deck.begin(), deck.end(), rng);
    deck.resize(n);
    return deck;
}

std::vector<CardValue> cards(std::initializer_list<const char*> texts) {
    std::vector<CardValue> out;
    for (const char* t : texts) out.push_back(card(t));
    return out;
}

TEST(TwoPlusTwoAdapter, NamedHandsHaveTheirValues) {
    const auto e = generatedEvaluator().table();
    struct Case {
        std::vector<CardValue> cards;
        std::int32_t value;
    };
    const std::vector<Case> cases = {
        {cards({"Ah", "Kh", "Qh", "Jh", "Th"}), 36874},
        {cards({"7c", "5d", "4h", "3s", "2c"}), 4097},
        {cards({"5s", "4s", "3s", "2s", "As"}), 36865},
        {cards({"Ac", "Ad", "Ah", "As", "Kd"}), 32924},
        {cards({"Ac", "2d", "3h", "4s", "5d"}), 20481},
        {cards({"7c", "5c", "4c", "3c", "2c"}), 24577},
        {cards({"2c", "7d", "Ah", "Kh", "Qh", "Jh", "Th"}), 36874},
        {cards({"Ac", "Ad", "Ah", "As", "Kd", "Kc", "Ks"}), 32924},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cards));
        EXPECT_EQ(e.evaluate(c.cards.data(), c.cards.size()), c.value);
        EXPECT_EQ(handValueOfCards(c.cards.data(), c.cards.size()), c.value);
    }
}

TEST(TwoPlusTwoAdapter, GenerationLeavesTheCompleteIdentifierList) {
    const auto& e = generatedEvaluator();
    EXPECT_TRUE(e.tableGenerated());
    EXPECT_TRUE(e.straightLookUps().generated());
    EXPECT_EQ(e.numIDs(), 612977);
    EXPECT_EQ(e.ids()[0], 0);
    EXPECT_EQ(e.ids()[612977], 0);
    EXPECT_EQ(e.maxID(), e.ids()[612976]);
    EXPECT_EQ(Internal::CRC32::lowBytes(e.ids(), TwoPlusTwoAdapter::kNumIdEntries), 0xCCD8876Fu);
    // The last identifier's block ends at the last table entry.
    EXPECT_EQ(53u * 612976 + 53 + 52, TwoPlusTwoAdapter::kTableSize - 1);
}

TEST(TwoPlusTwoAdapter, RandomSevenCardHandsAgreeWithTheReferenceEvaluator) {
    const auto e = generatedEvaluator().table();
    std::mt19937 rng(20240611);
    std::vector<std::pair<RefKey, std::int32_t>> seen;
    for (int i = 0; i < 40000; ++i) {
        const auto hand7 = randomCards(rng, 7);
        const RefKey key = referenceBest(hand7);
        const std::int32_t value = e.evaluate(hand7.data(), hand7.size());
        ASSERT_EQ(handCategory(value), key[0]) << ::testing::PrintToString(hand7);
        seen.emplace_back(key, value);
    }
    // The values order the hands exactly as the reference does, ties included.
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first == seen[i - 1].first) {
            ASSERT_EQ(seen[i].second, seen[i - 1].second);
        } else {
            ASSERT_GT(seen[i].second, seen[i - 1].second);
        }
    }
}

TEST(TwoPlusTwoAdapter, FiveAndSixCardsWithTheExtraReadGiveTheirBestFive) {
    const auto e = generatedEvaluator().table();
    std::mt19937 rng(7);
    std::map<RefKey, std::int32_t> valueOfKey;
    for (int i = 0; i < 20000; ++i) {
        const auto cardsN = randomCards(rng, i % 2 == 0 ? 5 : 6);
        const std::int32_t value = e.evaluate(cardsN.data(), cardsN.size());
        const RefKey key = referenceBest(cardsN);
        ASSERT_EQ(handCategory(value), key[0]) << ::testing::PrintToString(cardsN);
        const auto [it, inserted] = valueOfKey.emplace(key, value);
        ASSERT_EQ(it->second, value) << ::testing::PrintToString(cardsN);
    }
}

TEST(TwoPlusTwoAdapter, AnyOrderOfTheSameCardsGivesTheSameValue) {
    const auto e = generatedEvaluator().table();
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
        auto hand7 = randomCards(rng, 7);
        const std::int32_t value = e.evaluate(hand7.data(), hand7.size());
        for (int p = 0; p < 5; ++p) {
            std::shuffle(hand7.begin(), hand7.end(), rng);
            ASSERT_EQ(e.evaluate(hand7.data(), hand7.size()), value);
        }
    }
}

// The table's entries were computed by a direct evaluation; doEval is the per-subset evaluation
// with Cactus Kev card words. Both must agree on every state kind.
TEST(TwoPlusTwoAdapter, TableEntriesMatchThePerSubsetEvaluation) {
    const auto& e = generatedEvaluator();
    const auto walk = e.table();
    const std::int32_t* table = walk.handRanks();
    for (std::int32_t k = 1; k < e.numIDs(); k += 97) {
        const std::int64_t id = e.ids()[k];
        const std::int32_t* block = table + 53 * static_cast<std::size_t>(k) + 53;
        const int n = detail::idCardCount(id);
        ASSERT_EQ(block[0], n >= 5 ? e.doEval(id) : 0) << "identifier index " << k;
        for (int c = 1; c <= 52; ++c) {
            const auto [child, count] = e.makeID(id, c);
            if (count == 7) {
                ASSERT_EQ(block[c], e.doEval(child)) << "identifier index " << k << " card " << c;
            } else if (child == 0) {
                ASSERT_EQ(block[c], TwoPlusTwoAdapter::kEmptyHandState);
            } else {
                const std::int32_t next = block[c];
                ASSERT_EQ((next - 53) % 53, 0);
                ASSERT_EQ(e.ids()[(next - 53) / 53], child);
            }
        }
    }
}

TEST(TwoPlusTwoAdapter, EvalSevenHandTakesTheBestOfTwentyOneSubsets) {
    // Board straight 5-9 with a six-high straight flush hidden among the seven.
    const auto c = cards({"5h", "6h", "7h", "8h", "9h", "Ac", "Ad"});
    std::array<std::uint32_t, 7> words{};
    for (int i = 0; i < 7; ++i) words[i] = detail::cardWord(rankOf(c[i]) - 1, suitOf(c[i]));
    EXPECT_EQ(TwoPlusTwoAdapter::evalSevenHand(words), 6);  // nine-high straight flush
    std::swap(words[0], words[6]);
    EXPECT_EQ(TwoPlusTwoAdapter::evalSevenHand(words), 6);
}

std::pair<std::int64_t, std::int32_t> idAndCount(std::int64_t id, std::int32_t count) { return {id, count}; }

TEST(TwoPlusTwoAdapter, MakeIdRules) {
    const TwoPlusTwoAdapter& e = generatedEvaluator();
    // One card: the ace of hearts is rank nibble 13, suit field 4.
    EXPECT_EQ(e.makeID(0, card("Ah")), idAndCount(0xD4, 1));
    // A repeated card gives identifier 0 and still counts.
    EXPECT_EQ(e.makeID(0xD4, card("Ah")), idAndCount(0, 2));
    // Up to three cards every suit still counts; sorted largest first.
    EXPECT_EQ(e.makeID(0x2314, card("Kc")), idAndCount(0x1423C1, 3));  // 3s 2h + Kc
    // Four cards: a suit held once can no longer make a flush and loses its field.
    EXPECT_EQ(e.makeID(0x1423C1, card("Ks")), idAndCount(0x1023C0C3, 4));
    // Four aces keep no suit, so a repeated ace is caught only as a fifth card of one rank.
    std::int64_t aces = 0;
    for (const char* c : {"Ac", "Ad", "Ah", "As"}) aces = e.makeID(aces, card(c)).first;
    EXPECT_EQ(aces, 0xD0D0D0D0);
    EXPECT_EQ(e.makeID(aces, card("Ah")), idAndCount(0, 5));
    EXPECT_THROW(e.makeID(0, 0), std::invalid_argument);
    EXPECT_THROW(e.makeID(0, 53), std::invalid_argument);
}

// The first loop stated plainly: insert each identifier into a sorted list by binary search,
// position by position. The batched generator must build the same list.
std::vector<std::int64_t> naiveFirstLoop(std::int32_t last) {
    std::vector<std::int64_t> ids = {0};
    for (std::size_t k = 0; k < ids.size() && static_cast<std::int32_t>(k) < last; ++k) {
        for (int c = 1; c <= 52; ++c) {
            const auto made = detail::addCardToId(ids[k], c);
            if (made.id == 0 || made.cardCount > 6) continue;
            const auto it = std::lower_bound(ids.begin() + 1, ids.end(), made.id);
            if (it == ids.end() || *it != made.id) ids.insert(it, made.id);
        }
    }
    return ids;
}

TEST(TwoPlusTwoAdapter, PartialFirstLoopsBuildTheSameListAsOneByOneInsertion) {
    for (std::int32_t last : {1, 30, 53, 200, 1400}) {
        SCOPED_TRACE(last);
        TwoPlusTwoAdapter e;
        // Split the range once to exercise a loop that resumes in the middle of a card count.
        e.generateIDs(0, last / 2);
        e.generateIDs(last / 2, last);
        const auto expected = naiveFirstLoop(last);
        ASSERT_EQ(e.numIDs(), static_cast<std::int32_t>(expected.size()));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), e.ids()));
        EXPECT_EQ(e.maxID(), expected.back());
    }
}

TEST(TwoPlusTwoAdapter, GeneratorArgumentErrors) {
    TwoPlusTwoAdapter e;
    for (auto [first, last] : std::vector<std::pair<std::int32_t, std::int32_t>>{{612978, 612978}, {0, 612979}, {-1, 5}}) {
        SCOPED_TRACE(::testing::PrintToString(std::make_pair(first, last)));
        try {
            e.generateIDs(first, last);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& err) {
            EXPECT_STREQ(err.what(), "Parameters exceed limits.");
        }
    }
    try {
        e.generateSecondLoopMultiThreaded(0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ(err.what(), "Thread count must be above 0.");
    }
    try {
        e.generateTableMultiThreaded(0, "");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ(err.what(), "Thread count must be above 0.");
    }
    // The second loop needs every identifier: with only some, nothing is written.
    e.generateIDs(0, 10);
    EXPECT_THROW(e.generateSecondLoopMultiThreaded(2), std::runtime_error);
    EXPECT_FALSE(e.tableGenerated());
}

// The engine values hands without the table; every five-card hand and many six- and seven-card
// ones must get exactly the table's value, or showdowns and made-hand categories would drift.
TEST(TwoPlusTwoAdapter, DirectValuesEqualTheTableWalk) {
    const auto walk = generatedEvaluator().table();
    std::array<CardValue, 7> c{};
    for (int a = 1; a <= kDeckSize; ++a)
        for (int b = a + 1; b <= kDeckSize; ++b)
            for (int d = b + 1; d <= kDeckSize; ++d)
                for (int f = d + 1; f <= kDeckSize; ++f)
                    for (int g = f + 1; g <= kDeckSize; ++g) {
                        c = {static_cast<CardValue>(a), static_cast<CardValue>(b), static_cast<CardValue>(d),
                             static_cast<CardValue>(f), static_cast<CardValue>(g)};
                        ASSERT_EQ(handValueOfCards(c.data(), 5), walk.evaluate(c.data(), 5))
                            << ::testing::PrintToString(c);
                    }
    std::mt19937 rng(31337);
    for (int i = 0; i < 400000; ++i) {
        const auto cardsN = randomCards(rng, 6 + i % 2);
        ASSERT_EQ(handValueOfCards(cardsN.data(), cardsN.size()), walk.evaluate(cardsN.data(), cardsN.size()))
            << ::testing::PrintToString(cardsN);
    }
}

// A tree build releases the table; whoever walks or saves it later gets it back unchanged.
TEST(TwoPlusTwoAdapter, ReleasedTableComesBackTheSame) {
    TwoPlusTwoAdapter e;
    e.releaseTable();  // before generation: nothing to release, nothing to walk
    EXPECT_THROW(e.table(), std::runtime_error);
    ::testing::internal::CaptureStdout();
    e.generateTableMultiThreaded(2, "");
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(e.tableResident());
    const std::array<CardValue, 7> royal = {card("2c"), card("7d"), card("Ah"), card("Kh"),
                                            card("Qh"), card("Jh"), card("Th")};
    {
        const auto held = e.table();
        e.releaseTable();
        EXPECT_FALSE(e.tableResident());
        EXPECT_TRUE(e.tableGenerated());
        // Still held by a walk: brought back as it is, not generated again.
        EXPECT_EQ(e.table().handRanks(), held.handRanks());
        EXPECT_TRUE(e.tableResident());
        e.releaseTable();
        EXPECT_EQ(held.evaluate(royal.data(), royal.size()), 36874);
    }
    // Nobody holds it: the memory is gone and the next walk regenerates it.
    EXPECT_FALSE(e.tableResident());
    const auto back = e.table();
    EXPECT_TRUE(e.tableResident());
    EXPECT_EQ(Internal::CRC32::lowBytes(back.handRanks(), TwoPlusTwoAdapter::kTableSize),
              TwoPlusTwoAdapter::kTableChecksum);
    EXPECT_EQ(std::memcmp(back.handRanks(), generatedEvaluator().table().handRanks(),
                          TwoPlusTwoAdapter::kTableSize * sizeof(std::int32_t)),
              0);
    // Showdowns never needed it.
    e.releaseTable();
    ShowdownHands hands{};
    hands[0] = hand("Ac", "Ad");
    hands[1] = hand("2c", "2d");
    const auto result = e.getWinnersAndOptionalHandRanks(hands, board("As", "Kd", "7c", "7s", "3d"), true);
    EXPECT_EQ(result.winnerCount, 1);
    EXPECT_EQ(result.winners[0], 0);
    EXPECT_FALSE(e.tableResident());
}

TEST(TwoPlusTwoAdapter, WinnersAndSplitPots) {
    const auto& e = generatedEvaluator();
    const Board river = board("Ah", "Kd", "7c", "7s", "2d");
    ShowdownHands hands{};
    hands[0] = hand("Ac", "3h");  // aces up, trey kicker
    hands[2] = hand("As", "4h");  // aces up, four kicker... both play A A 7 7 K
    hands[5] = hand("Qc", "Qd");  // queens and sevens
    auto result = e.getWinnersAndOptionalHandRanks(hands, river, false);
    ASSERT_EQ(result.winnerCount, 2);
    EXPECT_EQ(result.winners[0], 0);
    EXPECT_EQ(result.winners[1], 2);
    EXPECT_EQ(result.handRanks[0].count, 0);

    hands[7] = hand("7h", "7d");  // quads
    result = e.getWinnersAndOptionalHandRanks(hands, river, true);
    ASSERT_EQ(result.winnerCount, 1);
    EXPECT_EQ(result.winners[0], 7);
    ASSERT_GE(result.handRanks[7].count, 1);
    EXPECT_EQ(result.handRanks[7].categories[0], static_cast<std::uint8_t>(MadeHandCategory::fourOfAKind));
    EXPECT_EQ(result.handRanks[1].count, 0);  // empty slot

    // Hands that play the board get the board-plays flag; the winner does not.
    const Board fullBoard = board("Ah", "Ad", "Ac", "Kd", "Ks");
    ShowdownHands chop{};
    chop[0] = hand("2c", "3c");
    chop[1] = hand("2d", "4c");
    chop[3] = hand("As", "2s");
    result = e.getWinnersAndOptionalHandRanks(chop, fullBoard, true);
    ASSERT_EQ(result.winnerCount, 1);
    EXPECT_EQ(result.winners[0], 3);
    for (int slot : {0, 1}) {
        ASSERT_EQ(result.handRanks[slot].count, 1);
        EXPECT_EQ(result.handRanks[slot].categories[0], static_cast<std::uint8_t>(MadeHandCategory::fullHouse));
        EXPECT_TRUE(result.handRanks[slot].boardPlays[0]);
    }
    ASSERT_EQ(result.handRanks[3].count, 1);
    EXPECT_FALSE(result.handRanks[3].boardPlays[0]);
}

TEST(TwoPlusTwoAdapter, WinnersRejectBadInput) {
    const auto& e = generatedEvaluator();
    ShowdownHands hands{};
    hands[0] = hand("Ac", "Kc");
    try {
        e.getWinnersAndOptionalHandRanks(hands, board("Ah", "Kd", "7c", "7s"), false);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& err) {
        EXPECT_STREQ(err.what(), "board must contain 5 valid CardValue's.");
    }
    hands[1] = hand("Ah", "2c");  // Ah is on the board
    EXPECT_THROW(e.getWinnersAndOptionalHandRanks(hands, board("Ah", "Kd", "7c", "7s", "2d"), false),
                 std::invalid_argument);
    hands[1] = {card("Qc"), NUM_OF_CARDS};  // half a hand
    EXPECT_THROW(e.getWinnersAndOptionalHandRanks(hands, board("Ah", "Kd", "7c", "7s", "2d"), false),
                 std::invalid_argument);
    TwoPlusTwoAdapter fresh;
    EXPECT_THROW(fresh.getWinnersAndOptionalHandRanks({}, board("Ah", "Kd", "7c", "7s", "2d"), false),
                 std::runtime_error);
}

}  // namespace
}  // namespace Kestrune
