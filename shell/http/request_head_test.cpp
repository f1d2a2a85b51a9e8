#include "shell/http/request_head.h"

#include <gtest/gtest.h>

namespace Kestrune::Shell {
namespace {

TEST(RequestHead, EndsAtTheFirstBlankLine) {
    struct Case {
        std::string_view bytes;
        std::optional<std::size_t> length;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"GET / HTTP/1.1\r\nHost: a\r\n", std::nullopt},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", std::nullopt},
        {"GET / HTTP/1.1\n\n", std::nullopt},
        {"GET / HTTP/1.1\r\n\r\n", 18},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 38},
        {"GET / HTTP/1.1\r\n\r\nGET /next HTTP/1.1\r\n\r\n", 18},
        // A line ending in a bare LF is skipped, as the HTTP library skips it.
        {"GET / HTTP/1.1\r\nA: b\n\r\n", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(requestHeadLength(c.bytes), c.length);
    }
}

TEST(RequestHead, FindsTheTokensInTheHeaderAndTheQuery) {
    struct Case {
        std::string_view head;
        std::string header;
        std::string query;
    };
    const Case cases[] = {
        {"POST /api/command/x HTTP/1.1\r\nX-Kestrune-Token: abc\r\n\r\n", "abc", ""},
        {"POST /api/command/x HTTP/1.1\r\nx-kestrune-token:\t abc \r\n\r\n", "abc", ""},
        {"GET /api/events?token=abc HTTP/1.1\r\nHost: h\r\n\r\n", "", "abc"},
        {"GET /api/events?a=1&token=a%2Db&b=2 HTTP/1.1\r\n\r\n", "", "a-b"},
        {"GET /api/events?tokens=abc&xtoken=abc HTTP/1.1\r\n\r\n", "", ""},
        {"GET /api/events?token=query HTTP/1.1\r\nX-Kestrune-Token: header\r\n\r\n", "header", "query"},
        // A header named in the body (after the blank line) is no header.
        {"POST / HTTP/1.1\r\nHost: h\r\n\r\nX-Kestrune-Token: abc\r\n", "", ""},
        {"GET / HTTP/1.1\r\nX-Kestrune-Tokens: abc\r\n\r\n", "", ""},
        {"GET / HTTP/1.1\r\nX-Kestrune-Token: abc\nGET /x HTTP/1.1\r\n\r\n", "", ""},
        {"GET /?token= HTTP/1.1\r\n\r\n", "", ""},
        {"garbage", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const RequestHeadTokens tokens = requestHeadTokens(c.head);
        EXPECT_EQ(tokens.header, c.header);
        EXPECT_EQ(tokens.query, c.query);
    }
}

}  // namespace
}  // namespace Kestrune::Shell
