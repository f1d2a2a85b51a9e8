// One-byte test-and-test-and-set lock guarding a single tree node or the node buffer allocator.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kestrune {

// Not re-entrant, no back-off, no fairness: meant for critical sections of a few hundred
// instructions that are almost never contended (each tree node has its own). Meets the standard
// Lockable requirements, so std::lock_guard / std::unique_lock work with it.
class SpinLock {
public:
    SpinLock() noexcept = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Acquires the lock (acquire ordering), spinning on plain loads while another thread holds it.
    void lock() noexcept {
        while (m_state.exchange(1, std::memory_order_acquire) == 1) {
            while (m_state.load(std::memory_order_relaxed) == 1) pauseHint();
        }
    }

    // True when the lock was free and is now held by the caller.
    bool try_lock() noexcept {
        return m_state.load(std::memory_order_relaxed) == 0 && m_state.exchange(1, std::memory_order_acquire) == 0;
    }

    // Releases the lock (release ordering). Only the holder may call it.
    void unlock() noexcept { m_state.store(0, std::memory_order_release); }

private:
    static void pauseHint() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<std::uint8_t> m_state{0};
};

static_assert(sizeof(SpinLock) == 1, "a node lock is one byte");

}  // namespace Kestrune
