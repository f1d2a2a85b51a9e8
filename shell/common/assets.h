// The interface's files, embedded in the binary at build time, and how a request path finds one.
// Both shells (the desktop window's app:// scheme and browser mode's HTTP server) serve from the
// same table.
#pragma once

#include <span>
#include <string_view>

namespace Kestrune::Shell {

struct Asset {
    std::string_view path;                 // relative, '/'-separated: "index.html", "assets/app.js"
    std::span<const unsigned char> bytes;  // the file's contents, static storage
};

// The table compiled into this binary: the built interface when it existed at build time, else
// the fallback page. Sorted by path; never empty. Defined by a generated source.
std::span<const Asset> embeddedAssets();

// The asset a request path names, or null. requestPath is the URL path, percent-decoding not
// applied ("/", "/index.html", "/assets/app.js"); a query or fragment is ignored; "/" and "" give
// "index.html". Paths with "..", "." or empty segments, backslashes or NUL never match.
const Asset* findAsset(std::span<const Asset> table, std::string_view requestPath);

// The Content-Type for a file name by its extension ("text/html; charset=utf-8" for .html, ...);
// "application/octet-stream" for an unknown one.
std::string_view mimeTypeFor(std::string_view path);

}  // namespace Kestrune::Shell
