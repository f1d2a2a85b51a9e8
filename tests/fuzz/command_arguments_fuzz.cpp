// Fuzz target: command arguments as a bridge receives them, text read by the shared JSON reader
// and then by every argument reader the commands use. Nothing may crash; every error text is
// one line of bounded length; descriptions of the value stay within their limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/protocol/command_arguments.h"
#include "host/protocol/starting_params.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkLine(const std::optional<std::string>& error) {
    if (error) check(error->size() < 1000 && error->find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Kestrune::Host;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json arguments;
    std::string error;
    if (!readJsonText(text, arguments, error)) {
        check(!error.empty() && error.size() < 400);
        return 0;
    }
    check(!jsonDeeperThan(arguments, kMaxJsonDepth));
    check(describeJson(arguments).size() <= 40);
    const auto problem = argumentsProblem("fuzz", arguments);
    checkLine(problem);
    if (problem) return 0;
    const CommandArguments args("fuzz", arguments);
    IPostFlopStartingParameters payload;
    checkLine(args.payload(payload));
    NodeLockSpec lock;
    checkLine(args.nodeLock(lock));
    std::vector<std::uint64_t> list;
    checkLine(args.unsignedList("actions", list));
    checkLine(args.unsignedList("range", list));
    return 0;
}
