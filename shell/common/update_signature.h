// Signatures of update packages: Ed25519 in the minisign format (a key line of algorithm, key id
// and key; a signature of the file, or of its BLAKE2b-512 hash, plus a signature over the trusted
// comment). A package is installed only when its signature verifies with the configured key, and
// the version it is installed as is the one its trusted comment names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Kestrune::Shell {

struct UpdatePublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// Parses a public key given as its Base64 key line, as the key file's text, or as the key file's
// text encoded in Base64. nullopt with the reason in error when it is none of these.
std::optional<UpdatePublicKey> parsePublicKey(std::string_view text, std::string& error);

// Whether signature (the signature file's text, or that text encoded in Base64) is key's
// signature of data, including the signature over its trusted comment. False with the reason in
// error otherwise (malformed, another key, data or comment altered).
bool verifyUpdateSignature(std::span<const unsigned char> data, std::string_view signature,
                           const UpdatePublicKey& key, std::string& error);

// The trusted comment of signature when key signed it (the signature over the comment verifies;
// the data's signature is not looked at): what the signer vouches for before any package is
// downloaded. nullopt with the reason in error otherwise.
std::optional<std::string> verifiedTrustedComment(std::string_view signature, const UpdatePublicKey& key,
                                                  std::string& error);

// The version a trusted comment names: its "version:" field (fields separated by tabs or
// spaces, as in "timestamp:1700000000\tfile:kestrune\tversion:4.1.0"); nullopt without one.
std::optional<std::string> trustedCommentVersion(std::string_view comment);

// Strict Base64 (standard alphabet, padding optional, surrounding whitespace ignored); nullopt
// when text is not Base64.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace Kestrune::Shell
