#include "shell/http/request_head.h"

#include <cctype>

namespace Kestrune::Shell {
namespace {

constexpr std::string_view kTokenHeader = "x-kestrune-token";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// The "token" parameter of a request target's query, percent-decoded; empty without one.
std::string queryToken(std::string_view target) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    if (const std::size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == "token") return percentDecoded(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

}  // namespace

std::optional<std::size_t> requestHeadLength(std::string_view bytes) {
    const std::size_t requestLineEnd = bytes.find('\n');
    if (requestLineEnd == std::string_view::npos) return std::nullopt;
    for (std::size_t at = requestLineEnd + 1; at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) return std::nullopt;
        if (end == at + 1 && bytes[at] == '\r') return end + 1;
        at = end + 1;
    }
    return std::nullopt;
}

RequestHeadTokens requestHeadTokens(std::string_view head) {
    RequestHeadTokens tokens;
    const std::size_t requestLineEnd = head.find('\n');
    if (requestLineEnd == std::string_view::npos) return tokens;
    // A header line ends with CR LF; one ending with a bare LF is no header (and is skipped).
    for (std::size_t at = requestLineEnd + 1; at < head.size();) {
        const std::size_t end = head.find('\n', at);
        if (end == std::string_view::npos) break;
        const std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line.back() != '\r') continue;
        if (line.size() == 1) break;  // the blank line: the head ends
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalsIgnoringCase(line.substr(0, colon), kTokenHeader)) {
            tokens.header = std::string(trimmed(line.substr(colon + 1)));
            break;
        }
    }
    // METHOD SP target SP version
    const std::string_view requestLine = head.substr(0, requestLineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    if (firstSpace != std::string_view::npos) {
        const std::string_view afterMethod = requestLine.substr(firstSpace + 1);
        tokens.query = queryToken(afterMethod.substr(0, afterMethod.find_first_of(" \r")));
    }
    return tokens;
}

}  // namespace Kestrune::Shell
