#include "host/session/node_conversion.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::Host {
namespace {

// An engine result made by hand: the combinations given are in the player's hand list.
class FakeResult {
public:
    struct Combo {
        std::vector<double> strategy;
        double ev, eq, eqr;
        double weight;
        std::vector<MadeHandCategory> madeHands;
    };

    FakeResult(std::int64_t player, std::vector<std::int64_t> kinds, std::vector<std::int64_t> bets,
               const std::map<int, Combo>& combos)
        : m_kinds(std::move(kinds)), m_bets(std::move(bets)), m_records(kNumCombinations) {
        for (const auto& [c, combo] : combos) {
            Storage& s = m_storage[c];
            s.strategy = combo.strategy;
            s.values = {combo.ev, combo.eq, combo.eqr};
            s.madeHands.fill(false);
            for (const MadeHandCategory k : combo.madeHands) s.madeHands[static_cast<int>(k)] = true;
            m_records[c] = {s.strategy.data(), s.strategy.size(), s.values.data(), 3, s.madeHands.data(),
                            kNumMadeHandCategories, combo.weight};
        }
        m_result.handResults = m_records.data();
        m_result.handResultCount = kNumCombinations;
        m_result.actionKinds = m_kinds.data();
        m_result.betAmounts = m_bets.data();
        m_result.actionCount = m_kinds.size();
        m_result.player = player;
    }
    const AllHandsResultsVec_C& result() const { return m_result; }

private:
    struct Storage {
        std::vector<double> strategy;
        std::array<double, 3> values;
        std::array<bool, kNumMadeHandCategories> madeHands;
    };
    std::vector<std::int64_t> m_kinds, m_bets;
    std::vector<HandResult_C> m_records;
    std::map<int, Storage> m_storage;
    AllHandsResultsVec_C m_result{};
};

constexpr int kAKs = 13;  // class of canonical indices 78..81
int first(int cls) { return getPrevNumOfCanonicalHandsFromIsoHand(static_cast<IsomorphicHands>(cls)); }

using C = MadeHandCategory;

// Four AKs combinations: two playing, one in the list with no strategy weight (blocked), one
// outside the list; one AA combination at low reach.
FakeResult sample() {
    const int aks = first(kAKs);
    return FakeResult(1, {1, 3}, {0, 50},
                      {{aks + 0, {{0.25, 0.75}, 10, 0.6, 1.2, 0.5, {C::highCard, C::aceHigh}}},
                       {aks + 1, {{1.0, 0.0}, 4, 0.4, 0.8, 0.1, {C::highCard, C::aceHigh, C::flopFlushDraw}}},
                       {aks + 2, {{0.0, 0.0}, 0, 0, 0, 0, {C::highCard}}},
                       {first(0), {{0.5, 0.5}, 20, 0.9, 1.0, 0.2, {C::pair, C::overPair}}}});
}

TEST(ConvertAllHandsResult, CombinationsOutsideTheHandListAreListedEmptyAndCountNowhere) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    ASSERT_EQ(node.canonicalRange.size(), 1326u);
    EXPECT_EQ(node.player, 1);
    EXPECT_EQ(node.playerString, "IP");
    const JsHand& outside = node.canonicalRange[first(kAKs) + 3];
    EXPECT_EQ(outside.canonicalHandIndex, first(kAKs) + 3);
    EXPECT_FALSE(outside.isomorphicHand.has_value());
    EXPECT_EQ(outside.weight, 0);
    EXPECT_TRUE(outside.strategies.empty());
    EXPECT_EQ(outside.equities, JsEquities{});
    EXPECT_FALSE(outside.active);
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

TEST(ConvertAllHandsResult, ClassesAverageTheirActiveCombinations) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    ASSERT_EQ(node.isomorphicRange.size(), 169u);
    const JsHand& aks = node.isomorphicRange[kAKs];
    EXPECT_TRUE(aks.active);
    ASSERT_EQ(aks.strategies.size(), 2u);
    // The two playing combinations only, each counting once.
    EXPECT_DOUBLE_EQ(aks.strategies[0].weight, (0.25 + 1.0) / 2);
    EXPECT_DOUBLE_EQ(aks.strategies[1].weight, (0.75 + 0.0) / 2);
    EXPECT_DOUBLE_EQ(aks.weight, (0.5 + 0.1) / 2);
    EXPECT_DOUBLE_EQ(aks.equities.ev, (10 + 4) / 2.0);
    EXPECT_DOUBLE_EQ(aks.equities.eq, (0.6 + 0.4) / 2);
    EXPECT_DOUBLE_EQ(aks.equities.eqr, (1.2 + 0.8) / 2);
}

TEST(ConvertAllHandsResult, NodeFiguresAreTheRangesActionFrequencies) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    const double combos = 0.5 + 0.1 + 0.0 + 0.2;
    EXPECT_DOUBLE_EQ(node.combos, combos);
    ASSERT_EQ(node.actions.size(), 2u);
    EXPECT_EQ(node.actions[1].action, 3);
    EXPECT_EQ(node.actions[1].bet, 50u);
    EXPECT_DOUBLE_EQ(node.actions[0].combos, 0.25 * 0.5 + 1.0 * 0.1 + 0.5 * 0.2);
    EXPECT_DOUBLE_EQ(node.actions[1].combos, 0.75 * 0.5 + 0.5 * 0.2);
    ASSERT_EQ(node.strategies.size(), 2u);
    // Weighted by reach, so that frequency x combos is the action's combos and the frequencies
    // sum to 1 even with a blocked combination in the list.
    for (std::size_t a = 0; a < 2; ++a) EXPECT_DOUBLE_EQ(node.strategies[a].weight * combos, node.actions[a].combos);
    EXPECT_DOUBLE_EQ(node.strategies[0].weight + node.strategies[1].weight, 1.0);
    EXPECT_DOUBLE_EQ(node.equities.ev, (10 * 0.5 + 4 * 0.1 + 20 * 0.2) / combos);
    EXPECT_EQ(node.stack, 0);
}

TEST(ConvertAllHandsResult, MadeHandsAreSharesAndReachWeightedAveragesBelowOneCombo) {
    const FakeResult fake = sample();
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(fake.result());
    const double total = 0.8;  // the whole reach is below one combination

    const JsMadeHand& aceHigh = node.madeHands[static_cast<int>(C::aceHigh)];
    EXPECT_DOUBLE_EQ(aceHigh.combos, 0.6);
    EXPECT_DOUBLE_EQ(aceHigh.weight, 0.6 / total);
    ASSERT_EQ(aceHigh.strategies.size(), 2u);
    EXPECT_DOUBLE_EQ(aceHigh.strategies[0].weight, (0.25 * 0.5 + 1.0 * 0.1) / 0.6);
    EXPECT_DOUBLE_EQ(aceHigh.strategies[0].weight + aceHigh.strategies[1].weight, 1.0);
    EXPECT_DOUBLE_EQ(aceHigh.equities.eq, (0.6 * 0.5 + 0.4 * 0.1) / 0.6);

    // highCard also flags the blocked combination, which is not active and counts nowhere.
    EXPECT_DOUBLE_EQ(node.madeHands[static_cast<int>(C::highCard)].combos, 0.6);
    const JsMadeHand& draw = node.madeHands[static_cast<int>(C::flopFlushDraw)];
    EXPECT_DOUBLE_EQ(draw.weight, 0.1 / total);
    EXPECT_DOUBLE_EQ(draw.equities.ev, 4);
    const JsMadeHand& none = node.madeHands[static_cast<int>(C::royalFlush)];
    EXPECT_EQ(none, JsMadeHand{});
}

TEST(ConvertAllHandsResult, NoHandResultsGiveAnEmptyNodeWithItsActions) {
    std::vector<std::int64_t> kinds = {1, 3};
    std::vector<std::int64_t> bets = {0, 10};
    AllHandsResultsVec_C empty{};
    empty.actionKinds = kinds.data();
    empty.betAmounts = bets.data();
    empty.actionCount = 2;
    const JsPlayerActionNode node = convert_C_all_hands_result_to_Js_node(empty);
    EXPECT_EQ(node.playerString, "OOP");
    EXPECT_TRUE(node.canonicalRange.empty());
    EXPECT_TRUE(node.isomorphicRange.empty());
    EXPECT_TRUE(node.strategies.empty());
    EXPECT_EQ(node.combos, 0);
    EXPECT_EQ(node.actions.size(), 2u);
    for (const JsMadeHand& m : node.madeHands) EXPECT_EQ(m, JsMadeHand{});
}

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
    EXPECT_EQ(keys(body), (std::vector<std::string>{"kind", "player", "playerString", "isomorphicRange", "canonicalRange",
                                                    "actions", "strategies", "equities", "madeHands", "combos", "stack"}));
    EXPECT_EQ(body["kind"], 0);
    const auto& hand = body["canonicalRange"][first(kAKs)];
    EXPECT_EQ(keys(hand), (std::vector<std::string>{"isomorphicHand", "canonicalHandIndex", "weight", "strategies",
                                                    "equities", "active"}));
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
    EXPECT_EQ(toJson(JsUpdateHand{1.5, 3}).dump(), R"({"exploitability":1.5,"remainingTime":3.0})");
}

}  // namespace
}  // namespace Kestrune::Host
