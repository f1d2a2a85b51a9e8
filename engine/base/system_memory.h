// How much memory the process can still take, for refusing work that cannot fit before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrune {

// Bytes this process can still take: the least of what the system reports available
// (MemAvailable of /proc/meminfo), what the limit of every memory control group it is in leaves
// (version 1 or 2) and what its address-space limit leaves. The largest uint64 when none of
// them can be read. Reads a few small files; thread-safe.
std::uint64_t availableMemoryBytes();

namespace detail {

// MemAvailable of /proc/meminfo's text, in bytes; nullopt when absent or malformed.
std::optional<std::uint64_t> memAvailable(std::string_view meminfo);
// What a control group's limit leaves, from the texts of its limit and usage files (a number of
// bytes, or "max"); nullopt when there is no limit (or it is at least 2^60) or a text is
// malformed.
std::optional<std::uint64_t> limitLeft(std::string_view limit, std::string_view usage);

}  // namespace detail
}  // namespace Kestrune
