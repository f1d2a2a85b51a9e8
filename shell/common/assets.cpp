/*
 * Finds the asset for a URL path in a sorted table and the Content-Type for a file name. A request
 * is first reduced to a relative path, then screened by safeRelativePath, and only then looked up
 * by binary search. Nothing is copied or kept between calls: findAsset answers a pointer into the
 * caller's table, and mimeTypeFor a view of a string literal.
 */
#include "shell/common/assets.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Kestrune::Shell {
namespace {

// Checks one segment per turn, so "assets//app.js" fails at its empty middle segment and "assets/"
// at the empty one after the slash.
bool safeRelativePath(std::string_view path) {
    if (path.empty() || path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        const std::string_view segment = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

const Asset* findAsset(std::span<const Asset> table, std::string_view requestPath) {
    // The cut comes first so that "/?token=abc" shrinks to "/", then to "", and ends as
    // "index.html".
    const std::size_t cut = requestPath.find_first_of("?#");
    if (cut != std::string_view::npos) requestPath = requestPath.substr(0, cut);
    // Just one slash goes; "//index.html" keeps its second and is refused for an empty first
    // segment.
    if (!requestPath.empty() && requestPath.front() == '/') requestPath.remove_prefix(1);
    if (requestPath.empty()) requestPath = "index.html";
    if (!safeRelativePath(requestPath)) return nullptr;
    // Needs the table sorted by path. The search gives the first entry not below the request,
    // which may be another file, hence the equality test after it.
    const auto it = std::lower_bound(table.begin(), table.end(), requestPath,
                                     [](const Asset& a, std::string_view p) { return a.path < p; });
    if (it == table.end() || it->path != requestPath) return nullptr;
    return &*it;
}

std::string_view mimeTypeFor(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, as in "dir.d/README".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    const std::string_view ext = path.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
        // Lengths must match too, so ".js" does not match ".json". Only the path's letters are
        // lowered, so suffixes in kTypes must be lower case.
        if (std::equal(ext.begin(), ext.end(), suffix.begin(), suffix.end(),
                       [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; })) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace Kestrune::Shell
