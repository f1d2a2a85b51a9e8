#include "shell/common/update_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Kestrune::Shell {
namespace {

// A 2-byte algorithm tag, an 8-byte key id and the 32-byte key make 42 bytes, which Base64 writes
// as 56 characters without padding.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix, so the signed comment starts right after it.
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Returns views into text, so the caller keeps the string alive. Blank lines are kept, but a final
// newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        // The last line has no newline. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would not end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// The file text itself, whether given directly or Base64-encoded.
std::string fileText(std::string_view given) {
    given = trim(given);
    if (given.substr(0, kUntrusted.size()) == kUntrusted) return std::string(given);
    // A bare key line is valid Base64 too, so decoding alone decides nothing; the decoded text
    // counts only when it begins like a file.
    if (auto decoded = decodeBase64(given); decoded && decoded->rfind(kUntrusted, 0) == 0) return *decoded;
    return std::string(given);
}

bool ed25519Verify(const UpdatePublicKey& key, std::span<const unsigned char> signature,
                   std::span<const unsigned char> message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing and takes the whole
    // message in one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match; OpenSSL may report errors with other non-zero values, so the result is
    // not used as a plain truth value.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::array<unsigned char, 64>> blake2b512(std::span<const unsigned char> data) {
    std::array<unsigned char, 64> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_blake2b512(), nullptr) != 1 || length != 64) {
        return std::nullopt;
    }
    return out;
}

std::span<const unsigned char> bytesOf(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // Four characters carry three bytes. Two or three left over still give one or two bytes, but a
    // single one holds just 6 bits and cannot form a byte.
    if (text.empty() || text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else return std::nullopt;
        // Older bits may stay in acc, since the 0xFF mask drops them on output. For "RWQ" the
        // values 17, 22, 16 give 1110 >> 4 = 69 ('E'), then 71056 >> 2, masked, = 100 ('d').
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::optional<UpdatePublicKey> parsePublicKey(std::string_view text, std::string& error) {
    const std::string file = fileText(text);
    std::string_view keyLine = file;
    if (file.rfind(kUntrusted, 0) == 0) {
        const auto ls = lines(file);
        if (ls.size() < 2) {
            error = "the public key file has no key line";
            return std::nullopt;
        }
        keyLine = ls[1];
    }
    const auto raw = decodeBase64(keyLine);
    // The exact size is checked first, so the fixed offsets used below stay inside raw.
    if (!raw || raw->size() != kKeyLineBytes) {
        error = "not a public key (expected 56 Base64 characters, or the key file)";
        return std::nullopt;
    }
    if (raw->compare(0, 2, "Ed") != 0) {
        error = "the public key is not an Ed25519 key";
        return std::nullopt;
    }
    UpdatePublicKey key;
    std::copy_n(raw->begin() + 2, 8, key.keyId.begin());
    std::copy_n(raw->begin() + 10, 32, key.key.begin());
    return key;
}

namespace {

// A signature file taken apart and checked for its shape and key.
struct ParsedSignature {
    std::string algorithm;  // "Ed" (the data signed) or "ED" (its BLAKE2b-512 hash signed)
    std::string signature;  // 64 bytes over the data
    std::string comment;    // the trusted comment
    std::string global;     // 64 bytes over signature + comment
};

std::optional<ParsedSignature> parseSignature(std::string_view given, const UpdatePublicKey& key, std::string& error) {
    const std::string file = fileText(given);
    const auto ls = lines(file);
    if (ls.size() < 4 || ls[0].substr(0, kUntrusted.size()) != kUntrusted ||
        ls[2].substr(0, kTrusted.size()) != kTrusted) {
        error = "the signature is malformed (expected the four lines of a signature file)";
        return std::nullopt;
    }
    const auto sigLine = decodeBase64(ls[1]);
    const auto globalSig = decodeBase64(ls[3]);
    if (!sigLine || sigLine->size() != kSignatureLineBytes || !globalSig || globalSig->size() != 64) {
        error = "the signature is malformed (bad signature lines)";
        return std::nullopt;
    }
    const std::string algorithm = sigLine->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") {
        error = "the signature uses an unknown algorithm";
        return std::nullopt;
    }
    if (!std::equal(key.keyId.begin(), key.keyId.end(), sigLine->begin() + 2)) {
        error = "the package was signed with another key";
        return std::nullopt;
    }
    return ParsedSignature{algorithm, sigLine->substr(10, 64), std::string(ls[2].substr(kTrusted.size())), *globalSig};
}

bool commentVerifies(const ParsedSignature& parsed, const UpdatePublicKey& key) {
    return ed25519Verify(key, bytesOf(parsed.global), bytesOf(parsed.signature + parsed.comment));
}

}  // namespace

bool verifyUpdateSignature(std::span<const unsigned char> data, std::string_view signature, const UpdatePublicKey& key,
                           std::string& error) {
    const std::optional<ParsedSignature> parsed = parseSignature(signature, key, error);
    if (!parsed) return false;
    bool valid;
    if (parsed->algorithm == "ED") {
        const auto hash = blake2b512(data);
        valid = hash && ed25519Verify(key, bytesOf(parsed->signature), *hash);
    } else {
        valid = ed25519Verify(key, bytesOf(parsed->signature), data);
    }
    if (!valid) {
        error = "the package's signature does not verify";
        return false;
    }
    if (!commentVerifies(*parsed, key)) {
        error = "the signature's trusted comment does not verify";
        return false;
    }
    return true;
}

std::optional<std::string> verifiedTrustedComment(std::string_view signature, const UpdatePublicKey& key,
                                                  std::string& error) {
    const std::optional<ParsedSignature> parsed = parseSignature(signature, key, error);
    if (!parsed) return std::nullopt;
    if (!commentVerifies(*parsed, key)) {
        error = "the signature's trusted comment does not verify";
        return std::nullopt;
    }
    return parsed->comment;
}

std::optional<std::string> trustedCommentVersion(std::string_view comment) {
    constexpr std::string_view kField = "version:";
    while (!comment.empty()) {
        const std::size_t end = comment.find_first_of(" \t");
        const std::string_view field = comment.substr(0, end);
        if (field.substr(0, kField.size()) == kField && field.size() > kField.size()) {
            return std::string(field.substr(kField.size()));
        }
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace Kestrune::Shell
