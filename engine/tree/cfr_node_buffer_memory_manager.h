// The one block that holds every decision node's regret and strategy-sum buffer of one tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/log.h"
#include "engine/base/spin_lock.h"

namespace Kestrune {

// Bump allocator over a single anonymous private mapping, so that training never calls the
// general heap: the block is sized once per tree (from the build's byte count), carved into node
// buffers by a pointer bump and released as a whole. Each solver owns one; nothing is shared
// between solvers. Every operation is serialised by one spin lock; all are safe to call from any
// thread.
class CFRNodeBufferMemoryManager {
public:
    // log receives the line about a refused memory lock; it must outlive the manager. Null: the
    // process sink.
    explicit CFRNodeBufferMemoryManager(const LogSink* log = nullptr) noexcept;
    // Releases the block.
    ~CFRNodeBufferMemoryManager();
    CFRNodeBufferMemoryManager(const CFRNodeBufferMemoryManager&) = delete;
    CFRNodeBufferMemoryManager& operator=(const CFRNodeBufferMemoryManager&) = delete;

    // Releases any previous block, then maps `bytes` bytes (zero-filled by the system) and tries to
    // lock them into physical memory. A refused lock (missing privilege or a locked-memory limit
    // below the block) keeps the unlocked mapping, advises huge pages and writes one error line.
    // bytes = 0 only releases. Throws std::bad_alloc when the mapping fails or the system has too
    // little physical memory to lock it (nothing stays mapped then).
    void initialize(std::uint64_t bytes);

    // The next n floats of the block (4-byte aligned, never freed individually). Throws
    // std::bad_alloc for n = 0, n >= 2^62, no block, or fewer than 4n bytes left; the used count is
    // then unchanged. O(1).
    float* allocate(std::uint64_t n);

    // Releases the block; every pointer handed out becomes invalid.
    void shutdown() noexcept;

    std::uint64_t bytes() const noexcept;
    std::uint64_t usedBytes() const noexcept;
    // True when the current block is locked into physical memory.
    bool locked() const noexcept;

private:
    void freeInternal() noexcept;

    const LogSink& m_log;
    float* m_vec = nullptr;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_usedBytes = 0;
    bool m_locked = false;
    mutable SpinLock m_lock;
};

namespace detail {

// The call that locks a range into physical memory: 0 on success, else -1 with errno set (the
// mlock contract). Replaceable so that tests can simulate a refused lock; nullptr restores mlock.
using MemoryLockFunction = int (*)(const void* address, std::size_t length);
void setMemoryLockFunction(MemoryLockFunction lockFunction) noexcept;

}  // namespace detail

}  // namespace Kestrune
