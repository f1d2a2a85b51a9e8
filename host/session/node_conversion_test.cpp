#include "host/session/node_conversion.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::Host {
namespace {

// An engine result made by hand: the combinations given are in the acting player's hand list,
// the opponent's in the other player's.
class FakeResult {
public:
    // Input for one combination in the acting player's list. strategy holds one frequency per
    // action. In the sample each ev is the mix of the action EVs, for example 0.25 * 4 + 0.75 * 12
    // = 10.
    struct Combo {
        std::vector<double> strategy;
        double ev, eq, eqr;
        double weight;
        std::vector<MadeHandCategory> madeHands;
        double matchup = 0;
        std::vector<double> actionEvs = {};  // one per action; the action's eq is the hand's
    };
    // The other player's records need neither frequencies nor made hands nor action values, so
    // only the figures and the two weights are given.
    struct OpponentCombo {
        double ev, eq, eqr;
        double weight;
        double matchup;
    };

    // The map keys are canonical indices and index the 1326 records directly, so they must lie in
    // 0..1325. bets must have an entry for each of kinds, because the action count is taken from
    // kinds alone. A combination missing from the map keeps its value-initialised record, which is
    // how a hand outside the list is represented.
    FakeResult(std::int64_t player, std::vector<std::int64_t> kinds, std::vector<std::int64_t> bets,
               const std::map<int, Combo>& combos, const std::map<int, OpponentCombo>& opponent = {},
               std::uint64_t eqrPot = 100)
        : m_kinds(std::move(kinds)),
          m_bets(std::move(bets)),
          m_records(kNumCombinations),
          m_opponent(kNumCombinations) {
        for (const auto& [c, combo] : combos) {
            // References and element addresses in a std::map survive later insertions, so the
            // pointers stored in the record below stay valid while further combinations are added.
            Storage& s = m_storage[c];
            s.strategy = combo.strategy;
            s.values = {combo.ev, combo.eq, combo.eqr};
            s.madeHands.fill(false);
            for (const MadeHandCategory k : combo.madeHands) s.madeHands[static_cast<int>(k)] = true;
            for (std::size_t a = 0; a < combo.actionEvs.size(); ++a) {
                const double ev = combo.actionEvs[a];
                // Action values lie flat, three doubles per action in the order ev, eq, eqr. With
                // ev 12, eq 0.6 and a pot of 100 the eqr is 12 / 60 = 0.2; zero equity gives 0
                // instead of a division by zero.
                s.actionValues.insert(s.actionValues.end(),
                                      {ev, combo.eq, combo.eq > 0 ? ev / (combo.eq * eqrPot) : 0});
            }
            // The record only points into s, so strategy and actionValues must be filled
            // completely before this: a later push could reallocate them. A combination without
            // action EVs gets a null pointer and length 0.
            m_records[c] = {s.strategy.data(),
                            s.strategy.size(),
                            s.values.data(),
                            3,
                            s.madeHands.data(),
                            kNumMadeHandCategories,
                            combo.weight,
                            combo.matchup,
                            s.actionValues.empty() ? nullptr : s.actionValues.data(),
                            s.actionValues.size()};
        }
        for (const auto& [c, combo] : opponent) {
            std::array<double, 3>& values = m_opponentValues[c];
            values = {combo.ev, combo.eq, combo.eqr};
            m_opponent[c] = {nullptr, 0, values.data(), 3, nullptr, 0, combo.weight, combo.matchup, nullptr, 0};
        }
        // From here on the vectors must not be resized, since the result keeps their data
        // pointers.
        m_result.handResults = m_records.data();
        m_result.handResultCount = kNumCombinations;
        m_result.actionKinds = m_kinds.data();
        m_result.betAmounts = m_bets.data();
        m_result.actionCount = m_kinds.size();
        m_result.player = player;
        // The pot differs from the EQR pot, so a conversion that mixed the two up would show in
        // the figures.
        m_result.pot = eqrPot + 30;
        m_result.eqrPot = eqrPot;
        // Without opponent combinations the pointer stays null and the count 0, which the
        // converter must turn into an empty opponent block.
        if (!opponent.empty()) {
            m_result.opponentResults = m_opponent.data();
            m_result.opponentResultCount = kNumCombinations;
        }
    }
    // Valid only as long as this object lives. A copy of the object would carry pointers into the
    // buffers of its source, so pass it by reference.
    const AllHandsResultsVec_C& result() const { return m_result; }

private:
    struct Storage {
        std::vector<double> strategy;
        std::array<double, 3> values;
        std::array<bool, kNumMadeHandCategories> madeHands;
        std::vector<double> actionValues;
    };
    std::vector<std::int64_t> m_kinds, m_bets;
    std::vector<HandResult_C> m_records;
    std::vector<HandResult_C> m_opponent;
    std::map<int, Storage> m_storage;
    std::map<int, std::array<double, 3>> m_opponentValues;
    AllHandsResultsVec_C m_result{};
};

// The 13 pair classes come first with 6 combinations each, hence 13 * 6 = 78 for the first AKs
// combination.
constexpr int kAKs = 13;  // class of canonical indices 78..81
// The combinations of a class are contiguous in the canonical order, so first(cls) + k is its k-th
// one, counted from 0.
int first(int cls) { return getPrevNumOfCanonicalHandsFromIsoHand(static_cast<IsomorphicHands>(cls)); }

using C = MadeHandCategory;

// Four AKs combinations: two playing, one in the list with no strategy weight (blocked), one
// outside the list; one AA combination at low reach. Matchup weights are not proportional to
// reach weights (card removal leaves each combination a different share of the opponent's range),
// so a figure weighted by reach differs from one weighted by matchup.
FakeResult sample() {
    const int aks = first(kAKs);
    // The eqr values given here do not follow from ev and eq: the first hand has 1.2, while 10 /
    // (0.6 * 100) is about 0.17. An aggregate that averaged them instead of dividing EV by equity
    // would therefore miss the expected value.
    return FakeResult(
        1, {1, 3}, {0, 50},
        {{aks + 0, {{0.25, 0.75}, 10, 0.6, 1.2, 0.5, {C::highCard, C::aceHigh}, 1.5, {4, 12}}},
         {aks + 1, {{1.0, 0.0}, 4, 0.4, 0.8, 0.1, {C::highCard, C::aceHigh, C::flopFlushDraw}, 0.5, {4, 1}}},
         {aks + 2, {{0.0, 0.0}, 0, 0, 0, 0, {C::highCard}}},
         {first(0), {{0.5, 0.5}, 20, 0.9, 1.0, 0.2, {C::pair, C::overPair}, 0.4, {16, 24}}}});
}

// The EQR of aggregated EV and equity in the sample's EQR pot.
double eqrOf(double ev, double eq) { return ev / (eq * 100); }

TEST(ConvertAllHandsResult, CombinationsOutsideTheHandListAreListedEmptyAndCountNowhere) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    ASSERT_EQ(node.canonicalRange.size(), 1326u);
    EXPECT_EQ(node.player, 1);
    EXPECT_EQ(node.playerString, "IP");
    const JsHand& outside = node.canonicalRange[first(kAKs) + 3];
    // The index is filled in even for a hand outside the list, so position and canonicalHandIndex
    // agree throughout the range. The class stays unset on combination rows; class rows do the
    // reverse.
    EXPECT_EQ(outside.canonicalHandIndex, first(kAKs) + 3);
    EXPECT_FALSE(outside.isomorphicHand.has_value());
    EXPECT_EQ(outside.weight, 0);
    EXPECT_TRUE(outside.strategies.empty());
    EXPECT_EQ(outside.equities, JsEquities{});
    EXPECT_FALSE(outside.active);
    // This hand has a record with two frequencies, both 0. It is listed with its strategies,
    // unlike the hand outside the list, yet is just as inactive.
    const JsHand& blocked = node.canonicalRange[first(kAKs) + 2];
    EXPECT_EQ(blocked.strategies.size(), 2u);
    EXPECT_FALSE(blocked.active) << "no action frequency above 0";
    EXPECT_TRUE(node.canonicalRange[first(kAKs)].active);

    // A class with no combination in the list.
    const JsHand& kk = node.isomorphicRange[1];
    EXPECT_EQ(kk.isomorphicHand, 1);
    EXPECT_FALSE(kk.canonicalHandIndex.has_value());
    EXPECT_FALSE(kk.active);
    EXPECT_TRUE(kk.strategies.empty());
    EXPECT_EQ(kk.weight, 0);
}

TEST(ConvertAllHandsResult, ACombinationCarriesTheValuesOfItsActions) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    const JsHand& hand = node.canonicalRange[first(kAKs)];
    EXPECT_DOUBLE_EQ(hand.matchupWeight, 1.5);
    ASSERT_EQ(hand.strategies.size(), 2u);
    // The expected eqr is the same expression the fixture stores, 12 / (0.6 * 100), so a direct
    // comparison is enough.
    EXPECT_EQ(hand.strategies[1], (JsStrategy{0.75, {12, 0.6, eqrOf(12, 0.6)}}));
    EXPECT_EQ(node.pot, 130u);
}

TEST(ConvertAllHandsResult, ClassesAverageFrequenciesAndAggregateValuesByMatchupWeight) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    ASSERT_EQ(node.isomorphicRange.size(), 169u);
    const JsHand& aks = node.isomorphicRange[kAKs];
    EXPECT_TRUE(aks.active);
    ASSERT_EQ(aks.strategies.size(), 2u);
    // Frequencies and reach weight: the two playing combinations only, each counting once.
    EXPECT_DOUBLE_EQ(aks.strategies[0].weight, (0.25 + 1.0) / 2);
    // A plain mean over the two active combinations, 0.375 here. Counting the blocked one would
    // divide by 3, and weighting by reach would give 0.625.
    EXPECT_DOUBLE_EQ(aks.strategies[1].weight, (0.75 + 0.0) / 2);
    EXPECT_DOUBLE_EQ(aks.weight, (0.5 + 0.1) / 2);
    // Matchup weights are summed over the class, whereas the reach weight above is averaged.
    EXPECT_DOUBLE_EQ(aks.matchupWeight, 1.5 + 0.5);
    // Values: each combination by its matchup weight; EQR of the aggregates.
    const double ev = (1.5 * 10 + 0.5 * 4) / 2.0;
    // The results are ev = 17 / 2 = 8.5, eq = 1.1 / 2 = 0.55 and eqr = 8.5 / 55, about 0.155.
    // Weighting by reach would give an ev of 5.4 / 0.6 = 9.
    const double eq = (1.5 * 0.6 + 0.5 * 0.4) / 2.0;
    EXPECT_DOUBLE_EQ(aks.equities.ev, ev);
    EXPECT_DOUBLE_EQ(aks.equities.eq, eq);
    EXPECT_DOUBLE_EQ(aks.equities.eqr, eqrOf(ev, eq));
    // The second combination never bets, yet its bet EV of 1 counts with its full matchup weight:
    // action values are not scaled by action frequency. The result is 18.5 / 2 = 9.25.
    const double betEv = (1.5 * 12 + 0.5 * 1) / 2.0;
    EXPECT_DOUBLE_EQ(aks.strategies[1].equities.ev, betEv);
    EXPECT_DOUBLE_EQ(aks.strategies[1].equities.eq, eq);
    EXPECT_DOUBLE_EQ(aks.strategies[1].equities.eqr, eqrOf(betEv, eq));
}

TEST(ConvertAllHandsResult, NodeFiguresAreTheRangesActionFrequenciesAndMatchupWeightedValues) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    const double combos = 0.5 + 0.1 + 0.0 + 0.2;
    EXPECT_DOUBLE_EQ(node.combos, combos);
    ASSERT_EQ(node.actions.size(), 2u);
    EXPECT_EQ(node.actions[1].action, 3);
    EXPECT_EQ(node.actions[1].bet, 50u);
    // Checking takes 0.125 + 0.1 + 0.1 = 0.325 and betting 0.375 + 0.1 = 0.475, together the whole
    // reach of 0.8.
    EXPECT_DOUBLE_EQ(node.actions[0].combos, 0.25 * 0.5 + 1.0 * 0.1 + 0.5 * 0.2);
    EXPECT_DOUBLE_EQ(node.actions[1].combos, 0.75 * 0.5 + 0.5 * 0.2);
    ASSERT_EQ(node.strategies.size(), 2u);
    // Weighted by reach, so that frequency x combos is the action's combos and the frequencies
    // sum to 1 even with a blocked combination in the list.
    for (std::size_t a = 0; a < 2; ++a) EXPECT_DOUBLE_EQ(node.strategies[a].weight * combos, node.actions[a].combos);
    EXPECT_DOUBLE_EQ(node.strategies[0].weight + node.strategies[1].weight, 1.0);
    const double matchup = 1.5 + 0.5 + 0.4;
    const double ev = (1.5 * 10 + 0.5 * 4 + 0.4 * 20) / matchup;
    const double eq = (1.5 * 0.6 + 0.5 * 0.4 + 0.4 * 0.9) / matchup;
    EXPECT_DOUBLE_EQ(node.equities.ev, ev);
    EXPECT_DOUBLE_EQ(node.equities.eqr, eqrOf(ev, eq));
    // Each hand's check EV by its matchup weight, 14.4 / 2.4 = 6, again regardless of how often
    // the hand checks.
    EXPECT_DOUBLE_EQ(node.strategies[0].equities.ev, (1.5 * 4 + 0.5 * 4 + 0.4 * 16) / matchup);
    EXPECT_EQ(node.stack, 0);
}

TEST(ConvertAllHandsResult, MadeHandsAreReachSharesWithMatchupWeightedValues) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    const double total = 0.8;  // the whole reach is below one combination

    const JsMadeHand& aceHigh = node.madeHands[static_cast<int>(C::aceHigh)];
    EXPECT_DOUBLE_EQ(aceHigh.combos, 0.6);
    // 0.6 / 0.8 = 0.75. A divisor held at 1 or more would give 0.6, which is why a total below one
    // combination matters here.
    EXPECT_DOUBLE_EQ(aceHigh.weight, 0.6 / total);
    ASSERT_EQ(aceHigh.strategies.size(), 2u);
    // Categories weight frequencies by reach: 0.225 / 0.6 = 0.375. The AKs class holds the same
    // two active hands but shows 0.625, because classes take the plain mean.
    EXPECT_DOUBLE_EQ(aceHigh.strategies[0].weight, (0.25 * 0.5 + 1.0 * 0.1) / 0.6);
    EXPECT_DOUBLE_EQ(aceHigh.strategies[0].weight + aceHigh.strategies[1].weight, 1.0);
    EXPECT_DOUBLE_EQ(aceHigh.equities.eq, (1.5 * 0.6 + 0.5 * 0.4) / 2.0);
    EXPECT_DOUBLE_EQ(aceHigh.strategies[0].equities.ev, 4);

    // highCard also flags the blocked combination, which is not active and counts nowhere.
    EXPECT_DOUBLE_EQ(node.madeHands[static_cast<int>(C::highCard)].combos, 0.6);
    const JsMadeHand& draw = node.madeHands[static_cast<int>(C::flopFlushDraw)];
    EXPECT_DOUBLE_EQ(draw.weight, 0.1 / total);
    // Even a category with a single hand recomputes its eqr, 4 / (0.4 * 100) = 0.1, instead of
    // passing on the 0.8 stored with the hand.
    EXPECT_EQ(draw.equities, (JsEquities{4, 0.4, eqrOf(4, 0.4)}));
    const JsMadeHand& none = node.madeHands[static_cast<int>(C::royalFlush)];
    // Equality with a default record also rules out NaN from dividing by a weight of zero, since
    // NaN compares unequal to everything.
    EXPECT_EQ(none, JsMadeHand{});
}

// A hand with almost no equity has an enormous EQR of its own; averaging the ratios let it blow
// up a whole category's (a pair category once showed 612 %). Every aggregate divides the
// aggregated EV by the aggregated equity instead.
TEST(ConvertAllHandsResult, AHandWithAlmostNoEquityDoesNotSwampAnAggregateEqr) {
    constexpr std::uint64_t kPot = 25;
    const int aa = first(0);
    // Two pair combinations: one that realises 40 % of its equity and one with 0.08 % equity
    // whose own EQR is 2000 %.
    const FakeResult fake(0, {1, 3}, {0, 10},
                          {{aa + 0, {{1.0, 0.0}, 2.0, 0.2, 2.0 / (0.2 * kPot), 1.0, {C::pair}, 1.0, {2.0, 1.0}}},
                           {aa + 1, {{1.0, 0.0}, 0.4, 0.0008, 0.4 / (0.0008 * kPot), 1.0, {C::pair}, 0.5, {0.4, 0.1}}}},
                          {}, kPot);
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    // ev is 2.2 / 1.5, about 1.47, and eq 0.2004 / 1.5, about 0.134, giving an eqr near 0.44.
    // Averaging the hands' own ratios of 0.4 and 20 by matchup weight would give about 6.9.
    const double ev = (1.0 * 2.0 + 0.5 * 0.4) / 1.5;
    const double eq = (1.0 * 0.2 + 0.5 * 0.0008) / 1.5;
    const double eqr = ev / (eq * kPot);
    ASSERT_LT(eqr, 0.5);
    const double checkEv = ev;  // both combinations check
    // Both hands are the whole range, share the AA class and carry the pair flag, so the three
    // aggregates must agree on one set of figures. at(0) throws if a strategy list is empty, where
    // plain indexing would be undefined.
    const struct {
        const char* name;
        JsEquities figures;
        JsEquities check;
    } rows[] = {
        {"pair category", node.madeHands[static_cast<int>(C::pair)].equities,
         node.madeHands[static_cast<int>(C::pair)].strategies.at(0).equities},
        {"AA class", node.isomorphicRange[0].equities, node.isomorphicRange[0].strategies.at(0).equities},
        {"node", node.equities, node.strategies.at(0).equities},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.figures.ev, ev);
        EXPECT_DOUBLE_EQ(row.figures.eq, eq);
        EXPECT_DOUBLE_EQ(row.figures.eqr, eqr);
        EXPECT_DOUBLE_EQ(row.check.eqr, checkEv / (eq * kPot));
    }
}

TEST(ConvertAllHandsResult, TheOpponentBlockHoldsTheOtherPlayersRangeAtTheNode) {
    const int qq = first(2);
    const FakeResult fake(0, {1, 3}, {0, 50}, {{first(0), {{1.0, 0.0}, 20, 0.9, 1.0, 0.2, {C::pair}, 0.4, {20, 15}}}},
                          {{qq + 0, {30, 0.5, 0.6, 0.8, 2.0}},
                           {qq + 1, {10, 0.25, 0.4, 0.2, 0.2}},
                           {qq + 2, {0, 0, 0, 0.3, 0.0}}});  // reached but meets no opponent hand
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    const JsOpponent& opponent = node.opponent;
    EXPECT_EQ(opponent.player, 1);
    EXPECT_EQ(opponent.playerString, "IP");
    ASSERT_EQ(opponent.canonicalRange.size(), 1326u);
    ASSERT_EQ(opponent.isomorphicRange.size(), 169u);
    const JsHand& queen = opponent.canonicalRange[qq];
    EXPECT_EQ(queen.weight, 0.8);
    EXPECT_EQ(queen.matchupWeight, 2.0);
    EXPECT_TRUE(queen.strategies.empty());
    EXPECT_EQ(queen.equities, (JsEquities{30, 0.5, 0.6}));
    EXPECT_TRUE(queen.active);
    // Opponent hands have no action frequencies to judge by; this one has a reach of 0.3 but a
    // matchup weight of 0, and that makes it inactive.
    EXPECT_FALSE(opponent.canonicalRange[qq + 2].active) << "not in play";
    // The range's reach still includes the inactive hand, giving 1.3, while the class average
    // further down leaves it out: (0.8 + 0.2) / 2 = 0.5.
    EXPECT_DOUBLE_EQ(opponent.combos, 0.8 + 0.2 + 0.3);
    const double ev = (2.0 * 30 + 0.2 * 10) / 2.2;
    const double eq = (2.0 * 0.5 + 0.2 * 0.25) / 2.2;
    EXPECT_EQ(opponent.equities, (JsEquities{ev, eq, eqrOf(ev, eq)}));
    const JsHand& queens = opponent.isomorphicRange[2];
    EXPECT_TRUE(queens.active);
    EXPECT_TRUE(queens.strategies.empty());
    EXPECT_DOUBLE_EQ(queens.matchupWeight, 2.2);
    EXPECT_DOUBLE_EQ(queens.weight, (0.8 + 0.2) / 2);
    // The queens are the only opponent hands in play, so class and range aggregate the same two
    // combinations.
    EXPECT_EQ(queens.equities, opponent.equities);

    // IP acting: the opponent is OOP; without its records the block is empty.
    const FakeResult ipActs(1, {1}, {0}, {{first(0), {{1.0}, 1, 0.5, 0.02, 1.0, {}, 1.0, {1}}}});
    // Binding the reference to a member of the returned temporary extends the life of the whole
    // node to the end of the scope.
    const JsOpponent& none = convert_C_all_hands_result_to_Js_node(ipActs.result()).opponent;
    EXPECT_EQ(none.player, 0);
    EXPECT_EQ(none.playerString, "OOP");
    EXPECT_TRUE(none.canonicalRange.empty());
    EXPECT_EQ(none.combos, 0);
}

TEST(ConvertAllHandsResult, NoHandResultsGiveAnEmptyNodeWithItsActions) {
    std::vector<std::int64_t> kinds = {1, 3};
    std::vector<std::int64_t> bets = {0, 10};
    // Value-initialised, so the record pointers are null, the counts 0 and the player 0, which the
    // node shows as OOP.
    AllHandsResultsVec_C empty{};
    empty.actionKinds = kinds.data();
    empty.betAmounts = bets.data();
    empty.actionCount = 2;
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(empty);
    EXPECT_EQ(node.playerString, "OOP");
    EXPECT_TRUE(node.canonicalRange.empty());
    EXPECT_TRUE(node.isomorphicRange.empty());
    // The node-wide frequencies need hands to average over and are left out, while the actions
    // come straight from the kinds and bet arrays.
    EXPECT_TRUE(node.strategies.empty());
    EXPECT_EQ(node.combos, 0);
    EXPECT_EQ(node.actions.size(), 2u);
    for (const JsMadeHand& m : node.madeHands) EXPECT_EQ(m, JsMadeHand{});
}

// ordered_json iterates in insertion order, so the result shows the order in which the keys were
// written; plain json would sort them. j must be an object, as array elements have no key.
std::vector<std::string> keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(JsGameNodeJson, KeysInTheirFixedOrder) {
    const FakeResult fake = sample();
    const nlohmann::ordered_json j = toJson(JsGameNode{convert_C_all_hands_result_to_Js_node(fake.result())});
    ASSERT_EQ(keys(j), std::vector<std::string>{"playerAction"});
    const auto& body = j["playerAction"];
    EXPECT_EQ(keys(body), (std::vector<std::string>{"kind", "player", "playerString", "isomorphicRange",
                                                    "canonicalRange", "actions", "strategies", "equities", "madeHands",
                                                    "combos", "stack", "pot", "opponent", "locked"}));
    EXPECT_EQ(keys(body["opponent"]), (std::vector<std::string>{"player", "playerString", "canonicalRange",
                                                                "isomorphicRange", "equities", "combos"}));
    EXPECT_EQ(body["kind"], 0);
    const auto& hand = body["canonicalRange"][first(kAKs)];
    EXPECT_EQ(keys(hand), (std::vector<std::string>{"isomorphicHand", "canonicalHandIndex", "weight", "matchupWeight",
                                                    "strategies", "equities", "active"}));
    EXPECT_TRUE(hand["isomorphicHand"].is_null());
    EXPECT_EQ(hand["canonicalHandIndex"], first(kAKs));
    EXPECT_EQ(keys(hand["strategies"][0]), (std::vector<std::string>{"weight", "equities"}));
    EXPECT_EQ(keys(hand["equities"]), (std::vector<std::string>{"ev", "eq", "eqr"}));
    EXPECT_EQ(keys(body["actions"][0]), (std::vector<std::string>{"action", "bet", "combos"}));
    const std::vector<std::string> categories(kMadeHandCategoryNames.begin(), kMadeHandCategoryNames.end());
    EXPECT_EQ(keys(body["madeHands"]), categories);
    EXPECT_EQ(keys(body["madeHands"]["royalFlush"]), (std::vector<std::string>{"weight", "combos", "strategies", "equities"}));

    EXPECT_EQ(toJson(JsGameNode{JsChanceNode{}}).dump(), R"({"chance":{"kind":1}})");
    EXPECT_EQ(toJson(JsGameNode{JsTerminalNode{}}).dump(), R"({"terminal":{"kind":2}})");
}

}  // namespace
}  // namespace Kestrune::Host
