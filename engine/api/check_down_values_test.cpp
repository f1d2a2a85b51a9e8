// Node values against an independent reference: when nobody can bet, every hand of either player
// is worth the pot times its equity at the root, enumerated here over every runout with a
// brute-force evaluator. A wrong chance factor, a runout weighted twice, an isomorphic card filled
// from the wrong representative or a wrong EV offset all move these values.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/api/node_results_c.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/evaluation/test_reference_evaluator.h"

namespace Kestrune {
namespace {

using testing::referenceBest;

// Every combination of the given classes that avoids the board, weight w.
Range classes(std::initializer_list<IsomorphicHands> hands, const std::vector<CardValue>& board, float w) {
    Range r;
    for (const IsomorphicHands h : hands) {
        const int first = getPrevNumOfCanonicalHandsFromIsoHand(h);
        for (int i = first; i < first + combinationsInClass(h); ++i) {
            const Hand& cards = g_canonicalList[i];
            if (std::find(board.begin(), board.end(), cards[0]) != board.end()) continue;
            if (std::find(board.begin(), board.end(), cards[1]) != board.end()) continue;
            r.push_back({cards, w});
        }
    }
    std::sort(r.begin(), r.end(), [](const RangeEntry& a, const RangeEntry& b) {
        return canonicalIndex(a.first[0], a.first[1]) < canonicalIndex(b.first[0], b.first[1]);
    });
    return r;
}

std::vector<CardValue> cards(std::initializer_list<const char*> texts) {
    std::vector<CardValue> out;
    for (const char* t : texts) out.push_back(*cardFromString(t));
    return out;
}

bool holds(const std::vector<CardValue>& set, CardValue c) { return std::find(set.begin(), set.end(), c) != set.end(); }

// The equity of hand against the weighted opponent range over every completion of board to five
// cards: (wins + ties / 2) weighted by the opponent hand's weight, over the total weight.
double enumeratedEquity(const Hand& hand, const Range& opponentRange, const std::vector<CardValue>& board) {
    std::vector<CardValue> dead = board;
    dead.push_back(hand[0]);
    dead.push_back(hand[1]);
    std::vector<std::vector<CardValue>> runouts;
    if (board.size() == 5) runouts.push_back({});
    for (int a = 1; a <= kDeckSize && board.size() < 5; ++a) {
        const auto ca = static_cast<CardValue>(a);
        if (holds(dead, ca)) continue;
        if (board.size() == 4) {
            runouts.push_back({ca});
            continue;
        }
        for (int b = a + 1; b <= kDeckSize; ++b) {
            const auto cb = static_cast<CardValue>(b);
            if (!holds(dead, cb)) runouts.push_back({ca, cb});
        }
    }
    double score = 0;
    double total = 0;
    for (const auto& runout : runouts) {
        std::vector<CardValue> full = board;
        full.insert(full.end(), runout.begin(), runout.end());
        std::vector<CardValue> mine = full;
        mine.push_back(hand[0]);
        mine.push_back(hand[1]);
        const auto own = referenceBest(mine);
        for (const auto& [theirs, w] : opponentRange) {
            if (holds(mine, theirs[0]) || holds(mine, theirs[1])) continue;
            std::vector<CardValue> other = full;
            other.push_back(theirs[0]);
            other.push_back(theirs[1]);
            const auto opponent = referenceBest(other);
            score += w * (own > opponent ? 1.0 : own == opponent ? 0.5 : 0.0);
            total += w;
        }
    }
    return score / total;
}

struct CheckDownCase {
    const char* name;
    std::vector<CardValue> board;
    bool useIsomorphism;
    bool compressed;
};

TEST(CheckDownValues, EveryHandIsWorthThePotTimesItsEnumeratedEquity) {
    const CheckDownCase cases[] = {
        {"river", cards({"Ah", "Kd", "7c", "2s", "9h"}), false, false},
        {"turn", cards({"Ah", "Kd", "7c", "2s"}), false, false},
        {"turn with isomorphism", cards({"Ah", "Kd", "7c", "2s"}), true, false},
        {"turn with isomorphism, 16-bit storage", cards({"Ah", "Kd", "7c", "2s"}), true, true},
        {"flop with isomorphism", cards({"Qs", "9s", "4d"}), true, false},
    };
    for (const CheckDownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Suit-symmetric ranges, so that isomorphism has cards to stand in for others.
        const Range oop = classes({_AK, _QJs, _99, _65s}, c.board, 1.0f);
        const Range ip = classes({_KQs, _TT, _A5s}, c.board, 0.5f);
        const StreetOptions checksOnly{{}, {}, false};
        PostFlopStartingGameState spot(c.board, 100, 100, 0, 0, 0, 0, 0, oop, ip, {checksOnly, checksOnly, checksOnly},
                                       {checksOnly, checksOnly, checksOnly});
        spot.setCompressedStorage(c.compressed);
        Xoroshiro128Plus random(1, 2);
        PostFlopGTOSolver solver(testing::generatedEvaluator(), random);
        solver.log().discardInfo(true);
        ASSERT_GT(solver.buildTree(spot, c.useIsomorphism), 0u);
        solver.solve(2, 0, true, {});
        AllHandsResultsVec_C root = getHandsFromNode_C(&solver, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(root.handResultCount, static_cast<std::uint64_t>(kNumCombinations));
        ASSERT_EQ(root.opponentResultCount, static_cast<std::uint64_t>(kNumCombinations));
        const struct {
            const Range& own;
            const Range& opponent;
            const HandResult_C* records;
        } players[] = {{oop, ip, root.handResults}, {ip, oop, root.opponentResults}};
        for (const auto& p : players) {
            for (const auto& [hand, w] : p.own) {
                const HandResult_C& record = p.records[canonicalIndex(hand[0], hand[1])];
                ASSERT_EQ(record.valueCount, 3u);
                const double expected = 100 * enumeratedEquity(hand, p.opponent, c.board);
                // Float sums over the runouts: a few units in the last place of the pot.
                EXPECT_NEAR(record.values[0], expected, 1e-3) << cardToString(hand[0]) << cardToString(hand[1]);
            }
        }
        deleteAllHandsResultsVec_C(&root);
    }
}

}  // namespace
}  // namespace Kestrune
