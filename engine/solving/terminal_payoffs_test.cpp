#include "engine/solving/terminal_payoffs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/isomorphism/isomorphism.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

// A complete board, both players' hand lists on it with random strengths (many ties), and the
// reverse lookups, so that payoffs can be checked pair by pair.
struct Fixture {
    Board board{};
    std::unique_ptr<HandStrengthTables> tables = std::make_unique<HandStrengthTables>();
    ReverseLookUp lookUp[2];
    std::vector<std::uint16_t> hands[2];          // canonical index per hand index
    std::vector<std::uint32_t> strengthOf[2];     // strength per hand index

    Fixture(unsigned seed, int handsPerPlayer, bool sharedCombos) {
        std::mt19937 rng(seed);
        board = {aceHearts, jackHearts, tenDiamonds, eightDiamonds, queenHearts};
        std::vector<std::uint16_t> free;
        for (int i = 0; i < kNumCombinations; ++i) {
            if (!isBlocked(g_canonicalList[i], board.data(), board.size())) free.push_back(static_cast<std::uint16_t>(i));
        }
        std::uniform_int_distribution<std::uint32_t> strength(1, 12);
        for (int p = 0; p < 2; ++p) {
            lookUp[p].fill(-1);
            std::vector<std::uint16_t> pick = free;
            std::shuffle(pick.begin(), pick.end(), rng);
            pick.resize(handsPerPlayer);
            if (sharedCombos && p == 1) std::copy(hands[0].begin(), hands[0].begin() + handsPerPlayer / 2, pick.begin());
            std::sort(pick.begin(), pick.end());
            pick.erase(std::unique(pick.begin(), pick.end()), pick.end());
            hands[p] = pick;
            for (std::size_t h = 0; h < pick.size(); ++h) lookUp[p][pick[h]] = static_cast<std::int16_t>(h);
        }
        // A combination has one strength on a board whoever holds it.
        std::vector<std::uint32_t> byCombo(kNumCombinations);
        for (auto& s : byCombo) s = strength(rng);
        for (int p = 0; p < 2; ++p) {
            auto& cell = tables->cell(static_cast<Player>(p), board[3], board[4]);
            cell.hands.allocate(kNumCombinations);
            for (std::size_t h = 0; h < hands[p].size(); ++h) {
                strengthOf[p].push_back(byCombo[hands[p][h]]);
                cell.hands[cell.count++] = {byCombo[hands[p][h]], hands[p][h], static_cast<std::uint16_t>(h)};
            }
            std::stable_sort(cell.hands.begin(), cell.hands.begin() + cell.count,
                             [](const HandStrengthStruct& a, const HandStrengthStruct& b) { return a.strength < b.strength; });
        }
    }

    // As generated tables do, the other order of turn and river views the same lists.
    void mirrorTurnAndRiver() const {
        for (auto& player : tables->players) {
            HandStrengthCell& cell = player[HandStrengthTables::cellIndex(board[3], board[4])];
            HandStrengthCell& mirror = player[HandStrengthTables::cellIndex(board[4], board[3])];
            mirror.hands = AlignedDynamicFixedArray<HandStrengthStruct>::view(cell.hands.data(), cell.hands.size());
            mirror.count = cell.count;
        }
    }

    std::vector<float> reach(int p, unsigned seed, float zeroShare) const {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0, 1);
        std::vector<float> r(hands[p].size());
        for (auto& x : r) x = u(rng) < zeroShare ? 0.0f : u(rng);
        return r;
    }

    // Pair-by-pair reference in double.
    std::vector<double> reference(Player t, const std::vector<float>& reach, double win, double lose, double tie,
                                  double foldAmount, bool fold) const {
        const int o = 1 - t;
        std::vector<double> out(hands[t].size(), 0.0);
        for (std::size_t h = 0; h < hands[t].size(); ++h) {
            for (std::size_t k = 0; k < hands[o].size(); ++k) {
                if (handsOverlap(g_canonicalList[hands[t][h]], g_canonicalList[hands[o][k]])) continue;
                double pay = foldAmount;
                if (!fold) {
                    const auto a = strengthOf[t][h], b = strengthOf[o][k];
                    pay = a > b ? win : (a < b ? lose : tie);
                }
                out[h] += reach[k] * pay;
            }
        }
        return out;
    }
};

// Fixtures for the planned sweeps: ties, both players holding the same combinations, sparse reach
// (alone and with shared combinations), no reach at all and the smallest lists.
struct FixtureCase {
    const char* name;
    unsigned seed;
    int hands;
    bool sharedCombos;
    float zeroShare;
};
const FixtureCase kSweepCases[] = {
    {"random strengths with many ties", 11, 120, false, 0.1f},
    {"same combinations in both ranges", 4, 300, true, 0.0f},
    {"mostly zero reach", 9, 200, false, 0.8f},
    {"mostly zero reach with the same combinations", 13, 200, true, 0.85f},
    {"no reach at all: a line the opponent never plays", 5, 150, true, 1.0f},
    {"one hand each", 3, 1, false, 0.0f},
};

void expectNear(const std::vector<float>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3 + 1e-5 * std::abs(want[i])) << "hand " << i;
}

TEST(TerminalPayoffs, ShowdownsMatchPairwiseSums) {
    struct Case {
        const char* name;
        float rake;
        float rakeCap;
        bool sharedCombos;
        float zeroShare;
    };
    const Case cases[] = {
        {"no rake", 0, 0, false, 0.1f},
        {"no rake, same combinations in both ranges", 0, 0, true, 0.0f},
        {"rake with a binding cap", 0.05f, 10, true, 0.2f},
        {"rake with a loose cap", 0.05f, 500, false, 0.0f},
        {"rake with cap 0 (no cap)", 0.05f, 0, true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f(11, 120, c.sharedCombos);
        WalkPosition pos;
        pos.board = f.board;
        pos.pot = 150;
        pos.oopBet = 25;
        pos.ipBet = 25;
        const double total = 200;
        const double rakeChips = c.rakeCap == 0 ? c.rake * total : c.rake * std::min(total, double(c.rakeCap));
        for (Player t : {OOP, IP}) {
            const auto reach = f.reach(1 - t, 3, c.zeroShare);
            std::vector<float> result(f.hands[t].size(), 0.0f);
            calculateTerminalNode(result.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, c.rake, c.rakeCap);
            // From each player's half of the pot: the winner pays the whole rake, the loser none.
            expectNear(result, f.reference(t, reach, total / 2 - rakeChips, -total / 2, -rakeChips / 2, 0, false));
            // The rake alone: every compatible pair pays it, whoever wins.
            std::vector<float> rakeOnly(f.hands[t].size(), 0.0f);
            calculateRakeTerminalNode(rakeOnly.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, c.rake, c.rakeCap);
            expectNear(rakeOnly, f.reference(t, reach, 0, 0, 0, -rakeChips, true));
        }
    }
}

TEST(TerminalPayoffs, RakeFollowsTheCap) {
    EXPECT_FLOAT_EQ(rakeTaken(200, 0.05f, 10), 0.5f);
    EXPECT_FLOAT_EQ(rakeTaken(200, 0.05f, 500), 10.0f);
    EXPECT_FLOAT_EQ(rakeTaken(200, 0.05f, 0), 10.0f);
    EXPECT_FLOAT_EQ(rakeTaken(200, 0, 500), 0.0f);
}

// One OOP hand against three IP hands it beats, ties and loses to, one at a time with reach 1:
// the value is the payoff of that single pair.
TEST(TerminalPayoffs, ShowdownPayoffsOfASinglePair) {
    const Board board{aceHearts, jackHearts, tenDiamonds, eightDiamonds, queenHearts};
    auto tables = std::make_unique<HandStrengthTables>();
    const std::uint16_t oopHand = canonicalIndex(twoClubs, threeClubs);
    const std::uint16_t ipHands[3] = {canonicalIndex(fourClubs, fiveClubs), canonicalIndex(sixClubs, sevenClubs),
                                      canonicalIndex(nineClubs, kingClubs)};
    const std::uint32_t ipStrength[3] = {1, 5, 9};  // beaten, tied, winning against strength 5
    auto& oopCell = tables->cell(OOP, board[3], board[4]);
    oopCell.hands.allocate(1);
    oopCell.hands[oopCell.count++] = {5, oopHand, 0};
    auto& ipCell = tables->cell(IP, board[3], board[4]);
    ipCell.hands.allocate(3);
    for (std::uint16_t k = 0; k < 3; ++k) ipCell.hands[ipCell.count++] = {ipStrength[k], ipHands[k], k};
    ReverseLookUp ipLookUp;
    ipLookUp.fill(-1);
    for (std::int16_t k = 0; k < 3; ++k) ipLookUp[ipHands[k]] = k;
    WalkPosition pos;
    pos.board = board;
    pos.pot = 100;
    pos.oopBet = 50;
    pos.ipBet = 50;  // T = 200

    struct Case {
        const char* name;
        float rake;
        float rakeCap;
        float win, tie, lose;
    };
    const Case cases[] = {
        {"no rake", 0, 0, 100, 0, -100},
        {"rake 5 %, cap 500 (R = 10)", 0.05f, 500, 90, -5, -100},
        {"rake 5 %, cap 10 (R = 0.5)", 0.05f, 10, 99.5f, -0.25f, -100},
        {"rake 5 %, no cap (R = 10)", 0.05f, 0, 90, -5, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float expected[3] = {c.win, c.tie, c.lose};
        for (int k = 0; k < 3; ++k) {
            float reach[3] = {0, 0, 0};
            reach[k] = 1;
            float result[1] = {0};
            calculateTerminalNode(result, OOP, pos, ipLookUp, reach, *tables, c.rake, c.rakeCap);
            EXPECT_FLOAT_EQ(result[0], expected[k]) << "opponent " << k;
        }
    }
}

TEST(TerminalPayoffs, FoldWinnerPaysRakeOnTheMatchedPot) {
    struct Case {
        const char* name;
        std::uint64_t pot, oopBet, ipBet, oopEarlier, ipEarlier;
        Player traverser;
        bool traverserFolded;
        float rake, rakeCap;
        double amount;
    };
    const Case cases[] = {
        // Flop pot 100, OOP bets 50, IP folds; at the leaf below the dealt cards pot 150, OOP earlier 50.
        {"winner, no rake", 150, 0, 0, 50, 0, OOP, false, 0, 0, 50},
        {"folder, no rake", 150, 0, 0, 50, 0, IP, true, 0, 0, -50},
        // Pot 100, OOP bets 50, IP raises to 150, OOP folds: 100 uncalled, the matched pot is 200.
        {"winner of a raise, no cap: R = 10", 100, 50, 150, 0, 0, IP, false, 0.05f, 0, 90},
        {"winner of a raise, cap 60: R = 3", 100, 50, 150, 0, 0, IP, false, 0.05f, 60, 97},
        {"folder of a raise pays no rake", 100, 50, 150, 0, 0, OOP, true, 0.05f, 0, -100},
        // Pot 100, OOP bets 50 and IP folds at once: only the 100 before the bet is raked.
        {"bet folded to: R on 100", 100, 50, 0, 0, 0, OOP, false, 0.05f, 0, 45},
        {"bet folded to, folder", 100, 50, 0, 0, 0, IP, true, 0.05f, 0, -50},
    };
    const Fixture f(5, 90, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkPosition p;
        p.board = f.board;
        p.pot = c.pot;
        p.oopBet = c.oopBet;
        p.ipBet = c.ipBet;
        p.oopEarlier = c.oopEarlier;
        p.ipEarlier = c.ipEarlier;
        p.traverserFolded = c.traverserFolded;
        p.opponentFolded = !c.traverserFolded;
        const auto reach = f.reach(1 - c.traverser, 9, 0.2f);
        std::vector<float> result(f.hands[c.traverser].size(), 0.0f);
        calculateTerminalNode(result.data(), c.traverser, p, f.lookUp[1 - c.traverser], reach.data(), *f.tables,
                              c.rake, c.rakeCap);
        expectNear(result, f.reference(c.traverser, reach, 0, 0, 0, c.amount, true));
    }
}

TEST(TerminalPayoffs, FoldPayoffsOfListsOfEveryLengthMatchPairwiseSums) {
    // The opponent's entries are summed in four interleaved parts: lists shorter than four, and
    // lengths that leave one to three entries over, must still count every entry once.
    for (const int hands : {1, 2, 3, 4, 5, 6, 7, 29}) {
        SCOPED_TRACE(hands);
        const Fixture f(20 + static_cast<unsigned>(hands), hands, false);
        WalkPosition p;
        p.board = f.board;
        p.pot = 100;
        p.oopBet = 50;
        p.opponentFolded = true;
        const auto reach = f.reach(IP, 4, 0.0f);
        std::vector<float> result(f.hands[OOP].size(), 0.0f);
        calculateTerminalNode(result.data(), OOP, p, f.lookUp[IP], reach.data(), *f.tables, 0, 0);
        expectNear(result, f.reference(OOP, reach, 0, 0, 0, 50, true));
        // Not vacuous: some hand has a compatible opponent hand (a lone pair may share a card).
        if (hands > 1) {
            EXPECT_TRUE(std::any_of(result.begin(), result.end(), [](float v) { return v != 0; }));
        }
    }
}

TEST(TerminalPayoffs, ZeroReachAndEmptyListsGiveZero) {
    const Fixture f(8, 50, false);
    WalkPosition pos;
    pos.board = f.board;
    pos.pot = 100;
    const std::vector<float> zero(f.hands[IP].size(), 0.0f);
    for (float rake : {0.0f, 0.05f}) {
        std::vector<float> result(f.hands[OOP].size(), 7.0f);
        calculateTerminalNode(result.data(), OOP, pos, f.lookUp[IP], zero.data(), *f.tables, rake, 0);
        if (rake == 0) {
            for (float v : result) EXPECT_EQ(v, 0.0f);
        } else {
            for (float v : result) EXPECT_EQ(v, 7.0f);  // untouched: the caller's zero start stays
        }
    }
}

TEST(TerminalPayoffs, IncompleteBoardIsRefused) {
    const Fixture f(2, 10, false);
    WalkPosition pos;
    pos.board = f.board;
    pos.board[4] = NUM_OF_CARDS;
    const auto reach = f.reach(IP, 1, 0);
    std::vector<float> result(f.hands[OOP].size(), 0.0f);
    EXPECT_THROW(calculateTerminalNode(result.data(), OOP, pos, f.lookUp[IP], reach.data(), *f.tables, 0, 0),
                 std::invalid_argument);
}

// The planned sweep sums in double and takes the stronger hands' reach as the whole reach less
// the reach not stronger; the merging sweep rounds its float running sums at every entry, so the
// two may differ by that rounding: at most about one FLT_EPSILON of the whole reach per entry.
TEST(TerminalPayoffs, PlannedShowdownEqualsTheMergingSweepWithinRounding) {
    for (const auto& c : kSweepCases) {
        SCOPED_TRACE(c.name);
        const Fixture f(c.seed, c.hands, c.sharedCombos);
        WalkPosition pos;
        pos.board = f.board;
        pos.pot = 130;
        pos.oopBet = 35;
        pos.ipBet = 35;
        f.mirrorTurnAndRiver();
        const ShowdownPlans plans(*f.tables);
        for (Player t : {OOP, IP}) {
            ASSERT_NE(plans.find(t, f.board[3], f.board[4]), nullptr);
            const auto reach = f.reach(1 - t, c.seed + 1, c.zeroShare);
            std::vector<float> merged(f.hands[t].size(), 0.0f), planned(f.hands[t].size(), 0.0f);
            calculateTerminalNode(merged.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, 0, 0);
            calculateTerminalNode(planned.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, 0, 0, &plans);
            const float win = 100.0f, lose = -100.0f;  // half of the 200 chips each way, no rake
            float whole = 0;
            for (float x : reach) whole += x;
            const float tolerance = 2 * static_cast<float>(reach.size() + 4) * FLT_EPSILON * whole * (win - lose);
            float worst = 0;
            for (std::size_t h = 0; h < merged.size(); ++h) {
                worst = std::max(worst, std::fabs(planned[h] - merged[h]));
            }
            EXPECT_LE(worst, tolerance);
            // Not a trivial comparison: payoffs of this size, against a hand that loses to the
            // whole range or beats it.
            float largest = 0;
            for (float v : merged) largest = std::max(largest, std::fabs(v));
            if (c.zeroShare < 0.5f && c.hands > 1) {
                EXPECT_GT(largest, 1000 * tolerance);
            }
            // Same input, same bits.
            std::vector<float> again(f.hands[t].size(), 0.0f);
            calculateTerminalNode(again.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, 0, 0, &plans);
            EXPECT_EQ(again, planned);
            // The same board with turn and river the other way round reads the shared plan.
            EXPECT_EQ(plans.find(t, f.board[4], f.board[3]), plans.find(t, f.board[3], f.board[4]));
            WalkPosition swapped = pos;
            std::swap(swapped.board[3], swapped.board[4]);
            std::vector<float> swappedPlanned(f.hands[t].size(), 0.0f);
            calculateTerminalNode(swappedPlanned.data(), t, swapped, f.lookUp[1 - t], reach.data(), *f.tables, 0, 0,
                                  &plans);
            EXPECT_EQ(swappedPlanned, planned);
        }
    }
    // A cell where one player has no hand gets no plan; the merging sweep then serves it.
    const Fixture f(2, 10, false);
    const ShowdownPlans plans(*f.tables);
    EXPECT_EQ(plans.find(OOP, f.board[4], f.board[3]), nullptr);
}

// Plans for the boards below one node of the tree: the cells of its turn (and river) only, each
// serving the same payoffs as the plans of every board, also when the other order of the two
// cards lies outside (it then gets its own plan instead of sharing).
TEST(TerminalPayoffs, PlansForOneTurnOrRiverCoverExactlyItsBoards) {
    const auto& c = kSweepCases[0];
    const Fixture f(c.seed, c.hands, c.sharedCombos);
    f.mirrorTurnAndRiver();
    const ShowdownPlans all(*f.tables);
    const CardValue first = f.board[3], second = f.board[4];
    ASSERT_LT(first, second) << "the fixture's turn is the order the full plans build";
    struct Row {
        const char* name;
        CardValue turn, river;
        bool firstOrder, secondOrder;  // which order of the two cards is planned
    };
    const Row rows[] = {
        {"the turn", first, NUM_OF_CARDS, true, false},
        {"the other card as turn", second, NUM_OF_CARDS, false, true},
        {"turn and river", first, second, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ShowdownPlans some(*f.tables, row.turn, row.river);
        for (Player t : {OOP, IP}) {
            EXPECT_EQ(some.find(t, first, second) != nullptr, row.firstOrder);
            EXPECT_EQ(some.find(t, second, first) != nullptr, row.secondOrder);
            WalkPosition pos;
            pos.board = f.board;
            if (row.secondOrder) std::swap(pos.board[3], pos.board[4]);
            pos.pot = 130;
            const auto reach = f.reach(1 - t, c.seed + 1, c.zeroShare);
            std::vector<float> fromAll(f.hands[t].size(), 0.0f), fromSome(f.hands[t].size(), 0.0f);
            calculateTerminalNode(fromAll.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, 0, 0, &all);
            calculateTerminalNode(fromSome.data(), t, pos, f.lookUp[1 - t], reach.data(), *f.tables, 0, 0, &some);
            EXPECT_EQ(fromSome, fromAll);
        }
    }
}

// The solve's plans cover the boards its walks deal and no other: with suit isomorphism the
// representative turns and, after each, the representative rivers; without it every board.
TEST(TerminalPayoffs, ASolvesPlansCoverTheBoardsItsWalksDeal) {
    const std::vector<CardValue> flop = {*cardFromString("Qs"), *cardFromString("Jh"), *cardFromString("2h")};
    // Every combination in both ranges: clubs and diamonds are interchangeable on this flop.
    testing::TestSpot shape = testing::smallBetRaiseSpot(flop, kNumCombinations, kNumCombinations);
    const PostFlopStartingGameState state = testing::makeSpot(shape);
    Isomorphism isomorphism;
    isomorphism.initialize(state);
    ASSERT_TRUE(isomorphism.isomorphismsInitialized());
    // One hand per player on every board (what a plan holds does not matter here).
    auto tables = std::make_unique<HandStrengthTables>();
    for (int t = 1; t <= kDeckSize; ++t) {
        for (int r = 1; r <= kDeckSize; ++r) {
            const auto turn = static_cast<CardValue>(t), river = static_cast<CardValue>(r);
            const std::vector<CardValue> board = {flop[0], flop[1], flop[2], turn, river};
            if (t == r ||
                std::count_if(flop.begin(), flop.end(), [&](CardValue c) { return c == turn || c == river; })) {
                continue;
            }
            const Range free = testing::firstHandsAvoiding(board, 1);
            for (auto& cell : {&tables->cell(OOP, turn, river), &tables->cell(IP, turn, river)}) {
                cell->hands.allocate(1);
                cell->hands[0] = {1, canonicalIndex(free[0].first[0], free[0].first[1]), 0};
                cell->count = 1;
            }
        }
    }
    const Board board{flop[0], flop[1], flop[2], NUM_OF_CARDS, NUM_OF_CARDS};
    const ShowdownPlans plans(*tables, isomorphism, board);
    std::size_t planned = 0, dealt = 0;
    const auto& turns = isomorphism.getIsomorphicCards(BoardCard::TURN, NUM_OF_CARDS);
    for (int t = 1; t <= kDeckSize; ++t) {
        const auto turn = static_cast<CardValue>(t);
        const bool representativeTurn = std::find(turns.begin(), turns.end(), turn) != turns.end();
        for (int r = 1; r <= kDeckSize; ++r) {
            const auto river = static_cast<CardValue>(r);
            if (tables->cell(OOP, turn, river).count == 0) continue;
            const auto& rivers = isomorphism.getIsomorphicCards(BoardCard::RIVER, turn);
            const bool reached = representativeTurn && std::find(rivers.begin(), rivers.end(), river) != rivers.end();
            SCOPED_TRACE(cardToString(turn) + " " + cardToString(river));
            EXPECT_EQ(plans.find(OOP, turn, river) != nullptr, reached);
            EXPECT_EQ(plans.find(IP, turn, river) != nullptr, reached);
            planned += plans.find(OOP, turn, river) != nullptr;
            ++dealt;
        }
    }
    EXPECT_LT(planned, dealt * 3 / 4) << "clubs and diamonds stand for each other";
    EXPECT_GT(planned, 0u);

    const ShowdownPlans withoutIsomorphism(*tables, Isomorphism(), board);
    for (int t = 1; t <= kDeckSize; ++t) {
        for (int r = 1; r <= kDeckSize; ++r) {
            const auto turn = static_cast<CardValue>(t), river = static_cast<CardValue>(r);
            if (tables->cell(OOP, turn, river).count == 0) continue;
            EXPECT_NE(withoutIsomorphism.find(IP, turn, river), nullptr);
        }
    }
}

TEST(TerminalPayoffs, FoldAndShowdownInOnePassMatchTheirOwnLeaves) {
    // Shared combinations: the fold must count the opponent's copy of the hand's own combination once.
    for (const auto& c : kSweepCases) {
        SCOPED_TRACE(c.name);
        const Fixture f(c.seed, c.hands, c.sharedCombos);
        f.mirrorTurnAndRiver();
        const ShowdownPlans plans(*f.tables);
        for (Player t : {OOP, IP}) {
            for (const bool walkerFolds : {true, false}) {
                SCOPED_TRACE(walkerFolds ? "the walker folds" : "the opponent folds");
                // The folder faces a bet of 80 having put in 35: it folds or calls.
                const bool oopFolds = (t == OOP) == walkerFolds;
                WalkPosition facing;
                facing.board = f.board;
                facing.pot = 130;
                (oopFolds ? facing.oopBet : facing.ipBet) = 35;
                (oopFolds ? facing.ipBet : facing.oopBet) = 80;
                WalkPosition fold = facing, call = facing;
                (walkerFolds ? fold.traverserFolded : fold.opponentFolded) = true;
                call.oopBet = call.ipBet = 80;
                ASSERT_TRUE(sharesShowdownPass(t, call, 0, &plans));
                // The opponent's reach below its fold differs from that below its call.
                const auto callReach = f.reach(1 - t, c.seed + 7, c.zeroShare);
                const auto foldReach = walkerFolds ? callReach : f.reach(1 - t, c.seed + 8, c.zeroShare);
                const std::size_t n = f.hands[t].size();
                std::vector<float> foldShared(n, 0.0f), callShared(n, 0.0f), foldAlone(n, 0.0f), callAlone(n, 0.0f);
                const float* sharedFoldReach = walkerFolds ? callReach.data() : foldReach.data();
                const auto both = [&](std::vector<float>& foldOut, std::vector<float>& callOut) {
                    calculateFoldAndShowdown(foldOut.data(), fold, sharedFoldReach, callOut.data(), call,
                                             callReach.data(), t, *f.tables, plans);
                };
                both(foldShared, callShared);
                calculateTerminalNode(foldAlone.data(), t, fold, f.lookUp[1 - t], foldReach.data(), *f.tables, 0, 0,
                                      &plans);
                calculateTerminalNode(callAlone.data(), t, call, f.lookUp[1 - t], callReach.data(), *f.tables, 0, 0,
                                      &plans);
                EXPECT_EQ(callShared, callAlone);
                // The folder loses its half of the 130 in the pot and its 35.
                const double amount = walkerFolds ? -100 : 100;
                expectNear(foldShared, f.reference(t, foldReach, 0, 0, 0, amount, /*fold=*/true));
                float whole = 0;
                for (float x : foldReach) whole += x;
                for (std::size_t h = 0; h < n; ++h) {
                    EXPECT_NEAR(foldShared[h], foldAlone[h], 4 * (foldReach.size() + 4) * FLT_EPSILON * whole * 100)
                        << h;
                }
                std::vector<float> again(n, 0.0f), callAgain(n, 0.0f);
                both(again, callAgain);
                EXPECT_EQ(again, foldShared);
            }
        }
    }
}

// A sweep facing no opponent reach writes 0 for every hand without working them out, except for a
// fold whose own reach (the opponent's, below its fold) is not zero.
TEST(TerminalPayoffs, NoOpponentReachIsWorthNothingWhileItsFoldReachStillCounts) {
    const Fixture f(5, 150, true);
    f.mirrorTurnAndRiver();
    const ShowdownPlans plans(*f.tables);
    for (Player t : {OOP, IP}) {
        const std::size_t n = f.hands[t].size();
        const std::vector<float> none(f.hands[1 - t].size(), 0.0f);
        WalkPosition call;
        call.board = f.board;
        call.pot = 130;
        call.oopBet = call.ipBet = 80;
        std::vector<float> planned(n, 7.0f);
        calculateTerminalNode(planned.data(), t, call, f.lookUp[1 - t], none.data(), *f.tables, 0, 0, &plans);
        EXPECT_EQ(planned, std::vector<float>(n, 0.0f));

        WalkPosition fold = call;
        (t == OOP ? fold.ipBet : fold.oopBet) = 35;
        fold.opponentFolded = true;
        const auto foldReach = f.reach(1 - t, 3, 0.2f);
        std::vector<float> foldValues(n, 7.0f), callValues(n, 7.0f);
        calculateFoldAndShowdown(foldValues.data(), fold, foldReach.data(), callValues.data(), call, none.data(), t,
                                 *f.tables, plans);
        EXPECT_EQ(callValues, std::vector<float>(n, 0.0f));
        // The opponent gives up its half of the 130 in the pot and its 35.
        expectNear(foldValues, f.reference(t, foldReach, 0, 0, 0, 100, /*fold=*/true));
    }
}

TEST(TerminalPayoffs, FoldAndShowdownShareAPassOnlyWhereItApplies) {
    const Fixture f(6, 40, false);
    f.mirrorTurnAndRiver();
    const ShowdownPlans plans(*f.tables);
    WalkPosition call;
    call.board = f.board;
    call.pot = 100;
    WalkPosition fold = call;
    fold.traverserFolded = true;
    EXPECT_FALSE(sharesShowdownPass(OOP, call, 0.05f, &plans)) << "raked";
    EXPECT_FALSE(sharesShowdownPass(OOP, call, 0, nullptr)) << "no plans";
    WalkPosition turn = call;
    turn.board[4] = NUM_OF_CARDS;
    EXPECT_FALSE(sharesShowdownPass(OOP, turn, 0, &plans)) << "no river";
    const auto reach = f.reach(1, 2, 0);
    std::vector<float> a(f.hands[OOP].size()), b(f.hands[OOP].size());
    const auto both = [&](const WalkPosition& foldAt, const WalkPosition& callAt) {
        calculateFoldAndShowdown(a.data(), foldAt, reach.data(), b.data(), callAt, reach.data(), OOP, *f.tables, plans);
    };
    EXPECT_NO_THROW(both(fold, call));
    EXPECT_THROW(both(call, call), std::invalid_argument) << "the first leaf is no fold";
    WalkPosition bothFolded = fold;
    bothFolded.opponentFolded = true;
    EXPECT_THROW(both(bothFolded, call), std::invalid_argument) << "two folds";
    WalkPosition opponentFold = call;
    opponentFold.opponentFolded = true;
    EXPECT_THROW(both(fold, opponentFold), std::invalid_argument) << "the second leaf is no showdown";
    WalkPosition otherRiver = fold;
    otherRiver.board[4] = otherRiver.board[4] == twoClubs ? threeClubs : twoClubs;
    EXPECT_THROW(both(otherRiver, call), std::invalid_argument) << "two boards";
    WalkPosition turnFold = turn;
    turnFold.traverserFolded = true;
    EXPECT_THROW(both(turnFold, turn), std::invalid_argument) << "no river";
}

TEST(TerminalPayoffs, PlannedShowdownAgainstAnEmptyOpponentListGivesZero) {
    const HandStrengthStruct traverser[] = {{3, 0, 0}, {7, 5, 1}};
    std::vector<std::uint16_t> plan;
    ShowdownPlans::build(traverser, {}, plan);
    float result[2] = {4, 4};
    const float reach[1] = {1};
    calculateShowdownTerminalNodeTwoPassPlanned(result, traverser, {}, plan.data(), reach, 10, -10);
    EXPECT_EQ(result[0], 0.0f);
    EXPECT_EQ(result[1], 0.0f);
}

// Every hand of both players that avoids the flop, and a table cell per (turn, river) listing
// those that avoid the whole board (strengths play no part in a fold).
struct FoldFixture {
    Board flop{aceHearts, jackHearts, tenDiamonds, NUM_OF_CARDS, NUM_OF_CARDS};
    std::unique_ptr<HandStrengthTables> tables = std::make_unique<HandStrengthTables>();
    ReverseLookUp lookUp[2];
    std::size_t hands[2] = {0, 0};

    explicit FoldFixture(unsigned seed) {
        std::mt19937 rng(seed);
        for (int p = 0; p < 2; ++p) {
            lookUp[p].fill(-1);
            for (int j = 0; j < kNumCombinations; ++j) {
                if (isBlocked(g_canonicalList[j], flop.data(), 3) || rng() % 3 == 0) continue;
                lookUp[p][j] = static_cast<std::int16_t>(hands[p]++);
            }
        }
        for (int t = 1; t <= kDeckSize; ++t) {
            for (int r = 1; r <= kDeckSize; ++r) {
                const Board board{flop[0], flop[1], flop[2], static_cast<CardValue>(t), static_cast<CardValue>(r)};
                if (t == r || isBlocked(Hand{board[3], board[4]}, flop.data(), 3)) continue;
                for (int p = 0; p < 2; ++p) {
                    std::vector<HandStrengthStruct> list;
                    for (int j = 0; j < kNumCombinations; ++j) {
                        if (lookUp[p][j] < 0 || isBlocked(g_canonicalList[j], board.data(), 5)) continue;
                        list.push_back({0, static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(lookUp[p][j])});
                    }
                    auto& cell = tables->cell(static_cast<Player>(p), board[3], board[4]);
                    cell.hands.allocate(list.size());
                    std::copy(list.begin(), list.end(), cell.hands.begin());
                    cell.count = list.size();
                }
            }
        }
    }

    // The fold valued leaf by leaf: every remaining turn and river dealt, reach scaled by the
    // chance factors on the way down, as the walk does without suit isomorphism.
    std::vector<double> byRunout(Player t, const WalkPosition& position, const std::vector<float>& reach, float rake,
                                 float rakeCap) const {
        std::vector<double> sum(hands[t], 0.0);
        std::vector<float> leaf(hands[t]);
        const auto addLeaf = [&](const WalkPosition& at, const std::vector<float>& r) {
            std::fill(leaf.begin(), leaf.end(), 0.0f);
            calculateTerminalNode(leaf.data(), t, at, lookUp[1 - t], r.data(), *tables, rake, rakeCap);
            for (std::size_t h = 0; h < leaf.size(); ++h) sum[h] += leaf[h];
        };
        const auto scaled = [](const std::vector<float>& r, float factor) {
            std::vector<float> out(r);
            for (auto& x : out) x *= factor;
            return out;
        };
        const auto deals = [&](const Board& board) {
            std::vector<CardValue> cards;
            for (int c = 1; c <= kDeckSize; ++c) {
                if (std::find(board.begin(), board.end(), c) == board.end()) cards.push_back(static_cast<CardValue>(c));
            }
            return cards;
        };
        const auto rivers = [&](const WalkPosition& turn, const std::vector<float>& r) {
            const auto riverReach = scaled(r, 1.0f / 44);
            for (const CardValue river : deals(turn.board)) addLeaf(turn.dealt(4, river), riverReach);
        };
        if (isRealCard(position.board[3])) {
            rivers(position, reach);
        } else {
            const auto turnReach = scaled(reach, 1.0f / 45);
            for (const CardValue turn : deals(position.board)) rivers(position.dealt(3, turn), turnReach);
        }
        return sum;
    }
};

TEST(TerminalPayoffs, FoldOverRemainingCardsEqualsTheSumOverEveryRunout) {
    const FoldFixture f(17);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    struct Case {
        const char* name;
        bool fromTurn;
        Player traverser;
        bool traverserFolded;
        float rake, rakeCap;
    };
    const Case cases[] = {
        {"flop, opponent folded", false, OOP, false, 0, 0},
        {"flop, traverser folded", false, IP, true, 0, 0},
        {"turn, opponent folded", true, IP, false, 0, 0},
        {"turn, traverser folded", true, OOP, true, 0, 0},
        {"flop, opponent folded, raked", false, OOP, false, 0.05f, 0},
        {"turn, opponent folded, raked with a cap", true, IP, false, 0.05f, 30},
        {"turn, traverser folded, raked", true, OOP, true, 0.05f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalkPosition position;
        position.board = f.flop;
        position.pot = 100;
        position.oopBet = 60;
        position.ipBet = 20;
        position.oopEarlier = 10;
        position.traverserFolded = c.traverserFolded;
        position.opponentFolded = !c.traverserFolded;
        if (c.fromTurn) position.board[3] = twoClubs;
        std::vector<float> reach(f.hands[1 - c.traverser]);
        for (auto& x : reach) x = u(rng) < 0.2f ? 0.0f : u(rng);

        std::vector<float> got(f.hands[c.traverser], 0.0f);
        calculateFoldOverRemainingCards(got.data(), c.traverser, position, f.lookUp[c.traverser],
                                        f.lookUp[1 - c.traverser], reach.data(), c.rake, c.rakeCap);
        const auto want = f.byRunout(c.traverser, position, reach, c.rake, c.rakeCap);
        for (std::size_t h = 0; h < got.size(); ++h) {
            EXPECT_NEAR(got[h], want[h], 1e-4 * (std::abs(want[h]) + 1)) << "hand " << h;
        }
        if (c.fromTurn) {
            // Hands holding the turn card are blocked: nothing below pays them.
            for (int j = 0; j < kNumCombinations; ++j) {
                const std::int16_t h = f.lookUp[c.traverser][j];
                if (h >= 0 && isBlocked(g_canonicalList[j], &position.board[3], 1)) {
                    EXPECT_EQ(got[h], 0.0f);
                }
            }
        }
    }
}

TEST(TerminalPayoffs, FoldOverRemainingCardsNeedsAFlopOrATurn) {
    const FoldFixture f(3);
    WalkPosition position;
    position.board = {aceHearts, jackHearts, tenDiamonds, twoClubs, threeClubs};
    position.opponentFolded = true;
    const std::vector<float> reach(f.hands[IP], 1.0f);
    std::vector<float> result(f.hands[OOP], 0.0f);
    EXPECT_THROW(calculateFoldOverRemainingCards(result.data(), OOP, position, f.lookUp[OOP], f.lookUp[IP], reach.data(),
                                                 0, 0),
                 std::invalid_argument);
    EXPECT_THROW(calculateRakeOverRemainingCards(result.data(), position, f.lookUp[OOP], f.lookUp[IP], reach.data(), 0.05f, 0),
                 std::invalid_argument);
}

}  // namespace
}  // namespace Kestrune
