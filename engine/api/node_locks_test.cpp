// Node locks through the solver façade: games with a known answer, the restricted game's
// exploitability against a brute-force best response, refusals, isomorphic paths and starting
// the learning state over.
#include "engine/api/post_flop_gto_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/api/node_results_c.h"
#include "engine/api/test_evaluator.h"
#include "engine/api/test_exploitability.h"
#include "engine/cards/range_text.h"
#include "engine/evaluation/test_reference_evaluator.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/terminal_node.h"
#include "engine/tree/test_spots.h"

namespace Kestrune {
namespace {

using testing::card;
using Request = PostFlopGTOSolver::NodeLockRequest;

std::array<double, kNumCombinations> namedCombos(const std::string& text) {
    std::array<double, kNumCombinations> w{};
    if (text == "all") {
        w.fill(1);
        return w;
    }
    StringConversion::RangeTextError error;
    if (!StringConversion::readRangeText(text, w, error)) ADD_FAILURE() << describe(error);
    return w;
}

// The combinations of text that avoid board, at weight 1.
Range rangeOf(const std::string& text, const std::vector<CardValue>& board) {
    const auto w = namedCombos(text);
    Range range;
    for (int c = 0; c < kNumCombinations; ++c) {
        const Hand& h = g_canonicalList[c];
        if (w[c] > 0 && !isBlocked(h, board.data(), board.size())) range.push_back({h, 1.0f});
    }
    return range;
}

struct Entry {
    std::string hands;  // range text or "all"
    std::vector<double> frequencies;
};

// A lock in the form callers give it: later entries override earlier ones.
Request lockRequest(std::vector<std::uint64_t> path, const std::vector<Entry>& set) {
    Request r;
    r.path = std::move(path);
    r.actions = set.front().frequencies.size();
    r.locked.assign(kNumCombinations, 0);
    r.frequencies.assign(kNumCombinations * r.actions, 0);
    for (const Entry& e : set) {
        const auto named = namedCombos(e.hands);
        for (int c = 0; c < kNumCombinations; ++c) {
            if (named[c] == 0) continue;
            r.locked[c] = 1;
            for (std::size_t a = 0; a < e.frequencies.size() && a < r.actions; ++a) {
                r.frequencies[c * r.actions + a] = e.frequencies[a];
            }
        }
    }
    return r;
}

// The node records of one query, by canonical index; released with the object.
class NodeQuery {
public:
    NodeQuery(PostFlopGTOSolver& solver, std::vector<std::uint64_t> path) : m_path(std::move(path)) {
        m_result = getHandsFromNode_C(&solver, m_path.data(), m_path.size(), nullptr, nullptr);
        EXPECT_EQ(m_result.handResultCount, static_cast<std::uint64_t>(kNumCombinations));
    }
    ~NodeQuery() { deleteAllHandsResultsVec_C(&m_result); }
    NodeQuery(const NodeQuery&) = delete;
    NodeQuery& operator=(const NodeQuery&) = delete;

    const HandResult_C& hand(const char* a, const char* b) const { return at(canonicalIndex(card(a), card(b))); }
    const HandResult_C& at(int c) const { return m_result.handResults[c]; }
    const AllHandsResultsVec_C& result() const { return m_result; }

private:
    std::vector<std::uint64_t> m_path;
    AllHandsResultsVec_C m_result{};
};

std::size_t actionIndex(const PostFlopPlayerActionNode& node, PostFlopActionsEnum kind) {
    const auto actions = node.actions();
    const auto it = std::find(actions.begin(), actions.end(), kind);
    EXPECT_NE(it, actions.end());
    return static_cast<std::size_t>(it - actions.begin());
}

class NodeLocksTest : public ::testing::Test {
protected:
    NodeLocksTest() { m_solver.log().discardInfo(true); }

    // The tree's exploitability measured afresh, of the restricted game under locks (null: none).
    double exploitability(const NodeLocks* locks) { return testing::measureExploitability(m_solver, locks); }

    Xoroshiro128Plus m_random{1, 2};
    PostFlopGTOSolver m_solver{testing::generatedEvaluator(), m_random};
};

// The river bluff-catching game: OOP holds the nuts (AA) or air (65), IP a bluff catcher (KQ,
// top pair) that beats only the air; a pot-sized bet is all-in. Facing a bet, calling wins
// pot + bet against air and loses the bet against AA: with pot = bet it pays exactly when more
// than a third of the betting range is air.
const std::vector<CardValue> kToyBoard = {card("Ks"), card("Td"), card("7c"), card("4h"), card("2s")};

PostFlopStartingGameState toyRiver() {
    const StreetOptions options{{1.0}, {}, false};
    return PostFlopStartingGameState(kToyBoard, 100, 100, 0, 0, 0, 0, 0, rangeOf("AA,65", kToyBoard),
                                     rangeOf("KQ", kToyBoard), {options, options, options},
                                     {options, options, options});
}

TEST_F(NodeLocksTest, TheBluffCatcherAnswersALockedBettorAsTheClosedFormSays) {
    struct Case {
        const char* name;
        std::vector<Entry> bets;  // as (check, bet) frequencies
        double call;              // IP's best response facing the bet: 1 call, 0 fold
    };
    // 16 air combinations to 6 nuts: betting every hand is far more than a third air (call);
    // air that always checks leaves only the nuts betting (fold).
    const std::vector<Case> cases = {
        {"every hand bets", {{"all", {0, 1}}}, 1.0},
        {"the bluffs check", {{"all", {0, 1}}, {"65", {1, 0}}}, 0.0},
    };
    for (const bool compressed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (compressed ? ", 16-bit" : ", float"));
            PostFlopStartingGameState spot = toyRiver();
            spot.setCompressedStorage(compressed);
            m_solver.buildTree(spot, /*useIsomorphism=*/true);
            const PostFlopPlayerActionNode& root = m_solver.rootNode();
            ASSERT_EQ(root.numberOfActions(), 2u);
            const std::size_t check = actionIndex(root, PostFlopActionsEnum::CHECK);
            const std::size_t bet = 1 - check;
            std::vector<Entry> set = c.bets;
            for (Entry& e : set) {
                if (check == 1) std::swap(e.frequencies[0], e.frequencies[1]);
            }
            m_solver.setNodeLock(lockRequest({}, set));
            m_solver.solve(300, 0, true, {});

            const NodeQuery atRoot(m_solver, {});
            const NodeQuery facingBet(m_solver, {bet});
            const auto* betNode = nodeCast<PostFlopPlayerActionNode>(root.actionNodes()[bet]);
            ASSERT_NE(betNode, nullptr);
            // Calling the all-in is the node's other action.
            const std::size_t call = 1 - actionIndex(*betNode, PostFlopActionsEnum::FOLD);
            const auto lockNamed = namedCombos("65");
            for (int combo = 0; combo < kNumCombinations; ++combo) {
                const HandResult_C& oop = atRoot.at(combo);
                if (oop.strategyCount == 0) continue;
                // The average strategy is exactly the lock.
                const bool checks = c.bets.size() > 1 && lockNamed[combo] > 0;
                EXPECT_EQ(oop.strategy[check], checks ? 1.0 : 0.0) << combo;
                EXPECT_EQ(oop.strategy[bet], checks ? 0.0 : 1.0) << combo;
                EXPECT_TRUE(oop.locked);
                const HandResult_C& ip = facingBet.at(combo);
                if (ip.strategyCount == 0) continue;
                EXPECT_NEAR(ip.strategy[call], c.call, 0.01) << combo;
                EXPECT_FALSE(ip.locked);
            }
            // Solved to the restricted game's equilibrium: no player gains by changing what is
            // not locked. OOP, free to check its air, would gain a lot.
            EXPECT_LT(m_solver.exploitability(), 0.5);
            const PublishedNodeLocks::Snapshot locks = m_solver.nodeLocks();
            EXPECT_LT(exploitability(locks.locks.get()), 0.5);
            EXPECT_GT(exploitability(nullptr), 5.0);
        }
    }
}

// A river spot of a few hands where every node has distinct showdowns, bets, raises and all-ins.
PostFlopStartingGameState smallRiver() {
    const std::vector<CardValue>& board = testing::kRiverBoard;  // Ah Jh Td 8d Qh
    const StreetOptions options{{0.5}, {1.0}, true};
    return PostFlopStartingGameState(board, 100, 150, 0, 0, 0, 0, 0, rangeOf("KK,99,K9s,QJo,87s,65s", board),
                                     rangeOf("AK,KQs,T9s,44,J9s", board), {options, options, options},
                                     {options, options, options});
}

// Values of player's hands at node by brute force: pair by pair at every leaf, each hand walked
// on its own; at the player's decisions the best action, or its lock for a locked hand; the
// opponent plays its average strategy (with locks). Payoffs are chip gains, so the two players'
// best-response values add up to twice the exploitability.
struct BruteForce {
    PostFlopGTOSolver& solver;
    const NodeLocks* locks;
    Player player;

    std::vector<Hand> hands(Player p) const {
        const auto& lookUp = p == OOP ? solver.reverseLookUpIndexes().first : solver.reverseLookUpIndexes().second;
        std::vector<Hand> out;
        for (int c = 0; c < kNumCombinations; ++c) {
            if (lookUp[c] < 0) continue;
            if (out.size() <= static_cast<std::size_t>(lookUp[c])) out.resize(static_cast<std::size_t>(lookUp[c]) + 1);
            out[static_cast<std::size_t>(lookUp[c])] = g_canonicalList[c];
        }
        return out;
    }

    testing::RefKey strength(const Hand& h) const {
        std::vector<CardValue> cards = solver.postFlopGameState().startingBoard();
        cards.push_back(h[0]);
        cards.push_back(h[1]);
        return testing::referenceBest(cards);
    }

    // folder: -1 none, else the player who folded on the way.
    double value(const GameNode* node, std::size_t h, const std::vector<double>& reach, double oopBet, double ipBet,
                 int folder) const {
        const std::vector<Hand> mine = hands(player);
        const std::vector<Hand> theirs = hands(player == OOP ? IP : OOP);
        if (const auto* d = nodeCast<PostFlopPlayerActionNode>(node)) {
            const std::size_t actions = d->numberOfActions();
            const std::size_t n = d->numberOfHands();
            std::vector<float> average(actions * n, 0.0f);
            averageStrategyWithLocks(*d, locks, average.data(), average.size());
            const NodeLock* lock = locks == nullptr ? nullptr : locks->find(*d);
            const bool acts = d->playerIdx() == player;
            double best = -std::numeric_limits<double>::infinity();
            double sum = 0;
            for (std::size_t a = 0; a < actions; ++a) {
                double oop = oopBet, ip = ipBet;
                if (d->bets()[a] != 0) (d->playerIdx() == OOP ? oop : ip) = d->bets()[a];
                const int folded = d->actions()[a] == PostFlopActionsEnum::FOLD ? d->playerIdx() : folder;
                std::vector<double> below = reach;
                if (!acts) {
                    for (std::size_t o = 0; o < below.size(); ++o) below[o] *= average[a * n + o];
                }
                const double v = value(d->actionNodes()[a], h, below, oop, ip, folded);
                if (!acts) {
                    sum += v;
                } else if (lock != nullptr && lock->locked[h] != 0) {
                    sum += lock->strategy[a * n + h] * v;
                } else {
                    best = std::max(best, v);
                }
            }
            return acts && !(lock != nullptr && lock->locked[h] != 0) ? best : sum;
        }
        EXPECT_EQ(node->kind(), NodeKind::TERMINAL);
        const double half = static_cast<double>(solver.postFlopGameState().startingPot()) / 2;
        const double own = half + (player == OOP ? oopBet : ipBet);
        const double other = half + (player == OOP ? ipBet : oopBet);
        const testing::RefKey mineStrength = strength(mine[h]);
        double total = 0;
        for (std::size_t o = 0; o < theirs.size(); ++o) {
            if (handsOverlap(mine[h], theirs[o]) || reach[o] == 0) continue;
            double pay;
            if (folder == player) {
                pay = -own;
            } else if (folder >= 0) {
                pay = other;
            } else {
                const testing::RefKey s = strength(theirs[o]);
                pay = mineStrength > s ? other : (mineStrength < s ? -own : 0.0);
            }
            total += reach[o] * pay;
        }
        return total;
    }

    // sum over the player's hands of weight x best-response value.
    double weightedBestResponse() const {
        const PostFlopStartingGameState& state = solver.postFlopGameState();
        const auto weightsOf = [&](Player p) {
            std::vector<double> w(hands(p).size(), 0.0);
            const auto& lookUp = p == OOP ? solver.reverseLookUpIndexes().first : solver.reverseLookUpIndexes().second;
            for (const auto& [hand, weight] : state.range(p)) {
                const std::int16_t i = lookUp[canonicalIndex(hand[0], hand[1])];
                if (i >= 0) w[static_cast<std::size_t>(i)] = weight;
            }
            return w;
        };
        const std::vector<double> own = weightsOf(player);
        const std::vector<double> reach = weightsOf(player == OOP ? IP : OOP);
        double sum = 0;
        for (std::size_t h = 0; h < own.size(); ++h) sum += own[h] * value(&solver.rootNode(), h, reach, 0, 0, -1);
        return sum;
    }
};

TEST_F(NodeLocksTest, ExploitabilityWithLocksIsThatOfTheRestrictedGame) {
    m_solver.buildTree(smallRiver(), true);
    const PostFlopPlayerActionNode& root = m_solver.rootNode();
    const std::size_t check = actionIndex(root, PostFlopActionsEnum::CHECK);
    const std::size_t rootActions = root.numberOfActions();
    const auto* afterCheck = nodeCast<PostFlopPlayerActionNode>(root.actionNodes()[check]);
    ASSERT_NE(afterCheck, nullptr);
    // OOP's root: the kings always check, the sets always take the first bet; IP after a check:
    // its ace-kings bet every time (a lock deeper in the tree, of the other player).
    std::vector<double> kingsCheck(rootActions, 0.0), setsBet(rootActions, 0.0);
    kingsCheck[check] = 1;
    setsBet[check == 0 ? 1 : 0] = 1;
    m_solver.setNodeLock(lockRequest({}, {{"KK", kingsCheck}, {"99", setsBet}}));
    std::vector<double> akBets(afterCheck->numberOfActions(), 0.0);
    akBets[actionIndex(*afterCheck, PostFlopActionsEnum::CHECK) == 0 ? 1 : 0] = 1;
    m_solver.setNodeLock(lockRequest({check}, {{"AK", akBets}}));
    // Far from converged: both best responses have much to gain.
    m_solver.solve(15, 0, true, {});

    const PublishedNodeLocks::Snapshot snapshot = m_solver.nodeLocks();
    const NodeLocks* locks = snapshot.locks.get();
    ASSERT_EQ(locks->size(), 2u);
    const double matchups = calculateCombinations(m_solver.postFlopGameState());
    const double pot = static_cast<double>(m_solver.postFlopGameState().startingPot());
    const auto bruteForce = [&](const NodeLocks* l) {
        const double br =
            BruteForce{m_solver, l, OOP}.weightedBestResponse() + BruteForce{m_solver, l, IP}.weightedBestResponse();
        return br / matchups / 2 / pot * 100;
    };
    const double restricted = bruteForce(locks);
    const double free = bruteForce(nullptr);
    EXPECT_NEAR(exploitability(locks), restricted, 1e-4 * restricted);
    EXPECT_NEAR(exploitability(nullptr), free, 1e-4 * free);
    // The two games differ here: a best response that ignored the locks would show.
    EXPECT_GT(free - restricted, 0.5);
    // What the solve measured last (at its fifteenth iteration, after its walks) is the
    // restricted game's figure.
    EXPECT_NEAR(m_solver.exploitability(), exploitability(locks), 1e-5 * restricted);
}

// Every decision node's average strategy below node, in tree order.
void collectAverages(const GameNode* node, std::vector<std::vector<float>>& out) {
    const auto* d = nodeCast<PostFlopPlayerActionNode>(node);
    if (d == nullptr) return;
    std::vector<float> average(d->regretSize(), 0.0f);
    allAverageStrategies(*d, average.data(), average.size());
    out.push_back(std::move(average));
    for (const GameNode* child : d->actionNodes()) collectAverages(child, out);
}

// A player's value at the root (chips, per unit of matchup weight) under both average strategies.
double rootValue(PostFlopGTOSolver& solver, bool opponent) {
    const NodeQuery root(solver, {});
    const HandResult_C* records = opponent ? root.result().opponentResults : root.result().handResults;
    double value = 0, weight = 0;
    for (int c = 0; c < kNumCombinations; ++c) {
        if (records[c].valueCount == 0) continue;
        value += records[c].matchupWeight * records[c].values[0];
        weight += records[c].matchupWeight;
    }
    return value / weight;
}

TEST_F(NodeLocksTest, LockingANodeToItsEquilibriumStrategyChangesNothingElse) {
    m_solver.buildTree(smallRiver(), true);
    m_solver.solve(3000, 0.01f, true, {});
    ASSERT_LT(m_solver.exploitability(), 0.03);
    const double oopValue = rootValue(m_solver, false);
    const double ipValue = rootValue(m_solver, true);
    std::vector<std::vector<float>> solved;
    collectAverages(&m_solver.rootNode(), solved);

    // The root's average strategy as a lock of every hand, in the node's action order or (to
    // show what a lock that is off does) the reverse one.
    const PostFlopPlayerActionNode& root = m_solver.rootNode();
    const std::size_t actions = root.numberOfActions();
    const std::size_t hands = root.numberOfHands();
    const auto rootLock = [&](bool reversed) {
        Request lock = lockRequest({}, {{"all", std::vector<double>(actions, 0.0)}});
        std::fill(lock.locked.begin(), lock.locked.end(), 0);
        const ReverseLookUp& lookUp = m_solver.reverseLookUpIndexes().first;
        for (int c = 0; c < kNumCombinations; ++c) {
            if (lookUp[c] < 0) continue;
            const auto h = static_cast<std::size_t>(lookUp[c]);
            double sum = 0;
            for (std::size_t a = 0; a < actions; ++a) sum += solved[0][a * hands + h];
            lock.locked[c] = 1;
            for (std::size_t a = 0; a < actions; ++a) {
                lock.frequencies[c * actions + (reversed ? actions - 1 - a : a)] = solved[0][a * hands + h] / sum;
            }
        }
        return lock;
    };
    m_solver.setNodeLock(rootLock(false));
    m_solver.solve(m_solver.iterationCount() + 300, 0, true, {});

    // Already an equilibrium of the restricted game: the re-solve measures it as one, and each
    // player's value stays the game's value. (The other player's mixed strategies are free to
    // wander among its equally good ones: the lock removed what kept them there.)
    EXPECT_LT(m_solver.exploitability(), 0.03);
    EXPECT_NEAR(rootValue(m_solver, false), oopValue, 0.05);
    EXPECT_NEAR(rootValue(m_solver, true), ipValue, 0.05);
    const PublishedNodeLocks::Snapshot locks = m_solver.nodeLocks();
    std::vector<float> average(solved[0].size(), 0.0f);
    averageStrategyWithLocks(root, locks.locks.get(), average.data(), average.size());
    for (std::size_t i = 0; i < solved[0].size(); ++i) EXPECT_NEAR(average[i], solved[0][i], 1e-6);

    // The same strategy with its actions in the wrong order is another game altogether.
    m_solver.setNodeLock(rootLock(true));
    m_solver.solve(m_solver.iterationCount() + 300, 0, true, {});
    EXPECT_GT(std::abs(rootValue(m_solver, false) - oopValue), 1.0);
}

TEST_F(NodeLocksTest, RefusesLocksThatCannotApply) {
    m_solver.buildTree(smallRiver(), true);
    const PostFlopPlayerActionNode& root = m_solver.rootNode();
    const std::size_t check = actionIndex(root, PostFlopActionsEnum::CHECK);
    const std::size_t bet = check == 0 ? 1 : 0;
    const auto* facingBet = nodeCast<PostFlopPlayerActionNode>(root.actionNodes()[bet]);
    const std::size_t fold = actionIndex(*facingBet, PostFlopActionsEnum::FOLD);
    const std::vector<double> checkAll = [&] {
        std::vector<double> f(root.numberOfActions(), 0.0);
        f[check] = 1;
        return f;
    }();
    m_solver.setNodeLock(lockRequest({}, {{"KK", checkAll}}));
    struct Case {
        Request request;
        const char* message;
    };
    const std::vector<Case> cases = {
        {lockRequest({7}, {{"all", checkAll}}), "path[0]: action 7 is beyond the node's"},
        {lockRequest({bet, fold}, {{"all", {1}}}), "the path ends where the hand is over"},
        {lockRequest({bet, fold, 0}, {{"all", {1}}}), "path[2]: the hand is over; nothing follows"},
        {lockRequest({}, {{"all", {0.5, 0.5}}}), "the node has 3 actions, the lock gives 2 frequencies"},
        {lockRequest({}, {{"all", {-0.5, 1.5, 0}}}), "must be finite and not negative"},
        {lockRequest({}, {{"all", {0.5, 0.4, 0}}}), "sum to 0.9"},
        {lockRequest({}, {{"all", {std::nan(""), 1, 0}}}), "must be finite and not negative"},
        {lockRequest({}, {{"72o,AA", checkAll}}), "names no hand of OOP's range at this node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            m_solver.setNodeLock(c.request);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A refusal changes nothing: the earlier lock stands alone.
        EXPECT_EQ(m_solver.nodeLocks().locks->size(), 1u);
    }
    EXPECT_FALSE(m_solver.clearNodeLock(std::vector<std::uint64_t>{bet}));
    EXPECT_TRUE(m_solver.clearNodeLock(std::vector<std::uint64_t>{}));
    EXPECT_TRUE(m_solver.nodeLocks().locks->empty());

    PostFlopGTOSolver empty{testing::generatedEvaluator(), m_random};
    EXPECT_THROW(empty.setNodeLock(lockRequest({}, {{"all", checkAll}})), std::runtime_error);
    EXPECT_THROW(empty.resetLearningState(), std::runtime_error);
}

TEST_F(NodeLocksTest, APathThroughAnIsomorphicCardLocksTheHandsItNames) {
    // On Ah Jh Td 8d with ranges alike in clubs and spades, a club river and a spade river are
    // the same subtree with the two suits exchanged.
    const std::vector<CardValue>& board = testing::kTurnBoard;
    const StreetOptions options{{0.5}, {}, false};
    m_solver.buildTree(
        PostFlopStartingGameState(board, 100, 100, 0, 0, 0, 0, 0, rangeOf("AA,KK,QQ", board), rangeOf("AK,22", board),
                                  {options, options, options}, {options, options, options}),
        true);
    const PostFlopPlayerActionNode& root = m_solver.rootNode();
    const std::uint64_t check = actionIndex(root, PostFlopActionsEnum::CHECK);
    const auto* ipNode = nodeCast<PostFlopPlayerActionNode>(root.actionNodes()[check]);
    const std::uint64_t ipCheck = actionIndex(*ipNode, PostFlopActionsEnum::CHECK);
    const std::uint64_t club = card("2c"), spade = card("2s");
    const std::vector<std::uint64_t> viaClub = {check, ipCheck, club}, viaSpade = {check, ipCheck, spade};
    const auto* river = nodeCast<PostFlopPlayerActionNode>(
        nodeCast<ChanceNode>(ipNode->actionNodes()[ipCheck])->child(static_cast<CardValue>(club)));
    ASSERT_NE(river, nullptr);
    std::vector<double> bets(river->numberOfActions(), 0.0);
    bets[actionIndex(*river, PostFlopActionsEnum::CHECK) == 0 ? 1 : 0] = 1;

    for (const auto& [path, other] : {std::pair{viaClub, viaSpade}, std::pair{viaSpade, viaClub}}) {
        const bool clubs = path == viaClub;
        SCOPED_TRACE(clubs ? "locked through the club" : "locked through the spade");
        m_solver.setNodeLock(lockRequest(path, {{clubs ? "KcKh" : "KsKh", bets}}));
        const NodeQuery there(m_solver, path);
        const NodeQuery mirrored(m_solver, other);
        EXPECT_TRUE(there.hand(clubs ? "Kc" : "Ks", "Kh").locked);
        EXPECT_FALSE(there.hand(clubs ? "Ks" : "Kc", "Kh").locked);
        EXPECT_TRUE(mirrored.hand(clubs ? "Ks" : "Kc", "Kh").locked);
        EXPECT_FALSE(mirrored.hand(clubs ? "Kc" : "Ks", "Kh").locked);
        const HandResult_C& locked = there.hand(clubs ? "Kc" : "Ks", "Kh");
        for (std::size_t a = 0; a < bets.size(); ++a) EXPECT_EQ(locked.strategy[a], bets[a]);

        // The other path names the same decision: it cannot hold a lock of its own.
        try {
            m_solver.setNodeLock(lockRequest(other, {{"all", bets}}));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("is the same decision as the locked path"), std::string::npos);
        }
        EXPECT_TRUE(m_solver.clearNodeLock(path));
    }
}

TEST_F(NodeLocksTest, StartingOverSolvesAsAFreshBuildDoes) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "16-bit" : "float");
        PostFlopStartingGameState spot = smallRiver();
        spot.setCompressedStorage(compressed);
        const std::vector<double> kingsCheck = {1, 0, 0};
        m_solver.buildTree(spot, true);
        ASSERT_EQ(actionIndex(m_solver.rootNode(), PostFlopActionsEnum::CHECK), 0u);
        m_solver.setNodeLock(lockRequest({}, {{"KK", kingsCheck}}));
        std::vector<double> fresh;
        m_solver.solve(21, 0, true, [&](const SolveProgress& p) {
            if (p.exploitability && !p.finished) fresh.push_back(*p.exploitability);
        });
        const double freshFinal = m_solver.exploitability();

        m_solver.solve(40, 0, true, {});
        m_solver.resetLearningState();
        EXPECT_EQ(m_solver.iterationCount(), 0u);
        EXPECT_EQ(m_solver.measuredExploitability(), std::nullopt);
        std::vector<double> again;
        m_solver.solve(21, 0, true, [&](const SolveProgress& p) {
            if (p.exploitability && !p.finished) again.push_back(*p.exploitability);
        });
        EXPECT_EQ(again, fresh);
        EXPECT_EQ(m_solver.exploitability(), freshFinal);
        EXPECT_EQ(m_solver.nodeLocks().locks->size(), 1u) << "the lock stays";
    }
}

TEST_F(NodeLocksTest, ALockSetDuringASolveTakesEffectAtTheNextIteration) {
    m_solver.buildTree(toyRiver(), true);
    const std::size_t check = actionIndex(m_solver.rootNode(), PostFlopActionsEnum::CHECK);
    std::vector<double> allBet(2, 1.0);
    allBet[check] = 0;
    int reports = 0;
    std::vector<std::optional<double>> measured;
    m_solver.solve(40, 0, true, [&](const SolveProgress& p) {
        if (++reports == 12) m_solver.setNodeLock(lockRequest({}, {{"all", allBet}}));
        if (reports >= 12) measured.push_back(p.exploitability);
    });
    // The change made the last figure one of another game: nothing measured until the next
    // measurement, at the twentieth iteration.
    ASSERT_GE(measured.size(), 10u);
    EXPECT_EQ(measured[1], std::nullopt);
    EXPECT_TRUE(measured.back().has_value());
    const NodeQuery atRoot(m_solver, {});
    const HandResult_C& air = atRoot.hand("6c", "5d");
    EXPECT_EQ(air.strategy[check], 0.0);
    EXPECT_EQ(air.strategy[1 - check], 1.0);
}

}  // namespace
}  // namespace Kestrune
