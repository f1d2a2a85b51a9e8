// Signatures of update packages: Ed25519 in the minisign format (a key line of algorithm, key id
// and key; a signature of the file, or of its BLAKE2b-512 hash, plus a signature over the trusted
// comment). A package is installed only when its signature verifies with the configured key.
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

// Strict Base64 (standard alphabet, padding optional, surrounding whitespace ignored); nullopt
// when text is not Base64.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace Kestrune::Shell
