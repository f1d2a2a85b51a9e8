/*
 * Produces pseudo-random 64-bit values from two words of state and scales them into a requested
 * range.
 */
#include "engine/solving/xoroshiro128_plus.h"

#include <bit>
#include <chrono>

namespace Kestrune {
namespace {
__extension__ typedef unsigned __int128 Uint128;
}  // namespace

Xoroshiro128Plus Xoroshiro128Plus::fromClocks() noexcept {
    const auto s0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto again = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto seconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    return {s0, again * seconds};
}

std::uint64_t Xoroshiro128Plus::next() noexcept {
    const std::uint64_t x = m_s0 + m_s1;
    const std::uint64_t d = m_s0 ^ m_s1;
    // Uses d, taken from the old state, so overwriting m_s0 here does not disturb the m_s1 update.
    m_s0 = std::rotl(m_s0, 24) ^ d ^ (d << 16);
    m_s1 = std::rotl(d, 37);
    return x;
}

std::uint64_t Xoroshiro128Plus::getRandomNumber(std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t x = next();
    // Widened before the 1 is added: a full 64-bit range has span 2^64, which would wrap to 0.
    // With lo = 10, hi = 13 and x = 2^63, span is 4 and the result is 12.
    const Uint128 span = static_cast<Uint128>(hi - lo) + 1;
    return lo + static_cast<std::uint64_t>((static_cast<Uint128>(x) * span) >> 64);
}

}  // namespace Kestrune
