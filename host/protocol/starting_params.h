// The spot payload as the interface sends it: JSON in, JSON out (members in their fixed order).
#pragma once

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

// The payload as JSON, the 29 members in their fixed order.
nlohmann::ordered_json toJson(const IPostFlopStartingParameters& params);

// Strict reading: every member required, types exact (unsigned members must be non-negative
// whole numbers), members in any order, unknown members ignored. On failure returns false and
// appends one message per problem to errors, each naming the member ("effectiveStack: ...").
bool fromJson(const nlohmann::json& j, IPostFlopStartingParameters& out, std::vector<std::string>& errors);

// Parses JSON text and reads it as above; also rejects a member given twice and text that is not JSON.
bool parseStartingParams(std::string_view text, IPostFlopStartingParameters& out, std::vector<std::string>& errors);

}  // namespace Kestrune::Host
