// Node values against a brute-force reference: every pair of hands played out card by card under
// both players' average strategies, with payoffs written here from the rules (the pot less its
// rake to the winner, half each on a split, the folder's chips to the other player) and showdowns
// decided by the reference evaluator. It shares with the engine only the average strategies it
// reads from the tree.
#include "engine/results/node_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <variant>
#include <vector>

#include "engine/evaluation/test_reference_evaluator.h"
#include "engine/results/test_built_spot.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/terminal_node.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::BuiltSpot;

// Picks n distinct combinations that hold no board card. n must not exceed the number of
// candidates, which is 48 x 47 / 2 = 1128 on a four-card board: beyond that resize would pad the
// list with index 0.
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
    // Back to canonical order after the shuffle. Weights start at 0.2, so each hand picked really
    // has reach.
    std::sort(candidates.begin(), candidates.end());
    std::uniform_real_distribution<float> weight(0.2f, 1.0f);
    Range range;
    for (const int c : candidates) range.push_back({g_canonicalList[c], weight(rng)});
    return range;
}

bool shares(const Hand& a, const Hand& b) { return a[0] == b[0] || a[0] == b[1] || a[1] == b[0] || a[1] == b[1]; }
bool holds(const Hand& h, CardValue c) { return h[0] == c || h[1] == c; }

// Chips each player has put in since the start of the spot, and on the current street.
struct Commitments {
    // total decides what the hand pays at the end. street is needed because the tree states bets
    // per street; it starts again at 0 with each card dealt while total runs on.
    std::array<double, 2> total{};
    std::array<double, 2> street{};
};

// Plays one pair of hands through the tree by plain recursion. value handles the node it is given,
// actionValue applies one action and calls value on the child, and a fold ends the recursion
// there. Average strategies and hand strengths are kept after their first use, so the spot must be
// fully trained before an instance is asked for a value, and must outlive it.
class BruteForce {
public:
    explicit BruteForce(const BuiltSpot& spot) : m_spot(spot) {}

    // For both players, the expected chips received from the pot less the chips put in by the end
    // of the hand, from node on, with these two hands, both players on their average strategies.
    std::array<double, 2> value(const GameNode* node, Board board, const std::array<Hand, 2>& hands, Commitments c) {
        if (const auto* decision = dynamic_cast<const PostFlopPlayerActionNode*>(node)) {
            const auto actor = static_cast<Player>(decision->playerIdx());
            // The reference stays good although the recursion below adds other nodes to the cache,
            // as inserting into a std::map does not move its elements.
            const std::vector<float>& average = averageOf(*decision);
            const std::size_t h = handIndex(actor, hands[actor]);
            std::array<double, 2> sum{};
            for (std::size_t a = 0; a < decision->numberOfActions(); ++a) {
                const double p = average[a * decision->numberOfHands() + h];
                // An action that is never taken adds nothing, so its subtree is not walked.
                if (p == 0) continue;
                const std::array<double, 2> v = actionValue(*decision, a, board, hands, c);
                sum[0] += p * v[0];
                sum[1] += p * v[1];
            }
            return sum;
        }
        if (const auto* chance = dynamic_cast<const ChanceNode*>(node)) {
            const int slot = board[3] == NUM_OF_CARDS ? 3 : 4;
            std::array<double, 2> sum{};
            int cards = 0;
            for (int v = 1; v <= kDeckSize; ++v) {
                const auto card = static_cast<CardValue>(v);
                // Each card that is neither on the board nor in one of the two hands is equally
                // likely: 52 - 4 - 4 = 44 river cards on a turn board. child(card) is used as it
                // comes, so the tree needs a subtree for each of them and must be built without
                // isomorphism.
                if (std::find(board.begin(), board.end(), card) != board.end()) continue;
                if (holds(hands[0], card) || holds(hands[1], card)) continue;
                Board next = board;
                next[slot] = card;
                const std::array<double, 2> x = value(chance->child(card), next, hands, {c.total, {}});
                sum[0] += x[0];
                sum[1] += x[1];
                ++cards;
            }
            return {sum[0] / cards, sum[1] / cards};
        }
        // A leaf not reached by a fold: a showdown on the full board.
        const double pot = m_spot.state().startingPot() + c.total[0] + c.total[1];
        // The rake leaves the pot once, before it is shared out. With 100 at the start, 100 from
        // each player and a rake of 5 %, share is 300 - 15 = 285; a split pays 142.5 each, so both
        // values are 42.5.
        const double share = pot - rakeOf(pot);
        const auto oop = strength(board, hands[0]);
        const auto ip = strength(board, hands[1]);
        const double oopShare = oop > ip ? share : oop == ip ? share / 2 : 0;
        return {oopShare - c.total[0], share - oopShare - c.total[1]};
    }

    // The same with the first action at decision fixed to action a.
    std::array<double, 2> actionValue(const PostFlopPlayerActionNode& decision, std::size_t a, const Board& board,
                                      const std::array<Hand, 2>& hands, Commitments c) {
        const auto actor = static_cast<Player>(decision.playerIdx());
        if (decision.actions()[a] == PostFlopActionsEnum::FOLD) {
            // The uncalled part of the last bet goes back; the rake is taken on the matched pot.
            const double pot = m_spot.state().startingPot() + c.total[0] + c.total[1];
            // The starting pot is nobody's commitment, so the difference of the totals is what
            // went uncalled. Say OOP bets 50 into 100 and IP folds at a 5 % rake: pot is 150, the
            // rake is 5 % of 100 = 5, and OOP gets 150 - 5 - 50 = 95 while IP gets 0.
            const double uncalled = std::fabs(c.total[0] - c.total[1]);
            std::array<double, 2> v{};
            v[actor] = -c.total[actor];
            v[1 - actor] = pot - rakeOf(pot - uncalled) - c.total[1 - actor];
            return v;
        }
        // bet is the street commitment after the action, so just the difference is new: going from
        // 50 to 200 adds 150. An entry of 0 stands for an action without chips; without the guard
        // it would take the street's chips out of total again.
        if (const std::uint32_t bet = decision.bets()[a]; bet != 0) {
            c.total[actor] += bet - c.street[actor];
            c.street[actor] = bet;
        }
        return value(decision.actionNodes()[a], board, hands, c);
    }

    // The hand must be in player p's list. The lookup holds a negative number for other hands, and
    // the cast would turn that into a huge index.
    std::size_t handIndex(Player p, const Hand& hand) const {
        const ReverseLookUp& lookUp = p == OOP ? m_spot.lookUps().first : m_spot.lookUps().second;
        return static_cast<std::size_t>(lookUp[canonicalIndex(hand[0], hand[1])]);
    }

    const std::vector<float>& averageOf(const PostFlopPlayerActionNode& node) {
        auto [it, added] = m_averages.try_emplace(&node);
        if (added) {
            it->second.assign(node.regretSize(), 0.0f);
            allAverageStrategies(node, it->second.data(), it->second.size());
        }
        return it->second;
    }

private:
    double rakeOf(double pot) const {
        // The cap limits the pot that is raked, not the rake: at 5 % with a cap of 80, a pot of
        // 200 pays 4 chips and not 10. A cap of 0 means no cap.
        const double cap = m_spot.state().rakeCap();
        return m_spot.state().rake() * (cap > 0 ? std::min(pot, cap) : pot);
    }

    testing::RefKey strength(const Board& board, const Hand& hand) {
        // The flop is the same for the whole spot, so turn, river and hand identify a showdown.
        // Cards go up to 52, so 64 keeps the two apart: turn 10 and river 3 give 3 x 64 + 10 =
        // 202.
        const auto key = std::make_pair(board[4] * 64 + board[3], canonicalIndex(hand[0], hand[1]));
        auto [it, added] = m_strengths.try_emplace(key);
        if (added) {
            std::vector<CardValue> cards(board.begin(), board.end());
            cards.push_back(hand[0]);
            cards.push_back(hand[1]);
            it->second = testing::referenceBest(cards);
        }
        return it->second;
    }

    const BuiltSpot& m_spot;
    std::map<const PostFlopPlayerActionNode*, std::vector<float>> m_averages;
    std::map<std::pair<int, int>, testing::RefKey> m_strengths;
};

// A path step: an action kind at a decision, a card at a chance node.
using Step = std::variant<PostFlopActionsEnum, const char*>;

// Where a path leads, and everything the reference needs there: the node, the board, both
// players' reach weights by canonical index and their commitments.
struct Reached {
    std::vector<std::uint64_t> path;
    const PostFlopPlayerActionNode* node = nullptr;
    Board board{};
    std::array<std::vector<double>, 2> reach;
    Commitments commitments;
};

// Walks the steps as the query should, but with arithmetic of its own, and notes the numeric path
// on the way so that both end at the same node. The node pointer leads into the tree of spot, so
// spot has to outlive the result.
Reached follow(BruteForce& reference, const BuiltSpot& spot, const std::vector<Step>& steps) {
    Reached r;
    r.board = toBoard(spot.state().startingBoard());
    const auto [oopStart, ipStart] = startingReachWeights(spot.view());
    r.reach = {std::vector<double>(oopStart.begin(), oopStart.end()),
               std::vector<double>(ipStart.begin(), ipStart.end())};
    const GameNode* node = spot.view().root;
    for (const Step& s : steps) {
        if (const auto* kind = std::get_if<PostFlopActionsEnum>(&s)) {
            const auto& decision = dynamic_cast<const PostFlopPlayerActionNode&>(*node);
            const auto actions = decision.actions();
            // std::find returns the end when the node lacks the action, which makes a equal to the
            // action count; this is caught before a is used as an index.
            const auto a = static_cast<std::size_t>(std::find(actions.begin(), actions.end(), *kind) - actions.begin());
            if (a == actions.size()) throw std::runtime_error("no such action on the path");
            const auto actor = static_cast<Player>(decision.playerIdx());
            const std::vector<float>& average = reference.averageOf(decision);
            for (int c = 0; c < kNumCombinations; ++c) {
                // Needed for more than speed: a combination outside the hand list has reach 0, and
                // handIndex must not be asked for it.
                if (r.reach[actor][c] == 0) continue;
                r.reach[actor][c] *=
                    average[a * decision.numberOfHands() + reference.handIndex(actor, g_canonicalList[c])];
            }
            if (const std::uint32_t bet = decision.bets()[a]; bet != 0) {
                r.commitments.total[actor] += bet - r.commitments.street[actor];
                r.commitments.street[actor] = bet;
            }
            r.path.push_back(a);
            node = decision.actionNodes()[a];
        } else {
            const CardValue card = testing::card(std::get<const char*>(s));
            r.board[r.board[3] == NUM_OF_CARDS ? 3 : 4] = card;
            for (auto& weights : r.reach) {
                for (int c = 0; c < kNumCombinations; ++c) {
                    if (holds(g_canonicalList[c], card)) weights[c] = 0;
                }
            }
            r.commitments.street = {};
            r.path.push_back(card);
            node = dynamic_cast<const ChanceNode&>(*node).child(card);
            if (node == nullptr) throw std::runtime_error("the tree deals no such card here");
        }
    }
    r.node = &dynamic_cast<const PostFlopPlayerActionNode&>(*node);
    return r;
}

// Per combination of player p at the node: its matchup weight, its EV and (for the actor) the EV
// of each action, averaged over the opponent hands it can meet by their reach.
struct Expected {
    double matchup = 0;
    double ev = 0;
    std::vector<double> actionEvs;
};

Expected expected(BruteForce& reference, const Reached& r, Player p, int c) {
    const Hand& own = g_canonicalList[c];
    const auto q = static_cast<Player>(1 - p);
    const bool acts = r.node->playerIdx() == p;
    Expected e;
    e.actionEvs.assign(acts ? r.node->numberOfActions() : 0, 0.0);
    double compatible = 0;
    for (int o = 0; o < kNumCombinations; ++o) {
        const double w = r.reach[q][o];
        if (w == 0 || shares(own, g_canonicalList[o])) continue;
        compatible += w;
        std::array<Hand, 2> hands;
        hands[p] = own;
        hands[q] = g_canonicalList[o];
        e.ev += w * reference.value(r.node, r.board, hands, r.commitments)[p];
        for (std::size_t a = 0; a < e.actionEvs.size(); ++a) {
            e.actionEvs[a] += w * reference.actionValue(*r.node, a, r.board, hands, r.commitments)[p];
        }
    }
    // With own reach 0.5 against compatible hands of reach 0.8 and 0.4, the matchup weight is 0.5
    // x 1.2 = 0.6.
    e.matchup = r.reach[p][c] * compatible;
    // Zero reach or no opponent hand left: the hand is not in play, its figures are 0, and the
    // division by compatible below is avoided.
    if (!(e.matchup > 0)) return {0, 0, std::vector<double>(e.actionEvs.size(), 0.0)};
    // Chips received less chips put in from the node on: add back what was in before it.
    e.ev = e.ev / compatible + r.commitments.total[p];
    // A fold shows how this works out: it is worth minus the player's total, and adding the total
    // back makes its EV 0.
    for (double& v : e.actionEvs) v = v / compatible + r.commitments.total[p];
    return e;
}

struct Case {
    const char* name;
    bool compressed;
    double rake;
    double rakeCap;
};

TEST(NodeValues, EqualABruteForceWalkOfBothAverageStrategiesAtEveryDepth) {
    using A = PostFlopActionsEnum;
    // Between them the paths have each player to act on the turn and on the river.
    const std::vector<std::vector<Step>> paths = {
        {}, {A::BET}, {A::CHECK, A::BET}, {A::CHECK, A::CHECK, "2c"}, {A::BET, A::CALL, "Ks", A::CHECK},
    };
    const Case cases[] = {
        {"float storage, rake 5 %", false, 0.05, 0},
        {"16-bit storage, rake 5 % capped at 80 chips", true, 0.05, 80},
        {"float storage, no rake", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded anew for each case, so the cases share their ranges and differ only in storage
        // and rake.
        std::mt19937 rng(7);
        const std::vector<CardValue> board = testing::kTurnBoard;
        const testing::TestSpot shape = testing::smallBetRaiseSpot(board, 0, 0, /*oopAllIn=*/true);
        PostFlopStartingGameState state(board, shape.pot, shape.stack, c.rake, c.rakeCap, shape.allInThreshold, 0,
                                        shape.maxNumberOfActions, randomRange(rng, board, 18),
                                        randomRange(rng, board, 16), {shape.oop, shape.oop, shape.oop},
                                        {shape.ip, shape.ip, shape.ip});
        state.setCompressedStorage(c.compressed);
        // Without isomorphism, so that the reference finds every river card's own subtree.
        BuiltSpot spot(state, /*useIsomorphism=*/false);
        spot.train(12);
        BruteForce reference(spot);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            SCOPED_TRACE("path " + std::to_string(k));
            const Reached r = follow(reference, spot, paths[k]);
            // The query gets nothing but the path, while the expected figures rest on the reach
            // and commitments that follow worked out itself.
            const NodeQueryResult query = queryNodeResults(spot.view(), r.path);
            ASSERT_EQ(query.answer.kind, NodeType::PLAYER_ACTION);
            const auto actor = static_cast<Player>(query.answer.player);
            int inPlay = 0;
            for (const Player p : {OOP, IP}) {
                const PostFlopActionNodeResults& results = p == OOP ? query.oop : query.ip;
                ASSERT_GT(results.numberOfHands, 0u);
                for (int comb = 0; comb < kNumCombinations; ++comb) {
                    const ReverseLookUp& lookUp = p == OOP ? spot.lookUps().first : spot.lookUps().second;
                    if (lookUp[comb] < 0) continue;
                    const auto h = static_cast<std::size_t>(lookUp[comb]);
                    const Expected e = expected(reference, r, p, comb);
                    SCOPED_TRACE(std::string(p == OOP ? "OOP " : "IP ") + cardToString(g_canonicalList[comb][0]) +
                                 cardToString(g_canonicalList[comb][1]));
                    // A fixed part for values near 0 and a part that grows with the EV, to allow
                    // for float rounding.
                    const double tolerance = 1e-3 + 1e-5 * std::fabs(e.ev);
                    EXPECT_NEAR(results.matchupWeights[h], e.matchup, 1e-6 * (1 + e.matchup));
                    EXPECT_NEAR(results.evs[h], e.ev, tolerance);
                    inPlay += e.matchup > 0;
                    if (p != actor) continue;
                    for (std::size_t a = 0; a < e.actionEvs.size(); ++a) {
                        EXPECT_NEAR(results.actionEvs[a * results.numberOfHands + h], e.actionEvs[a],
                                    1e-3 + 1e-5 * std::fabs(e.actionEvs[a]))
                            << "action " << a;
                    }
                }
            }
            EXPECT_GT(inPlay, 10);
        }
    }
}

// The EV of a hand is what its actions are worth, weighted by how often it takes each.
TEST(NodeValues, ActionValuesWeightedByTheStrategyGiveTheHandsValue) {
    using A = PostFlopActionsEnum;
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "16-bit storage" : "float storage");
        std::mt19937 rng(11);
        const std::vector<CardValue> board = testing::kTurnBoard;
        const testing::TestSpot shape = testing::smallBetRaiseSpot(board, 0, 0, /*oopAllIn=*/true);
        PostFlopStartingGameState state(board, shape.pot, shape.stack, 0.05, 0, shape.allInThreshold, 0,
                                        shape.maxNumberOfActions, randomRange(rng, board, 14),
                                        randomRange(rng, board, 14), {shape.oop, shape.oop, shape.oop},
                                        {shape.ip, shape.ip, shape.ip});
        state.setCompressedStorage(compressed);
        BuiltSpot spot(state, /*useIsomorphism=*/true);
        spot.train(15);
        // Used here for walking the paths only; no brute-force value is computed. follow asks for
        // the child of the very card it is given, so the 9c must be a card that the isomorphic
        // tree deals itself.
        BruteForce steps(spot);
        for (const std::vector<Step>& path :
             std::vector<std::vector<Step>>{{}, {A::BET}, {A::CHECK, A::BET}, {A::CHECK, A::CHECK, "9c"}}) {
            const Reached r = follow(steps, spot, path);
            const NodeQueryResult query = queryNodeResults(spot.view(), r.path);
            const PostFlopActionNodeResults& own = query.answer.player == OOP ? query.oop : query.ip;
            const std::size_t hands = own.numberOfHands;
            int checked = 0;
            for (std::size_t h = 0; h < hands; ++h) {
                // A hand that bets 30 % of the time for 10 chips and otherwise checks for 20 must
                // show 0.3 x 10 + 0.7 x 20 = 17.
                double weighted = 0;
                double frequency = 0;
                for (std::size_t a = 0; a < own.numberOfActions; ++a) {
                    weighted += own.strategies[a * hands + h] * own.actionEvs[a * hands + h];
                    frequency += own.strategies[a * hands + h];
                }
                // The hand has no reach of its own or no opponent hand to meet, so its strategy
                // says nothing about an EV, which must be exactly 0.
                if (own.matchupWeights[h] == 0) {
                    EXPECT_EQ(own.evs[h], 0.0f) << "a hand not in play shows 0";
                    continue;
                }
                // Checked first, because the weighted sum below is an average only if the
                // frequencies add up to 1.
                ASSERT_NEAR(frequency, 1.0, 1e-5);
                EXPECT_NEAR(weighted, own.evs[h], 1e-4 * (1 + std::fabs(own.evs[h]))) << "hand " << h;
                ++checked;
            }
            EXPECT_GT(checked, 0);
        }
    }
}

}  // namespace
}  // namespace Kestrune
