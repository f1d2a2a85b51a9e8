// The records the interface reads for one node of a line of play, and the progress payload; each
// written as JSON with its keys in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/evaluation/made_hand_categories.h"

namespace Kestrune::Host {

struct JsEquities {
    double ev = 0;
    double eq = 0;   // 0..1
    double eqr = 0;
    bool operator==(const JsEquities&) const = default;
};

// One action's frequency and what taking it is worth: for a combination, the EV of the action, the
// combination's equity and their EQR; for an aggregate, those aggregated like the hand figures.
struct JsStrategy {
    double weight = 0;
    JsEquities equities;
    bool operator==(const JsStrategy&) const = default;
};

// A single combination (canonicalHandIndex set) or a starting-hand class (isomorphicHand set).
struct JsHand {
    std::optional<std::uint8_t> isomorphicHand;
    std::optional<std::uint16_t> canonicalHandIndex;
    double weight = 0;
    // Reach weight x the opponent's reach compatible with the combination (no shared card): its
    // share of every aggregate EV and EQ; 0 when it is not in play. A class: the sum over its
    // combinations.
    double matchupWeight = 0;
    std::vector<JsStrategy> strategies;  // one per action; empty outside the player's hand list
    JsEquities equities;
    bool active = false;  // some action frequency is above 0 (the opponent's hands: in play)
    // The combination plays a node lock here (a class: some of its combinations do); written as
    // "locked": true, and left out otherwise.
    bool locked = false;
    bool operator==(const JsHand&) const = default;
};

struct JsAction {
    std::uint8_t action = 0;  // PostFlopActionsEnum
    std::uint64_t bet = 0;    // chips
    double combos = 0;        // sum over combinations of frequency x reach weight
    bool operator==(const JsAction&) const = default;
};

// One made-hand or draw category over the active combinations that hold it.
struct JsMadeHand {
    double weight = 0;  // share of the player's reach weight
    double combos = 0;  // reach weight
    std::vector<JsStrategy> strategies;
    JsEquities equities;
    bool operator==(const JsMadeHand&) const = default;
};

// By MadeHandCategory number; written under kMadeHandCategoryNames.
using JsMadeHands = std::array<JsMadeHand, kNumMadeHandCategories>;

// The player who does not act at a node, with its range as it stands there: values only.
struct JsOpponent {
    std::int64_t player = 1;  // 0 OOP, 1 IP
    std::string playerString = "IP";
    std::vector<JsHand> canonicalRange;   // 1326 combinations without strategies, or empty
    std::vector<JsHand> isomorphicRange;  // 169 classes, or empty
    JsEquities equities;                  // the range's, matchup-weighted
    double combos = 0;                    // reach weight of the range
    bool operator==(const JsOpponent&) const = default;
};

struct JsPlayerActionNode {
    std::int64_t player = 0;  // 0 OOP, 1 IP
    std::string playerString = "OOP";
    std::vector<JsHand> isomorphicRange;  // 169 classes, or empty when the node has no hand results
    std::vector<JsHand> canonicalRange;   // 1326 combinations, or empty likewise
    std::vector<JsAction> actions;
    std::vector<JsStrategy> strategies;  // node-wide action frequencies
    JsEquities equities;                 // node-wide values
    JsMadeHands madeHands;
    double combos = 0;  // reach weight of the combinations that have strategies
    double stack = 0;
    std::uint64_t pot = 0;  // chips in the middle: the street's starting pot and both players' bets on it
    JsOpponent opponent;
    bool locked = false;  // some hand plays a node lock here
};

struct JsChanceNode {};
struct JsTerminalNode {};

using JsGameNode = std::variant<JsPlayerActionNode, JsChanceNode, JsTerminalNode>;

nlohmann::ordered_json toJson(const JsEquities& e);
nlohmann::ordered_json toJson(const JsStrategy& s);
nlohmann::ordered_json toJson(const JsHand& h);
nlohmann::ordered_json toJson(const JsAction& a);
nlohmann::ordered_json toJson(const JsMadeHand& m);
nlohmann::ordered_json toJson(const JsMadeHands& m);
nlohmann::ordered_json toJson(const JsOpponent& o);
// {"playerAction": {...}}, {"chance": {"kind": 1}} or {"terminal": {"kind": 2}}.
nlohmann::ordered_json toJson(const JsGameNode& node);

}  // namespace Kestrune::Host
