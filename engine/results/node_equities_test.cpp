// Equities against a brute-force showdown over every runout, computed from the evaluator alone.
#include "engine/results/node_equities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/evaluation/test_evaluator.h"

namespace Kestrune {
namespace {

using testing::card;
using testing::generatedEvaluator;

std::vector<CardValue> cards(std::initializer_list<const char*> texts) {
    std::vector<CardValue> out;
    for (const char* t : texts) out.push_back(card(t));
    return out;
}

// The per-spot tables of a spot with the given ranges, as a build makes them.
struct Tables {
    // Declared before lookUps because members initialise in declaration order and lookUps is
    // generated from this state.
    PostFlopStartingGameState state;
    std::pair<ReverseLookUp, ReverseLookUp> lookUps;
    AlignedUniquePtr<HandStrengthTables> strengths = makeAlignedUnique<HandStrengthTables>();

    // Builds everything in dependency order: the state, then the look-ups from it, and in the body
    // the strengths, which need the look-ups.
    Tables(const std::vector<CardValue>& board, Range oop, Range ip)
        : state(board, 100, 100, 0, 0, 0, 0, 0, std::move(oop), std::move(ip), {}, {}),
          lookUps(generateReverseLookUpIndexes(state)) {
        generateHandStrengths(generatedEvaluator(), toBoard(board), lookUps, *strengths);
    }
    EquityTables equityTables() const { return {*strengths, lookUps}; }
    const ReverseLookUp& lookUp(Player p) const { return p == OOP ? lookUps.first : lookUps.second; }
    // Counts the combinations that have a hand index. getEquities is given this number as the
    // length of its result, so each index found in lookUp(p) can be read from it.
    std::size_t hands(Player p) const {
        return static_cast<std::size_t>(std::count_if(lookUp(p).begin(), lookUp(p).end(), [](auto h) { return h >= 0; }));
    }
};

// Draws n different combinations that avoid the board, each with weight 1. n must not exceed the
// number of free combinations (1081 on a river), because resize would then pad the list with
// combination 0.
Range randomRange(std::mt19937& rng, const std::vector<CardValue>& board, int n) {
    const Board b = toBoard(board);
    std::vector<int> free;
    for (int c = 0; c < kNumCombinations; ++c) {
        if (!isBlocked(g_canonicalList[c], b.data(), b.size())) free.push_back(c);
    }
    std::shuffle(free.begin(), free.end(), rng);
    free.resize(static_cast<std::size_t>(n));
    // Back to canonical order, so the shuffle decides which combinations are in the range but not
    // how they are ordered.
    std::sort(free.begin(), free.end());
    Range range;
    for (const int c : free) range.push_back({g_canonicalList[c], 1.0f});
    return range;
}

// Reach weights that differ from the range weights: the query must use the reach it is given.
ReachWeights randomReach(std::mt19937& rng, const ReverseLookUp& lookUp) {
    // The lower bound keeps each hand's reach above 0. bruteForceEquity never sees the player's
    // own reach, whereas getEquities shows 0 for a hand its owner cannot hold, so an own reach of
    // 0 would make the two disagree.
    std::uniform_real_distribution<double> w(0.05, 1.0);
    ReachWeights reach{};
    for (int c = 0; c < kNumCombinations; ++c) {
        if (lookUp[c] != -1) reach[c] = w(rng);
    }
    return reach;
}

// Strength of the hand with a complete five-card board, seven cards in all. A larger value wins
// and equal values tie, which is how bruteForceEquity compares them.
std::int32_t value(const Hand& hand, const std::vector<CardValue>& board) {
    std::vector<CardValue> all = {hand[0], hand[1]};
    all.insert(all.end(), board.begin(), board.end());
    return generatedEvaluator().table().evaluate(all.data(), all.size());
}

// True if at least one of the hand's two cards is in cardsIn.
bool shares(const Hand& hand, const std::vector<CardValue>& cardsIn) {
    return std::find(cardsIn.begin(), cardsIn.end(), hand[0]) != cardsIn.end() ||
           std::find(cardsIn.begin(), cardsIn.end(), hand[1]) != cardsIn.end();
}

// Every completion of board to five cards that avoids `dead`.
std::vector<std::vector<CardValue>> runouts(const std::vector<CardValue>& board, const std::vector<CardValue>& dead) {
    std::vector<CardValue> deck;
    for (int c = 1; c <= kDeckSize; ++c) {
        const auto v = static_cast<CardValue>(c);
        // A single card is tested by passing it as both cards of a hand.
        if (!shares({v, v}, board) && !shares({v, v}, dead)) deck.push_back(v);
    }
    std::vector<std::vector<CardValue>> out;
    // A complete board is its own only runout. dead plays no part here, so the caller must already
    // have dropped hands that touch the board.
    if (board.size() == 5) return {board};
    if (board.size() == 4) {
        for (const CardValue r : deck) out.push_back({board[0], board[1], board[2], board[3], r});
        return out;
    }
    // With three cards out, each unordered pair of turn and river appears once, since j starts
    // after i. Two hands and a flop leave 45 cards, which gives 45 * 44 / 2 = 990 runouts.
    for (std::size_t i = 0; i < deck.size(); ++i) {
        for (std::size_t j = i + 1; j < deck.size(); ++j) out.push_back({board[0], board[1], board[2], deck[i], deck[j]});
    }
    return out;
}

// (won + half tied) / all, each (opponent hand, runout) weighted by the opponent's reach.
double bruteForceEquity(const Hand& own, const std::vector<CardValue>& board, const ReachWeights& opponent) {
    double won = 0;
    double all = 0;
    for (int o = 0; o < kNumCombinations; ++o) {
        const Hand& other = g_canonicalList[o];
        // Opponent hands that share a card with the own hand or the board cannot occur together
        // with them, so they count neither as won nor in the total.
        if (opponent[o] == 0 || shares(other, {own[0], own[1]}) || shares(other, board)) continue;
        for (const auto& full : runouts(board, {own[0], own[1], other[0], other[1]})) {
            const std::int32_t a = value(own, full);
            const std::int32_t b = value(other, full);
            won += opponent[o] * (a > b ? 1.0 : (a == b ? 0.5 : 0.0));
            // Each compatible opponent hand adds its reach once per runout. On a turn that is 44
            // times for every hand, so the number of runouts cancels out and only the reach
            // weights the hands against each other.
            all += opponent[o];
        }
    }
    // With no compatible opponent hand there is nothing to divide by, and the equity is defined as
    // 0.
    return all > 0 ? won / all : 0;
}

Board solverBoard(const std::vector<CardValue>& board) { return toBoard(board); }

// The ranges shrink as the runouts per matchup grow, to keep the brute force affordable. Per
// player it takes at most 60 * 60 = 3600 showdowns on the river, 25 * 25 * 44 = 27500 on the turn
// and 10 * 10 * 990 = 99000 on the flop.
TEST(GetEquities, EqualsBruteForceShowdownOnEveryStreet) {
    struct Case {
        const char* name;
        std::vector<CardValue> board;
        int hands;
    };
    const Case cases[] = {
        {"river", cards({"Ah", "Jh", "Td", "8d", "Qh"}), 60},
        {"turn", cards({"9c", "9d", "4s", "Kh"}), 25},
        {"flop", cards({"7c", "8c", "2d"}), 10},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order in which the two ranges are drawn from rng is left open by the language, as
        // they are arguments of one call. The checks hold for either order.
        const Tables tables(c.board, randomRange(rng, c.board, c.hands), randomRange(rng, c.board, c.hands));
        const ReachWeights oop = randomReach(rng, tables.lookUps.first);
        const ReachWeights ip = randomReach(rng, tables.lookUps.second);
        for (const Player p : {OOP, IP}) {
            SCOPED_TRACE(p == OOP ? "OOP" : "IP");
            const auto equities =
                getEquities(p, solverBoard(c.board), tables.hands(p), oop, ip, tables.equityTables());
            for (int k = 0; k < kNumCombinations; ++k) {
                // k is the canonical combination, by which reach weights are stored; h is the
                // player's own hand index, by which results are stored.
                const std::int16_t h = tables.lookUp(p)[k];
                if (h == -1) continue;
                const double expected = bruteForceEquity(g_canonicalList[k], c.board, p == OOP ? ip : oop);
                EXPECT_NEAR(equities[static_cast<std::size_t>(h)], expected, 2e-5) << "combination " << k;
            }
        }
    }
}

// Every hand without a two or a three on the river Ac Kd 9h 7s 4c, with uneven weights: each one
// beats 3d 2h, which plays the board.
Range wideRangeWithoutTwosAndThrees() {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> w(0.01f, 1.0f);
    const std::vector<CardValue> board = cards({"Ac", "Kd", "9h", "7s", "4c"});
    Range out;
    for (int c = 0; c < kNumCombinations; ++c) {
        const Hand& h = g_canonicalList[c];
        const auto low = [](CardValue x) { return x <= threeHearts; };  // a two or a three
        // What remains either pairs the board or has a card of five or higher that displaces the
        // board's four. For example 6d 5d makes A K 9 7 6 against the A K 9 7 4 of 3d 2h.
        if (low(h[0]) || low(h[1]) || shares(h, board)) continue;
        out.push_back({h, w(rng)});
    }
    return out;
}

// Spots whose equity can be read off the cards. In the blocked case, for instance, Ac Ad shares a
// card with both Ac Kc and Ad Kd, so no opponent hand is left and the equity is 0.
TEST(GetEquities, ClosedFormCases) {
    struct Case {
        const char* name;
        std::vector<CardValue> board;
        Range oop;
        Range ip;
        double oopWeight;  // reach weight of OOP's first hand
        float expected;    // equity of OOP's first hand
    };
    const Case cases[] = {
        {"board plays for everyone: a tie", cards({"Ah", "Kh", "Qh", "Jh", "Th"}),
         {{testing::hand("2c", "3c"), 1}}, {{testing::hand("4d", "5d"), 1}, {testing::hand("9s", "8s"), 1}}, 1, 0.5f},
        {"beats every compatible hand", cards({"2c", "7d", "9h", "Js", "3s"}),
         {{testing::hand("Ac", "Ad"), 1}}, {{testing::hand("Kc", "Qd"), 1}, {testing::hand("Ah", "Kd"), 1}}, 1, 1.0f},
        {"every opponent hand blocked", cards({"2c", "7d", "9h", "Js"}),
         {{testing::hand("Ac", "Ad"), 1}}, {{testing::hand("Ac", "Kc"), 1}, {testing::hand("Ad", "Kd"), 1}}, 1, 0.0f},
        {"own reach 0", cards({"2c", "7d", "9h", "Js", "3s"}),
         {{testing::hand("Ac", "Ad"), 1}}, {{testing::hand("Kc", "Qd"), 1}}, 0, 0.0f},
        {"loses to every hand of a wide range: exactly 0", cards({"Ac", "Kd", "9h", "7s", "4c"}),
         {{testing::hand("3d", "2h"), 1}}, wideRangeWithoutTwosAndThrees(), 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tables tables(c.board, c.oop, c.ip);
        ReachWeights oop{};
        ReachWeights ip{};
        for (const auto& [hand, w] : c.ip) ip[canonicalIndex(hand[0], hand[1])] = w;
        for (const auto& [hand, w] : c.oop) oop[canonicalIndex(hand[0], hand[1])] = w;
        // Must follow the loop above, which would otherwise overwrite it with the range weight.
        // The range weight itself stays 1, so the case with reach 0 still has the hand in the
        // range.
        oop[canonicalIndex(c.oop[0].first[0], c.oop[0].first[1])] = c.oopWeight;
        const auto equities = getEquities(OOP, solverBoard(c.board), tables.hands(OOP), oop, ip, tables.equityTables());
        const auto h = tables.lookUp(OOP)[canonicalIndex(c.oop[0].first[0], c.oop[0].first[1])];
        // Stops the test here, since a missing hand's -1 would become a huge index in the next
        // line.
        ASSERT_GE(h, 0);
        // This comparison allows only a few units in the last place, so where 0 is expected even a
        // residue of 1e-8 fails.
        EXPECT_FLOAT_EQ(equities[static_cast<std::size_t>(h)], c.expected);
    }
}

// Diamonds and hearts swapped: the flop Kc 8c 3s treats them alike.
CardValue swapRedSuits(CardValue c) {
    const int suit = (c - 1) % 4;  // clubs, diamonds, spades, hearts
    // Cards are numbered rank by rank with four suits each, so two steps up turn a diamond into
    // the heart of the same rank: 2d is 2 and 2h is 4.
    if (suit == 1) return static_cast<CardValue>(c + 2);
    if (suit == 3) return static_cast<CardValue>(c - 2);
    return c;
}
// Swapping twice gives the combination back, and a hand such as Ad Ah is its own twin. The swap
// can reverse the order of the two cards, so this relies on canonicalIndex accepting either order.
std::uint16_t twinOf(int combination) {
    const Hand& h = g_canonicalList[combination];
    return canonicalIndex(swapRedSuits(h[0]), swapRedSuits(h[1]));
}

TEST(GetEquities, SuitSwappedTwinsAgreeAndEquitiesStayInZeroToOne) {
    // Every combination off the flop in both ranges, with reach weights symmetric in diamonds and
    // hearts: below the turn 9h each combination must show exactly the equity its twin shows below 9d.
    const std::vector<CardValue> flop = cards({"Kc", "8c", "3s"});
    Range full;
    const Board flopBoard = toBoard(flop);
    for (int c = 0; c < kNumCombinations; ++c) {
        if (!isBlocked(g_canonicalList[c], flopBoard.data(), 3)) full.push_back({g_canonicalList[c], 1.0f});
    }
    const Tables tables(flop, full, full);
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> w(0.01, 1.0);
    ReachWeights reach[2] = {{}, {}};
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < kNumCombinations; ++c) {
            // Each pair of twins is drawn once, at the smaller of its two indices, and the weight
            // is written to both. A hand that is its own twin satisfies the condition too.
            if (tables.lookUp(static_cast<Player>(p))[c] != -1 && c <= twinOf(c)) reach[p][c] = reach[p][twinOf(c)] = w(rng);
        }
    }
    struct Case {
        const char* name;
        const char* turn;
        const char* twinTurn;
        const char* river;  // nullptr: the turn
        const char* twinRiver;
    };
    const Case cases[] = {
        {"turn", "9h", "9d", nullptr, nullptr},
        {"river", "9h", "9d", "2d", "2h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board = flopBoard;
        Board twinBoard = flopBoard;
        // The tables were built for the flop alone; the later cards reach getEquities only through
        // slots 3 and 4 of the board.
        board[3] = card(c.turn);
        twinBoard[3] = card(c.twinTurn);
        if (c.river != nullptr) {
            board[4] = card(c.river);
            twinBoard[4] = card(c.twinRiver);
        }
        for (const Player p : {OOP, IP}) {
            SCOPED_TRACE(p == OOP ? "OOP" : "IP");
            const auto equities = getEquities(p, board, tables.hands(p), reach[0], reach[1], tables.equityTables());
            const auto twins = getEquities(p, twinBoard, tables.hands(p), reach[0], reach[1], tables.equityTables());
            for (int k = 0; k < kNumCombinations; ++k) {
                const std::int16_t h = tables.lookUp(p)[k];
                if (h == -1) continue;
                const float eq = equities[static_cast<std::size_t>(h)];
                // The twin has a hand index whenever k has one, because the flop holds no red card
                // and the ranges contain every combination off it.
                const float twin = twins[static_cast<std::size_t>(tables.lookUp(p)[twinOf(k)])];
                EXPECT_NEAR(eq, twin, 1e-6) << "combination " << k;
                EXPECT_GE(eq, 0.0f) << "combination " << k;
                EXPECT_LE(eq, 1.0f) << "combination " << k;
            }
        }
    }
}

TEST(ComputeNormalizedWeights, OwnWeightTimesCompatibleOpponentWeightWithoutDealtCards) {
    const std::vector<CardValue> board = cards({"9c", "9d", "4s", "Kh"});
    std::mt19937 rng(3);
    const Tables tables(board, randomRange(rng, board, 200), randomRange(rng, board, 200));
    const ReachWeights oop = randomReach(rng, tables.lookUps.first);
    const ReachWeights ip = randomReach(rng, tables.lookUps.second);
    // A dealt river as the solver board holds it: hands holding it are out.
    Board dealt = toBoard(board);
    dealt[4] = card("2h");
    const auto n = computeNormalizedWeights(dealt, oop, ip, tables.lookUps);
    // Of these only 2h can still be in a hand, as randomRange kept both ranges off the four board
    // cards.
    const std::vector<CardValue> dead = {card("Kh"), card("2h")};
    for (const Player p : {OOP, IP}) {
        SCOPED_TRACE(p == OOP ? "OOP" : "IP");
        const ReachWeights& own = p == OOP ? oop : ip;
        const ReachWeights& other = p == OOP ? ip : oop;
        for (int c = 0; c < kNumCombinations; ++c) {
            const std::int16_t h = tables.lookUp(p)[c];
            if (h == -1) continue;
            double compatible = 0;
            for (int o = 0; o < kNumCombinations; ++o) {
                // handsOverlap also drops the combination c itself from the opponent's side, since
                // a hand overlaps with itself.
                if (!handsOverlap(g_canonicalList[c], g_canonicalList[o]) && !shares(g_canonicalList[o], dead)) {
                    compatible += other[o];
                }
            }
            const double expected = shares(g_canonicalList[c], dead) ? 0.0 : own[c] * compatible;
            // The tolerance is relative above 1 and absolute below: 5e-3 for an expected 50, 1e-4
            // for an expected 0.3.
            EXPECT_NEAR(n[p][static_cast<std::size_t>(h)], expected, 1e-4 * std::max(1.0, expected)) << c;
        }
    }
}

TEST(GetEQR, EvOverEquityTimesMatchedPot) {
    AlignedDynamicFixedArray<float> evs(3);
    AlignedDynamicFixedArray<float> equities(3);
    evs[0] = 10;
    equities[0] = 0.5f;
    evs[1] = 7;
    equities[1] = 0;  // no equity: realisation 0, not a division by zero
    evs[2] = -4;
    equities[2] = 0.25f;
    AlignedDynamicFixedArray<float> residues(3);
    residues[0] = -4.5e-8f;  // what rounding may leave of no equity at all
    residues[1] = 4.5e-10f;
    residues[2] = 1e-6f;     // small but real
    // Equities this close to 0, on either side of it, must count as none, while 1e-6 must still be
    // divided by. Otherwise a rounding residue would blow the quotient up to an enormous value.
    const auto fromResidues = getEQR(evs, residues, 20, 5, 10);
    EXPECT_EQ(fromResidues[0], 0.0f);
    EXPECT_EQ(fromResidues[1], 0.0f);
    EXPECT_FLOAT_EQ(fromResidues[2], -4.0f / (1e-6f * 30.0f));
    // Pot 20 at the start of the street, OOP put in 5 and IP 10: 5 are matched.
    const auto eqr = getEQR(evs, equities, 20, 5, 10);
    ASSERT_EQ(eqr.size(), 3u);
    // The matched pot is 20 + 2 * 5 = 30, so the hand's fair share is 15 and an EV of 10 realises
    // two thirds of it.
    EXPECT_FLOAT_EQ(eqr[0], 10.0f / (0.5f * 30.0f));
    EXPECT_EQ(eqr[1], 0.0f);
    EXPECT_FLOAT_EQ(eqr[2], -4.0f / (0.25f * 30.0f));
    EXPECT_EQ(getEQR(evs, equities, 0, 0, 0)[0], 0.0f) << "an empty pot realises nothing";

    AlignedDynamicFixedArray<float> shortEvs(2);
    // EVs and equities are paired by hand index, so a shorter EV array is refused instead of being
    // read past its end.
    EXPECT_THROW(getEQR(shortEvs, equities, 20, 0, 0), std::out_of_range);
}

}  // namespace
}  // namespace Kestrune
