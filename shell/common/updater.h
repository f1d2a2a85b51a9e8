// Application updates: a JSON feed names the newest version, where its package is and the
// package's signature; a package is installed (it replaces the executable) only when the
// signature verifies with the configured public key. Nothing is configured by default, and then
// no update is ever offered.
//
// Feed: {"version": "4.1.0", "notes": "...", "url": "https://.../kestrune", "signature": "..."}
// where signature is the signature file's text (or that text in Base64). The version that counts
// is the one the signature's trusted comment names ("version:4.1.0" among its fields): the feed's
// must agree with it, and only a version newer than the running one is offered or installed, so
// that a feed in the wrong hands cannot pass an older signed package off as an update.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "shell/common/update_signature.h"

namespace Kestrune::Shell {

struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string url;
    std::string signature;
};

// Download progress: Started(total bytes, 0 when unknown), then Progress(chunk bytes) per chunk,
// then Finished.
struct UpdateProgress {
    std::function<void(std::uint64_t contentLength)> started;
    std::function<void(std::uint64_t chunkLength)> progress;
    std::function<void()> finished;
};

// The largest package an update may download; a larger one is refused before it is read.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{256} << 20;

class Updater {
public:
    // feedUrl: an http(s) URL; key: the signing key; currentVersion "4.0.0"; installPath: the
    // file a verified package replaces; maxPackageBytes: the largest package downloaded.
    Updater(std::string feedUrl, UpdatePublicKey key, std::string currentVersion, std::string installPath,
            std::uint64_t maxPackageBytes = kMaxUpdatePackageBytes);

    // Reads the feed and the trusted comment of its signature (verified with the key). The offer,
    // with the signed version, when that version is newer than the current one; nullopt
    // otherwise. Throws std::runtime_error naming the problem (unreachable feed, bad JSON, a
    // signature that does not verify or names no version, a feed version other than the signed
    // one). Blocks on the network: call off the interface thread.
    std::optional<UpdateOffer> check() const;

    // Downloads offer.url reporting progress (refusing a package larger than maxPackageBytes
    // before reading it, or as soon as it grows past it), verifies it and replaces the installed
    // file. Throws std::runtime_error when the download fails, the package is too large, the
    // signature does not verify, or it signs another version than offered or one not newer than
    // the current; the installed file is then untouched. Blocks on the network.
    void install(const UpdateOffer& offer, const UpdateProgress& progress) const;

    // Verifies package against signature and, only when it verifies and its trusted comment names
    // a version newer than currentVersion, replaces the file at installPath atomically (a new
    // file beside it, flushed, renamed over it, executable, the directory flushed). Answers the
    // version installed. Throws std::runtime_error (nothing replaced, nothing left beside it)
    // otherwise.
    static std::string installVerified(std::span<const unsigned char> package, const std::string& signature,
                                       const UpdatePublicKey& key, const std::string& installPath,
                                       const std::string& currentVersion);

private:
    std::string m_feedUrl;
    UpdatePublicKey m_key;
    std::string m_currentVersion;
    std::string m_installPath;
    std::uint64_t m_maxPackageBytes;
};

// Whether version a ("4.1.0") is newer than b, comparing dot-separated numbers; a version that
// is not numbers is never newer.
bool isNewerVersion(const std::string& a, const std::string& b);

}  // namespace Kestrune::Shell
