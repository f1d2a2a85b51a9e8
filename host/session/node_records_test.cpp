// Node records of real solves, read as a player reads them: closed-form values and range figures
// recomputed here from the records' own combinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/api/node_results_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/cards/canonical_hands.h"
#include "engine/evaluation/test_evaluator.h"
#include "host/session/node_conversion.h"

namespace Kestrune::Host {
namespace {

using Kestrune::testing::card;

// The record of the node path leads to, converted as the host sends it.
JsPlayerActionNode record(PostFlopGTOSolver& solver, const std::vector<std::uint64_t>& path) {
    AllHandsResultsVec_C result = getHandsFromNode_C(&solver, path.data(), path.size(), nullptr, nullptr);
    JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(result);
    deleteAllHandsResultsVec_C(&result);
    return node;
}

Range aces(const std::vector<CardValue>& board) {
    Range range;
    const int first = getPrevNumOfCanonicalHandsFromIsoHand(_AA);
    for (int c = first; c < first + combinationsInClass(_AA); ++c) {
        const Hand& h = g_canonicalList[c];
        if (std::find(board.begin(), board.end(), h[0]) == board.end() &&
            std::find(board.begin(), board.end(), h[1]) == board.end()) {
            range.push_back({h, 1.0f});
        }
    }
    return range;
}

struct SplitCase {
    const char* name;
    double rake;
    double ev;  // what every ace takes from the pot of 60
};

// Aces against aces on 2c 6d Th always split the pot: no flush (no board suit can reach five)
// and no straight can come. A hand that always splits takes half the pot less half the rake, at
// every node and for either player.
TEST(NodeRecords, AHandThatAlwaysSplitsShowsHalfThePotLessHalfTheRake) {
    const SplitCase cases[] = {
        {"no rake", 0, 60 / 2.0},
        {"rake 5 %", 0.05, (60 - 0.05 * 60) / 2},
    };
    const std::vector<CardValue> board = {card("2c"), card("6d"), card("Th")};
    const StreetOptions checksOnly{{}, {}, false};
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PostFlopStartingGameState spot(board, 60, 200, c.rake, 0, 0, 0, 0, aces(board), aces(board),
                                             {checksOnly, checksOnly, checksOnly},
                                             {checksOnly, checksOnly, checksOnly});
        Xoroshiro128Plus random(1, 2);
        PostFlopGTOSolver solver(Kestrune::testing::generatedEvaluator(), random);
        solver.log().discardInfo(true);
        ASSERT_GT(solver.buildTree(spot, /*useIsomorphism=*/true), 0u);
        solver.solve(3, 0, true, {});
        for (const std::vector<std::uint64_t>& path : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{0}}) {
            SCOPED_TRACE(path.empty() ? "root" : "after OOP checks");
            const JsPlayerActionNode node = record(solver, path);
            EXPECT_EQ(node.pot, 60u);
            int aces = 0;
            for (const std::vector<JsHand>* range : {&node.canonicalRange, &node.opponent.canonicalRange}) {
                for (const JsHand& hand : *range) {
                    if (hand.weight == 0) continue;
                    ++aces;
                    EXPECT_NEAR(hand.equities.ev, c.ev, 1e-4);
                    EXPECT_NEAR(hand.equities.eq, 0.5, 1e-6);
                    EXPECT_NEAR(hand.equities.eqr, c.ev / 30, 1e-5);
                    for (const JsStrategy& action : hand.strategies) EXPECT_NEAR(action.equities.ev, c.ev, 1e-4);
                }
            }
            EXPECT_EQ(aces, 12);
            EXPECT_NEAR(node.equities.ev, c.ev, 1e-4);
            EXPECT_NEAR(node.isomorphicRange[0].equities.ev, c.ev, 1e-4);
            EXPECT_NEAR(node.opponent.equities.ev, c.ev, 1e-4);
        }
    }
}

Range randomRange(std::mt19937& rng, const std::vector<CardValue>& board, int n) {
    std::vector<int> candidates;
    for (int c = 0; c < kNumCombinations; ++c) {
        const Hand& h = g_canonicalList[c];
        if (std::find(board.begin(), board.end(), h[0]) == board.end() &&
            std::find(board.begin(), board.end(), h[1]) == board.end()) {
            candidates.push_back(c);
        }
    }
    std::shuffle(candidates.begin(), candidates.end(), rng);
    candidates.resize(static_cast<std::size_t>(n));
    std::sort(candidates.begin(), candidates.end());
    std::uniform_real_distribution<float> weight(0.1f, 1.0f);
    Range range;
    for (const int c : candidates) range.push_back({g_canonicalList[c], weight(rng)});
    return range;
}

bool shareACard(int a, int b) {
    const Hand& x = g_canonicalList[a];
    const Hand& y = g_canonicalList[b];
    return x[0] == y[0] || x[0] == y[1] || x[1] == y[0] || x[1] == y[1];
}

// A range's EV is what its hands win against the opponent hands they can meet: each hand counts
// with its reach times the reach of the opponent hands that share no card with it. Recomputed
// here pair by pair from the reach weights both ranges show, against every range-wide figure.
TEST(NodeRecords, RangeFiguresWeightEachHandByTheOpponentHandsItCanMeet) {
    const std::vector<CardValue> board = {card("Qs"), card("Jh"), card("7s"), card("2d")};
    std::mt19937 rng(26);
    // Concentrated ranges, so that card removal matters: many hands share cards with many others.
    const StreetOptions options{{0.5}, {}, true};
    const PostFlopStartingGameState spot(board, 60, 300, 0.05, 600, 0, 0, 0, randomRange(rng, board, 60),
                                         randomRange(rng, board, 60), {options, options, options},
                                         {options, options, options});
    Xoroshiro128Plus random(1, 2);
    PostFlopGTOSolver solver(Kestrune::testing::generatedEvaluator(), random);
    solver.log().discardInfo(true);
    ASSERT_GT(solver.buildTree(spot, /*useIsomorphism=*/true), 0u);
    solver.solve(20, 0, true, {});

    for (const std::vector<std::uint64_t>& path : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{1}}) {
        SCOPED_TRACE(path.empty() ? "root" : "after OOP bets");
        const JsPlayerActionNode node = record(solver, path);
        ASSERT_EQ(node.canonicalRange.size(), 1326u);
        ASSERT_EQ(node.opponent.canonicalRange.size(), 1326u);
        const double eqrPot = 60;  // no bet matched yet on this street
        const auto matchup = [&](const std::vector<JsHand>& own, const std::vector<JsHand>& other, int c) {
            double compatible = 0;
            for (int o = 0; o < kNumCombinations; ++o) {
                if (!shareACard(c, o)) compatible += other[o].weight;
            }
            return own[c].weight * compatible;
        };
        struct Sums {
            double m = 0, ev = 0, eq = 0, reach = 0, reachEv = 0;
        };
        const auto check = [&](const std::vector<JsHand>& own, const std::vector<JsHand>& other,
                               const JsEquities& figures, bool acting) {
            Sums s;
            for (int c = 0; c < kNumCombinations; ++c) {
                const JsHand& hand = own[c];
                if (acting && hand.strategies.empty()) continue;
                const double m = matchup(own, other, c);
                EXPECT_NEAR(hand.matchupWeight, m, 1e-9 + 1e-6 * m) << c;
                s.m += m;
                s.ev += m * hand.equities.ev;
                s.eq += m * hand.equities.eq;
                s.reach += hand.weight;
                s.reachEv += hand.weight * hand.equities.ev;
            }
            ASSERT_GT(s.m, 0);
            const double ev = s.ev / s.m;
            const double eq = s.eq / s.m;
            EXPECT_NEAR(figures.ev, ev, 1e-6 * (1 + std::fabs(ev)));
            EXPECT_NEAR(figures.eq, eq, 1e-9);
            EXPECT_NEAR(figures.eqr, ev / (eq * eqrPot), 1e-6);
            // The spot has teeth: weighting by reach alone gives a visibly different figure.
            EXPECT_GT(std::fabs(s.reachEv / s.reach - ev), 0.05);
        };
        check(node.canonicalRange, node.opponent.canonicalRange, node.equities, true);
        check(node.opponent.canonicalRange, node.canonicalRange, node.opponent.equities, false);
    }
}

}  // namespace
}  // namespace Kestrune::Host
