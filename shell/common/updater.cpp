/*
 * Asks a JSON feed for a newer version, downloads the package it names and swaps it in for the
 * installed file. check yields an UpdateOffer, which the caller hands back to install; the Updater
 * itself keeps only what its constructor received. install collects the whole package in memory
 * and passes it to installVerified, which checks the signature before it touches the disk.
 */
#include "shell/common/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

Updater::Updater(std::string feedUrl, UpdatePublicKey key, std::string currentVersion, std::string installPath)
    : m_feedUrl(std::move(feedUrl)),
      m_key(key),
      m_currentVersion(std::move(currentVersion)),
      m_installPath(std::move(installPath)) {}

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
    // Braces evaluate left to right, so text("version") rejects a feed that is not an object
    // before feed.value would throw its own exception type. Only notes may be missing.
    UpdateOffer offer{text("version"), feed.value("notes", std::string()), text("url"), text("signature")};
    if (!isNewerVersion(offer.version, m_currentVersion)) return std::nullopt;
    return offer;
}

void Updater::install(const UpdateOffer& offer, const UpdateProgress& progress) const {
    const auto [base, path] = splitUrl(offer.url);
    auto client = clientFor(base);
    // Held in memory until complete, because the signature covers the whole package and nothing
    // unverified is written to disk.
    std::vector<unsigned char> package;
    bool announced = false;
    const auto r = client.Get(
        path.c_str(),
        [&](const httplib::Response& response) {
            // This handler runs once the headers are in and before the body. Returning false
            // cancels the request, so a 404 shows up below as an empty result.
            if (response.status != 200) return false;
            const std::uint64_t length =
                response.has_header("Content-Length") ? std::stoull(response.get_header_value("Content-Length")) : 0;
            if (progress.started) progress.started(length);
            announced = true;
            return true;
        },
        [&](const char* data, std::size_t length) {
            package.insert(package.end(), data, data + length);
            if (progress.progress) progress.progress(length);
            return true;
        });
    if (!r || r->status != 200 || !announced) throw std::runtime_error("the update package could not be downloaded");
    // Reports the end of the download, not of the installation; the signature may still be refused
    // after it.
    if (progress.finished) progress.finished();
    installVerified(package, offer.signature, m_key, m_installPath);
}

void Updater::installVerified(std::span<const unsigned char> package, const std::string& signature,
                              const UpdatePublicKey& key, const std::string& installPath) {
    std::string why;
    if (!verifyUpdateSignature(package, signature, key, why)) {
        throw std::runtime_error("the update was refused: " + why);
    }
    // Beside the target, so both are in the same directory and rename can replace the file in one
    // step.
    const std::string staged = installPath + ".update";
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) throw std::runtime_error("cannot write " + staged);
    std::size_t written = 0;
    while (written < package.size()) {
        // write may take fewer bytes than asked, so the loop goes on from written; an error ends
        // it and leaves written short of the package size.
        const ssize_t n = ::write(fd, package.data() + written, package.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that after a crash the installed name does not
    // point to content that had not reached the disk.
    const bool complete = written == package.size() && ::fsync(fd) == 0;
    ::close(fd);
    // The mode given to open is reduced by the umask and ignored for an existing file, hence the
    // chmod. A rename also leaves the old file intact for a process still running from it.
    if (!complete || ::chmod(staged.c_str(), 0755) != 0 || std::rename(staged.c_str(), installPath.c_str()) != 0) {
        std::remove(staged.c_str());
        throw std::runtime_error("cannot replace " + installPath);
    }
}

}  // namespace Kestrune::Shell
