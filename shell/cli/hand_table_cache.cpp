/*
 * Decides where the lookup table's two files live and moves them between disk and a host. The
 * place is worked out from plain strings, apart from the environment, so it can be tested without
 * changing any variable. Reading hands both paths to the host's file code. Writing saves both
 * files under temporary names first and renames them only when both are complete.
 */
#include "shell/cli/hand_table_cache.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <system_error>

#include "host/dispatch/hand_table_files.h"

namespace Kestrune::Cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "hand-table.bin";

HandTableCache cacheAt(const fs::path& table) {
    fs::path ids = table;
    ids += ".ids";
    return {table, ids};
}

// A name beside path that no other process picks: the process id and a random number.
fs::path temporaryBeside(const fs::path& path) {
    // Seeded once per process; each call draws another number, so repeated writes in one process
    // use different names too.
    static std::mt19937_64 random{std::random_device{}()};
    fs::path temporary = path;
    temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(random());
    return temporary;
}

}  // namespace

std::optional<HandTableCache> handTableCacheFrom(const char* setting, const char* xdgCacheHome, const char* home) {
    if (setting != nullptr) {
        // Set but empty ends the search here instead of falling through to the other two places.
        if (*setting == '\0') return std::nullopt;
        return cacheAt(fs::path(setting));
    }
    // The base directory specification ignores a relative XDG_CACHE_HOME.
    if (xdgCacheHome != nullptr && fs::path(xdgCacheHome).is_absolute()) {
        return cacheAt(fs::path(xdgCacheHome) / "kestrune" / kFileName);
    }
    if (home != nullptr && *home != '\0') return cacheAt(fs::path(home) / ".cache" / "kestrune" / kFileName);
    return std::nullopt;
}

std::optional<HandTableCache> handTableCache() {
    return handTableCacheFrom(std::getenv("KESTRUNE_TABLE_CACHE"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

bool openHandTableCache(Host::Host& host, const HandTableCache& cache) {
    return Host::openHandTableFiles(host, cache.table.string(), cache.ids.string());
}

std::optional<std::string> writeHandTableCache(Host::Host& host, const HandTableCache& cache) {
    std::error_code error;
    // A bare file name has no parent path and needs no folder.
    if (cache.table.has_parent_path()) {
        fs::create_directories(cache.table.parent_path(), error);
        if (error) return "cannot create " + cache.table.parent_path().string() + ": " + error.message();
    }
    const fs::path table = temporaryBeside(cache.table);
    const fs::path ids = temporaryBeside(cache.ids);
    // Reuses error, so a removal overwrites whatever it held.
    const auto removeTemporaries = [&] {
        fs::remove(table, error);
        fs::remove(ids, error);
    };
    if (!Host::saveHandTableFiles(host, table.string(), ids.string())) {
        removeTemporaries();
        return "cannot write " + cache.table.string();
    }
    // The list first: a reader that finds the new table finds its list beside it.
    fs::rename(ids, cache.ids, error);
    // Skipped when the list's rename failed, which keeps the first error for the message.
    if (!error) fs::rename(table, cache.table, error);
    if (error) {
        // The text is built before the clean-up, because removeTemporaries resets error.
        const std::string reason = "cannot rename into " + cache.table.string() + ": " + error.message();
        removeTemporaries();
        return reason;
    }
    return std::nullopt;
}

}  // namespace Kestrune::Cli
