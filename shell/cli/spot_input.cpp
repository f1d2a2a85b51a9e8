/*
 * Every payload takes the same two steps here: it is obtained as a whole, from the default or by
 * parsing text, and then validated, so even the built-in default is checked before it is returned.
 */
#include "shell/cli/spot_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "host/dispatch/payload.h"

namespace Kestrune::Cli {

std::optional<Host::IPostFlopStartingParameters> readValidSpot(const std::optional<std::string>& source,
                                                               std::vector<std::string>& errors) {
    Host::IPostFlopStartingParameters params;
    if (!source) {
        params = Host::defaultStartingParams();
    } else {
        std::string text;
        if (*source == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            // Binary mode hands the parser the file's bytes unchanged, without newline translation
            // on Windows.
            std::ifstream in(*source, std::ios::binary);
            if (!in) {
                errors.push_back(*source + ": cannot open (" + std::strerror(errno) + ")");
                return std::nullopt;
            }
            std::ostringstream buffer;
            buffer << in.rdbuf();
            text = buffer.str();
        }
        if (!Host::parseStartingParams(text, params, errors)) return std::nullopt;
    }
    // Text that parses can still hold values that validation refuses; the whole list is appended,
    // so the caller sees the problems together.
    auto problems = Host::validationProblems(params);
    if (!problems.empty()) {
        errors.insert(errors.end(), problems.begin(), problems.end());
        return std::nullopt;
    }
    return params;
}

}  // namespace Kestrune::Cli
