// Application updates: a JSON feed names the newest version, where its package is and the
// package's signature; a package is installed (it replaces the executable) only when the
// signature verifies with the configured public key. Nothing is configured by default, and then
// no update is ever offered.
//
// Feed: {"version": "4.1.0", "notes": "...", "url": "https://.../kestrune", "signature": "..."}
// where signature is the signature file's text (or that text in Base64).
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

class Updater {
public:
    // feedUrl: an http(s) URL; key: the signing key; currentVersion "4.0.0"; installPath: the
    // file a verified package replaces.
    Updater(std::string feedUrl, UpdatePublicKey key, std::string currentVersion, std::string installPath);

    // Reads the feed. The offer when it names a version newer than the current one, nullopt
    // otherwise. Throws std::runtime_error naming the problem (unreachable feed, bad JSON).
    // Blocks on the network: call off the interface thread.
    std::optional<UpdateOffer> check() const;

    // Downloads offer.url reporting progress, verifies it and replaces the installed file.
    // Throws std::runtime_error when the download fails or the signature does not verify; the
    // installed file is then untouched. Blocks on the network.
    void install(const UpdateOffer& offer, const UpdateProgress& progress) const;

    // Verifies package against signature and, only when it verifies, replaces the file at
    // installPath atomically (a new file beside it renamed over it, executable). Throws
    // std::runtime_error (nothing replaced, nothing left beside it) otherwise.
    static void installVerified(std::span<const unsigned char> package, const std::string& signature,
                                const UpdatePublicKey& key, const std::string& installPath);

private:
    std::string m_feedUrl;
    UpdatePublicKey m_key;
    std::string m_currentVersion;
    std::string m_installPath;
};

// Whether version a ("4.1.0") is newer than b, comparing dot-separated numbers; a version that
// is not numbers is never newer.
bool isNewerVersion(const std::string& a, const std::string& b);

}  // namespace Kestrune::Shell
