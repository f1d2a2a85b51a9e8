// Test fixtures: solution files altered the way an older version, a careless tool or an attacker
// would leave them, with sizes and checksum made right again so that only the change shows.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/storage/solution_file.h"

namespace Kestrune::testing {

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace detail {

inline std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

inline void putLe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rewrites the file at path with its header passed through edit (the header's bytes, after the
// magic, version and length), its version set to version, and length and checksum made right.
template <typename Edit>
void rewriteHeader(const std::string& path, std::uint32_t version, Edit edit) {
    std::string bytes = fileBytes(path);
    const std::uint32_t headerBytes = le32(bytes, 12);
    std::string header = bytes.substr(16, headerBytes);
    edit(header);
    std::string out = bytes.substr(0, 16) + header + bytes.substr(16 + headerBytes);
    putLe32(out, 8, version);
    putLe32(out, 12, static_cast<std::uint32_t>(header.size()));
    putLe32(out, out.size() - 4, crc32Update(0, out.data(), out.size() - 4));
    writeFileBytes(path, out);
}

}  // namespace detail

// Makes a file of the current format one of format version 1: no tree fingerprint in its header.
inline void downgradeToVersion1(const std::string& path) {
    detail::rewriteHeader(path, 1, [](std::string& header) { header.resize(header.size() - 5 * 8); });
}

// Puts spot in place of the spot payload the file's header holds, everything else unchanged.
inline void replaceSpot(const std::string& path, const std::string& spot) {
    const std::uint32_t version = detail::le32(fileBytes(path), 8);
    detail::rewriteHeader(path, version, [&](std::string& header) {
        const std::uint32_t appBytes = detail::le32(header, 0);
        const std::size_t spotAt = 4 + appBytes;
        const std::uint32_t spotBytes = detail::le32(header, spotAt);
        std::string length(4, '\0');
        detail::putLe32(length, 0, static_cast<std::uint32_t>(spot.size()));
        header = header.substr(0, spotAt) + length + spot + header.substr(spotAt + 4 + spotBytes);
    });
}

}  // namespace Kestrune::testing
