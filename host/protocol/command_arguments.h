// Reading a command's JSON arguments: the checks every command's arguments get, and the typed
// arguments the commands declare. Kept apart from the dispatcher so that it can be exercised on
// its own, without a host behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/protocol/starting_params.h"

namespace Kestrune::Host {

// The error text for arguments no command can take: neither null (no arguments) nor an object,
// or nested deeper than kMaxJsonDepth; nothing when they may be read. The text names the command
// and shows the value cut to a few dozen characters. Safe for values of any depth and size.
std::optional<std::string> argumentsProblem(std::string_view command, const nlohmann::json& arguments);

// Reads the arguments a command declares; each reader answers the error text of an argument
// that cannot be read ("command C: argument \"name\": ..."), or nothing. Holds references to
// command and args, which must outlive it. Bounded messages whatever the values hold.
inline constexpr std::size_t kMaxPathLength = 4096;

class CommandArguments {
public:
    CommandArguments(std::string_view command, const nlohmann::json& args) : m_command(command), m_args(args) {}

    // The spot payload, read strictly (see fromJson). The error text lists the first five
    // problems and counts the rest.
    std::optional<std::string> payload(IPostFlopStartingParameters& out) const;

    // A node lock from the arguments "path" and "set", read strictly (see readNodeLock).
    std::optional<std::string> nodeLock(NodeLockSpec& out) const;

    // An array of non-negative whole numbers, appended to out.
    std::optional<std::string> unsignedList(const char* name, std::vector<std::uint64_t>& out) const;

    // Optional arguments: absent leaves out unchanged; present, it must be a non-negative whole
    // number (a boolean).
    std::optional<std::string> optionalUnsigned(const char* name, std::uint64_t& out) const;
    std::optional<std::string> optionalBool(const char* name, bool& out) const;
    // Optional finite number >= 0; absent leaves out unchanged.
    std::optional<std::string> optionalNonNegative(const char* name, std::optional<double>& out) const;

    // A file path: a non-empty string of at most kMaxPathLength bytes without NUL.
    std::optional<std::string> path(const char* name, std::string& out) const;
    // An optional string that must be one of choices; absent leaves out unchanged.
    std::optional<std::string> optionalChoice(const char* name, const std::vector<std::string>& choices,
                                              std::string& out) const;

private:
    std::string prefix(const char* name) const;
    std::optional<std::string> find(const char* name, const nlohmann::json*& value) const;

    std::string_view m_command;
    const nlohmann::json& m_args;
};

}  // namespace Kestrune::Host
