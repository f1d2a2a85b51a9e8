// Node queries on small trained spots: paths, reach weights, street bookkeeping, and results below
// suit-isomorphic cards against a build that solves every card itself.
#include "engine/results/node_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/results/test_built_spot.h"
#include "engine/solving/node_operations.h"

namespace Kestrune {
namespace {

using testing::BuiltSpot;
using testing::card;

std::vector<CardValue> cards(std::initializer_list<const char*> texts) {
    std::vector<CardValue> out;
    for (const char* t : texts) out.push_back(card(t));
    return out;
}

// Every combination of the classes at weight w: ranges symmetric in all four suits.
Range classRange(std::initializer_list<std::pair<IsomorphicHands, float>> classes) {
    // Weights are laid out by canonical index first, each class filling one contiguous run, so the
    // range comes out in canonical order whatever order the classes are listed in. Weight 0 counts
    // as absent, and a class listed twice keeps its last weight.
    std::vector<float> weights(kNumCombinations, 0);
    for (const auto& [cls, w] : classes) {
        const int first = getPrevNumOfCanonicalHandsFromIsoHand(cls);
        for (int i = 0; i < combinationsInClass(cls); ++i) weights[first + i] = w;
    }
    Range range;
    for (int c = 0; c < kNumCombinations; ++c) {
        if (weights[c] > 0) range.push_back({g_canonicalList[c], weights[c]});
    }
    return range;
}

struct SpotOptions {
    std::vector<CardValue> board;
    StreetOptions flop, turn, river;
    Range oop, ip;
};

// Starting pot 100, stacks of 1000 and no rake, with the same street options for both players; the
// street pot test below counts on the 100.
PostFlopStartingGameState makeState(const SpotOptions& o) {
    return PostFlopStartingGameState(o.board, 100, 1000, 0, 0, 0, 0, 0, o.oop, o.ip, {o.flop, o.turn, o.river},
                                     {o.flop, o.turn, o.river});
}

const StreetOptions kBetOrCheck{{0.5}, {}, false};
const StreetOptions kBetAndRaise{{0.5}, {1.0}, false};

// The board is complete, so the root is a river decision and no chance node follows. classRange
// does not look at the board, so combinations that hold one of its cards, such as AA with the Ah,
// stay in the ranges given to the state.
SpotOptions riverSpot() {
    return {cards({"Ah", "Jh", "Td", "8d", "Qh"}), kBetOrCheck, kBetOrCheck, kBetOrCheck,
            classRange({{_AA, 1}, {_KK, 0.5f}, {_AKs, 1}, {_65s, 1}, {_22, 0.7f}}),
            classRange({{_QQ, 1}, {_JJ, 1}, {_KQ, 0.6f}, {_T9s, 1}, {_33, 1}})};
}

// Paths want positions, so these are read from the built node instead of being written down. The
// first match is returned, which suffices while a node offers a single bet or raise size. A kind
// the node lacks throws.
std::size_t index(PostFlopPlayerActionNode& node, PostFlopActionsEnum action) {
    const auto actions = node.actions();
    const auto it = std::find(actions.begin(), actions.end(), action);
    if (it == actions.end()) throw std::runtime_error("the node has no action " + std::to_string(static_cast<int>(action)));
    return static_cast<std::size_t>(it - actions.begin());
}

TEST(NodeResults, PathsEndAtTheNodeTheyNameAndNameTheStepTheyCannotTake) {
    BuiltSpot spot(makeState(riverSpot()), /*useIsomorphism=*/true);
    spot.train(3);
    const auto root = spot.view();
    const std::size_t check = index(spot.root(), PostFlopActionsEnum::CHECK);
    const std::size_t bet = index(spot.root(), PostFlopActionsEnum::BET);

    struct Case {
        const char* name;
        std::vector<std::uint64_t> path;
        std::int64_t player;
        NodeType kind;
    };
    // The board is full, so two checks or a call end the hand without a chance node in between.
    // Nobody acts at a terminal, hence player -1.
    const Case cases[] = {
        {"root", {}, 0, NodeType::PLAYER_ACTION},
        {"IP after a check", {check}, 1, NodeType::PLAYER_ACTION},
        {"check-check ends the hand", {check, check}, -1, NodeType::TERMINAL},
        {"bet then fold", {bet, 0}, -1, NodeType::TERMINAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeQueryResult r = queryNodeResults(root, c.path);
        EXPECT_EQ(r.answer.player, c.player);
        EXPECT_EQ(r.answer.kind, c.kind);
        NodeActionList actions;
        const NodeAnswer a = queryNodeActions(root, c.path, actions);
        EXPECT_EQ(a.kind, c.kind);
        // Only a decision node has a strategy table. Without the continue, player -1 would select
        // IP's results below and the test would demand hands that are not there.
        if (c.kind != NodeType::PLAYER_ACTION) {
            EXPECT_TRUE(actions.actions.empty());
            EXPECT_EQ(r.oop.numberOfHands + r.ip.numberOfHands, 0u);
            continue;
        }
        const PostFlopActionNodeResults& own = c.player == 0 ? r.oop : r.ip;
        ASSERT_GT(own.numberOfHands, 0u);
        EXPECT_EQ(own.numberOfActions, actions.actions.size());
        for (std::size_t h = 0; h < own.numberOfHands; ++h) {
            float sum = 0;
            // Strategies are stored action by action, entry a x H + h. With H = 10 hands and 2
            // actions, hand 3 has its frequencies at entries 3 and 13, and they must add up to 1.
            for (std::size_t a2 = 0; a2 < own.numberOfActions; ++a2) sum += own.strategies[a2 * own.numberOfHands + h];
            EXPECT_NEAR(sum, 1.0f, 1e-5) << "hand " << h;
        }
    }

    struct Bad {
        const char* name;
        std::vector<std::uint64_t> path;
        const char* message;
    };
    // Steps are counted from 0. In the second path the two checks at path[0] and path[1] are valid
    // and end the hand, so the error has to name path[2].
    const Bad bad[] = {
        {"action beyond the node", {7}, "path[0]: action 7 is beyond the node's"},
        {"step after the hand is over", {check, check, 1}, "path[2]: the hand is over"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        for (const bool results : {true, false}) {
            try {
                NodeActionList actions;
                if (results) {
                    queryNodeResults(root, b.path);
                } else {
                    queryNodeActions(root, b.path, actions);
                }
                // Reached only if the query accepted the path; by default ADD_FAILURE records the
                // failure without throwing, so the catch below does not see it.
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
            }
        }
    }
}

TEST(NodeResults, ChanceStepsTakeRealCardsOffTheBoard) {
    SpotOptions o = riverSpot();
    o.board.pop_back();  // a turn spot: check-check deals the river
    BuiltSpot spot(makeState(o), /*useIsomorphism=*/true);
    const auto view = spot.view();
    const std::uint64_t check = index(spot.root(), PostFlopActionsEnum::CHECK);

    const NodeQueryResult atChance = queryNodeResults(view, std::vector<std::uint64_t>{check, check});
    EXPECT_EQ(atChance.answer.kind, NodeType::CHANCE);
    EXPECT_EQ(atChance.answer.player, -1);

    // Clubs and spades are both missing from Ah Jh Td 8d, so they are interchangeable on this
    // board. The weights must come back on the real 2c's combinations whichever of the two suits
    // the tree solved.
    const NodeQueryResult dealt = queryNodeResults(view, std::vector<std::uint64_t>{check, check, card("2c")});
    EXPECT_EQ(dealt.answer.kind, NodeType::PLAYER_ACTION);
    EXPECT_EQ(dealt.answer.player, 0);
    // Only combinations holding the dealt card drop out; the rest of its suit plays on.
    const auto start = startingReachWeights(view);
    // The position of CHECK found at the root serves for IP's node as well, here and in the path,
    // so both nodes have to list it at the same place.
    auto& ipNode = dynamic_cast<PostFlopPlayerActionNode&>(*spot.root().actionNodes()[check]);
    AlignedDynamicFixedArray<float> ipStrategy(ipNode.regretSize());
    allAverageStrategies(ipNode, ipStrategy.data(), ipStrategy.size());
    int clubsKept = 0;
    for (int c = 0; c < kNumCombinations; ++c) {
        const Hand& h = g_canonicalList[c];
        const bool holds = h[0] == card("2c") || h[1] == card("2c");
        const std::int16_t i = spot.lookUps().second[c];
        // IP has checked once, so its weight is its range weight times its check frequency: a KQ
        // at 0.6 that checks half the time arrives with 0.3. A combination outside the hand list
        // has a negative index and no strategy to read.
        const double checked = i < 0 ? 0.0 : start.second[c] * ipStrategy[check * ipNode.numberOfHands() + i];
        EXPECT_DOUBLE_EQ(dealt.ip.weights[c], holds ? 0.0 : checked) << c;
        // Counts club combinations that start with weight and do not hold the 2c. Without such
        // hands the loop could not tell a lost card from a lost suit.
        if (!holds && start.second[c] > 0 && (suitOf(h[0]) == CLUB || suitOf(h[1]) == CLUB)) ++clubsKept;
    }
    EXPECT_GT(clubsKept, 0);

    struct Bad {
        std::uint64_t card;
        const char* message;
    };
    // 0 and 53 lie just outside the range of cards, and 1 << 40 does not even fit in 32 bits. The
    // 8d is a real card that the board already holds. The two checks are valid, so the fault is at
    // path[2].
    const Bad bad[] = {{0, "path[2]: 0 is not a card (1-52)"},
                       {53, "path[2]: 53 is not a card (1-52)"},
                       {1ull << 40, "is not a card (1-52)"},
                       {card("8d"), "path[2]: 8d is already on the board"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        EXPECT_THROW(
            {
                try {
                    queryNodeResults(view, std::vector<std::uint64_t>{check, check, b.card});
                } catch (const std::exception& e) {
                    // The message is checked in here because EXPECT_THROW sees only the type. The
                    // rethrow is needed: without it EXPECT_THROW would report that nothing was
                    // thrown.
                    EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
                    throw;
                }
            },
            std::exception);
    }
}

TEST(NodeResults, ReachWeightIsRangeWeightTimesTheStrategiesTaken) {
    BuiltSpot spot(makeState(riverSpot()), /*useIsomorphism=*/false);
    spot.train(4);
    const auto view = spot.view();
    PostFlopPlayerActionNode& root = spot.root();
    const std::uint64_t bet = index(root, PostFlopActionsEnum::BET);
    auto& ipNode = dynamic_cast<PostFlopPlayerActionNode&>(*root.actionNodes()[bet]);
    // Despite the name this is the position of CALL; no raise is looked up.
    const std::uint64_t raiseOrCall = index(ipNode, PostFlopActionsEnum::CALL);

    AlignedDynamicFixedArray<float> oopStrategy(root.regretSize());
    allAverageStrategies(root, oopStrategy.data(), oopStrategy.size());
    AlignedDynamicFixedArray<float> ipStrategy(ipNode.regretSize());
    allAverageStrategies(ipNode, ipStrategy.data(), ipStrategy.size());

    // IP to act after the bet: OOP's reach carries its bet frequency, IP's is its range.
    const NodeQueryResult facingBet = queryNodeResults(view, std::vector<std::uint64_t>{bet});
    const auto [oopStart, ipStart] = startingReachWeights(view);
    for (int c = 0; c < kNumCombinations; ++c) {
        const std::int16_t h = spot.lookUps().first[c];
        // Only OOP has acted, so only its weights change. KK starts at 0.5; if it bets 40 % of the
        // time, it arrives with 0.5 x 0.4 = 0.2.
        const double expected = h < 0 ? 0.0 : oopStart[c] * oopStrategy[bet * root.numberOfHands() + h];
        EXPECT_DOUBLE_EQ(facingBet.oop.weights[c], expected) << c;
        EXPECT_DOUBLE_EQ(facingBet.ip.weights[c], ipStart[c]) << c;
    }
    EXPECT_GT(std::count_if(oopStart.begin(), oopStart.end(), [](double w) { return w > 0; }), 0);

    // After IP calls the hand is over; one step less, IP's own reach is still its range, and a
    // path through IP's call multiplies IP's weights too (checked at the leaf's parent results).
    const NodeQueryResult called = queryNodeResults(view, std::vector<std::uint64_t>{bet, raiseOrCall});
    EXPECT_EQ(called.answer.kind, NodeType::TERMINAL);
    // A terminal has no hands in its results, yet the weights are filled there, by canonical
    // combination. That makes it possible to read IP's reach after its own last action.
    for (int c = 0; c < kNumCombinations; ++c) {
        const std::int16_t h = spot.lookUps().second[c];
        const double expected = h < 0 ? 0.0 : ipStart[c] * ipStrategy[raiseOrCall * ipNode.numberOfHands() + h];
        EXPECT_DOUBLE_EQ(called.ip.weights[c], expected) << c;
    }
}

// EQR = EV / (equity x pot) at the start of a street, so EV / (equity x EQR) is the pot the query
// used: after bet, raise and call it must hold each player's final commitment once.
TEST(NodeResults, StreetPotCountsEachPlayersFinalCommitmentOnce) {
    SpotOptions o = riverSpot();
    o.board.pop_back();
    o.turn = kBetAndRaise;
    o.river = kBetOrCheck;
    BuiltSpot spot(makeState(o), /*useIsomorphism=*/false);
    spot.train(1);
    PostFlopPlayerActionNode& root = spot.root();
    const std::uint64_t bet = index(root, PostFlopActionsEnum::BET);
    auto& ip = dynamic_cast<PostFlopPlayerActionNode&>(*root.actionNodes()[bet]);
    const std::uint64_t raise = index(ip, PostFlopActionsEnum::RAISE);
    auto& oopFacingRaise = dynamic_cast<PostFlopPlayerActionNode&>(*ip.actionNodes()[raise]);
    const std::uint64_t call = index(oopFacingRaise, PostFlopActionsEnum::CALL);
    // bets() holds the street commitment after the action, so this is the amount raised to and not
    // the amount added. The call brings OOP to the same figure.
    const std::uint64_t raisedTo = ip.bets()[raise];
    ASSERT_GT(raisedTo, root.bets()[bet]);

    const NodeQueryResult r =
        queryNodeResults(spot.view(), std::vector<std::uint64_t>{bet, raise, call, card("2c")});
    ASSERT_EQ(r.answer.player, 0);
    // With a bet of 50 raised to 200, say, the pot is 100 + 2 x 200 = 500. Counting the bet next
    // to the call that replaced it would give 550.
    const double expectedPot = 100.0 + 2.0 * static_cast<double>(raisedTo);
    int checked = 0;
    for (std::size_t h = 0; h < r.oop.numberOfHands; ++h) {
        // Hands with little equity, EQR or EV are left out, as dividing by figures close to 0
        // would blow float rounding up beyond the tolerance.
        if (r.oop.equities[h] < 0.05f || std::fabs(r.oop.eqr[h]) < 1e-3f || std::fabs(r.oop.evs[h]) < 0.5f) continue;
        // An EV of 150 at equity 0.5 and EQR 0.6 gives 150 / 0.3 = 500, the pot the query must
        // have used.
        EXPECT_NEAR(r.oop.evs[h] / (r.oop.equities[h] * r.oop.eqr[h]), expectedPot, 1e-3 * expectedPot);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The same node of an isomorphic and a full build, read per combination: the acting player's
// figures, and the other player's EV and matchup weight.
struct Record {
    // One entry per action, and empty for a combination outside the acting player's hand list, so
    // comparing sizes also finds a hand that only one of the builds lists.
    std::vector<float> strategy;
    std::vector<float> actionEvs;
    float ev = 0, equity = 0;
    double weight = 0;
    std::vector<bool> madeHands;
    float otherEv = 0;
    double otherMatchup = 0;
};

std::vector<Record> records(const NodeQueryResult& r, const std::pair<ReverseLookUp, ReverseLookUp>& lookUps) {
    const bool oop = r.answer.player == 0;
    const PostFlopActionNodeResults& own = oop ? r.oop : r.ip;
    const PostFlopActionNodeResults& other = oop ? r.ip : r.oop;
    const ReverseLookUp& lookUp = oop ? lookUps.first : lookUps.second;
    const ReverseLookUp& otherLookUp = oop ? lookUps.second : lookUps.first;
    std::vector<Record> out(kNumCombinations);
    for (int c = 0; c < kNumCombinations; ++c) {
        // Weights and made hands are indexed by canonical combination, the other figures by hand
        // index, which goes through the reverse lookup. Canonical indexes are what two builds can
        // be compared on.
        out[c].weight = own.weights[c];
        out[c].madeHands.assign(own.madeHands.data() + c * kNumMadeHandCategories,
                                own.madeHands.data() + (c + 1) * kNumMadeHandCategories);
        // This has to come before the continue below: a combination may be in the other player's
        // list only.
        if (otherLookUp[c] >= 0) {
            out[c].otherEv = other.evs[static_cast<std::size_t>(otherLookUp[c])];
            out[c].otherMatchup = other.matchupWeights[static_cast<std::size_t>(otherLookUp[c])];
        }
        if (lookUp[c] < 0) continue;
        const auto h = static_cast<std::size_t>(lookUp[c]);
        for (std::size_t a = 0; a < own.numberOfActions; ++a) {
            out[c].strategy.push_back(own.strategies[a * own.numberOfHands + h]);
            out[c].actionEvs.push_back(own.actionEvs[a * own.numberOfHands + h]);
        }
        out[c].ev = own.evs[h];
        out[c].equity = own.equities[h];
    }
    return out;
}

// The allowed gap is 1 % of b and never less than 0.01: for b = 50 it is 0.5, for b = 0.2 it is
// 0.01. The scale comes from b, so the expected value goes second.
bool closeValue(float a, float b) { return std::fabs(a - b) <= 0.01f * std::max(1.0f, std::fabs(b)); }

struct IsomorphicCase {
    const char* name;
    SpotOptions spot;
    // Paths as (kind, value): an action kind to take at a decision node, or a card at a chance node.
    std::vector<std::vector<std::variant<PostFlopActionsEnum, const char*>>> paths;
};

// Turns readable steps into a path while walking the tree. At a chance node the two part ways: the
// path records the card as dealt, while the walk goes down to its representative's child.
std::vector<std::uint64_t> resolve(PostFlopPlayerActionNode& root, const Isomorphism& isomorphism,
                                   const std::vector<std::variant<PostFlopActionsEnum, const char*>>& steps) {
    std::vector<std::uint64_t> path;
    GameNode* node = &root;
    CardValue turn = NUM_OF_CARDS;
    for (const auto& s : steps) {
        if (const auto* action = std::get_if<PostFlopActionsEnum>(&s)) {
            auto& decision = dynamic_cast<PostFlopPlayerActionNode&>(*node);
            path.push_back(index(decision, *action));
            node = decision.actionNodes()[path.back()];
        } else {
            auto& chance = dynamic_cast<ChanceNode&>(*node);
            const CardValue dealt = card(std::get<const char*>(s));
            // For a river card the representative depends on the turn too, so the turn is passed
            // along as it was dealt. At the turn itself the variable still holds NUM_OF_CARDS, as
            // no turn card is known yet.
            const CardValue representative = isomorphism.isomorphismsInitialized()
                                                 ? isomorphism.getIsomorphicCard(chance.boardType(), dealt, turn)
                                                 : dealt;
            if (chance.boardType() == BoardCard::TURN) turn = dealt;
            path.push_back(dealt);
            node = chance.child(representative);
        }
    }
    return path;
}

TEST(NodeResults, BelowAnIsomorphicCardRecordsEqualThoseOfAFullBuild) {
    using A = PostFlopActionsEnum;
    const StreetOptions checksOnly{};
    const IsomorphicCase cases[] = {
        // Clubs and diamonds are interchangeable; the 9d turn is solved as the 9c, where a hand's
        // flush draw belongs to its suit-swapped twin.
        {"turn 9d stands for 9c",
         {cards({"Kc", "Kd", "5s"}), checksOnly, kBetOrCheck, kBetOrCheck,
          classRange({{_AQs, 1}, {_76s, 0.8f}, {_AA, 1}, {_55, 0.5f}, {_QJ, 1}}),
          classRange({{_JTs, 1}, {_KQs, 1}, {_99, 1}, {_A5s, 0.6f}, {_T9, 1}})},
         {{A::CHECK, A::CHECK, "9d"},
          {A::CHECK, A::CHECK, "9d", A::BET},
          {A::CHECK, A::CHECK, "9d", A::BET, A::CALL, "2h"},
          {A::CHECK, A::CHECK, "9d", A::CHECK, A::BET, A::CALL, "Qc", A::CHECK}}},
        // Three empty suits on a monotone flop: after the 9h turn (solved as the 9c) a club river
        // is solved as a diamond, so both swap lists apply.
        {"turn 9h, river 4c",
         {cards({"Ks", "7s", "2s"}), checksOnly, kBetOrCheck, kBetOrCheck,
          classRange({{_AQs, 1}, {_99, 1}, {_44, 1}, {_KQ, 0.5f}}),
          classRange({{_JTs, 1}, {_AK, 1}, {_99, 0.4f}, {_87s, 1}})},
         {{A::CHECK, A::CHECK, "9h", A::BET, A::CALL, "4c"},
          {A::CHECK, A::CHECK, "9h", A::CHECK, A::CHECK, "4c", A::BET},
          {A::CHECK, A::CHECK, "9h", A::BET}}},
    };
    // Both builds train for the same number of iterations. The test is that they agree with each
    // other, not that either has converged, so a few iterations will do.
    constexpr std::uint64_t kIterations = 4;
    for (const IsomorphicCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Record>> isomorphic;
        std::vector<std::vector<std::uint64_t>> paths;
        {
            BuiltSpot spot(makeState(c.spot), /*useIsomorphism=*/true);
            ASSERT_TRUE(spot.isomorphism().isomorphismsInitialized());
            spot.train(kIterations);
            for (const auto& steps : c.paths) {
                paths.push_back(resolve(spot.root(), spot.isomorphism(), steps));
                const NodeQueryResult r = queryNodeResults(spot.view(), paths.back());
                ASSERT_EQ(r.answer.kind, NodeType::PLAYER_ACTION);
                isomorphic.push_back(records(r, spot.lookUps()));
            }
        }
        BuiltSpot full(makeState(c.spot), /*useIsomorphism=*/false);
        full.train(kIterations);
        for (std::size_t p = 0; p < paths.size(); ++p) {
            SCOPED_TRACE("path " + std::to_string(p));
            // The paths were resolved on the isomorphic tree. They fit here because they hold real
            // cards, and action positions that both trees must share.
            const NodeQueryResult r = queryNodeResults(full.view(), paths[p]);
            const auto expected = records(r, full.lookUps());
            int differing = 0;
            for (int k = 0; k < kNumCombinations; ++k) {
                const Record& a = isomorphic[p][k];
                const Record& b = expected[k];
                // The sizes are compared first because std::equal with three iterators reads as
                // many entries from b as a has. In closeValue the full build's figure must stay
                // second.
                const bool same = a.strategy.size() == b.strategy.size() &&
                                  std::equal(a.strategy.begin(), a.strategy.end(), b.strategy.begin(),
                                             [](float x, float y) { return std::fabs(x - y) < 2e-4f; }) &&
                                  closeValue(a.ev, b.ev) && a.actionEvs.size() == b.actionEvs.size() &&
                                  std::equal(a.actionEvs.begin(), a.actionEvs.end(), b.actionEvs.begin(), closeValue) &&
                                  closeValue(a.otherEv, b.otherEv) &&
                                  std::fabs(a.otherMatchup - b.otherMatchup) <= 1e-4 * std::max(1.0, b.otherMatchup) &&
                                  std::fabs(a.equity - b.equity) < 1e-4f &&
                                  std::fabs(a.weight - b.weight) <= 1e-4 * std::max(1.0, b.weight) &&
                                  a.madeHands == b.madeHands;
                // The increment runs for each combination that differs, so the count stays right
                // while just the first five are printed.
                if (!same && ++differing <= 5) {
                    ADD_FAILURE() << "combination " << k << ": weight " << a.weight << " vs " << b.weight << ", ev "
                                  << a.ev << " vs " << b.ev << ", equity " << a.equity << " vs " << b.equity
                                  << ", other's ev " << a.otherEv << " vs " << b.otherEv;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
}  // namespace Kestrune
