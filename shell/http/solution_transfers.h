// Solution files passing through browser mode. The page cannot name a path on the server, so the
// server keeps a private directory of its own: the host saves into it and the page downloads the
// file once; an uploaded file is received into it and opened from there. Every name in the
// directory is made here from random bytes, never taken from a request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Kestrune::Shell {

class SolutionTransfers {
public:
    // A download taken from the directory: an open descriptor on a file that is already unlinked
    // (the caller closes it; the bytes vanish with the last descriptor), its size in bytes and the
    // name the page should give it.
    struct TakenDownload {
        int fd = -1;
        std::uint64_t bytes = 0;
        std::string fileName;
    };

    // Creates a private directory (mode 0700) named "kestrune-serve-XXXXXX" under parent (empty:
    // $TMPDIR, else /tmp). Throws std::runtime_error naming the problem when it cannot.
    explicit SolutionTransfers(const std::filesystem::path& parent = {});
    // Removes the directory and everything in it.
    ~SolutionTransfers();
    SolutionTransfers(const SolutionTransfers&) = delete;
    SolutionTransfers& operator=(const SolutionTransfers&) = delete;

    const std::filesystem::path& directory() const noexcept { return m_directory; }

    // A fresh path in the directory, for a file about to be written there (by a save or an
    // upload). Nothing is created. Thread-safe.
    std::filesystem::path newPath(std::string_view suffix);

    // Offers the file at path (in the directory) for download under fileName; answers its id, a
    // random URL-safe string of 128 bits. A download not yet taken is dropped, file and all: at
    // most one saved file waits on disk at a time. Thread-safe.
    std::string addDownload(const std::filesystem::path& path, std::string fileName);

    // Takes the download with id once: opens its file and unlinks it. nullopt for an id that
    // is unknown or already taken, or whose file cannot be opened. Thread-safe.
    std::optional<TakenDownload> take(std::string_view id);

    // Downloads offered and not yet taken.
    std::size_t pendingDownloads() const;

private:
    struct Pending {
        std::filesystem::path path;
        std::string fileName;
    };

    std::filesystem::path m_directory;
    mutable std::mutex m_mutex;
    std::map<std::string, Pending, std::less<>> m_downloads;
};

// A random string of 128 bits in lower-case hexadecimal (32 characters).
std::string randomHexId();

// The name a saved solution is offered under: the board's cards ("AhJhTd8dQh") from a spot
// payload's "board" array of card codes 1-52, with "-browse" for a browse file, then
// ".kestrune"; "solution.kestrune" (or "solution-browse.kestrune") when the board is missing or
// not valid.
std::string solutionFileName(const nlohmann::ordered_json& spot, bool browse);

}  // namespace Kestrune::Shell
