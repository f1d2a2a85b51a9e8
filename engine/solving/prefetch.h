// Cache hints for the node buffers, which a walk reaches in main memory.
#pragma once

#include <cstddef>

namespace Kestrune {

// Asks for every cache line of n floats from p (nothing for a null p). A hint only: no value
// changes, and lines already cached cost one instruction each.
inline void prefetchFloats(const float* p, std::size_t n, bool forWriting) noexcept {
    if (p == nullptr) return;
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = first + n * sizeof(float);
    constexpr std::size_t kLine = 64;
    if (forWriting) {
        for (const char* q = first; q < last; q += kLine) __builtin_prefetch(q, 1, 3);
    } else {
        for (const char* q = first; q < last; q += kLine) __builtin_prefetch(q, 0, 3);
    }
}

}  // namespace Kestrune
