#include "shell/common/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace Kestrune::Shell {
namespace {

// Applies to connecting and to each wait for data, so a long download may take more than this in
// total as long as bytes keep arriving.
constexpr time_t kTimeoutSeconds = 30;

// Turns "4.0.10" into {4, 0, 10}. Empty text, an empty part as in "4..1", a trailing dot or a
// suffix such as "-beta" gives nullopt.
std::optional<std::vector<long>> versionNumbers(const std::string& v) {
    std::vector<long> out;
    const char* p = v.data();
    const char* end = v.data() + v.size();
    while (p < end) {
        long n = 0;
        const auto [next, ec] = std::from_chars(p, end, n);
        // from_chars accepts a leading minus, hence the test for n < 0; a number too large for
        // long is reported through ec.
        if (ec != std::errc() || n < 0) return std::nullopt;
        out.push_back(n);
        p = next;
        if (p == end) break;
        if (*p != '.') return std::nullopt;
        ++p;
        if (p == end) return std::nullopt;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Splits a URL into scheme with host, which httplib::Client takes, and the path that Get takes. A
// URL without a path gets "/".
std::pair<std::string, std::string> splitUrl(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) throw std::runtime_error("'" + url + "' is not a URL");
    // Starting 3 characters on skips "://", whose slashes would otherwise be taken for the path.
    const std::size_t pathStart = url.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos) return {url, "/"};
    return {url.substr(0, pathStart), url.substr(pathStart)};
}

// The version the signature's trusted comment names, the comment verified with key.
std::string signedVersionOf(const std::string& signature, const UpdatePublicKey& key) {
    std::string why;
    const std::optional<std::string> comment = verifiedTrustedComment(signature, key, why);
    if (!comment) throw std::runtime_error("the update was refused: " + why);
    const std::optional<std::string> version = trustedCommentVersion(*comment);
    if (!version) throw std::runtime_error("the update was refused: its signature's trusted comment names no version");
    return *version;
}

// Makes a rename in the directory of path durable; false when the directory could not be flushed
// (a file system that does not sync directories counts as flushed).
bool syncDirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

httplib::Client clientFor(const std::string& base) {
    httplib::Client c(base);
    c.set_connection_timeout(kTimeoutSeconds, 0);
    c.set_read_timeout(kTimeoutSeconds, 0);
    // Without this a redirect would come back as a 3xx status and be refused by the callers'
    // checks for 200.
    c.set_follow_location(true);
    return c;
}

}  // namespace

bool isNewerVersion(const std::string& a, const std::string& b) {
    const auto va = versionNumbers(a);
    const auto vb = versionNumbers(b);
    if (!va || !vb) return false;
    // Vectors compare element by element, so {4, 0, 10} beats {4, 0, 9} and {5} beats {4, 9, 9}.
    // When one list is the start of the other, the longer one is greater.
    return *va > *vb;
}

Updater::Updater(std::string feedUrl, UpdatePublicKey key, std::string currentVersion, std::string installPath,
                 std::uint64_t maxPackageBytes)
    : m_feedUrl(std::move(feedUrl)),
      m_key(key),
      m_currentVersion(std::move(currentVersion)),
      m_installPath(std::move(installPath)),
      m_maxPackageBytes(maxPackageBytes) {}

std::optional<UpdateOffer> Updater::check() const {
    const auto [base, path] = splitUrl(m_feedUrl);
    auto client = clientFor(base);
    const auto r = client.Get(path.c_str());
    if (!r) throw std::runtime_error("the update feed " + m_feedUrl + " cannot be reached");
    if (r->status != 200) throw std::runtime_error("the update feed answered HTTP " + std::to_string(r->status));
    nlohmann::json feed;
    try {
        feed = nlohmann::json::parse(r->body);
    } catch (const nlohmann::json::parse_error&) {
        throw std::runtime_error("the update feed is not JSON");
    }
    const auto text = [&](const char* key) {
        if (!feed.is_object() || !feed.contains(key) || !feed[key].is_string()) {
            throw std::runtime_error(std::string("the update feed has no text member '") + key + "'");
        }
        return feed[key].get<std::string>();
    };
    UpdateOffer offer{text("version"), feed.value("notes", std::string()), text("url"), text("signature")};
    const std::string signedVersion = signedVersionOf(offer.signature, m_key);
    if (offer.version != signedVersion) {
        throw std::runtime_error("the update feed names version " + offer.version + " but its signature is for " +
                                 signedVersion);
    }
    if (!isNewerVersion(signedVersion, m_currentVersion)) return std::nullopt;
    return offer;
}

void Updater::install(const UpdateOffer& offer, const UpdateProgress& progress) const {
    const auto [base, path] = splitUrl(offer.url);
    auto client = clientFor(base);
    std::vector<unsigned char> package;
    bool announced = false;
    bool tooLarge = false;
    const auto r = client.Get(
        path.c_str(),
        [&](const httplib::Response& response) {
            if (response.status != 200) return false;
            const std::uint64_t length =
                response.has_header("Content-Length") ? response.get_header_value<std::uint64_t>("Content-Length") : 0;
            if (length > m_maxPackageBytes) {
                tooLarge = true;
                return false;
            }
            if (progress.started) progress.started(length);
            announced = true;
            return true;
        },
        [&](const char* data, std::size_t length) {
            if (length > m_maxPackageBytes - package.size()) {
                tooLarge = true;
                return false;
            }
            package.insert(package.end(), data, data + length);
            if (progress.progress) progress.progress(length);
            return true;
        });
    if (tooLarge) {
        throw std::runtime_error("the update package is larger than the " + std::to_string(m_maxPackageBytes) +
                                 " bytes an update may be");
    }
    if (!r || r->status != 200 || !announced) throw std::runtime_error("the update package could not be downloaded");
    if (progress.finished) progress.finished();
    // The signed version, not the feed's, is what gets installed: it must be the one offered.
    if (signedVersionOf(offer.signature, m_key) != offer.version) {
        throw std::runtime_error("the update was refused: its signature is not for version " + offer.version);
    }
    installVerified(package, offer.signature, m_key, m_installPath, m_currentVersion);
}

std::string Updater::installVerified(std::span<const unsigned char> package, const std::string& signature,
                                     const UpdatePublicKey& key, const std::string& installPath,
                                     const std::string& currentVersion) {
    std::string why;
    if (!verifyUpdateSignature(package, signature, key, why)) {
        throw std::runtime_error("the update was refused: " + why);
    }
    const std::string version = signedVersionOf(signature, key);
    if (!isNewerVersion(version, currentVersion)) {
        throw std::runtime_error("the update was refused: its signature is for version " + version +
                                 ", not newer than the installed " + currentVersion);
    }
    const std::string staged = installPath + ".update";
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) throw std::runtime_error("cannot write " + staged);
    std::size_t written = 0;
    while (written < package.size()) {
        const ssize_t n = ::write(fd, package.data() + written, package.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == package.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete || ::chmod(staged.c_str(), 0755) != 0 || std::rename(staged.c_str(), installPath.c_str()) != 0) {
        std::remove(staged.c_str());
        throw std::runtime_error("cannot replace " + installPath);
    }
    // Until the directory reaches the disk, a power cut can bring the old executable back.
    if (!syncDirectoryOf(installPath)) {
        throw std::runtime_error("installed " + installPath + ", but its directory could not be flushed to disk");
    }
    return version;
}

}  // namespace Kestrune::Shell
