#include "host/protocol/js_game_node.h"

namespace Kestrune::Host {
namespace {

using nlohmann::ordered_json;

// Starts from an explicit array so that an empty vector is written as [] and not as null, which a
// default ordered_json would give. The element type picks the toJson overload, so a new record
// type needs its own.
template <typename T>
ordered_json list(const std::vector<T>& items) {
    ordered_json out = ordered_json::array();
    for (const T& item : items) out.push_back(toJson(item));
    return out;
}

// Writes null instead of dropping the key, so both hand fields of a JsHand appear whichever of
// them is set.
template <typename T>
ordered_json optional(const std::optional<T>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

ordered_json toJson(const JsEquities& e) {
    ordered_json j;
    j["ev"] = e.ev;
    j["eq"] = e.eq;
    j["eqr"] = e.eqr;
    return j;
}

ordered_json toJson(const JsStrategy& s) {
    ordered_json j;
    j["weight"] = s.weight;
    j["equities"] = toJson(s.equities);
    return j;
}

ordered_json toJson(const JsHand& h) {
    ordered_json j;
    j["isomorphicHand"] = optional(h.isomorphicHand);
    j["canonicalHandIndex"] = optional(h.canonicalHandIndex);
    j["weight"] = h.weight;
    j["matchupWeight"] = h.matchupWeight;
    j["strategies"] = list(h.strategies);
    j["equities"] = toJson(h.equities);
    j["active"] = h.active;
    if (h.locked) j["locked"] = true;
    return j;
}

ordered_json toJson(const JsAction& a) {
    ordered_json j;
    j["action"] = a.action;
    j["bet"] = a.bet;
    j["combos"] = a.combos;
    return j;
}

ordered_json toJson(const JsMadeHand& m) {
    ordered_json j;
    j["weight"] = m.weight;
    j["combos"] = m.combos;
    j["strategies"] = list(m.strategies);
    j["equities"] = toJson(m.equities);
    return j;
}

ordered_json toJson(const JsMadeHands& m) {
    ordered_json j = ordered_json::object();
    // The position k is the category number and also picks the name, so the array and the name
    // table must keep the same order.
    for (int k = 0; k < kNumMadeHandCategories; ++k) j[std::string(kMadeHandCategoryNames[k])] = toJson(m[k]);
    return j;
}

ordered_json toJson(const JsOpponent& o) {
    ordered_json j;
    j["player"] = o.player;
    j["playerString"] = o.playerString;
    j["canonicalRange"] = list(o.canonicalRange);
    j["isomorphicRange"] = list(o.isomorphicRange);
    j["equities"] = toJson(o.equities);
    j["combos"] = o.combos;
    return j;
}

ordered_json toJson(const JsGameNode& node) {
    ordered_json j;
    if (const auto* p = std::get_if<JsPlayerActionNode>(&node)) {
        ordered_json body;
        body["kind"] = 0;
        body["player"] = p->player;
        body["playerString"] = p->playerString;
        body["isomorphicRange"] = list(p->isomorphicRange);
        body["canonicalRange"] = list(p->canonicalRange);
        body["actions"] = list(p->actions);
        body["strategies"] = list(p->strategies);
        body["equities"] = toJson(p->equities);
        body["madeHands"] = toJson(p->madeHands);
        body["combos"] = p->combos;
        body["stack"] = p->stack;
        body["pot"] = p->pot;
        body["opponent"] = toJson(p->opponent);
        body["locked"] = p->locked;
        j["playerAction"] = std::move(body);
    } else if (std::holds_alternative<JsChanceNode>(node)) {
        j["chance"] = {{"kind", 1}};
    } else {
        j["terminal"] = {{"kind", 2}};
    }
    return j;
}

}  // namespace Kestrune::Host
