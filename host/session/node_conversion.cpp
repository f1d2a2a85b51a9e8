#include "host/session/node_conversion.h"

#include <algorithm>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::Host {
namespace {

bool hasHandResults(const AllHandsResultsVec_C& result) {
    return result.handResults != nullptr && result.handResultCount == static_cast<std::uint64_t>(kNumCombinations);
}

JsHand combination(int c, const HandResult_C& record) {
    JsHand hand;
    hand.canonicalHandIndex = static_cast<std::uint16_t>(c);
    hand.weight = record.weight;
    for (std::uint64_t a = 0; record.strategy != nullptr && a < record.strategyCount; ++a) {
        hand.strategies.push_back({record.strategy[a], {}});
        hand.active = hand.active || record.strategy[a] > 0;
    }
    if (record.values != nullptr && record.valueCount >= 3) {
        hand.equities = {record.values[0], record.values[1], record.values[2]};
    }
    return hand;
}

// Adds `scale` x each figure of `from` to `to`, growing `to` to the number of actions of `from`
// when it is empty.
void accumulate(std::vector<JsStrategy>& to, const std::vector<JsStrategy>& from, double scale) {
    if (to.empty()) to.resize(from.size());
    for (std::size_t a = 0; a < std::min(to.size(), from.size()); ++a) {
        to[a].weight += from[a].weight * scale;
        to[a].equities.ev += from[a].equities.ev * scale;
        to[a].equities.eq += from[a].equities.eq * scale;
        to[a].equities.eqr += from[a].equities.eqr * scale;
    }
}

void accumulate(JsEquities& to, const JsEquities& from, double scale) {
    to.ev += from.ev * scale;
    to.eq += from.eq * scale;
    to.eqr += from.eqr * scale;
}

void divide(std::vector<JsStrategy>& strategies, JsEquities& equities, double by) {
    const double factor = by > 0 ? 1.0 / by : 0.0;
    for (JsStrategy& s : strategies) {
        s.weight *= factor;
        s.equities = {s.equities.ev * factor, s.equities.eq * factor, s.equities.eqr * factor};
    }
    equities = {equities.ev * factor, equities.eq * factor, equities.eqr * factor};
}

// A class: plain averages over its active combinations.
JsHand startingHandClass(int k, const std::vector<JsHand>& canonicalRange) {
    JsHand out;
    out.isomorphicHand = static_cast<std::uint8_t>(k);
    const auto cls = static_cast<IsomorphicHands>(k);
    const int first = getPrevNumOfCanonicalHandsFromIsoHand(cls);
    int active = 0;
    for (int c = first; c < first + combinationsInClass(cls); ++c) {
        const JsHand& hand = canonicalRange[static_cast<std::size_t>(c)];
        if (!hand.active) continue;
        ++active;
        accumulate(out.strategies, hand.strategies, 1.0);
        accumulate(out.equities, hand.equities, 1.0);
        out.weight += hand.weight;
    }
    out.active = active > 0;
    divide(out.strategies, out.equities, active);
    out.weight = active > 0 ? out.weight / active : 0.0;
    return out;
}

}  // namespace

JsMadeHand build_made_hands_from_canonical(int category, const std::vector<JsHand>& canonicalRange,
                                           const AllHandsResultsVec_C& result) {
    JsMadeHand out;
    if (!hasHandResults(result) || canonicalRange.size() != static_cast<std::size_t>(kNumCombinations)) return out;
    double total = 0;
    for (const JsHand& hand : canonicalRange) total += hand.weight;
    for (int c = 0; c < kNumCombinations; ++c) {
        const JsHand& hand = canonicalRange[static_cast<std::size_t>(c)];
        const HandResult_C& record = result.handResults[c];
        const bool flagged = record.madeHands != nullptr && category >= 0 &&
                             static_cast<std::uint64_t>(category) < record.madeHandCount && record.madeHands[category];
        if (!hand.active || !flagged) continue;
        out.combos += hand.weight;
        accumulate(out.strategies, hand.strategies, hand.weight);
        accumulate(out.equities, hand.equities, hand.weight);
    }
    divide(out.strategies, out.equities, out.combos);
    out.weight = total > 0 ? out.combos / total : 0.0;
    return out;
}

JsPlayerActionNode convert_C_all_hands_result_to_Js_node(const AllHandsResultsVec_C& result) {
    JsPlayerActionNode node;
    node.player = result.player;
    node.playerString = result.player != 0 ? "IP" : "OOP";

    if (hasHandResults(result)) {
        node.canonicalRange.reserve(kNumCombinations);
        for (int c = 0; c < kNumCombinations; ++c) node.canonicalRange.push_back(combination(c, result.handResults[c]));
        node.isomorphicRange.reserve(kNumIsomorphicHands);
        for (int k = 0; k < kNumIsomorphicHands; ++k) node.isomorphicRange.push_back(startingHandClass(k, node.canonicalRange));
        // Action frequencies of the whole range: each combination counts with its reach weight.
        for (const JsHand& hand : node.canonicalRange) {
            if (hand.strategies.empty()) continue;
            node.combos += hand.weight;
            accumulate(node.strategies, hand.strategies, hand.weight);
            accumulate(node.equities, hand.equities, hand.weight);
        }
        divide(node.strategies, node.equities, node.combos);
        for (int k = 0; k < kNumMadeHandCategories; ++k) {
            node.madeHands[k] = build_made_hands_from_canonical(k, node.canonicalRange, result);
        }
    }

    for (std::uint64_t a = 0; a < result.actionCount && result.actionKinds != nullptr && result.betAmounts != nullptr;
         ++a) {
        JsAction action;
        action.action = static_cast<std::uint8_t>(result.actionKinds[a]);
        action.bet = static_cast<std::uint64_t>(result.betAmounts[a]);
        for (const JsHand& hand : node.canonicalRange) {
            if (a < hand.strategies.size()) action.combos += hand.strategies[a].weight * hand.weight;
        }
        node.actions.push_back(action);
    }
    return node;
}

}  // namespace Kestrune::Host
