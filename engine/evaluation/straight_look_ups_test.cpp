/*
 * Checks the straight tables at two levels: the static generators called directly on a set of
 * ranks, and the stored answers read back through the look-up methods. Rank strings become slot
 * arrays through slots(), so an ace lands in both of its slots. Tests of stored answers share the
 * evaluator from generatedEvaluator(), while the error and timing tests also construct their own
 * StraightLookUps because they need one that has not been generated yet.
 */
#include "engine/evaluation/straight_look_ups.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/evaluation/test_evaluator.h"

namespace Kestrune::Internal {
namespace {

using SL = StraightLookUps;
using Kestrune::testing::generatedEvaluator;
using Kestrune::testing::hand;

// Slots from rank characters, e.g. "A234"; an ace sets both ace slots.
RankSlots slots(const std::string& ranks) {
    RankSlots s{};
    // The position in kRankChars plus one is the rank value, 1 for a deuce up to 13 for an ace;
    // the suit is arbitrary because only ranks reach the slots.
    for (char r : ranks) addCardRank(s, makeCard(static_cast<CardRank>(kRankChars.find(r) + 1), CLUB));
    return s;
}

TEST(StraightLookUps, StraightTopIsTheEndOfTheRun) {
    // A longer run reports its last slot, not its fifth: A23456 fills slots 0 to 5 and gives 5.
    // Runs do not wrap past the ace, so JQKA2 gives -1.
    const std::pair<const char*, int> cases[] = {
        {"A2345", 4}, {"23456", 5}, {"A23456", 5}, {"TJQKA", 13}, {"9TJQKA", 13}, {"2345", -1}, {"A2345J", 4},
        {"JQKA2", -1},
    };
    for (auto [ranks, top] : cases) {
        SCOPED_TRACE(ranks);
        EXPECT_EQ(SL::isStraight(slots(ranks)), top);
    }
}

TEST(StraightLookUps, DrawKinds) {
    // 35679 is completed by a 4 (34567) or an 8 (56789), two inner gaps, hence a double gutshot.
    // JQKA and A234 are four in a row but have one completing rank, since nothing lies beyond the
    // ace.
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"5678", SL::OPEN_ENDED},      {"2345", SL::OPEN_ENDED},   {"TJQK", SL::OPEN_ENDED},
        {"JQKA", SL::GUTSHOT},         {"A234", SL::GUTSHOT},      {"A345", SL::GUTSHOT},
        {"5689", SL::GUTSHOT},         {"35679", SL::DOUBLE_GUTSHOT}, {"79TJK", SL::DOUBLE_GUTSHOT},
        {"56789", SL::NO_DRAW},        {"27JK", SL::NO_DRAW},      {"A2345K", SL::NO_DRAW},
        {"5678K2", SL::OPEN_ENDED},
    };
    for (auto [ranks, draw] : cases) {
        SCOPED_TRACE(ranks);
        EXPECT_EQ(SL::getStraightDraws(slots(ranks)), draw);
        // The stored answer has to match the generator; each row holds four to six ranks, the
        // sizes for which the table keeps draws.
        EXPECT_EQ(generatedEvaluator().straightLookUps().lookUpStraightDraw(slots(ranks)), draw);
    }
}

TEST(StraightLookUps, TypesRankStraightsAgainstEveryOtherHand) {
    const auto& lookUps = generatedEvaluator().straightLookUps();
    struct Case {
        const char* board;
        Hand hole;
        std::uint8_t type;
    };
    // On 789 the possible tops are jack (JT), ten (T6) and nine (65), which gives nut, middle and
    // bottom. On 56789 a lone ten reaches only a ten-high straight, below the jack-high one of JT,
    // so it is middle.
    const Case cases[] = {
        {"789", hand("Tc", "Jd"), SL::NUT_STRAIGHT},    {"789", hand("Jd", "Tc"), SL::NUT_STRAIGHT},
        {"789", hand("6d", "Tc"), SL::MIDDLE_STRAIGHT}, {"789", hand("5d", "6c"), SL::BOTTOM_STRAIGHT},
        {"789", hand("Ad", "Kc"), SL::NO_STRAIGHT},     {"345", hand("Ad", "2c"), SL::BOTTOM_STRAIGHT},
        {"345", hand("2d", "6c"), SL::MIDDLE_STRAIGHT}, {"345", hand("6d", "7c"), SL::NUT_STRAIGHT},
        {"A23", hand("4d", "5c"), SL::NUT_STRAIGHT},
        // One possible top: every straight is the nut.
        {"AKQ", hand("Jd", "Tc"), SL::NUT_STRAIGHT},
        // The board is a straight: a hole card extending it beats playing the board.
        {"56789", hand("Td", "2c"), SL::MIDDLE_STRAIGHT}, {"56789", hand("2d", "3c"), SL::BOTTOM_STRAIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.board) + " " + cardToString(c.hole[0]) + cardToString(c.hole[1]));
        EXPECT_EQ(lookUps.lookUpStraightType(slots(c.board), c.hole), c.type);
        const auto types = SL::getStraightTypes(slots(c.board));
        // Indexing the generator's result by both ranks separates a wrong type from a wrong
        // position in the stored table.
        EXPECT_EQ(types[rankOf(c.hole[0])][rankOf(c.hole[1])], c.type);
    }
}

TEST(StraightLookUps, LookUpErrors) {
    // Never generated, so both look-ups must refuse even though their arguments are valid.
    const StraightLookUps fresh;
    try {
        fresh.lookUpStraightDraw(slots("5678"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You must generate the look up tables before trying to look up values.");
    }
    EXPECT_THROW(fresh.lookUpStraightType(slots("789"), hand("Tc", "Jd")), std::runtime_error);

    const auto& lookUps = generatedEvaluator().straightLookUps();
    struct Case {
        RankSlots board;
        Hand hole;
        const char* message;
    };
    RankSlots aceOnce{};
    // Slot 13 without slot 0 hashes to 8192 + 64 + 32 = 8288, inside the table but at a set that
    // generation never stores.
    aceOnce[13] = aceOnce[5] = aceOnce[6] = true;
    RankSlots everything{};
    // All 14 slots hash to 16383, past the largest real board hash of 15873 (AKQJT with the ace in
    // both slots).
    everything.fill(true);
    const Case cases[] = {
        {slots("789"), hand("Tc", "Tc"), "The two cards of hand cannot be the same."},
        {slots("789"), {NUM_OF_CARDS, Kestrune::testing::card("Tc")}, "The two cards of hand cannot be the same."},
        {everything, hand("Tc", "Jd"), "Hash is too large, input board must be wrong."},
        {aceOnce, hand("Tc", "Jd"), "The board you have entered is not valid, make sure aces are counted twice."},
        {slots("7"), hand("Tc", "Jd"), "The board you have entered is not valid, make sure aces are counted twice."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            lookUps.lookUpStraightType(c.board, c.hole);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(StraightLookUps, GenerationReportsItsTimes) {
    // A separate instance is needed: the shared evaluator's tables are already built, so their
    // timing lines would not appear in this capture.
    StraightLookUps lookUps;
    ::testing::internal::CaptureStdout();
    lookUps.generateTables();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(lookUps.generated());
    // rfind with position 0 matches only at the start, so nothing may be printed before the first
    // timing line.
    EXPECT_EQ(printed.rfind("Straight First Loop Time: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" seconds\nStraight Second Loop Time: "), std::string::npos) << printed;
    EXPECT_EQ(lookUps.lookUpStraightType(slots("789"), hand("5d", "6c")), SL::BOTTOM_STRAIGHT);
}

}  // namespace
}  // namespace Kestrune::Internal
