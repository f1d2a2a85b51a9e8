// The first look browser mode takes at a request, before any thread is spent on it: where its
// head ends and whether it carries the access token. The HTTP library parses the head properly
// afterwards; this only decides when the head is complete and which threads may serve it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune::Shell {

// The length of the request head at the start of bytes: its request line, then lines up to and
// including the first that is only "\r\n" (as the HTTP library reads them); nullopt while it is
// incomplete. O(bytes).
std::optional<std::size_t> requestHeadLength(std::string_view bytes);

// The access tokens a complete head carries, each empty when absent: the X-Kestrune-Token header
// (the first one, its name in any case, surrounding blanks trimmed) and the "token" parameter of
// the request target's query (percent-decoded).
struct RequestHeadTokens {
    std::string header;
    std::string query;
};
RequestHeadTokens requestHeadTokens(std::string_view head);

}  // namespace Kestrune::Shell
