// The chance-node step against an independent reference: when nobody can bet, every hand's value
// at the root is the pot times its equity, enumerated here over every runout with a brute-force
// evaluator. A wrong chance factor, a runout weighted twice or an isomorphic card filled from the
// wrong representative all move these values, whatever the other walk tests share with the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/api/test_evaluator.h"
#include "engine/evaluation/test_reference_evaluator.h"
#include "engine/solving/node_operations.h"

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

// OOP's equity with hand against the weighted IP range over every completion of board to five
// cards: (wins + ties / 2) weighted by the IP hand's weight, over the total weight.
double enumeratedEquity(const Hand& hand, const Range& ipRange, const std::vector<CardValue>& board) {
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
        for (const auto& [theirs, w] : ipRange) {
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
};

TEST(CheckDownValues, RootValueIsThePotTimesTheEnumeratedEquity) {
    const CheckDownCase cases[] = {
        {"turn", cards({"Ah", "Kd", "7c", "2s"}), false},
        {"turn with isomorphism", cards({"Ah", "Kd", "7c", "2s"}), true},
        {"flop with isomorphism", cards({"Qs", "9s", "4d"}), true},
    };
    for (const CheckDownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Suit-symmetric ranges, so that isomorphism has cards to stand in for others.
        const Range oop = classes({_AK, _QJs, _99, _65s}, c.board, 1.0f);
        const Range ip = classes({_KQs, _TT, _A5s}, c.board, 0.5f);
        const StreetOptions checksOnly{{}, {}, false};
        const PostFlopStartingGameState spot(c.board, 100, 100, 0, 0, 0, 0, 0, oop, ip,
                                             {checksOnly, checksOnly, checksOnly},
                                             {checksOnly, checksOnly, checksOnly});
        Xoroshiro128Plus random(1, 2);
        PostFlopGTOSolver solver(testing::generatedEvaluator(), random);
        solver.log().discardInfo(true);
        ASSERT_GT(solver.buildTree(spot, c.useIsomorphism), 0u);
        solver.solve(1, 0, true, {});  // the first iteration stores every decision's values
        const auto evs = getEvs(solver.rootNode());
        const ReverseLookUp& lookUp = solver.reverseLookUpIndexes().first;
        for (const auto& [hand, w] : oop) {
            const std::int16_t h = lookUp[canonicalIndex(hand[0], hand[1])];
            ASSERT_GE(h, 0);
            const double expected = 100 * enumeratedEquity(hand, ip, c.board);
            // Values are stored as bfloat16: 8 significant bits.
            EXPECT_NEAR(evs[static_cast<std::size_t>(h)], expected, expected / 128 + 1e-3)
                << cardToString(hand[0]) << cardToString(hand[1]);
        }
    }
}

}  // namespace
}  // namespace Kestrune
