/*
 * Keeps solution files in one private directory while they pass between the host and the page. A
 * saved file gets a path from newPath, is offered through addDownload under a second random id
 * unrelated to its name on disk, and leaves through take as an open descriptor. The mutex guards
 * the map of offers; the directory is set in the constructor and read without the lock.
 */
#include "shell/http/solution_transfers.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace Kestrune::Shell {

std::string randomHexId() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // getrandom can be interrupted or deliver less than asked, so the loop goes on from filled
    // until all 16 bytes are set.
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes for a file name");
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string solutionFileName(const nlohmann::ordered_json& spot, bool browse) {
    static constexpr std::string_view kRanks = "23456789TJQKA";
    static constexpr std::string_view kSuits = "cdsh";
    std::string board;
    const auto cards = spot.is_object() ? spot.find("board") : spot.end();
    if (spot.is_object() && cards != spot.end() && cards->is_array() && cards->size() >= 3 && cards->size() <= 5) {
        for (const auto& card : *cards) {
            if (!card.is_number_integer() || card.get<int>() < 1 || card.get<int>() > 52) {
                // One bad card discards the cards already added too, which leads to the fallback
                // name below.
                board.clear();
                break;
            }
            // Codes run through the four suits of a rank before the next rank: 1 is 2c, 34 becomes
            // 33, so rank 8 (T) and suit 1 (d), and 52 is Ah.
            const int code = card.get<int>() - 1;
            board += kRanks[static_cast<std::size_t>(code / 4)];
            board += kSuits[static_cast<std::size_t>(code % 4)];
        }
    }
    if (board.empty()) board = "solution";
    return board + (browse ? "-browse" : "") + ".kestrune";
}

SolutionTransfers::SolutionTransfers(const std::filesystem::path& parent) {
    std::filesystem::path base = parent;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the real name.
    std::string pattern = (base / "kestrune-serve-XXXXXX").string();
    // mkdtemp makes the directory with mode 0700: other users can neither list nor read it.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a private directory for solution files in " + base.string() + ": " +
                                 std::strerror(errno));
    }
    m_directory = pattern;
}

SolutionTransfers::~SolutionTransfers() {
    // The overload with an error code does not throw on a file system error, which would end the
    // process in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

std::filesystem::path SolutionTransfers::newPath(std::string_view suffix) {
    return m_directory / (randomHexId() + std::string(suffix));
}

std::string SolutionTransfers::addDownload(const std::filesystem::path& path, std::string fileName) {
    // Made before anything is dropped: if no random bytes can be had, the earlier offer stays as
    // it was.
    const std::string id = randomHexId();
    const std::lock_guard lock(m_mutex);
    for (const auto& [_, pending] : m_downloads) {
        std::error_code ignored;
        std::filesystem::remove(pending.path, ignored);
    }
    m_downloads.clear();
    m_downloads.emplace(id, Pending{path, std::move(fileName)});
    return id;
}

std::optional<SolutionTransfers::TakenDownload> SolutionTransfers::take(std::string_view id) {
    Pending pending;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_downloads.find(id);
        if (it == m_downloads.end()) return std::nullopt;
        pending = std::move(it->second);
        // Erased under the same lock as the lookup, so two requests with one id cannot both get
        // the file.
        m_downloads.erase(it);
    }
    TakenDownload out;
    out.fd = ::open(pending.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::error_code ignored;
    // Runs even if the open failed, because the id is spent and nothing else here would find the
    // file again.
    std::filesystem::remove(pending.path, ignored);
    struct stat status {};
    if (out.fd >= 0 && fstat(out.fd, &status) != 0) {
        ::close(out.fd);
        out.fd = -1;
    }
    if (out.fd < 0) return std::nullopt;
    out.bytes = static_cast<std::uint64_t>(status.st_size);
    out.fileName = std::move(pending.fileName);
    return out;
}

std::size_t SolutionTransfers::pendingDownloads() const {
    const std::lock_guard lock(m_mutex);
    return m_downloads.size();
}

}  // namespace Kestrune::Shell
