// Fuzz target: the first look browser mode takes at what a client sends, before any thread
// serves it. Whatever the bytes, the head ends at the first blank line after the request line and
// nowhere else, and the tokens found are single-line text taken from the head.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/http/request_head.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Kestrune::Shell;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto length = requestHeadLength(bytes);
    // The head ends with the first blank line after the request line.
    const std::size_t requestLineEnd = bytes.find('\n');
    const std::size_t blank =
        requestLineEnd == std::string_view::npos ? std::string_view::npos : bytes.find("\n\r\n", requestLineEnd);
    check(length.has_value() == (blank != std::string_view::npos));
    if (!length) return 0;
    check(*length == blank + 3 && *length <= size);
    const std::string_view head = bytes.substr(0, *length);
    const RequestHeadTokens tokens = requestHeadTokens(head);
    check(tokens.header.find('\n') == std::string::npos);
    check(tokens.header.empty() || head.find(tokens.header) != std::string_view::npos);
    // Percent-decoding only shortens.
    check(tokens.query.size() <= head.size());
    return 0;
}
