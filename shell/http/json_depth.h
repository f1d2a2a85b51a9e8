// A bound on JSON nesting checked on the raw text before it is parsed, so that a hostile body
// cannot make the parser (or the destruction of its result) recurse without limit.
// Stands in until the host has a shared depth-limited JSON reader.
#pragma once

#include <cstddef>
#include <string_view>

namespace Kestrune::Shell {

// The deepest nesting of arrays and objects in text, counting brackets outside string literals
// (escapes inside strings are honoured). Stops counting once maxDepth is exceeded and answers
// maxDepth + 1. Does not validate the JSON: the parser does that. O(text size).
std::size_t jsonNestingDepth(std::string_view text, std::size_t maxDepth);

}  // namespace Kestrune::Shell
