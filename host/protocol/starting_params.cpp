#include "host/protocol/starting_params.h"

#include <cmath>
#include <set>

namespace Kestrune::Host {

const StreetGroup kStreetGroups[6] = {
    {{"oopFlopBets", "oopFlopRaises", "oopFlopAllIn"}, &IPostFlopStartingParameters::oopFlop, 0},
    {{"oopTurnBets", "oopTurnRaises", "oopTurnAllIn"}, &IPostFlopStartingParameters::oopTurn, 1},
    {{"oopRiverBets", "oopRiverRaises", "oopRiverAllIn"}, &IPostFlopStartingParameters::oopRiver, 2},
    {{"ipFlopBets", "ipFlopRaises", "ipFlopAllIn"}, &IPostFlopStartingParameters::ipFlop, 0},
    {{"ipTurnBets", "ipTurnRaises", "ipTurnAllIn"}, &IPostFlopStartingParameters::ipTurn, 1},
    {{"ipRiverBets", "ipRiverRaises", "ipRiverAllIn"}, &IPostFlopStartingParameters::ipRiver, 2},
};

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json betsToJson(const std::vector<Bet>& bets) {
    ordered_json a = ordered_json::array();
    for (const Bet& b : bets) a.push_back(ordered_json{{"value", b.value}, {"betType", b.betType}});
    return a;
}

void streetToJson(ordered_json& j, const PlayerStreetBets& s, const StreetMemberNames& names) {
    j[names.bets] = betsToJson(s.bets);
    j[names.raises] = betsToJson(s.raises);
    j[names.allIn] = s.allIn;
}

std::string describe(const json& v) {
    std::string s = v.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

// Reads members one by one, collecting every problem rather than stopping at the first.
class Reader {
public:
    explicit Reader(std::vector<std::string>& errors) : m_errors(errors) {}

    void fail(const std::string& where, const std::string& what) { m_errors.push_back(where + ": " + what); }

    const json* member(const json& obj, const char* name) {
        const auto it = obj.find(name);
        if (it == obj.end()) {
            fail(name, "missing member");
            return nullptr;
        }
        return &*it;
    }

    bool unsignedValue(const json& v, const std::string& where, std::uint64_t max, std::uint64_t& out) {
        if (v.is_number_unsigned()) {
            out = v.get<std::uint64_t>();
        } else if (v.is_number_integer()) {
            fail(where, "must not be negative, got " + describe(v));
            return false;
        } else if (v.is_number_float()) {
            const double d = v.get<double>();
            if (d < 0) {
                fail(where, "must not be negative, got " + describe(v));
                return false;
            }
            if (d != std::floor(d) || d >= 18446744073709551616.0) {
                fail(where, "must be a whole number, got " + describe(v));
                return false;
            }
            out = static_cast<std::uint64_t>(d);
        } else {
            fail(where, "expected a whole number, got " + describe(v));
            return false;
        }
        if (out > max) {
            fail(where, "must be at most " + std::to_string(max) + ", got " + describe(v));
            return false;
        }
        return true;
    }

    void readUnsigned(const json& obj, const char* name, std::uint64_t& out) {
        if (const json* v = member(obj, name)) unsignedValue(*v, name, UINT64_MAX, out);
    }

    bool numberValue(const json& v, const std::string& where, double& out) {
        if (!v.is_number()) {
            fail(where, "expected a number, got " + describe(v));
            return false;
        }
        out = v.get<double>();
        return true;
    }

    void readNumber(const json& obj, const char* name, double& out) {
        if (const json* v = member(obj, name)) numberValue(*v, name, out);
    }

    void readBool(const json& obj, const char* name, bool& out) {
        const json* v = member(obj, name);
        if (v == nullptr) return;
        if (!v->is_boolean()) {
            fail(name, "expected true or false, got " + describe(*v));
            return;
        }
        out = v->get<bool>();
    }

    const json* array(const json& obj, const char* name) {
        const json* v = member(obj, name);
        if (v != nullptr && !v->is_array()) {
            fail(name, "expected an array, got " + describe(*v));
            return nullptr;
        }
        return v;
    }

    void readBoard(const json& obj, const char* name, std::vector<std::uint8_t>& out) {
        const json* a = array(obj, name);
        if (a == nullptr) return;
        out.clear();
        for (std::size_t i = 0; i < a->size(); ++i) {
            std::uint64_t v = 0;
            if (unsignedValue((*a)[i], std::string(name) + "[" + std::to_string(i) + "]", 255, v)) {
                out.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }

    void readWeights(const json& obj, const char* name, std::vector<double>& out) {
        const json* a = array(obj, name);
        if (a == nullptr) return;
        out.clear();
        out.reserve(a->size());
        for (std::size_t i = 0; i < a->size(); ++i) {
            double w = 0;
            if (numberValue((*a)[i], std::string(name) + "[" + std::to_string(i) + "]", w)) out.push_back(w);
        }
    }

    void readBets(const json& obj, const char* name, std::vector<Bet>& out) {
        const json* a = array(obj, name);
        if (a == nullptr) return;
        out.clear();
        for (std::size_t i = 0; i < a->size(); ++i) {
            const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
            const json& b = (*a)[i];
            if (!b.is_object()) {
                fail(where, "expected an object {\"value\", \"betType\"}, got " + describe(b));
                continue;
            }
            Bet bet;
            bool ok = true;
            const auto value = b.find("value");
            const auto type = b.find("betType");
            if (value == b.end()) {
                fail(where + ".value", "missing member");
                ok = false;
            } else {
                ok = numberValue(*value, where + ".value", bet.value) && ok;
            }
            if (type == b.end()) {
                fail(where + ".betType", "missing member");
                ok = false;
            } else {
                std::uint64_t t = 0;
                ok = unsignedValue(*type, where + ".betType", 255, t) && ok;
                bet.betType = static_cast<std::uint8_t>(t);
            }
            if (ok) out.push_back(bet);
        }
    }

private:
    std::vector<std::string>& m_errors;
};

}  // namespace

nlohmann::ordered_json toJson(const IPostFlopStartingParameters& p) {
    ordered_json j;
    j["startingPot"] = p.startingPot;
    j["effectiveStack"] = p.effectiveStack;
    j["rake"] = p.rake;
    j["rakeCap"] = p.rakeCap;
    j["allInThreshold"] = p.allInThreshold;
    j["mergingThreshold"] = p.mergingThreshold;
    j["maxNumberOfActions"] = p.maxNumberOfActions;
    j["targetExploitability"] = p.targetExploitability;
    j["board"] = p.board;
    j["oopRange"] = p.oopRange;
    for (int g = 0; g < 3; ++g) streetToJson(j, p.*kStreetGroups[g].member, kStreetGroups[g].names);
    j["ipRange"] = p.ipRange;
    for (int g = 3; g < 6; ++g) streetToJson(j, p.*kStreetGroups[g].member, kStreetGroups[g].names);
    return j;
}

bool fromJson(const nlohmann::json& j, IPostFlopStartingParameters& out, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    if (!j.is_object()) {
        errors.push_back("payload: expected a JSON object, got " + describe(j));
        return false;
    }
    Reader r(errors);
    IPostFlopStartingParameters p;
    r.readUnsigned(j, "startingPot", p.startingPot);
    r.readUnsigned(j, "effectiveStack", p.effectiveStack);
    r.readNumber(j, "rake", p.rake);
    r.readUnsigned(j, "rakeCap", p.rakeCap);
    r.readNumber(j, "allInThreshold", p.allInThreshold);
    r.readNumber(j, "mergingThreshold", p.mergingThreshold);
    r.readUnsigned(j, "maxNumberOfActions", p.maxNumberOfActions);
    r.readNumber(j, "targetExploitability", p.targetExploitability);
    r.readBoard(j, "board", p.board);
    r.readWeights(j, "oopRange", p.oopRange);
    r.readWeights(j, "ipRange", p.ipRange);
    for (const StreetGroup& g : kStreetGroups) {
        PlayerStreetBets& s = p.*g.member;
        r.readBets(j, g.names.bets, s.bets);
        r.readBets(j, g.names.raises, s.raises);
        r.readBool(j, g.names.allIn, s.allIn);
    }
    if (errors.size() != before) return false;
    out = std::move(p);
    return true;
}

bool parseStartingParams(std::string_view text, IPostFlopStartingParameters& out, std::vector<std::string>& errors) {
    std::set<std::string> topLevelKeys;
    std::vector<std::string> duplicates;
    const json::parser_callback_t onEvent = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1) {
            const auto key = parsed.get<std::string>();
            if (!topLevelKeys.insert(key).second) duplicates.push_back(key);
        }
        return true;
    };
    json j;
    try {
        j = json::parse(text, onEvent);
    } catch (const json::parse_error& e) {
        errors.push_back(std::string("payload: not valid JSON (") + e.what() + ")");
        return false;
    }
    for (const auto& d : duplicates) errors.push_back(d + ": member appears more than once");
    IPostFlopStartingParameters parsed;
    if (!fromJson(j, parsed, errors) || !duplicates.empty()) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace Kestrune::Host
