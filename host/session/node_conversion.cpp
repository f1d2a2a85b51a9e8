#include "host/session/node_conversion.h"

#include <algorithm>

#include "engine/cards/canonical_hands.h"

namespace Kestrune::Host {
namespace {

constexpr std::uint64_t kValuesPerHand = 3;

bool hasRecords(const HandResult_C* records, std::uint64_t count) {
    return records != nullptr && count == static_cast<std::uint64_t>(kNumCombinations);
}

bool hasHandResults(const AllHandsResultsVec_C& result) {
    return hasRecords(result.handResults, result.handResultCount);
}

// One combination as the engine gave it. A record without strategies (the other player's) is
// active when it is in play.
JsHand combination(int c, const HandResult_C& record) {
    JsHand hand;
    hand.canonicalHandIndex = static_cast<std::uint16_t>(c);
    hand.weight = record.weight;
    hand.matchupWeight = record.matchupWeight;
    const bool actionValues =
        record.actionValues != nullptr && record.actionValueCount >= kValuesPerHand * record.strategyCount;
    for (std::uint64_t a = 0; record.strategy != nullptr && a < record.strategyCount; ++a) {
        JsStrategy strategy{record.strategy[a], {}};
        if (actionValues) {
            const double* v = record.actionValues + kValuesPerHand * a;
            strategy.equities = {v[0], v[1], v[2]};
        }
        hand.strategies.push_back(strategy);
        hand.active = hand.active || record.strategy[a] > 0;
    }
    if (record.strategy == nullptr) hand.active = record.matchupWeight > 0;
    hand.locked = record.locked;
    if (record.values != nullptr && record.valueCount >= kValuesPerHand) {
        hand.equities = {record.values[0], record.values[1], record.values[2]};
    }
    return hand;
}

// The values of a group of combinations: every EV and equity weighted by matchup weight (each
// combination counts as often as it meets the opponent's range, card removal included), and the
// EQR of the aggregates, EV / (equity x the node's EQR pot), never an average of the combinations'
// ratios (one combination with almost no equity would swamp it). The same for each action's
// values. Every aggregate figure of a node record comes from here.
class ValueAggregate {
public:
    void add(const JsHand& hand) {
        const double m = hand.matchupWeight;
        if (!(m > 0)) return;
        m_matchup += m;
        m_ev += m * hand.equities.ev;
        m_eq += m * hand.equities.eq;
        if (m_actionEv.size() < hand.strategies.size()) m_actionEv.resize(hand.strategies.size());
        for (std::size_t a = 0; a < hand.strategies.size(); ++a) m_actionEv[a] += m * hand.strategies[a].equities.ev;
    }

    double matchupWeight() const { return m_matchup; }

    JsEquities equities(double eqrPot) const { return aggregate(m_ev, eqrPot); }

    // Sets the values of each action of strategies (one per action) from this group.
    void fill(std::vector<JsStrategy>& strategies, double eqrPot) const {
        for (std::size_t a = 0; a < strategies.size(); ++a) {
            strategies[a].equities = aggregate(a < m_actionEv.size() ? m_actionEv[a] : 0.0, eqrPot);
        }
    }

private:
    JsEquities aggregate(double evSum, double eqrPot) const {
        if (!(m_matchup > 0)) return {};
        const double ev = evSum / m_matchup;
        const double eq = m_eq / m_matchup;
        const double share = eq * eqrPot;
        return {ev, eq, share > 0 ? ev / share : 0.0};
    }

    double m_matchup = 0;
    double m_ev = 0;
    double m_eq = 0;
    std::vector<double> m_actionEv;
};

// Adds `scale` x each action frequency of `from` to `to`, growing `to` to the number of actions of
// `from` when it is empty.
void accumulateFrequencies(std::vector<JsStrategy>& to, const std::vector<JsStrategy>& from, double scale) {
    if (to.empty()) to.resize(from.size());
    for (std::size_t a = 0; a < std::min(to.size(), from.size()); ++a) to[a].weight += from[a].weight * scale;
}

void divideFrequencies(std::vector<JsStrategy>& strategies, double by) {
    const double factor = by > 0 ? 1.0 / by : 0.0;
    for (JsStrategy& s : strategies) s.weight *= factor;
}

// A class: the plain average of its active combinations' frequencies and reach weights, its
// values aggregated over them, and the matchup weight of all its combinations.
JsHand startingHandClass(int k, const std::vector<JsHand>& canonicalRange, double eqrPot) {
    JsHand out;
    out.isomorphicHand = static_cast<std::uint8_t>(k);
    const auto cls = static_cast<IsomorphicHands>(k);
    const int first = getPrevNumOfCanonicalHandsFromIsoHand(cls);
    int active = 0;
    ValueAggregate values;
    for (int c = first; c < first + combinationsInClass(cls); ++c) {
        const JsHand& hand = canonicalRange[static_cast<std::size_t>(c)];
        out.matchupWeight += hand.matchupWeight;
        out.locked = out.locked || hand.locked;
        if (!hand.active) continue;
        ++active;
        accumulateFrequencies(out.strategies, hand.strategies, 1.0);
        values.add(hand);
        out.weight += hand.weight;
    }
    out.active = active > 0;
    divideFrequencies(out.strategies, active);
    values.fill(out.strategies, eqrPot);
    out.equities = values.equities(eqrPot);
    out.weight = active > 0 ? out.weight / active : 0.0;
    return out;
}

std::vector<JsHand> combinations(const HandResult_C* records) {
    std::vector<JsHand> out;
    out.reserve(kNumCombinations);
    for (int c = 0; c < kNumCombinations; ++c) out.push_back(combination(c, records[c]));
    return out;
}

std::vector<JsHand> classes(const std::vector<JsHand>& canonicalRange, double eqrPot) {
    std::vector<JsHand> out;
    out.reserve(kNumIsomorphicHands);
    for (int k = 0; k < kNumIsomorphicHands; ++k) out.push_back(startingHandClass(k, canonicalRange, eqrPot));
    return out;
}

// The player who does not act at the node: its combinations, classes and range values.
JsOpponent opponentOf(const AllHandsResultsVec_C& result) {
    JsOpponent out;
    out.player = result.player != 0 ? 0 : 1;
    out.playerString = out.player != 0 ? "IP" : "OOP";
    if (!hasRecords(result.opponentResults, result.opponentResultCount)) return out;
    const auto eqrPot = static_cast<double>(result.eqrPot);
    out.canonicalRange = combinations(result.opponentResults);
    out.isomorphicRange = classes(out.canonicalRange, eqrPot);
    ValueAggregate values;
    for (const JsHand& hand : out.canonicalRange) {
        out.combos += hand.weight;
        values.add(hand);
    }
    out.equities = values.equities(eqrPot);
    return out;
}

}  // namespace

JsMadeHand build_made_hands_from_canonical(int category, const std::vector<JsHand>& canonicalRange,
                                           const AllHandsResultsVec_C& result) {
    JsMadeHand out;
    if (!hasHandResults(result) || canonicalRange.size() != static_cast<std::size_t>(kNumCombinations)) return out;
    double total = 0;
    for (const JsHand& hand : canonicalRange) total += hand.weight;
    ValueAggregate values;
    for (int c = 0; c < kNumCombinations; ++c) {
        const JsHand& hand = canonicalRange[static_cast<std::size_t>(c)];
        const HandResult_C& record = result.handResults[c];
        const bool flagged = record.madeHands != nullptr && category >= 0 &&
                             static_cast<std::uint64_t>(category) < record.madeHandCount && record.madeHands[category];
        if (!hand.active || !flagged) continue;
        out.combos += hand.weight;
        accumulateFrequencies(out.strategies, hand.strategies, hand.weight);
        values.add(hand);
    }
    const auto eqrPot = static_cast<double>(result.eqrPot);
    divideFrequencies(out.strategies, out.combos);
    values.fill(out.strategies, eqrPot);
    out.equities = values.equities(eqrPot);
    out.weight = total > 0 ? out.combos / total : 0.0;
    return out;
}

JsPlayerActionNode convert_C_all_hands_result_to_Js_node(const AllHandsResultsVec_C& result) {
    JsPlayerActionNode node;
    node.player = result.player;
    node.playerString = result.player != 0 ? "IP" : "OOP";
    node.pot = result.pot;
    const auto eqrPot = static_cast<double>(result.eqrPot);

    if (hasHandResults(result)) {
        node.canonicalRange = combinations(result.handResults);
        node.isomorphicRange = classes(node.canonicalRange, eqrPot);
        // Action frequencies of the whole range: each combination counts with its reach weight.
        ValueAggregate values;
        for (const JsHand& hand : node.canonicalRange) {
            node.locked = node.locked || hand.locked;
            if (hand.strategies.empty()) continue;
            node.combos += hand.weight;
            accumulateFrequencies(node.strategies, hand.strategies, hand.weight);
            values.add(hand);
        }
        divideFrequencies(node.strategies, node.combos);
        values.fill(node.strategies, eqrPot);
        node.equities = values.equities(eqrPot);
        for (int k = 0; k < kNumMadeHandCategories; ++k) {
            node.madeHands[k] = build_made_hands_from_canonical(k, node.canonicalRange, result);
        }
    }
    node.opponent = opponentOf(result);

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
