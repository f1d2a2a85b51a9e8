// Fuzz target: the spot payload reader on arbitrary text. Whatever the text, reading answers
// true or false without crashing; a payload it accepts writes back to JSON that reads back
// to the same payload; a refused one names at least one problem, each on one bounded line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/protocol/starting_params.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Kestrune::Host;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IPostFlopStartingParameters params;
    std::vector<std::string> errors;
    if (parseStartingParams(text, params, errors)) {
        check(errors.empty());
        IPostFlopStartingParameters again;
        std::vector<std::string> none;
        check(parseStartingParams(toJson(params).dump(), again, none));
        check(again == params);
    } else {
        check(!errors.empty());
        for (const std::string& e : errors) check(e.size() < 400 && e.find('\n') == std::string::npos);
    }
    return 0;
}
