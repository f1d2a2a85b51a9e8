#include "shell/common/updater.h"

#include <httplib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/test_fsync_log.h"

namespace Kestrune::Shell {
namespace {

// EVP_EncodeBlock writes 4 characters per started group of 3 bytes and then a terminating zero,
// hence the extra byte. For the 42 bytes of a key line that is 4 * 14 + 1 = 57, cut back to 56 by
// the resize.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// An Ed25519 signing key that writes signature files the way the release tooling does.
class Signer {
public:
    // keyId has to be 8 characters long, as it is spliced between the tag and the key without a
    // separator. The key pair is new each time, so two signers with the same id still have
    // different keys.
    explicit Signer(std::string keyId) : m_keyId(std::move(keyId)), m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

    std::string publicKeyLine() const {
        std::string raw(32, '\0');
        std::size_t length = raw.size();
        // length goes in as the room available and comes back as the number of bytes written, 32
        // for Ed25519.
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return base64("Ed" + m_keyId + raw);
    }
    std::string publicKeyFile() const {
        return "untrusted comment: minisign public key\n" + publicKeyLine() + "\n";
    }
    // Signs the message in one call with no separate digest, the counterpart of ed25519Verify. The
    // result is the 64 raw bytes, without tag or key id.
    std::string sign(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        std::string sig(64, '\0');
        std::size_t length = sig.size();
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return sig;
    }
    // prehashed: the "ED" form, signing the BLAKE2b-512 hash of the data.
    std::string signatureFile(std::string_view data, bool prehashed, const std::string& comment = "timestamp:1") const {
        std::string signedPart(data);
        if (prehashed) {
            unsigned char hash[64];
            unsigned int n = 0;
            EVP_Digest(data.data(), data.size(), hash, &n, EVP_blake2b512(), nullptr);
            signedPart.assign(reinterpret_cast<const char*>(hash), n);
        }
        const std::string sig = sign(signedPart);
        // Covers the raw signature followed by the comment without its "trusted comment: " prefix,
        // exactly the text verifyUpdateSignature puts together again.
        const std::string global = sign(sig + comment);
        // Only the first signature line carries the tag and key id; the last line is the bare
        // 64-byte signature.
        return "untrusted comment: signature\n" + base64(std::string(prehashed ? "ED" : "Ed") + m_keyId + sig) +
               "\ntrusted comment: " + comment + "\n" + base64(global) + "\n";
    }

private:
    std::string m_keyId;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// The trusted comment of a release newer than the running 4.0.0.
constexpr const char* kNewer = "timestamp:1\tfile:kestrune\tversion:4.1.0";

// A view only: the string behind s has to outlive the call that uses the span.
std::span<const unsigned char> bytes(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

UpdatePublicKey keyOf(const Signer& signer) {
    std::string error;
    const auto key = parsePublicKey(signer.publicKeyLine(), error);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a key.
    EXPECT_TRUE(key) << error;
    return *key;
}

// The bare line, the key file and the Base64 of the whole file must all lead to the same key.
TEST(UpdateSignature, PublicKeyForms) {
    const Signer signer("KEYID-01");
    std::string error;
    const auto fromLine = parsePublicKey(signer.publicKeyLine(), error);
    const auto fromFile = parsePublicKey(signer.publicKeyFile(), error);
    const auto fromEncodedFile = parsePublicKey(base64(signer.publicKeyFile()), error);
    ASSERT_TRUE(fromLine && fromFile && fromEncodedFile);
    EXPECT_EQ(fromLine->key, fromFile->key);
    EXPECT_EQ(fromLine->key, fromEncodedFile->key);
    EXPECT_EQ(std::string(fromLine->keyId.begin(), fromLine->keyId.end()), "KEYID-01");
    // The empty text decodes to nothing, "RWQ=" decodes to just the two tag bytes "Ed", the third
    // has characters outside the alphabet, and the last starts like a key file but has no second
    // line.
    for (const char* bad : {"", "RWQ=", "not base64!", "untrusted comment: only\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parsePublicKey(bad, error));
    }
}

TEST(UpdateSignature, VerifiesOnlyTheSignedPackageWithTheRightKey) {
    const Signer signer("KEYID-01");
    const Signer other("KEYID-02");
    // Gets past the comparison of key ids, so its refusal has to come from the Ed25519 check
    // itself.
    const Signer sameIdOtherKey("KEYID-01");
    const std::string package = "the new executable\x01\x02\x03";
    const UpdatePublicKey key = keyOf(signer);
    std::string file = signer.signatureFile(package, false);
    std::string badComment = file;
    // 11 is the length of "timestamp:1". The package signature stays valid, so only the signature
    // over the comment can notice the change.
    badComment.replace(badComment.find("timestamp:1"), 11, "timestamp:2");

    struct Case {
        const char* what;
        std::string data;
        std::string signature;
        bool valid;
        // Ties a refusal to the check that should cause it; a case refused for some other reason
        // fails the test.
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"plain signature", package, file, true, ""},
        {"prehashed signature", package, signer.signatureFile(package, true), true, ""},
        {"signature file in Base64", package, base64(file), true, ""},
        {"altered package", package + "!", file, false, "does not verify"},
        {"truncated package", package.substr(1), signer.signatureFile(package, true), false, "does not verify"},
        {"another key", package, other.signatureFile(package, false), false, "another key"},
        {"same key id, other key", package, sameIdOtherKey.signatureFile(package, false), false, "does not verify"},
        {"altered trusted comment", package, badComment, false, "trusted comment"},
        {"not a signature", package, "hello", false, "malformed"},
        {"empty", package, "", false, "malformed"},
    };
    // All cases verify against signer's key. The trace puts the name of the case into a failure
    // message, as the assertions are the same lines for each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(verifyUpdateSignature(bytes(c.data), c.signature, key, error), c.valid) << error;
        if (!c.valid) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

// Gives a test a directory holding one file, "kestrune", with the text "old version". Tests count
// the directory's entries to see whether a staged file was left behind.
class UpdaterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs that happen at the same time out of each other's
        // directories.
        dir = std::filesystem::temp_directory_path() /
              ("kestrune-updater-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        installed = (dir / "kestrune").string();
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the test starts.
        std::ofstream(installed) << "old version";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Opens the file afresh on each call, so it sees the file that has the name now, even after a
    // rename replaced it.
    std::string contents() const {
        std::ifstream in(installed);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
    std::string installed;
};

TEST_F(UpdaterFiles, ARefusedPackageReplacesNothing) {
    const Signer signer("KEYID-01");
    const Signer other("KEYID-02");
    const std::string package = "new version";
    struct Case {
        const char* what;
        std::string signature;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"another key", other.signatureFile(package, false, kNewer), "another key"},
        {"garbage", "garbage", "malformed"},
        {"another package", signer.signatureFile("another package", false, kNewer), "does not verify"},
        // Signed, but as an older version: a rollback.
        {"an older version", signer.signatureFile(package, false, "timestamp:1\tversion:3.9.0"),
         "version 3.9.0, not newer than the installed 4.0.0"},
        {"the same version", signer.signatureFile(package, true, "timestamp:1\tversion:4.0.0"), "not newer"},
        {"no version", signer.signatureFile(package, true, "timestamp:1\tfile:kestrune"), "names no version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Updater::installVerified(bytes(package), c.signature, keyOf(signer), installed, "4.0.0");
            ADD_FAILURE() << "installed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorPart), std::string::npos) << e.what();
        }
        EXPECT_EQ(contents(), "old version");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    }
}

TEST_F(UpdaterFiles, AVerifiedPackageReplacesTheExecutable) {
    const Signer signer("KEYID-01");
    const std::string package = "new version";
    EXPECT_EQ(Updater::installVerified(bytes(package), signer.signatureFile(package, true, kNewer), keyOf(signer),
                                       installed, "4.0.0"),
              "4.1.0");
    EXPECT_EQ(contents(), "new version");
    struct stat st {};
    ASSERT_EQ(::stat(installed.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// The rename that puts the new executable in place reaches the disk: its directory is synced
// once the new file has the name, or a power cut could bring the old executable back.
TEST_F(UpdaterFiles, TheReplacementReachesTheDiskWithItsName) {
    const Signer signer("KEYID-01");
    const std::string package = "new version";
    const Kestrune::testing::DirectorySyncWatch watch(installed);
    Updater::installVerified(bytes(package), signer.signatureFile(package, true, kNewer), keyOf(signer), installed,
                             "4.0.0");
    EXPECT_TRUE(watch.synced(dir)) << "no fsync of " << dir << " after the new executable took its name";
}

// A feed and its package served from this machine; feed(port) gives the feed's text. chunked:
// the package is sent without a Content-Length.
class FeedServer {
public:
    FeedServer(std::function<std::string(int port)> feed, std::string package, bool chunked = false) {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_server.Get("/feed.json", [text = feed(m_port)](const httplib::Request&, httplib::Response& res) {
            res.set_content(text, "application/json");
        });
        m_server.Get("/kestrune", [package, chunked](const httplib::Request&, httplib::Response& res) {
            if (!chunked) {
                res.set_content(package, "application/octet-stream");
                return;
            }
            res.set_chunked_content_provider(
                "application/octet-stream", [package](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= package.size()) {
                        sink.done();
                        return true;
                    }
                    const std::size_t n = std::min<std::size_t>(4096, package.size() - offset);
                    return sink.write(package.data() + offset, n);
                });
        });
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FeedServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    int m_port;
    std::thread m_thread;
};

// Returns a function because the port is not known yet; FeedServer calls it once after binding.
// The strings are captured by value, so temporaries may be passed in.
std::function<std::string(int)> feedOf(const std::string& version, const std::string& signature) {
    return [=](int port) {
        return nlohmann::json{{"version", version},
                              {"notes", "faster"},
                              {"url", "http://127.0.0.1:" + std::to_string(port) + "/kestrune"},
                              {"signature", signature}}
            .dump();
    };
}

TEST_F(UpdaterFiles, ChecksTheFeedAndInstallsWithProgress) {
    const Signer signer("KEYID-01");
    const std::string package(100000, 'k');
    {
        FeedServer same(feedOf("4.0.0", signer.signatureFile(package, true, "timestamp:1\tversion:4.0.0")), package);
        EXPECT_FALSE(Updater(same.url("/feed.json"), keyOf(signer), "4.0.0", installed).check());
    }
    FeedServer newer(feedOf("4.1.0", signer.signatureFile(package, true, kNewer)), package);
    const Updater updater(newer.url("/feed.json"), keyOf(signer), "4.0.0", installed);
    const auto offer = updater.check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "4.1.0");
    EXPECT_EQ(offer->notes, "faster");
    std::uint64_t announced = 0;
    std::uint64_t received = 0;
    bool finished = false;
    updater.install(*offer, {[&](std::uint64_t n) { announced = n; }, [&](std::uint64_t n) { received += n; },
                             [&] { finished = true; }});
    EXPECT_EQ(announced, package.size());
    EXPECT_EQ(received, package.size());
    EXPECT_TRUE(finished);
    EXPECT_EQ(contents(), package);

    // A signature of another package: downloaded, refused, nothing replaced.
    std::ofstream(installed) << "old version";
    UpdateOffer forged = *offer;
    forged.signature = signer.signatureFile("something else", true, kNewer);
    EXPECT_THROW(updater.install(forged, {}), std::runtime_error);
    EXPECT_EQ(contents(), "old version");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// The version that counts is the signed one: a feed in the wrong hands can name any version, but
// cannot make an older signed package pass for a newer one.
TEST_F(UpdaterFiles, TheVersionComesFromTheSignature) {
    const Signer signer("KEYID-01");
    const Signer other("KEYID-02");
    const std::string package = "a package";
    std::string altered = signer.signatureFile(package, true, kNewer);
    altered.replace(altered.find("version:4.1.0"), 13, "version:4.2.0");
    struct Case {
        const char* what;
        std::string feedVersion;
        std::string signature;
        std::optional<std::string> offered;  // nullopt: no offer, or an error naming errorPart
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"signed newer", "4.1.0", signer.signatureFile(package, true, kNewer), "4.1.0", ""},
        {"an older package passed off as newer", "5.0.0",
         signer.signatureFile(package, true, "timestamp:1\tversion:3.9.0"), std::nullopt,
         "names version 5.0.0 but its signature is for 3.9.0"},
        {"signed older", "3.9.0", signer.signatureFile(package, true, "timestamp:1\tversion:3.9.0"), std::nullopt, ""},
        {"no version signed", "4.1.0", signer.signatureFile(package, true, "timestamp:1"), std::nullopt,
         "names no version"},
        {"another key", "4.1.0", other.signatureFile(package, true, kNewer), std::nullopt, "another key"},
        {"version altered", "4.2.0", altered, std::nullopt, "trusted comment does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedServer feed(feedOf(c.feedVersion, c.signature), package);
        const Updater updater(feed.url("/feed.json"), keyOf(signer), "4.0.0", installed);
        if (c.errorPart.empty()) {
            const auto offer = updater.check();
            EXPECT_EQ(offer ? std::optional<std::string>(offer->version) : std::nullopt, c.offered);
            continue;
        }
        try {
            updater.check();
            ADD_FAILURE() << "offered";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorPart), std::string::npos) << e.what();
        }
    }
    // An offer made up without the feed's check is held to its signature all the same.
    FeedServer feed(feedOf("5.0.0", ""), package);
    const Updater updater(feed.url("/feed.json"), keyOf(signer), "4.0.0", installed);
    const UpdateOffer forged{"5.0.0", "", feed.url("/kestrune"),
                             signer.signatureFile(package, true, "timestamp:1\tversion:3.9.0")};
    EXPECT_THROW(updater.install(forged, {}), std::runtime_error);
    EXPECT_EQ(contents(), "old version");
}

// A package larger than the cap is refused before it is read into memory: from its announced
// length, or as soon as a package without one grows past the cap.
TEST_F(UpdaterFiles, APackageOverTheCapIsRefusedUnread) {
    const Signer signer("KEYID-01");
    const std::string package(100000, 'k');
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "without a length" : "with a length");
        FeedServer feed(feedOf("4.1.0", signer.signatureFile(package, true, kNewer)), package, chunked);
        const Updater updater(feed.url("/feed.json"), keyOf(signer), "4.0.0", installed, /*maxPackageBytes=*/10000);
        const auto offer = updater.check();
        ASSERT_TRUE(offer);
        std::uint64_t received = 0;
        try {
            updater.install(*offer, {{}, [&](std::uint64_t n) { received += n; }, {}});
            ADD_FAILURE() << "installed";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("larger than the 10000 bytes"), std::string::npos) << e.what();
        }
        EXPECT_LE(received, 10000u);
        EXPECT_EQ(contents(), "old version");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    }
}

// Covers a body that is not JSON, a JSON object without "version", and a path the server answers
// with 404. The install path need not exist, because check does not use it.
TEST(UpdaterFeed, UnreachableOrMalformedFeedsThrow) {
    const Signer signer("KEYID-01");
    const UpdatePublicKey key = keyOf(signer);
    FeedServer notJson([](int) { return std::string("this is not json"); }, "");
    EXPECT_THROW(Updater(notJson.url("/feed.json"), key, "4.0.0", "/nonexistent").check(), std::runtime_error);
    FeedServer noVersion([](int) { return std::string(R"({"url": "x", "signature": "y"})"); }, "");
    EXPECT_THROW(Updater(noVersion.url("/feed.json"), key, "4.0.0", "/nonexistent").check(), std::runtime_error);
    EXPECT_THROW(Updater(noVersion.url("/missing"), key, "4.0.0", "/nonexistent").check(), std::runtime_error);
}

TEST(IsNewerVersion, ComparesNumbers) {
    EXPECT_TRUE(isNewerVersion("4.1.0", "4.0.0"));
    // Compared as numbers, 10 is above 9; compared as text it would be below.
    EXPECT_TRUE(isNewerVersion("4.0.10", "4.0.9"));
    EXPECT_TRUE(isNewerVersion("5", "4.9.9"));
    EXPECT_FALSE(isNewerVersion("4.0.0", "4.0.0"));
    EXPECT_FALSE(isNewerVersion("3.9.9", "4.0.0"));
    // From here on the first version does not parse, and such a version counts as not newer
    // whatever it is compared with.
    EXPECT_FALSE(isNewerVersion("4.1.0-beta", "4.0.0"));
    EXPECT_FALSE(isNewerVersion("", "4.0.0"));
    EXPECT_FALSE(isNewerVersion("4..1", "4.0.0"));
}

}  // namespace
}  // namespace Kestrune::Shell
