// What a command answers: a JSON value, or an error text for the caller.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace Kestrune::Host {

struct CommandResult {
    bool ok = true;
    nlohmann::ordered_json value;  // when ok
    std::string error;             // when not ok

    static CommandResult success(nlohmann::ordered_json value) { return {true, std::move(value), {}}; }
    static CommandResult failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

}  // namespace Kestrune::Host
