/*
 * Exercises path lookup on a small fixed table, content types by extension, and then the table
 * linked into the binary. The first two need no generated data, so their failures point at the
 * lookup code itself. The last one checks the ordering that the binary search in findAsset relies
 * on before it looks anything up.
 */
#include "shell/common/assets.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace Kestrune::Shell {
namespace {

constexpr unsigned char kBytes[] = {'x'};
// Entries must stay in path order, or findAsset can miss them. They share one byte of content
// because the lookup test compares paths only.
constexpr std::array<Asset, 3> kTable{{
    {"assets/app.js", kBytes},
    {"index.html", kBytes},
    {"logo.svg", kBytes},
}};

TEST(FindAsset, ResolvesRequestPaths) {
    struct Case {
        const char* request;
        const char* found;  // null: no asset
    };
    const Case cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/index.html", "index.html"},
        {"/index.html?token=abc", "index.html"},
        {"/?token=abc#frag", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"assets/app.js", "assets/app.js"},
        {"/assets/../index.html", nullptr},
        {"/./index.html", nullptr},
        {"//index.html", nullptr},
        {"/assets//app.js", nullptr},
        {"/assets\\app.js", nullptr},
        {"/assets/", nullptr},
        {"/missing.js", nullptr},
        {"/INDEX.HTML", nullptr},
    };
    for (const Case& c : cases) {
        // Adds the request to any failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.request);
        const Asset* a = findAsset(kTable, c.request);
        if (c.found == nullptr) {
            EXPECT_EQ(a, nullptr);
        } else {
            // ASSERT leaves the test here on null, before the dereference below.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->path, c.found);
        }
    }
}

TEST(MimeTypeFor, ByExtension) {
    EXPECT_EQ(mimeTypeFor("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(mimeTypeFor("assets/index-3f2a.js"), "text/javascript; charset=utf-8");
    // An upper-case extension must match its lower-case table entry.
    EXPECT_EQ(mimeTypeFor("assets/STYLE.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(mimeTypeFor("fonts/a.woff2"), "font/woff2");
    EXPECT_EQ(mimeTypeFor("logo.svg"), "image/svg+xml");
    EXPECT_EQ(mimeTypeFor("dir.d/README"), "application/octet-stream");
    EXPECT_EQ(mimeTypeFor("archive.xyz"), "application/octet-stream");
}

TEST(EmbeddedAssets, HoldTheFallbackPageSortedAndWhole) {
    const auto table = embeddedAssets();
    ASSERT_FALSE(table.empty());
    // Strictly less rules out duplicate paths as well as wrong order.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
    const Asset* index = findAsset(table, "/");
    ASSERT_NE(index, nullptr);
    const std::string html(index->bytes.begin(), index->bytes.end());
    EXPECT_NE(html.find("<title>Kestrune</title>"), std::string::npos);
    // The closing tag and newline are 8 characters; finding them at the very end shows that the
    // page was not cut short or padded.
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
    EXPECT_NE(findAsset(table, "/fallback.js"), nullptr);
}

}  // namespace
}  // namespace Kestrune::Shell
