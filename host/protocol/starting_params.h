// The spot payload as the interface sends it: JSON in, JSON out (members in their fixed order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Kestrune::Host {

enum class BetType : std::uint8_t { PERCENT = 0, MULTIPLIER = 1 };

struct Bet {
    double value = 0;
    std::uint8_t betType = 0;  // 0 = PERCENT, 1 = MULTIPLIER; other values read as PERCENT
    bool operator==(const Bet&) const = default;
};

struct PlayerStreetBets {
    std::vector<Bet> bets;
    std::vector<Bet> raises;
    bool allIn = false;
    bool operator==(const PlayerStreetBets&) const = default;
};

// One entry of a node lock: the hands it names ("all" or range text) and the frequency of each of
// the node's actions, in the node's action order.
struct NodeLockEntry {
    std::string hands;
    std::vector<double> frequencies;
    bool operator==(const NodeLockEntry&) const = default;
};

// A node lock: the decision node by its line of play (action indices at decisions, card codes at
// chance nodes) and its entries, later ones overriding earlier ones for the hands they share.
struct NodeLockSpec {
    std::vector<std::uint64_t> path;
    std::vector<NodeLockEntry> set;
    bool operator==(const NodeLockSpec&) const = default;
};

struct IPostFlopStartingParameters {
    std::uint64_t startingPot = 0;
    std::uint64_t effectiveStack = 0;
    double rake = 0;
    std::uint64_t rakeCap = 0;
    double allInThreshold = 0;
    double mergingThreshold = 0;
    std::uint64_t maxNumberOfActions = 0;
    double targetExploitability = 0;
    std::vector<std::uint8_t> board;
    std::vector<double> oopRange;
    PlayerStreetBets oopFlop, oopTurn, oopRiver;
    std::vector<double> ipRange;
    PlayerStreetBets ipFlop, ipTurn, ipRiver;
    // Optional (absent = false): keep the tree's regrets and strategy sums in 16 bits per entry,
    // about half the memory, instead of floats.
    bool compressedStorage = false;
    // Optional (absent = none): the tree's node locks, in the order they were set.
    std::vector<NodeLockSpec> nodeLocks;
    bool operator==(const IPostFlopStartingParameters&) const = default;
};

// Member names of one player's street lists, e.g. {"oopFlopBets", "oopFlopRaises", "oopFlopAllIn"}.
struct StreetMemberNames {
    const char* bets;
    const char* raises;
    const char* allIn;
};

// The six (player, street) groups in payload order: OOP flop, turn, river, then IP.
struct StreetGroup {
    StreetMemberNames names;
    PlayerStreetBets IPostFlopStartingParameters::*member;
    int street;  // 0 flop, 1 turn, 2 river
};
extern const StreetGroup kStreetGroups[6];

// Deepest nesting of arrays and objects accepted in JSON text from outside the process. A spot
// payload nests three levels ({"oopFlopBets": [{"value": ...}]}) and command arguments one more;
// 64 leaves ample room and keeps every recursive step on a value (printing, copying) shallow.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The one reader for JSON text that comes from outside (files, standard input, command
// arguments, HTTP bodies). It first scans the text without recursion and refuses nesting deeper
// than kMaxJsonDepth before anything is built, then parses; onEvent, when given, is the parser's
// callback (e.g. to spot a member given twice). Returns true and fills out on success; otherwise
// returns false, leaves out unchanged and sets error to one line of bounded length, e.g.
// "nested deeper than 64 levels (at byte 64)" or "not valid JSON (...)". Any text, of any size
// or content, is answered this way. Thread-safe: no shared state.
bool readJsonText(std::string_view text, nlohmann::json& out, std::string& error,
                  const nlohmann::json::parser_callback_t& onEvent = nullptr);

// At most limit characters (at least 4) describing value for an error message: its JSON text,
// cut with "..." when longer. Walks the value without recursion and stops once the text is
// long enough, so neither a deep nor a large value costs more than limit characters of work per
// level visited. Never throws for text encoding (invalid UTF-8 is replaced).
std::string describeJson(const nlohmann::json& value, std::size_t limit = 40);

// Whether value nests arrays and objects deeper than maxDepth (a scalar is depth 0, [] depth 1).
// Iterative: safe for values of any depth.
bool jsonDeeperThan(const nlohmann::json& value, std::size_t maxDepth);

// The payload as JSON, the 30 members in their fixed order (compressedStorage last), then
// nodeLocks when there are any.
nlohmann::ordered_json toJson(const IPostFlopStartingParameters& params);

// {"path": [...], "set": [{"hands", "frequencies"}, ...]}.
nlohmann::ordered_json toJson(const NodeLockSpec& lock);
nlohmann::ordered_json toJson(const std::vector<NodeLockSpec>& locks);

// Strict reading of one lock: the members path (whole numbers) and set (a list of objects with
// hands, a string, and frequencies, numbers), nothing else. where prefixes every message
// ("nodeLocks[1]"; empty: none). Types only: what the values mean is checked by
// nodeLockProblems (validation.h). On failure returns false and appends the problems.
bool readNodeLock(const nlohmann::json& j, const std::string& where, NodeLockSpec& out,
                  std::vector<std::string>& errors);

// Strict reading: every member required except compressedStorage (absent = false) and nodeLocks
// (absent = none), types exact
// (unsigned members must be non-negative whole numbers), members in any order; a member the
// payload does not define, at the top or in a Bet, is refused ("compresedStorage: unknown
// member"). On failure returns false and appends one message per problem to errors, each naming
// the member ("effectiveStack: ..."). The one reader of payloads: commands, files and the
// command-line tool all come through here.
bool fromJson(const nlohmann::json& j, IPostFlopStartingParameters& out, std::vector<std::string>& errors);

// Problems in one line for a message: the first `shown` joined with "; ", then "and N more"
// (a payload can have thousands).
std::string problemsText(const std::vector<std::string>& problems, std::size_t shown = 5);

// Reads JSON text with readJsonText and the payload as above; also rejects a member given twice,
// text that is not JSON and text nested deeper than kMaxJsonDepth ("payload: ..." messages).
bool parseStartingParams(std::string_view text, IPostFlopStartingParameters& out, std::vector<std::string>& errors);

}  // namespace Kestrune::Host
