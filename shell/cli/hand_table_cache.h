// The command-line tool's lookup-table cache: the seven-card table (about 124 MiB) and its
// identifier list kept in files, so that each process reads them (with their checksums) instead
// of generating them (about 1.6 s and 2.5 processor seconds on two cores; reading saves about a
// second and a half of both). Many short solves in a row, as a batch of flops runs them, pay
// the generation once per machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/dispatch/host.h"

namespace Kestrune::Cli {

struct HandTableCache {
    std::filesystem::path table;  // the hand-rank table
    std::filesystem::path ids;    // the identifier list: the table's path with ".ids" appended
};

// Where the cache lives, from the values of KESTRUNE_TABLE_CACHE, XDG_CACHE_HOME and HOME (null
// when unset): the setting when it is set (an empty setting turns the cache off); else
// $XDG_CACHE_HOME/kestrune/hand-table.bin when that is an absolute path; else
// $HOME/.cache/kestrune/hand-table.bin; nullopt when the cache is off or no place applies.
std::optional<HandTableCache> handTableCacheFrom(const char* setting, const char* xdgCacheHome, const char* home);

// handTableCacheFrom with this process's environment.
std::optional<HandTableCache> handTableCache();

// Reads the host's table from the cache. False when a file is missing, short or fails its
// checksum (an information line on the host's console says which and why): generate it then.
bool openHandTableCache(Host::Host& host, const HandTableCache& cache);

// Writes the host's generated table to the cache, creating its folder: each file is written
// under a temporary name beside it and renamed into place, so a process reading the cache at the
// same time, or after a crash, never sees a half-written file (and processes that write at once
// each leave a whole one). Answers the reason when it could not be written; the temporary files
// are then removed.
std::optional<std::string> writeHandTableCache(Host::Host& host, const HandTableCache& cache);

}  // namespace Kestrune::Cli
