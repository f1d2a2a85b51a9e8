/*
 * Maps one anonymous block per manager, tries to pin it in physical memory, and hands out
 * consecutive runs of floats from it. The block pointer, its size, the used count and the pinned
 * flag change together under the manager's lock. The pinning call goes through a process-wide
 * function pointer, with mlock as the fallback. Allocation works only between a successful nonzero
 * initialize and the next release, which invalidates the pointers handed out.
 */
#include "engine/tree/cfr_node_buffer_memory_manager.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace Kestrune {

namespace detail {
namespace {

std::atomic<MemoryLockFunction> g_lockFunction{nullptr};

int lockMemory(const void* address, std::size_t length) {
    const MemoryLockFunction f = g_lockFunction.load();
    return f != nullptr ? f(address, length) : ::mlock(address, length);
}

}  // namespace

void setMemoryLockFunction(MemoryLockFunction lockFunction) noexcept { g_lockFunction.store(lockFunction); }

}  // namespace detail

CFRNodeBufferMemoryManager::CFRNodeBufferMemoryManager(const LogSink* log) noexcept
    : m_log(log != nullptr ? *log : Log::process()) {}

CFRNodeBufferMemoryManager::~CFRNodeBufferMemoryManager() { freeInternal(); }

void CFRNodeBufferMemoryManager::initialize(std::uint64_t bytes) {
    const std::lock_guard guard(m_lock);
    // The old block goes first, so a failure below leaves the manager empty rather than holding
    // the previous block.
    freeInternal();
    if (bytes == 0) return;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // An ordinary user may lock only a few MiB (EPERM without the privilege, ENOMEM above the
    // locked-memory limit): a solve must still run then, merely unpinned. EAGAIN means the pages
    // themselves could not be had, which is out of memory.
    if (detail::lockMemory(block, bytes) != 0) {
        // Copied at once, because munmap or madvise may overwrite errno before the message is
        // built.
        const int reason = errno;
        if (reason != EPERM && reason != ENOMEM) {
            ::munmap(block, bytes);
            throw std::bad_alloc();
        }
        ::madvise(block, bytes, MADV_HUGEPAGE);
        m_log.error("CFRNodeBufferMemoryManager: could not lock " + std::to_string(bytes) +
                    " bytes into physical memory (" + std::strerror(reason) + "); continuing with unlocked memory");
        m_locked = false;
    } else {
        m_locked = true;
    }
    // The fields are set only after the last throw, so they never describe an unmapped block.
    m_vec = static_cast<float*>(block);
    m_bytes = bytes;
    m_usedBytes = 0;
}

float* CFRNodeBufferMemoryManager::allocate(std::uint64_t n) {
    const std::lock_guard guard(m_lock);
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;
    // The limit test runs before 4 * n, which would wrap from 2^62 on. With 80 of 100 bytes used,
    // n = 5 needs exactly the 20 left and passes; n = 6 needs 24 and throws.
    if (n == 0 || n >= kLimit || m_vec == nullptr || m_bytes - m_usedBytes < 4 * n) throw std::bad_alloc();
    float* p = m_vec + m_usedBytes / 4;
    m_usedBytes += 4 * n;
    return p;
}

void CFRNodeBufferMemoryManager::shutdown() noexcept {
    const std::lock_guard guard(m_lock);
    freeInternal();
}

std::uint64_t CFRNodeBufferMemoryManager::bytes() const noexcept {
    const std::lock_guard guard(m_lock);
    return m_bytes;
}

std::uint64_t CFRNodeBufferMemoryManager::usedBytes() const noexcept {
    const std::lock_guard guard(m_lock);
    return m_usedBytes;
}

bool CFRNodeBufferMemoryManager::locked() const noexcept {
    const std::lock_guard guard(m_lock);
    return m_locked;
}

// Takes no lock itself: initialize and shutdown call it while holding m_lock. Repeated calls do
// nothing more, since the pointer is null after the first.
void CFRNodeBufferMemoryManager::freeInternal() noexcept {
    if (m_vec != nullptr) ::munmap(m_vec, m_bytes);
    m_vec = nullptr;
    m_bytes = 0;
    m_usedBytes = 0;
    m_locked = false;
}

}  // namespace Kestrune
