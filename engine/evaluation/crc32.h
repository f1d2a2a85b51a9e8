// CRC-32 with the standard byte table of the reflected polynomial 0xEDB88320, as used for the
// lookup-table checksums: start 0xFFFFFFFF, one byte per table entry, no final inversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Kestrune::Internal {

class CRC32 {
public:
    static constexpr std::uint32_t kInitial = 0xFFFFFFFFu;

    static constexpr std::array<std::uint32_t, 256> m_crc32Table = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();

    static constexpr std::uint32_t update(std::uint32_t crc, std::uint8_t byte) noexcept {
        return m_crc32Table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }

    // Checksum over the least significant byte of each of the n entries. O(n).
    template <typename T>
    static constexpr std::uint32_t lowBytes(const T* entries, std::size_t n) noexcept {
        std::uint32_t crc = kInitial;
        for (std::size_t i = 0; i < n; ++i) crc = update(crc, static_cast<std::uint8_t>(entries[i] & 0xFF));
        return crc;
    }
};

}  // namespace Kestrune::Internal
