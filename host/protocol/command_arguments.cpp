#include "host/protocol/command_arguments.h"

#include <algorithm>
#include <cmath>

namespace Kestrune::Host {

using nlohmann::json;

namespace {

// Keeps the error line short: each bad range weight is a problem of its own, so one wrong payload
// can produce a great many.
constexpr std::size_t kPayloadProblemsShown = 5;

}  // namespace

std::optional<std::string> argumentsProblem(std::string_view command, const json& arguments) {
    if (!arguments.is_null() && !arguments.is_object()) {
        // describeJson walks without recursion and stops at its length limit, so it can show the
        // value here although its depth has not been checked yet.
        return "command " + std::string(command) + ": the arguments must be a JSON object, got " + describeJson(arguments);
    }
    if (jsonDeeperThan(arguments, kMaxJsonDepth)) {
        return "command " + std::string(command) + ": the arguments are nested deeper than " +
               std::to_string(kMaxJsonDepth) + " levels";
    }
    return std::nullopt;
}

std::optional<std::string> CommandArguments::payload(IPostFlopStartingParameters& out) const {
    const json* value = nullptr;
    if (auto missing = find("payload", value)) return missing;
    std::vector<std::string> errors;
    // fromJson writes out only when it found no problem, so after an error the caller's parameters
    // are as they were before.
    if (fromJson(*value, out, errors)) return std::nullopt;
    return prefix("payload") + problemsText(errors, kPayloadProblemsShown);
}

std::optional<std::string> CommandArguments::nodeLock(NodeLockSpec& out) const {
    const json* path = nullptr;
    const json* set = nullptr;
    if (auto missing = find("path", path)) return missing;
    if (auto missing = find("set", set)) return missing;
    std::vector<std::string> errors;
    if (readNodeLock(json{{"path", *path}, {"set", *set}}, "", out, errors)) return std::nullopt;
    return "command " + std::string(m_command) + ": " + problemsText(errors, kPayloadProblemsShown);
}

// Stops at the first bad entry. For [4, 7, -1] it reports entry 2 with 4 and 7 already appended,
// so out is usable only when nullopt comes back. A float such as 3.0 is refused too, because its
// JSON type is not an integer one.
std::optional<std::string> CommandArguments::unsignedList(const char* name, std::vector<std::uint64_t>& out) const {
    const json* value = nullptr;
    if (auto missing = find(name, value)) return missing;
    if (!value->is_array()) return prefix(name) + "expected an array of unsigned integers, got " + describeJson(*value);
    for (std::size_t i = 0; i < value->size(); ++i) {
        const json& item = (*value)[i];
        // Text parses non-negative integers as unsigned; values made in code may be signed.
        const bool natural = item.is_number_unsigned() || (item.is_number_integer() && item.get<std::int64_t>() >= 0);
        if (!natural) {
            return prefix(name) + "entry " + std::to_string(i) + ": expected an unsigned integer, got " + describeJson(item);
        }
        out.push_back(item.get<std::uint64_t>());
    }
    return std::nullopt;
}

std::optional<std::string> CommandArguments::optionalUnsigned(const char* name, std::uint64_t& out) const {
    // Null arguments hold no members, so they count as absent. A member that is present with the
    // value null is not absent: it goes on to the type check and is refused.
    if (!m_args.is_object() || !m_args.contains(name)) return std::nullopt;
    const json& value = m_args.at(name);
    const bool natural = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (!natural) return prefix(name) + "expected an unsigned integer, got " + describeJson(value);
    out = value.get<std::uint64_t>();
    return std::nullopt;
}

std::optional<std::string> CommandArguments::optionalBool(const char* name, bool& out) const {
    if (!m_args.is_object() || !m_args.contains(name)) return std::nullopt;
    const json& value = m_args.at(name);
    if (!value.is_boolean()) return prefix(name) + "expected true or false, got " + describeJson(value);
    out = value.get<bool>();
    return std::nullopt;
}

std::optional<std::string> CommandArguments::optionalNonNegative(const char* name, std::optional<double>& out) const {
    if (!m_args.is_object() || !m_args.contains(name)) return std::nullopt;
    // In the test below is_number comes first because get<double> throws on other types, and
    // isfinite is needed beside the sign test because NaN < 0 is false.
    const json& value = m_args.at(name);
    // JSON text has no infinity or NaN, but values made in code may.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0) {
        return prefix(name) + "expected a number >= 0, got " + describeJson(value);
    }
    out = value.get<double>();
    return std::nullopt;
}

std::optional<std::string> CommandArguments::path(const char* name, std::string& out) const {
    const json* value = nullptr;
    if (auto missing = find(name, value)) return missing;
    if (!value->is_string()) return prefix(name) + "expected a file path, got " + describeJson(*value);
    // A reference and not a copy, so an oversized string is refused before it is copied; out is
    // assigned only after all the checks.
    const auto& text = value->get_ref<const std::string&>();
    if (text.empty()) return prefix(name) + "the file path is empty";
    if (text.size() > kMaxPathLength) {
        return prefix(name) + "the file path is longer than " + std::to_string(kMaxPathLength) + " bytes";
    }
    if (text.find('\0') != std::string::npos) return prefix(name) + "the file path contains a NUL byte";
    out = text;
    return std::nullopt;
}

std::optional<std::string> CommandArguments::optionalChoice(const char* name, const std::vector<std::string>& choices,
                                                            std::string& out) const {
    if (!m_args.is_object() || !m_args.contains(name)) return std::nullopt;
    const json& value = m_args.at(name);
    // A value that is not a string falls through to the same message as an unknown string. The
    // comparison is exact, including case.
    if (value.is_string()) {
        for (const std::string& c : choices) {
            if (value.get_ref<const std::string&>() == c) {
                out = c;
                return std::nullopt;
            }
        }
    }
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) list += (i == 0 ? "\"" : ", \"") + choices[i] + "\"";
    return prefix(name) + "expected one of " + list + ", got " + describeJson(value);
}

std::string CommandArguments::prefix(const char* name) const {
    return "command " + std::string(m_command) + ": argument \"" + name + "\": ";
}

// Points value into m_args without copying, so the pointer is good only as long as the arguments
// live. When the member is missing, value is left alone and the caller must return before using
// it.
std::optional<std::string> CommandArguments::find(const char* name, const json*& value) const {
    if (m_args.is_object()) {
        const auto it = m_args.find(name);
        if (it != m_args.end()) {
            value = &*it;
            return std::nullopt;
        }
    }
    return "command " + std::string(m_command) + ": missing argument \"" + name + "\"";
}

}  // namespace Kestrune::Host
