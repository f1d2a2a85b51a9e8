#include "host/protocol/starting_params.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

namespace Kestrune::Host {

// The order matters: toJson writes entries 0 to 2 after oopRange and entries 3 to 5 after ipRange.
// The member pointer lets one loop body reach the right PlayerStreetBets of any parameters object.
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

// text, or its first limit - 3 bytes and "..." when longer, never cutting a UTF-8 character.
std::string cutText(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut lies inside a character, so end moves back to the lead byte. With limit 40 and a
    // two-byte character at 36 and 37, end goes from 37 to 36 and the whole character is left out.
    // The subtraction is unsigned, so limit must be at least 3.
    std::size_t end = limit - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

// A member name as it goes into a message: as it stands, or JSON-quoted when it holds control
// characters (a message is one line); cut to a few dozen characters either way.
std::string memberName(const std::string& key) {
    // The casts matter where char is signed: bytes from 0x80 up would be negative and pass for
    // control characters, and names with accents would be quoted.
    const bool printable = std::none_of(key.begin(), key.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
    // The replace handler puts a replacement character for invalid UTF-8, where dump would
    // otherwise throw. Cutting comes after quoting, so a long quoted name loses its closing quote.
    return cutText(printable ? key : json(key).dump(-1, ' ', false, json::error_handler_t::replace), 40);
}

// Longest quoted parser message kept in an error line (the parser quotes what it read last,
// which may be a whole long token).
constexpr std::size_t kMaxParserMessage = 160;

// The byte offset where text first nests deeper than maxDepth, or npos. Brackets inside strings
// do not count; anything else malformed is left to the parser.
std::size_t depthExceededAt(std::string_view text, std::size_t maxDepth) {
    // One pass with a counter and no stack, so the depth of the text costs no memory. With
    // maxDepth 2 the text [[[ gives offset 2, the bracket that opens the third level.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and brackets behind it are still ignored.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Both kinds of bracket share one counter; whether they match is for the parser to
            // find out.
            if (++depth > maxDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned
            // counter to a huge value.
            --depth;
        }
    }
    return std::string_view::npos;
}

bool isPayloadMember(const std::string& name) {
    // The members outside the six (player, street) groups.
    static constexpr const char* kMembers[] = {
        "startingPot",        "effectiveStack",       "rake",    "rakeCap",
        "allInThreshold",     "mergingThreshold",     "board",   "oopRange",
        "maxNumberOfActions", "targetExploitability", "ipRange", "compressedStorage",
        "nodeLocks"};
    for (const char* m : kMembers) {
        if (name == m) return true;
    }
    for (const StreetGroup& g : kStreetGroups) {
        if (name == g.names.bets || name == g.names.raises || name == g.names.allIn) return true;
    }
    return false;
}

// Reads members one by one, collecting every problem rather than stopping at the first.
class Reader {
public:
    // Appends to the caller's list, which must outlive the Reader and may already hold earlier
    // problems.
    explicit Reader(std::vector<std::string>& errors) : m_errors(errors) {}

    void fail(const std::string& where, const std::string& what) { m_errors.push_back(where + ": " + what); }

    // A null answer means the problem is already recorded, so callers just skip the member without
    // a message of their own.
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
        } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
            out = static_cast<std::uint64_t>(v.get<std::int64_t>());  // a value made in code, not parsed
        } else if (v.is_number_integer()) {
            fail(where, "must not be negative, got " + describeJson(v));
            return false;
        } else if (v.is_number_float()) {
            const double d = v.get<double>();
            if (d < 0) {
                fail(where, "must not be negative, got " + describeJson(v));
                return false;
            }
            if (d != std::floor(d) || d >= 18446744073709551616.0) {
                fail(where, "must be a whole number, got " + describeJson(v));
                return false;
            }
            out = static_cast<std::uint64_t>(d);
        } else {
            fail(where, "expected a whole number, got " + describeJson(v));
            return false;
        }
        if (out > max) {
            fail(where, "must be at most " + std::to_string(max) + ", got " + describeJson(v));
            return false;
        }
        return true;
    }

    void readUnsigned(const json& obj, const char* name, std::uint64_t& out) {
        if (const json* v = member(obj, name)) unsignedValue(*v, name, UINT64_MAX, out);
    }

    // Takes integers as well as floats and checks no range; limits on the figures are not this
    // reader's concern.
    bool numberValue(const json& v, const std::string& where, double& out) {
        if (!v.is_number()) {
            fail(where, "expected a number, got " + describeJson(v));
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
            fail(name, "expected true or false, got " + describeJson(*v));
            return;
        }
        out = v->get<bool>();
    }

    // Null stands for a missing member and for one of the wrong type alike, both already reported.
    const json* array(const json& obj, const char* name) {
        const json* v = member(obj, name);
        if (v != nullptr && !v->is_array()) {
            fail(name, "expected an array, got " + describeJson(*v));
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
            // 255 is the largest uint8_t, so the cast below loses nothing. A bad entry is skipped
            // and later ones move up, which does no harm because fromJson discards the whole
            // result after any problem.
            if (unsignedValue((*a)[i], std::string(name) + "[" + std::to_string(i) + "]", 255, v)) {
                out.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }

    void readWeights(const json& obj, const char* name, std::vector<double>& out) {
        const json* a = array(obj, name);
        if (a == nullptr) return;
        // Clearing only after the type check makes the array replace whatever the vector held, so
        // an empty array gives an empty range.
        out.clear();
        out.reserve(a->size());
        for (std::size_t i = 0; i < a->size(); ++i) {
            double w = 0;
            if (numberValue((*a)[i], std::string(name) + "[" + std::to_string(i) + "]", w)) out.push_back(w);
        }
    }

    // Refuses every member of obj that is not one of names.
    bool onlyMembers(const json& obj, const std::string& where, std::initializer_list<const char*> names) {
        bool ok = true;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (std::none_of(names.begin(), names.end(), [&](const char* n) { return it.key() == n; })) {
                fail(where + (where.empty() ? "" : ".") + memberName(it.key()), "unknown member");
                ok = false;
            }
        }
        return ok;
    }

    // The member name of obj (at where) when isType says it has the type it must have; otherwise
    // the problem (missing, or "expected " + expected) and null.
    const json* typedMember(const json& obj, const std::string& where, const char* name,
                            bool (json::*isType)() const noexcept, const char* expected) {
        const std::string at = where.empty() ? name : where + "." + name;
        const auto it = obj.find(name);
        if (it == obj.end()) {
            fail(at, "missing member");
            return nullptr;
        }
        if (!((*it).*isType)()) {
            fail(at, std::string("expected ") + expected + ", got " + describeJson(*it));
            return nullptr;
        }
        return &*it;
    }

    bool readNodeLock(const json& j, const std::string& where, NodeLockSpec& out) {
        const std::string dot = where.empty() ? "" : where + ".";
        if (!j.is_object()) {
            fail(where.empty() ? "lock" : where, "expected an object {\"path\", \"set\"}, got " + describeJson(j));
            return false;
        }
        bool ok = onlyMembers(j, where, {"path", "set"});
        NodeLockSpec lock;
        const json* path = typedMember(j, where, "path", &json::is_array, "an array of whole numbers");
        ok = path != nullptr && ok;
        for (std::size_t i = 0; path != nullptr && i < path->size(); ++i) {
            std::uint64_t step = 0;
            ok = unsignedValue((*path)[i], dot + "path[" + std::to_string(i) + "]", UINT64_MAX, step) && ok;
            lock.path.push_back(step);
        }
        const json* set = typedMember(j, where, "set", &json::is_array, "an array of {\"hands\", \"frequencies\"}");
        ok = set != nullptr && ok;
        for (std::size_t i = 0; set != nullptr && i < set->size(); ++i) {
            const std::string at = dot + "set[" + std::to_string(i) + "]";
            const json& e = (*set)[i];
            if (!e.is_object()) {
                fail(at, "expected an object {\"hands\", \"frequencies\"}, got " + describeJson(e));
                ok = false;
                continue;
            }
            ok = onlyMembers(e, at, {"hands", "frequencies"}) && ok;
            NodeLockEntry entry;
            const json* hands = typedMember(e, at, "hands", &json::is_string, "\"all\" or range text");
            ok = hands != nullptr && ok;
            if (hands != nullptr) entry.hands = hands->get<std::string>();
            const json* frequencies = typedMember(e, at, "frequencies", &json::is_array, "an array of numbers");
            ok = frequencies != nullptr && ok;
            for (std::size_t a = 0; frequencies != nullptr && a < frequencies->size(); ++a) {
                double f = 0;
                ok = numberValue((*frequencies)[a], at + ".frequencies[" + std::to_string(a) + "]", f) && ok;
                entry.frequencies.push_back(f);
            }
            lock.set.push_back(std::move(entry));
        }
        if (ok) out = std::move(lock);
        return ok;
    }

    void readNodeLocks(const json& obj, std::vector<NodeLockSpec>& out) {
        const json* a = array(obj, "nodeLocks");
        if (a == nullptr) return;
        out.clear();
        for (std::size_t i = 0; i < a->size(); ++i) {
            NodeLockSpec lock;
            if (readNodeLock((*a)[i], "nodeLocks[" + std::to_string(i) + "]", lock)) out.push_back(std::move(lock));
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
                fail(where, "expected an object {\"value\", \"betType\"}, got " + describeJson(b));
                continue;
            }
            Bet bet;
            bool ok = true;
            // Looks for unknown members first and then goes on to the two known ones, so a
            // misspelt betType is reported both as unknown and as missing.
            for (auto it = b.begin(); it != b.end(); ++it) {
                if (it.key() != "value" && it.key() != "betType") {
                    fail(where + "." + memberName(it.key()), "unknown member");
                    ok = false;
                }
            }
            const auto value = b.find("value");
            const auto type = b.find("betType");
            if (value == b.end()) {
                fail(where + ".value", "missing member");
                ok = false;
            } else {
                // The call stands left of && so that it runs even when ok is already false; the
                // other way round, its problems would go unreported.
                ok = numberValue(*value, where + ".value", bet.value) && ok;
            }
            if (type == b.end()) {
                fail(where + ".betType", "missing member");
                ok = false;
            } else {
                std::uint64_t t = 0;
                // On failure t may be 0 or too large, but then ok is false and the bet is not
                // added.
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

// Writes out only when parsing succeeds; otherwise error holds one line and out keeps its value.
bool readJsonText(std::string_view text, nlohmann::json& out, std::string& error,
                  const nlohmann::json::parser_callback_t& onEvent) {
    // Runs before the parser so that text nested too deep is refused before a tree is built from
    // it.
    if (const std::size_t at = depthExceededAt(text, kMaxJsonDepth); at != std::string_view::npos) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels (at byte " + std::to_string(at) + ")";
        return false;
    }
    try {
        out = json::parse(text, onEvent);
    } catch (const json::exception& e) {
        std::string what = cutText(e.what(), kMaxParserMessage);
        // The parser quotes input bytes as they are: keep the line printable and valid UTF-8.
        for (char& c : what) {
            // Works byte by byte, so a two-byte character becomes two question marks and the
            // length stays the same.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
        }
        error = "not valid JSON (" + what + ")";
        return false;
    }
    return true;
}

// Writes compact JSON with its own stack in place of recursion and stops once out passes the
// limit, so a deep value cannot exhaust the call stack and a long array is read only at its start.
// The result has at most limit bytes, with limit raised to 4 so that limit - 3 stays positive.
std::string describeJson(const nlohmann::json& value, std::size_t limit) {
    limit = std::max<std::size_t>(limit, 4);
    std::string out;
    const auto scalar = [&](const json& v) {
        // A long string is cut before it is escaped, to avoid working through all of it. The cut
        // may split a UTF-8 character, which the replace handler turns into a replacement
        // character.
        if (v.is_string() && v.get_ref<const std::string&>().size() > limit) {
            out += json(v.get_ref<const std::string&>().substr(0, limit)).dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
            out += v.dump(-1, ' ', false, json::error_handler_t::replace);
        }
    };
    // One container that has been opened but not closed, and the child to write next.
    struct Frame {
        const json* node;
        json::const_iterator next;
    };
    std::vector<Frame> open;
    const auto enter = [&](const json& v) {
        if (v.is_array() || v.is_object()) {
            out += v.is_array() ? '[' : '{';
            open.push_back({&v, v.cbegin()});
        } else {
            scalar(v);
        }
    };
    enter(value);
    // With limit 10, [1,2,3,4,5,6] grows to [1,2,3,4,5 at exactly 10 bytes, takes one more child
    // to reach 12 and stops. It is then cut to 7 bytes and ends as [1,2,3,... with 10.
    while (!open.empty() && out.size() <= limit) {
        Frame& f = open.back();
        const json& node = *f.node;
        if (f.next == node.cend()) {
            out += node.is_array() ? ']' : '}';
            open.pop_back();
            continue;
        }
        // Anything but the first child needs a comma before it.
        if (f.next != node.cbegin()) out += ',';
        if (node.is_object()) out += json(f.next.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
        const json& child = *f.next;
        ++f.next;
        enter(child);  // may grow open: f is not used after this
    }
    if (out.size() > limit || !open.empty()) {
        out.resize(std::min(out.size(), limit - 3));
        out += "...";
    }
    return out;
}

bool jsonDeeperThan(const nlohmann::json& value, std::size_t maxDepth) {
    // Uses its own list of pending nodes, so deep values cannot overflow the call stack. The
    // number beside a node says how many containers surround it.
    std::vector<std::pair<const json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_array() && !node->is_object()) continue;
        // A container adds a level even when empty; a scalar adds none. For [[1]] with maxDepth 1
        // the outer array gives 0 + 1, which passes, and the inner one 1 + 1 = 2, which is too
        // deep.
        if (depth + 1 > maxDepth) return true;
        for (const json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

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
    j["compressedStorage"] = p.compressedStorage;
    // Only when there are any: a spot without locks reads as it did before locks existed.
    if (!p.nodeLocks.empty()) j["nodeLocks"] = toJson(p.nodeLocks);
    return j;
}

nlohmann::ordered_json toJson(const NodeLockSpec& lock) {
    ordered_json set = ordered_json::array();
    for (const NodeLockEntry& e : lock.set)
        set.push_back(ordered_json{{"hands", e.hands}, {"frequencies", e.frequencies}});
    return ordered_json{{"path", lock.path}, {"set", std::move(set)}};
}

nlohmann::ordered_json toJson(const std::vector<NodeLockSpec>& locks) {
    ordered_json a = ordered_json::array();
    for (const NodeLockSpec& lock : locks) a.push_back(toJson(lock));
    return a;
}

bool readNodeLock(const nlohmann::json& j, const std::string& where, NodeLockSpec& out,
                  std::vector<std::string>& errors) {
    return Reader(errors).readNodeLock(j, where, out);
}

bool fromJson(const nlohmann::json& j, IPostFlopStartingParameters& out, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    if (!j.is_object()) {
        errors.push_back("payload: expected a JSON object, got " + describeJson(j));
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
    // Added later than the others: payloads and files written before it mean float storage.
    if (j.contains("compressedStorage")) r.readBool(j, "compressedStorage", p.compressedStorage);
    if (j.contains("nodeLocks")) r.readNodeLocks(j, p.nodeLocks);
    // A misspelt member must not pass for an absent one (a spot solved other than it reads).
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!isPayloadMember(it.key())) r.fail(memberName(it.key()), "unknown member");
    }
    if (errors.size() != before) return false;
    out = std::move(p);
    return true;
}

std::string problemsText(const std::vector<std::string>& problems, std::size_t shown) {
    std::string text;
    // Three problems a, b and c with shown 2 give "a; b; and 1 more". An empty list gives an empty
    // text.
    const std::size_t n = std::min(problems.size(), shown);
    for (std::size_t i = 0; i < n; ++i) text += (i == 0 ? "" : "; ") + problems[i];
    if (problems.size() > n) text += "; and " + std::to_string(problems.size() - n) + " more";
    return text;
}

bool parseStartingParams(std::string_view text, IPostFlopStartingParameters& out, std::vector<std::string>& errors) {
    std::set<std::string> topLevelKeys;
    std::vector<std::string> duplicates;
    const json::parser_callback_t onEvent = [&](int depth, json::parse_event_t event, json& parsed) {
        // Depth 1 is where the keys of the outermost object are reported, so keys inside bets are
        // not counted. Repeats must be caught during parsing because the finished object holds
        // each key once.
        if (event == json::parse_event_t::key && depth == 1) {
            const auto key = parsed.get<std::string>();
            // insert reports false for a key seen before, so a member given three times is listed
            // twice.
            if (!topLevelKeys.insert(key).second) duplicates.push_back(key);
        }
        // Answering false would make the parser drop the element.
        return true;
    };
    json j;
    std::string error;
    if (!readJsonText(text, j, error, onEvent)) {
        errors.push_back("payload: " + error);
        return false;
    }
    // Any member may repeat, also an unknown one with a name of any length: keep the line short.
    for (const auto& d : duplicates) errors.push_back(memberName(d) + ": member appears more than once");
    IPostFlopStartingParameters parsed;
    // fromJson runs first so that its problems are listed along with the repeats. It counts only
    // the problems it adds itself, so the repeats need their own test.
    if (!fromJson(j, parsed, errors) || !duplicates.empty()) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace Kestrune::Host
