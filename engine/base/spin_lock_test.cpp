/*
 * Checks the lock in three situations: a second thread waiting on a held lock, one thread trying
 * it repeatedly, and four threads sharing a plain counter.
 */
#include "engine/base/spin_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Kestrune {
namespace {

TEST(SpinLock, BlocksASecondLockerUntilUnlocked) {
    SpinLock lock;
    lock.lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.lock();
        acquired = true;
        lock.unlock();
    });
    // Gives the other thread time to reach lock(). If it starts later than this, the check below
    // still passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(SpinLock, TryLockFailsWhileHeld) {
    SpinLock lock;
    EXPECT_TRUE(lock.try_lock());
    // The lock does not know its holder, so a second try fails even from the same thread.
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(SpinLock, SerialisesIncrementsFromManyThreads) {
    SpinLock lock;
    long counter = 0;  // deliberately not atomic: only the lock protects it
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                const std::lock_guard guard(lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    // The joins make all increments visible here; a lost update would leave less than 4 * 20000 =
    // 80000.
    EXPECT_EQ(counter, kThreads * kIncrements);
}

}  // namespace
}  // namespace Kestrune
