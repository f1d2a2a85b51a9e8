// The one block that holds every decision node's regret and strategy-sum buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/tree/spin_lock.h"

namespace Kestrune {

// Process-wide bump allocator over a single anonymous private mapping, so that training never
// calls the general heap: the block is sized once per tree (from the build's byte count), carved
// into node buffers by a pointer bump and released as a whole. Every operation is serialised by
// one spin lock; all are safe to call from any thread.
class CFRNodeBufferMemoryManager {
public:
    CFRNodeBufferMemoryManager() = delete;

    // Releases any previous block, then maps `bytes` bytes (zero-filled by the system) and tries to
    // lock them into physical memory. A refused lock (missing privilege or a locked-memory limit
    // below the block) keeps the unlocked mapping, advises huge pages and writes one line to
    // standard error. bytes = 0 only releases. Throws std::bad_alloc when the mapping fails or the
    // system has too little physical memory to lock it (nothing stays mapped then).
    static void initialize(std::uint64_t bytes);

    // The next n floats of the block (4-byte aligned, never freed individually). Throws
    // std::bad_alloc for n = 0, n >= 2^62, no block, or fewer than 4n bytes left; the used count is
    // then unchanged. O(1).
    static float* allocate(std::uint64_t n);

    // Releases the block; every pointer handed out becomes invalid.
    static void shutdown() noexcept;

    static std::uint64_t bytes() noexcept;
    static std::uint64_t usedBytes() noexcept;
    // True when the current block is locked into physical memory.
    static bool locked() noexcept;

private:
    static void freeInternal() noexcept;

    static float* m_vec;
    static std::uint64_t m_bytes;
    static std::uint64_t m_usedBytes;
    static bool m_locked;
    static SpinLock m_lock;
};

namespace detail {

// The call that locks a range into physical memory: 0 on success, else -1 with errno set (the
// mlock contract). Replaceable so that tests can simulate a refused lock; nullptr restores mlock.
using MemoryLockFunction = int (*)(const void* address, std::size_t length);
void setMemoryLockFunction(MemoryLockFunction lockFunction) noexcept;

}  // namespace detail

}  // namespace Kestrune
